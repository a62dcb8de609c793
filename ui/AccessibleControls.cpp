#include "ui/AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "ui/AdvProgressBar.h"

namespace qrvn::ui {

namespace {

// The bar as assistive technology asks for it: a progress bar whose value is read only.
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

// Asked with each class name of the object's meta-object chain, most derived first; our
// classes have no meta-object of their own, so they come as QWidget or QFrame.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QWidget")) {
        if (auto* bar = dynamic_cast<AdvProgressBar*>(widget)) return new AccessibleBar(bar);
        // Qt calls a plain widget a client area even when it is the whole window.
        if (widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // Our plain frames hold controls (a view, a group of options): panels, which a screen
    // reader passes through, not windows.
    if (className == QLatin1String("QFrame"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace qrvn::ui
