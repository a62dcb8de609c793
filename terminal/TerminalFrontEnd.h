#pragma once
// The terminal face, for scripts and for machines without a display.
namespace qrvn::terminal {

int RunTerminal(int argc, char** argv);

}  // namespace qrvn::terminal
