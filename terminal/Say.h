#pragma once
// What the program says of its own on the terminal starts with its name, as in
// "Quorvane: stopped", so that it stands out from what other programs print there.
#include <string>

namespace qrvn::terminal {

std::string Prefixed(const std::string& text);

// One such line on standard error, for what is said before a session draws its progress
// there (TerminalProgress::Say once it does).
void Say(const std::string& text);

}  // namespace qrvn::terminal
