#pragma once
// The window face: builds the Qt application, the main window and its platform.
namespace qrvn::ui {

int RunWindow(int argc, char** argv);

}  // namespace qrvn::ui
