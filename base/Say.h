#pragma once
// What the program says of its own on a terminal starts with its name, as in
// "Quorvane: stopped", so that it stands out from what other programs print there.
#include <string>

namespace qrvn {

std::string Prefixed(const std::string& text);

// One such line on standard error (the terminal face's progress has its own Say, which
// keeps its status line intact).
void Say(const std::string& text);

}  // namespace qrvn
