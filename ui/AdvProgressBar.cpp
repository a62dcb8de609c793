#include "ui/AdvProgressBar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace qrvn::ui {

namespace {

// What assistive technology asks of the bar: a progress bar whose value is read only.
class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleBar(AdvProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Bar()->PercentText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->Value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

  private:
    AdvProgressBar* Bar() const { return static_cast<AdvProgressBar*>(widget()); }
};

QAccessibleInterface* AccessibleBarFactory(const QString&, QObject* object) {
    // The class has no meta-object of its own: its name reads QWidget here.
    if (auto* bar = dynamic_cast<AdvProgressBar*>(object)) return new AccessibleBar(bar);
    return nullptr;
}

}  // namespace

AdvProgressBar::AdvProgressBar(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleBarFactory);
        return true;
    }();
    (void)installed;
}

void AdvProgressBar::SetValue(int value) {
    value = std::clamp(value, 0, m_max);
    if (value == m_value) return;
    m_value = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void AdvProgressBar::SetMax(int max) {
    m_max = std::max(1, max);
    m_value = std::clamp(m_value, 0, m_max);
    update();
}

void AdvProgressBar::SetShowPercent(bool show) {
    m_showPercent = show;
    update();
}

QString AdvProgressBar::PercentText() const {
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
