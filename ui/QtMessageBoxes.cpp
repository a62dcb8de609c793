#include "ui/QtMessageBoxes.h"

#include <QApplication>

#include "base/mVars.h"

namespace qrvn::ui {

int QtMessageBoxes::Show(QMessageBox::Icon icon, const std::string& text,
                         QMessageBox::StandardButtons buttons,
                         QMessageBox::StandardButton preferred) {
    QWidget* parent = m_parent && m_parent->isVisible() ? m_parent : QApplication::activeWindow();
    QMessageBox box(icon, QString::fromStdString(mVars::gsAppTitle), QString::fromStdString(text),
                    buttons, parent);
    box.setDefaultButton(preferred);
    if (onShow) onShow(box);
    return box.exec();
}

bool QtMessageBoxes::Question(const std::string& text) {
    return Show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::Yes) != QMessageBox::No;
}

void QtMessageBoxes::Info(const std::string& text) {
    Show(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBoxes::Warning(const std::string& text) {
    Show(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace qrvn::ui
