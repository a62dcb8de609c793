/*
 * Clamps and stores the bar's value and maximum, and repaints on each change. Screen readers are
 * told of value changes. Painting draws a rounded track with a filled part proportional to
 * Value/Max and, optionally, the percentage centred on top.
 */
#include "ui/AdvProgressBar.h"

#include <QAccessible>
#include <QPainter>
#include <algorithm>

#include "ui/AccessibleControls.h"

namespace qrvn::ui {

AdvProgressBar::AdvProgressBar(QWidget* parent) : QWidget(parent) {
    InstallAccessibleControls();
}

void AdvProgressBar::SetValue(int value) {
    value = std::clamp(value, 0, m_max);
    // An unchanged value causes neither a repaint nor an accessibility event.
    if (value == m_value) return;
    m_value = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void AdvProgressBar::SetMax(int max) {
    // Keeping the maximum at least 1 keeps the divisions in PercentText and paintEvent from
    // dividing by zero.
    m_max = std::max(1, max);
    m_value = std::clamp(m_value, 0, m_max);
    update();
}

void AdvProgressBar::SetShowPercent(bool show) {
    m_showPercent = show;
    update();
}

QString AdvProgressBar::PercentText() const {
    // Widened to long long so value * 100 cannot overflow; the division truncates, so 999 of 1000
    // shows 99%.
    return QString::number(static_cast<int>(static_cast<long long>(m_value) * 100 / m_max)) + "%";
}

void AdvProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0x9a, 0xa6, 0xb2), 1));
    p.setBrush(QColor(0xe9, 0xec, 0xf0));
    p.drawRoundedRect(r, 3, 3);
    if (m_value > 0) {
        QRectF done = r.adjusted(1.5, 1.5, -1.5, -1.5);
        done.setWidth(done.width() * m_value / m_max);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x9d, 0x7f));
        p.drawRoundedRect(done, 2, 2);
    }
    if (m_showPercent) {
        p.setPen(QColor(0x2b, 0x36, 0x42));
        QFont f = font();
        f.setPixelSize(std::max(8, height() - 4));
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, PercentText());
    }
}

}  // namespace qrvn::ui
