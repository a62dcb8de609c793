#include "base/ProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace qrvn {
namespace {

// A child starts as any program expects to: a signal this process ignores (the terminal
// face ignores SIGPIPE) or blocks would otherwise be ignored or blocked in the viewer too.
// Called between fork and exec, so only async-signal-safe calls.
void DefaultSignals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

int PosixProcessLauncher::Run(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PosixProcessLauncher::StartDetached(const std::vector<std::vector<std::string>>& commands) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) return false;
    // One shell runs the chain: the script is fixed text, the commands are its positional
    // arguments and never parsed. Everything is built before the fork, since a child of a
    // threaded process may only make async-signal-safe calls.
    std::string script;
    std::vector<std::string> words{"/bin/sh", "-c", "", "sh"};
    for (const auto& argv : commands) {
        if (argv.empty()) continue;
        // The next opener only when this one found no way to open (xdg-open's 3) or is not
        // there (127): a viewer that ends with an error must not bring the file up again.
        if (!script.empty()) script += "; s=$?; [ $s -eq 3 ] || [ $s -eq 127 ] || exit $s; ";
        for (const auto& a : argv) {
            words.push_back(a);
            script += "\"${" + std::to_string(words.size() - 4) + "}\" ";
        }
    }
    if (script.empty()) return false;
    words[2] = script;
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);

    // A viewer may live for hours and xdg-open may wait for it: a grandchild that nobody
    // waits for runs the chain. It keeps none of this process's files (the display
    // connection among them, which would keep a closed window on screen), and its noise
    // stays off the user's terminal.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // First of all: until it forks again this child would otherwise run this process's
        // signal handlers, which touch state it only has a copy of.
        DefaultSignals();
        ::setsid();
        // The status tells the caller whether the chain runs: a grandchild that could not
        // be made is a failure, not a start.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::close_range(3, ~0U, 0);
        ::execve(args[0], args.data(), environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qrvn
