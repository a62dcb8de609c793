#pragma once
// --list in the terminal: the password asked once (or a script's), then one line per file
// on standard output, as each is read; what the program itself says goes to standard error.
#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace qrvn::terminal {

// Runs inside a QCoreApplication (the prompt reads the terminal from its event loop).
// ttyFd: the controlling terminal, or -1. The exit status.
int RunTerminalList(const app::Options& o, std::optional<std::string> scriptPassword, int ttyFd);

}  // namespace qrvn::terminal
