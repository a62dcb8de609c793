#pragma once
// Ticking a check box or selecting an option button for the logic, without a click.
class QWidget;

namespace qrvn::ui {

// Nothing for a control that is neither. An option button of an exclusive group can be
// cleared too, which Qt alone refuses.
void SetCheckedState(QWidget* control, bool checked);

}  // namespace qrvn::ui
