/*
 * Launches helper programs without a shell. Run spawns argv[0] from PATH with the current
 * environment and blocks until it ends. StartDetached tries a list of commands in turn from a
 * grandchild that is split off in its own session. The parent waits only for the short-lived
 * middle child.
 */
#include "engine/ProcessLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace qrvn {

int PosixProcessLauncher::Run(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes char*, but the strings are not changed and they outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    // Retried on EINTR so that a signal does not lose the child's status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PosixProcessLauncher::StartDetached(const std::vector<std::vector<std::string>>& commands) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // Without an X or Wayland display there is nothing to show a file on, so nothing is started.
    if ((!x || !*x) && (!wl || !*wl)) return false;
    // A viewer may live for hours and xdg-open may wait for it: a grandchild that nobody
    // waits for runs the chain, and its noise stays off the user's terminal.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        // The middle child exits at once, so the parent's waitpid returns quickly, and the
        // grandchild is left with nobody waiting on it.
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        PosixProcessLauncher launcher;
        // Commands are tried in order until one exits with status 0; no one sees the grandchild's
        // exit code.
        for (const auto& argv : commands)
            if (launcher.Run(argv) == 0) ::_exit(0);
        ::_exit(1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // True means the middle child exited with 0, not that any command succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qrvn
