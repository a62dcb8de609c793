/*
 * Tests the hand-over channel: a parser that splits a byte stream of encoded path requests, a
 * Unix-socket server that passes each conversation's paths and its end to handlers, a client send
 * call, and a single-instance lock on the socket path. Parser tests feed EncodeRequest output
 * straight in. Channel tests create one QCoreApplication and pump its event loop so the server can
 * accept and read, while clients run on other threads or processes. Each channel test gets a fresh
 * socket path in a temporary folder, and its handlers fill the shared list of received paths and
 * count of closes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "app/HandOverChannel.h"
#include "app/HandOverProtocol.h"
#include "support/TempDir.h"

namespace qrvn::app {
namespace {

TEST(HandOverParser, SplitsRequestsAndDropsWhatIsNotAPlainPath) {
    HandOverParser p;
    const std::string stream = EncodeRequest("/a b/c") + EncodeRequest("/line\nbreak") +
                               EncodeRequest("relative") +
                               EncodeRequest(std::string("/nul\0x", 6)) + EncodeRequest("/last");
    // Fed a byte at a time: framing survives any split.
    for (char c : stream) p.Feed(std::string_view(&c, 1));
    // The relative path and the one with an embedded NUL are dropped and counted; a line break
    // inside an absolute path is kept.
    EXPECT_EQ(p.Take(), (std::vector<std::string>{"/a b/c", "/line\nbreak", "/last"}));
    EXPECT_EQ(p.Dropped(), 2u);
    EXPECT_FALSE(p.Failed());
    // Take hands over what it holds and empties it, so a second call finds nothing.
    EXPECT_TRUE(p.Take().empty());
}

TEST(HandOverParser, UntrustworthyFramingEndsTheConversationKeepingWhatCameBefore) {
    const std::string oversized(kMaxRequestBytes + 1, 'x');
    // A frame of four zero bytes, a request one byte over kMaxRequestBytes, and four 0xFF bytes:
    // each must fail the parse.
    for (const std::string& bad : {std::string("\0\0\0\0", 4), EncodeRequest("/" + oversized),
                                   std::string("\xFF\xFF\xFF\xFF")}) {
        HandOverParser p;
        p.Feed(EncodeRequest("/kept") + bad + EncodeRequest("/after"));
        EXPECT_TRUE(p.Failed());
        // Only the request completed before the bad frame survives; "/after" is never taken.
        EXPECT_EQ(p.Take(), std::vector<std::string>{"/kept"});
    }
    HandOverParser many;
    std::string burst;
    // One request over kMaxRequestsPerConversation fails the parse, but the first
    // kMaxRequestsPerConversation are still handed over.
    for (size_t i = 0; i <= kMaxRequestsPerConversation; ++i) burst += EncodeRequest("/f");
    many.Feed(burst);
    EXPECT_TRUE(many.Failed());
    EXPECT_EQ(many.Take().size(), kMaxRequestsPerConversation);
}

class ChannelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps argc and argv for its lifetime; it is made once
        // per process and never deleted.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Runs the event loop until pred holds or two seconds pass.
    template <class Pred>
    bool Pump(Pred pred) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Checked once more so a condition met on the last pass still counts.
        return pred();
    }
    test::TempDir dir;
    std::string socket = dir / "chan";
    std::vector<std::string> received;
    int closes = 0;
};

TEST_F(ChannelTest, DeliversOneConversationInOrder) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers([&](const std::string& p) { received.push_back(p); }, [&] { ++closes; });
    const std::vector<std::string> paths = {"/x/one", "/x/with space", "/x/new\nline"};
    bool sent = false;
    // The client runs on its own thread because the server works only while this thread pumps
    // events.
    std::thread client([&] { sent = SendConversation(socket, paths); });
    // The close comes after the last path, so all paths are in by then.
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    client.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, paths);
}

TEST_F(ChannelTest, ACrowdOfIdleConversationsDoesNotLockOutTheNextOne) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers([&](const std::string& p) { received.push_back(p); }, [&] { ++closes; });
    // A thousand idle conversations need more descriptors than the usual soft limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit is raised to at most 4096, never past the hard limit; with less than 2048 the
    // crowd shrinks to 300.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    const size_t crowd = files.rlim_cur >= 2048 ? 1000 : 300;
    std::vector<int> idle;
    // The tries cap keeps a server that never accepts from looping the test forever.
    for (int tries = 0; idle.size() < crowd && tries < 10000; ++tries) {
        // Non-blocking: a full backlog must not stop the test before the server accepts.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            idle.push_back(fd);
        } else {
            ::close(fd);
            // A refused connect, such as on a full backlog, lets the server accept pending ones
            // before the next try.
            QCoreApplication::processEvents();
        }
    }
    ASSERT_EQ(idle.size(), crowd);
    QCoreApplication::processEvents();
    bool sent = false;
    std::thread client([&] { sent = SendConversation(socket, {"/x/after-the-crowd"}); });
    // Every idle connection stays open, so the server must still serve a new one beside them.
    EXPECT_TRUE(Pump([&] { return !received.empty(); }));
    client.join();
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, std::vector<std::string>{"/x/after-the-crowd"});
}

TEST_F(ChannelTest, StaleSocketIsReplacedAndOneCopyHoldsTheLock) {
    // A socket file left by a copy that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    SingleInstance first(socket), second(socket);
    // The stale file does not block the first lock, but a held lock refuses the second.
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    HandOverServer server;
    EXPECT_TRUE(server.Listen(socket));
    EXPECT_FALSE(SendConversation(dir / "nobody-listens", {"/x"}, 200));
}

TEST_F(ChannelTest, AnotherUsersConversationChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers([&](const std::string& p) { received.push_back(p); }, [&] { ++closes; });
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Group is set before user, since after setuid the child could no longer change its group;
        // exit code 3 marks a failed switch.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string req = EncodeRequest("/etc/passwd");
            (void)!::write(fd, req.data(), req.size());
        }
        ::close(fd);
        _exit(0);
    }
    int status = 0;
    Pump([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // Pumps the full two seconds so anything sent is handled before the checks.
    Pump([] { return false; });  // let anything that arrived be handled
    // Neither a path nor a close reaches the handlers from another user's connection.
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace qrvn::app
