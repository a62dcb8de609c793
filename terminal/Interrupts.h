#pragma once
// Ctrl-C, SIGTERM and SIGHUP as the terminal's exit request: a byte on the signal pipe
// that the event loop reads.
namespace qrvn::terminal {

// Routes the interrupts to the pipe and ignores SIGPIPE. False when they cannot be set up.
bool InstallInterruptHandlers();

// The pipe's end that the session watches.
int InterruptFd();

// While another copy works on this one's paths an interrupt ends this copy at once (true);
// afterwards it goes to the pipe again (false).
void InterruptsEndAtOnce(bool atOnce);

}  // namespace qrvn::terminal
