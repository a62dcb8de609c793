#include "ui/QtMessageBoxes.h"

#include <QApplication>

namespace qrvn::ui {

bool QtMessageBoxes::Show(MessageBox::Kind kind, const std::string& text) {
    QWidget* parent = m_parent && m_parent->isVisible() ? m_parent : QApplication::activeWindow();
    MessageBox box(kind, QString::fromStdString(text), parent);
    if (onShow) onShow(box);
    return box.exec() == QDialog::Accepted;
}

bool QtMessageBoxes::Question(const std::string& text) {
    return Show(MessageBox::Kind::Question, text);
}

void QtMessageBoxes::Info(const std::string& text) {
    Show(MessageBox::Kind::Information, text);
}

void QtMessageBoxes::Warning(const std::string& text) {
    Show(MessageBox::Kind::Warning, text);
}

}  // namespace qrvn::ui
