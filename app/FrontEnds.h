#pragma once
// The two faces of the program: the window, and the terminal for machines without a
// display. Each builds its own event loop and view over the same logic.
namespace qrvn::app {

// True when the terminal face is asked for (--tty, a password switch), when the switches
// only ask for text (--help, --version, a usage error), or when no display is there.
bool WantsTerminal(int argc, char** argv);
int RunTerminal(int argc, char** argv);

}  // namespace qrvn::app

namespace qrvn::ui {
int RunWindow(int argc, char** argv);
}  // namespace qrvn::ui
