#pragma once
// What screen readers are told of the widgets whose class says too little: the owner-drawn
// bar is a progress bar with a value, a frameless top-level window a window, the frames
// that hold controls panels.

namespace qrvn::ui {

// Registers the roles with Qt's accessibility; once is enough, later calls do nothing.
void InstallAccessibleControls();

}  // namespace qrvn::ui
