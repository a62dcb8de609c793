#include "app/FrontEnds.h"

#ifdef QRVN_HAVE_WINDOW
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
#ifdef QRVN_HAVE_WINDOW
    if (!qrvn::app::WantsTerminal(argc, argv)) {
        // Wayland compositors find the window's name and icon through this menu entry.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
        return qrvn::ui::RunWindow(argc, argv);
    }
#endif
    return qrvn::app::RunTerminal(argc, argv);
}
