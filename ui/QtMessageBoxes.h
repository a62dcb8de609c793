#pragma once
// The program's three message boxes as QMessageBox, titled with the program's title.
#include <QMessageBox>
#include <functional>

#include "base/MessageBoxes.h"

class QWidget;

namespace qrvn::ui {

class QtMessageBoxes : public IMessageBoxes {
  public:
    // parent: the window the boxes are modal to, or nullptr for the active one.
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Question(const std::string& text) override;
    void Info(const std::string& text) override;
    void Warning(const std::string& text) override;

    // Called with each box just before it runs; tests answer it from here.
    std::function<void(QMessageBox&)> onShow;

  private:
    int Show(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton preferred);
    QWidget* m_parent;
};

}  // namespace qrvn::ui
