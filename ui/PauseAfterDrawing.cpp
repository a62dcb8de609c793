/*
 * Hands app::PauseForTests the point's name and a step that handles pending Qt events and then
 * syncs with the window system.
 */
#include "ui/PauseAfterDrawing.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/TestPause.h"

namespace qrvn::ui {

void PauseAfterDrawing(const char* point) {
    app::PauseForTests(point, [] {
        QCoreApplication::processEvents();
        QGuiApplication::sync();
    });
}

}  // namespace qrvn::ui
