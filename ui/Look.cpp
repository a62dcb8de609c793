/*
 * Gives widgets the program's colours and pictures. SetBackground writes a colour into a widget's
 * own background role and Background reads it back. SetControlStyle pairs the enabled state with
 * those colours and, for line edits, with a matching text colour. Icon turns a name into a
 * resource path, which PictureLabel renders. InitResources registers the icons and accessible
 * controls once.
 */
#include "ui/Look.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QWidget>

#include "ui/AccessibleControls.h"

// Resources of a static library are not linked in unless named once.
static void InitIconsResource() {
    Q_INIT_RESOURCE(icons);
}

namespace qrvn::ui {

namespace {
// Buttons fill with Button, text boxes with Base, the rest with Window.
QPalette::ColorRole BackRole(const QWidget* w) {
    return w->backgroundRole();
}
}  // namespace

void SetBackground(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::All, BackRole(w), color);
    w->setPalette(pal);
    // Without auto-fill, a child widget does not paint its palette's background.
    w->setAutoFillBackground(true);
}

QColor Background(const QWidget* w) {
    // Any group would do here, since SetBackground writes the same colour into all of them.
    return w->palette().color(QPalette::Active, BackRole(w));
}

void SetControlStyle(QWidget* w, bool enabled) {
    w->setEnabled(enabled);
    SetBackground(w, enabled ? colors::kEnabledBack : colors::kDisabledBack);
    if (qobject_cast<QLineEdit*>(w)) {
        QPalette pal = w->palette();
        // The grey comes from the application's palette, so a widget already greyed by this
        // function does not feed its own colour back.
        const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        pal.setColor(QPalette::All, QPalette::Text, enabled ? QColor(Qt::black) : grey);
        w->setPalette(pal);
    }
}

QString Icon(const char* name) {
    return QStringLiteral(":/icons/") + QString::fromLatin1(name) + QStringLiteral(".svg");
}

QLabel* PictureLabel(const char* name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    // The pixmap is sized in device pixels: size 24 at ratio 2 gives 48 by 48, drawn in 24 by 24
    // logical units.
    QPixmap pix(QSize(size, size) * ratio);
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pix);
        QSvgRenderer(Icon(name)).render(&p, QRectF(0, 0, size, size));
    }
    label->setPixmap(pix);
    label->setFixedSize(size, size);
    return label;
}

void InitResources() {
    // A function-local static runs its initialiser once, so later calls do nothing.
    static const bool done = [] {
        InitIconsResource();
        InstallAccessibleControls();
        return true;
    }();
    (void)done;
}

}  // namespace qrvn::ui
