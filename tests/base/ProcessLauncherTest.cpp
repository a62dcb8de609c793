#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ProcessLauncher.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

// The SigBlk and SigIgn masks of a child's report. Signals 32 and 33 are the C library's
// own, set up by it in every program (its posix_spawn leaves them ignored): not counted.
std::pair<uint64_t, uint64_t> Masks(const std::string& status) {
    uint64_t blocked = ~0ULL, ignored = ~0ULL;
    const auto at = status.find("SigBlk:");
    if (at != std::string::npos)
        std::sscanf(status.c_str() + at, "SigBlk: %" SCNx64 " SigIgn: %" SCNx64, &blocked,
                    &ignored);
    const uint64_t libc = 3ULL << 31;
    return {blocked & ~libc, ignored & ~libc};
}

// What a child wrote to a FIFO.
std::string ReadChildReport(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot open the FIFO";
    std::string text;
    bool writerSeen = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    ::close(fd);
    return text;
}

// The process's own dispositions and mask, set for a test and given back afterwards.
class ScopedSignals {
  public:
    ScopedSignals() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ign, &m_oldPipe);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &block, &m_oldMask);
    }
    ~ScopedSignals() {
        ::sigaction(SIGPIPE, &m_oldPipe, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }

  private:
    struct sigaction m_oldPipe {};
    sigset_t m_oldMask{};
};

// The viewer and the openers start as any program expects to, whatever this process
// ignores or blocks.
TEST(ProcessLauncher, ChildrenStartWithDefaultSignalsAndAnEmptyMask) {
    qrvn::test::TempDir dir;
    qrvn::test::ScopedEnv display("DISPLAY", ":99");
    ScopedSignals signals;
    PosixProcessLauncher launcher;
    // The child copies its own status: no shell between, which might reset things itself.
    const std::string fifo = dir / "detached";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(launcher.StartDetached({{"cp", "/proc/self/status", fifo}}));
    const std::string detached = ReadChildReport(fifo);
    EXPECT_EQ(Masks(detached), std::make_pair(uint64_t{0}, uint64_t{0})) << detached;

    const std::string waited = dir / "waited";
    EXPECT_EQ(launcher.Run({"cp", "/proc/self/status", waited}), 0);
    const std::string report = qrvn::test::ReadFileBytes(waited);
    EXPECT_EQ(Masks(report), std::make_pair(uint64_t{0}, uint64_t{0})) << report;
}

// The opener runs in a grandchild: when that one cannot be made, nothing was started.
TEST(ProcessLauncher, AFailedSecondForkIsAFailure) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user of its own";
    qrvn::test::ScopedEnv display("DISPLAY", ":99");
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // A user with no other process, allowed two: the helper and its child, so the
        // child's own fork fails.
        const uid_t unused = 54321;
        const rlimit two{2, 2};
        if (::setresgid(unused, unused, unused) != 0 || ::setresuid(unused, unused, unused) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &two) != 0)
            ::_exit(3);
        PosixProcessLauncher launcher;
        ::_exit(launcher.StartDetached({{"/bin/true"}}) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the helper could not drop to its own user; "
                                         "1: a grandchild that was never made counted as started";
}

void OnUsr1(int) {}

// The detaching child is a copy of this process until it forks again: a signal in that
// time must not run this process's handlers there. Seen in its system calls, under strace:
// resetting the dispositions is the first thing it does.
TEST(ProcessLauncher, TheMiddleChildResetsItsSignalsFirst) {
    if (std::getenv("QRVN_TEST_DETACH_ONCE")) {
        // The traced run: a handler of this process's own, then one detached start.
        qrvn::test::ScopedEnv display("DISPLAY", ":99");
        struct sigaction sa {};
        sa.sa_handler = OnUsr1;
        ::sigaction(SIGUSR1, &sa, nullptr);
        PosixProcessLauncher launcher;
        ::_exit(launcher.StartDetached({{"/bin/true"}}) ? 0 : 1);
    }
    QRVN_REQUIRE_PROGRAM("strace");
    qrvn::test::TempDir dir;
    const std::string log = dir / "trace";
    qrvn::test::ScopedEnv once("QRVN_TEST_DETACH_ONCE", "1");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto r = qrvn::test::RunProgram(
        {"strace", "-f", "-qq", "-o", log, "-e",
         "trace=rt_sigaction,setsid,clone,clone3,fork,vfork", self,
         "--gtest_filter=ProcessLauncher.TheMiddleChildResetsItsSignalsFirst"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Lines are "PID call(...) = result"; a call may be split into "unfinished" and
    // "resumed" halves. The first process traced is the test; its fork gives the child.
    const std::string trace = qrvn::test::ReadFileBytes(log);
    const std::regex line(R"((\d+)\s+(.*))");
    const std::regex forked(R"((?:clone3?|v?fork)\b.*= (\d+)$)");
    std::string first, middle;
    std::vector<std::string> calls;  // the middle child's, in order
    std::istringstream in(trace);
    for (std::string l; std::getline(in, l);) {
        std::smatch m, f;
        if (!std::regex_match(l, m, line)) continue;
        const std::string pid = m[1], call = m[2];
        if (first.empty()) first = pid;
        if (pid == first && middle.empty() && std::regex_search(call, f, forked)) middle = f[1];
        if (!middle.empty() && pid == middle && call.rfind("<...", 0) != 0) calls.push_back(call);
    }
    ASSERT_FALSE(middle.empty()) << trace;
    ASSERT_FALSE(calls.empty()) << trace;
    EXPECT_EQ(calls.front().rfind("rt_sigaction(", 0), 0u) << trace;
    const auto setsid = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
        return c.rfind("setsid(", 0) == 0;
    });
    const auto usr1 = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
        return c.rfind("rt_sigaction(SIGUSR1, {sa_handler=SIG_DFL", 0) == 0;
    });
    EXPECT_TRUE(usr1 < setsid) << "the handler was still there after setsid\n" << trace;
}

}  // namespace
}  // namespace qrvn
