/*
 * Runs each kind of question or notice as one modal MessageBox, and maps the dialog's result code
 * to the answer each IMessageBoxes call returns.
 */
#include "ui/QtMessageBoxes.h"

#include <QApplication>

namespace qrvn::ui {

int QtMessageBoxes::Run(MessageBox::Kind kind, const std::string& text) {
    // A hidden or absent parent gives way to whichever window is active.
    QWidget* parent = m_parent && m_parent->isVisible() ? m_parent : QApplication::activeWindow();
    MessageBox box(kind, QString::fromStdString(text), parent);
    if (onShow) onShow(box);
    return box.exec();
}

bool QtMessageBoxes::Show(MessageBox::Kind kind, const std::string& text) {
    return Run(kind, text) == QDialog::Accepted;
}

IMessageBoxes::Answer QtMessageBoxes::Ask(const std::string& text) {
    const int r = Run(MessageBox::Kind::Choice, text);
    // Accepted is Yes, the box's own kNo code is No, and any other code is Cancel.
    return r == QDialog::Accepted ? Answer::Yes
           : r == MessageBox::kNo ? Answer::No
                                  : Answer::Cancel;
}

bool QtMessageBoxes::Question(const std::string& text) {
    return Show(MessageBox::Kind::Question, text);
}

bool QtMessageBoxes::CautiousQuestion(const std::string& text) {
    return Show(MessageBox::Kind::CautiousQuestion, text);
}

// The result is dropped: an information box only needs to be seen.
void QtMessageBoxes::Info(const std::string& text) {
    Show(MessageBox::Kind::Information, text);
}

void QtMessageBoxes::Warning(const std::string& text) {
    Show(MessageBox::Kind::Warning, text);
}

}  // namespace qrvn::ui
