#include <signal.h>

#include <QGuiApplication>

#include "app/CommandLine.h"
#include "base/mVars.h"
#include "terminal/TerminalFrontEnd.h"
#include "ui/RunWindow.h"

int main(int argc, char** argv) {
    // A file size limit fails the write (EFBIG) like a full disk, so the run removes the
    // partial output, goes on with the next file and ends with its summary.
    ::signal(SIGXFSZ, SIG_IGN);
    if (!qrvn::app::WantsTerminal(argc, argv)) {
        // Wayland compositors find the window's name and icon through this menu entry.
        QGuiApplication::setDesktopFileName(QString::fromStdString(qrvn::mVars::gsDesktopId));
        return qrvn::ui::RunWindow(argc, argv);
    }
    return qrvn::terminal::RunTerminal(argc, argv);
}
