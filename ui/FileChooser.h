#pragma once
// The home view's file chooser: Qt's dialog, which is the desktop's own (through its
// portal) where the desktop offers one.
#include <string>
#include <vector>

class QWidget;

namespace qrvn::ui {

// Files, or one folder, to encrypt or decrypt; empty when cancelled.
std::vector<std::string> ChooseFiles(QWidget* parent, bool encrypt, bool folder);

}  // namespace qrvn::ui
