#pragma once
// The home view's file chooser: the desktop's own through its portal when one answers on
// the session bus, else Qt's dialog.
#include <string>
#include <vector>

class QWidget;

namespace qrvn::ui {

// Files, or one folder, to encrypt or decrypt; empty when cancelled.
std::vector<std::string> ChooseFiles(QWidget* parent, bool encrypt, bool folder);

}  // namespace qrvn::ui
