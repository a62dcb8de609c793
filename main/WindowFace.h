#pragma once
// The window face lives in a module of its own, loaded only when a window is shown, so
// that the terminal face never maps the GUI and widget libraries.

// The module's one exported entry; the rest of it is private to the module.
#define QRVN_WINDOW_ENTRY "qrvn_run_window"

namespace qrvn::launch {

using WindowEntry = int (*)(int argc, char** argv);

// Loads the module beside the program and runs the window; the exit status, or 1 after a
// line on standard error when the module cannot be loaded.
int RunWindowModule(int argc, char** argv);

}  // namespace qrvn::launch
