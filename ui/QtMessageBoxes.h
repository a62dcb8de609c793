#pragma once
// The program's three message boxes, titled with the program's title, in the windows'
// own look.
#include <functional>

#include "base/MessageBoxes.h"
#include "ui/MessageBox.h"

class QWidget;

namespace qrvn::ui {

class QtMessageBoxes : public IMessageBoxes {
  public:
    // parent: the window the boxes are modal to, or nullptr for the active one.
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Question(const std::string& text) override;
    bool CautiousQuestion(const std::string& text) override;
    Answer Ask(const std::string& text) override;
    void Info(const std::string& text) override;
    void Warning(const std::string& text) override;

    // Called with each box just before it runs; tests answer it from here.
    std::function<void(MessageBox&)> onShow;

  private:
    // True when the box was accepted (Yes or OK).
    bool Show(MessageBox::Kind kind, const std::string& text);
    int Run(MessageBox::Kind kind, const std::string& text);
    QWidget* m_parent;
};

}  // namespace qrvn::ui
