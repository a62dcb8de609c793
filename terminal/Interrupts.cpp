#include "terminal/Interrupts.h"

#include <signal.h>

#include "base/SignalPipe.h"

namespace qrvn::terminal {

bool InstallInterruptHandlers() {
    // A closed session or a polite kill stops the run like Ctrl-C, between two chunks.
    if (!RouteSignals({SIGINT, SIGTERM, SIGHUP})) return false;
    // Progress piped into a reader that quits must not kill a run in the middle of a file.
    return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

int InterruptFd() {
    return SignalPipeFd();
}

void InterruptsEndAtOnce(bool atOnce) {
    RouteSignals({SIGINT, SIGTERM, SIGHUP}, !atOnce);
}

}  // namespace qrvn::terminal
