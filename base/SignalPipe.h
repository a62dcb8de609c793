#pragma once
// Signals as events of an event loop: the handler writes one byte to a pipe that the loop
// watches, and nothing of the program runs inside it.
#include <initializer_list>

namespace qrvn {

// The pipe's end to watch, made on first use; -1 when no pipe could be made.
int SignalPipeFd();

// Sends these signals to the pipe, or (toPipe false) back to their default action. False
// when one of them could not be set, or there is no pipe.
bool RouteSignals(std::initializer_list<int> numbers, bool toPipe = true);

// Reads what a non-blocking pipe holds, so that a burst of signals is taken once.
void DrainPipe(int fd);

}  // namespace qrvn
