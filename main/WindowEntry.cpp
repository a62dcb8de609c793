// The window module's entry, called by the program once it has chosen the window face.
#include <QGuiApplication>
#include <type_traits>

#include "base/mVars.h"
#include "main/WindowFace.h"
#include "ui/RunWindow.h"

extern "C" __attribute__((visibility("default"))) int qrvn_run_window(int argc, char** argv) {
    // Wayland compositors find the window's name and icon through this menu entry.
    QGuiApplication::setDesktopFileName(QString::fromStdString(qrvn::mVars::gsDesktopId));
    return qrvn::ui::RunWindow(argc, argv);
}

static_assert(std::is_same_v<decltype(&qrvn_run_window), qrvn::launch::WindowEntry>);
