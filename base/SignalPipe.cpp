/*
 * Keeps one process-wide pipe: RouteSignals points handlers at OnSignal, which writes a byte to
 * the write end, while the event loop watches the read end and drains it.
 */
#include "base/SignalPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qrvn {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    // The handler may interrupt code between a failing call and its errno check, so errno is put
    // back.
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int SignalPipeFd() {
    // Non-blocking, so a handler's write into a full pipe fails instead of hanging.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    return g_pipe[0];
}

bool RouteSignals(std::initializer_list<int> numbers, bool toPipe) {
    if (toPipe && SignalPipeFd() < 0) return false;
    struct sigaction sa {};
    sa.sa_handler = toPipe ? OnSignal : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool all = true;
    for (int sig : numbers) all = ::sigaction(sig, &sa, nullptr) == 0 && all;
    return all;
}

void DrainPipe(int fd) {
    char drain[64];
    while (::read(fd, drain, sizeof drain) > 0) {
    }
}

}  // namespace qrvn
