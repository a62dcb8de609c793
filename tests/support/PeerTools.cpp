/*
 * RunProgram starts a program found on PATH, with its standard input and output on pipes. A thread
 * writes the given input while the caller's thread reads all output, so neither side stalls on a
 * full pipe. It then waits for the child and returns its exit status and output. HaveProgram looks
 * for an executable of that name in each PATH folder.
 */
#include "support/PeerTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace qrvn::test {

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinData) {
    RunResult result;
    int inPipe[2], outPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child; the dup2 onto 0 and 1 gives the child clear
    // copies. If a pipe cannot be made, the result keeps status -1.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child reads from the input pipe and writes to the output pipe; its standard error stays
    // the test's own.
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    std::vector<char*> args;
    // posix_spawnp takes char* arguments, so the pointers refer into argv, which outlives the
    // call. The list ends with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes the child's ends. Otherwise the read below would never see end-of-file,
    // and the child would never see its input end.
    close(inPipe[0]);
    close(outPipe[1]);
    // A spawn failure returns status -1 with empty output.
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return result;
    }
    // Writes in its own thread, because a child that fills its output pipe before reading all its
    // input would otherwise block both processes.
    std::thread writer([&] {
        size_t off = 0;
        while (off < stdinData.size()) {
            ssize_t w = write(inPipe[1], stdinData.data() + off, stdinData.size() - off);
            if (w <= 0) break;
            off += static_cast<size_t>(w);
        }
        // Closing the write end is what tells the child its input has ended.
        close(inPipe[1]);
    });
    char buf[65536];
    for (;;) {
        ssize_t r = read(outPipe[0], buf, sizeof buf);
        // A read interrupted by a signal is retried; end-of-file or any other error ends the loop.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        result.out.append(buf, static_cast<size_t>(r));
    }
    close(outPipe[0]);
    writer.join();
    int status = 0;
    // Retries the wait until it is not interrupted by a signal.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, only /usr/bin and /bin are searched.
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // An empty PATH entry yields "" and so tests "/name".
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace qrvn::test
