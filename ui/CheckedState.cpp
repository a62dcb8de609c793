/*
 * Checks or clears a button from code; any other widget is left alone.
 */
#include "ui/CheckedState.h"

#include <QAbstractButton>

namespace qrvn::ui {

void SetCheckedState(QWidget* control, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button) return;
    const bool exclusive = button->autoExclusive();
    // An auto-exclusive button will not uncheck itself, so exclusivity is lifted around the call.
    if (!checked && exclusive) button->setAutoExclusive(false);
    button->setChecked(checked);
    if (!checked && exclusive) button->setAutoExclusive(true);
}

}  // namespace qrvn::ui
