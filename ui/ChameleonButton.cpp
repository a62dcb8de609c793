/*
 * A self-drawn button whose scheme sets both its focus policy and its face, hover, pressed, border
 * and text colours. An SVG picture replaces the text when one loads. Hover is tracked through
 * enter and leave events, and Return or Enter clicks as Space does. Painting combines the pressed,
 * hover, disabled and focus states.
 */
#include "ui/ChameleonButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace qrvn::ui {

namespace {

// The title strip's buttons are reached with Tab, not taken by a click, so that a click
// on them leaves the focus where the person was typing.
Qt::FocusPolicy PolicyOf(chameleonButton::Scheme scheme) {
    return scheme == chameleonButton::Scheme::Title ? Qt::TabFocus : Qt::StrongFocus;
}

}  // namespace

chameleonButton::chameleonButton(QWidget* parent, Scheme scheme)
    : QAbstractButton(parent), m_scheme(scheme) {
    setFocusPolicy(PolicyOf(m_scheme));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

chameleonButton::~chameleonButton() = default;

void chameleonButton::SetPicture(const QString& svgPath) {
    // Any previous renderer is deleted first. An empty path, or an SVG that fails to load, leaves
    // no picture, so the text is drawn instead.
    delete m_picture;
    m_picture = nullptr;
    if (!svgPath.isEmpty()) {
        // Parented to the button, so a renderer still set is destroyed with it.
        m_picture = new QSvgRenderer(svgPath, this);
        if (!m_picture->isValid()) {
            delete m_picture;
            m_picture = nullptr;
        }
    }
    update();
}

void chameleonButton::SetScheme(Scheme scheme) {
    m_scheme = scheme;
    setFocusPolicy(PolicyOf(m_scheme));
    update();
}

QSize chameleonButton::sizeHint() const {
    // A fixed 36 × 36 for a picture; text gets 12 px on each side and 6 px above and below.
    if (m_picture) return {36, 36};
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 24, fm.height() + 12};
}

void chameleonButton::keyPressEvent(QKeyEvent* event) {
    // A push button on this desktop answers Enter as well as Space.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void chameleonButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void chameleonButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

chameleonButton::Colors chameleonButton::SchemeColors() const {
    switch (m_scheme) {
        case Scheme::Title:
            return {Qt::transparent, QColor(0x55, 0x68, 0x7d), QColor(0x2a, 0x36, 0x44),
                    Qt::transparent, Qt::white};
        case Scheme::Accent:
            return {QColor(0x2a, 0x9d, 0x7f), QColor(0x33, 0xb5, 0x93), QColor(0x1f, 0x6f, 0x5c),
                    QColor(0x1f, 0x6f, 0x5c), Qt::white};
        case Scheme::Light:
        // Any other scheme value falls back to the light colours.
        default:
            return {QColor(0xf2, 0xf4, 0xf7), QColor(0xe1, 0xf2, 0xec), QColor(0xc9, 0xe6, 0xdc),
                    QColor(0x9a, 0xa6, 0xb2), QColor(0x2b, 0x36, 0x42)};
    }
}

void chameleonButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors c = SchemeColors();
    // Pressed takes precedence over hover, and hover over the plain face.
    QColor face = isDown() ? c.down : m_hover ? c.hover : c.face;
    QColor text = c.text;
    if (!isEnabled()) {
        // Disabled overrides the scheme: title buttons stay transparent, the others turn grey, and
        // the text greys out.
        face = m_scheme == Scheme::Title ? QColor(Qt::transparent) : QColor(0xe4, 0xe4, 0xe4);
        text = QColor(0x90, 0x90, 0x90);
    }
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(c.border == Qt::transparent ? QPen(Qt::NoPen) : QPen(c.border, 1));
    p.setBrush(face);
    p.drawRoundedRect(r, 4, 4);

    if (m_picture) {
        const QSizeF wanted =
            m_picture->defaultSize().scaled(rect().size() * 0.8, Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), wanted);
        target.moveCenter(QRectF(rect()).center());
        if (isDown()) target.translate(0.5, 0.5);
        if (!isEnabled()) p.setOpacity(0.4);
        m_picture->render(&p, target);
        // Opacity is restored so the focus ring is drawn fully opaque.
        p.setOpacity(1.0);
    } else {
        p.setPen(text);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect().translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter,
                   this->text());
    }

    if (hasFocus()) {
        // Seen at a glance on every face: white on the dark and accent ones, the accent's
        // dark shade on the light one.
        const QColor ring =
            m_scheme == Scheme::Light ? QColor(0x1f, 0x6f, 0x5c) : QColor(Qt::white);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 2 px so the 2 px ring stays inside the border.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 3, 3);
    }
}

}  // namespace qrvn::ui
