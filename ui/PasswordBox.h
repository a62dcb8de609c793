#pragma once
// txtPwd and txtPwd2: a hint until first entered, then asterisks large enough to count;
// every entry empties it. A full box says so on a line of its own under it, and says
// louder that what was typed or pasted beyond the limit was not taken (never cut). Below that, a
// refusal in place ("Wrong password") stays until the next try.
#include <QFont>
#include <QLineEdit>

class QLabel;

namespace qrvn::ui {

class PasswordBox : public QLineEdit {
  public:
    static constexpr int kMaxLength = 10;

    PasswordBox(const QString& hint, QWidget* parent);
    // What getting the focus does: empty, asterisks, the focused background.
    void Enter();
    // The line under the box, shown while the box is full.
    QLabel* FullNote() const { return m_fullNote; }
    // Why the password typed last was not taken; empty hides it.
    void ShowRefusal(const QString& why);
    QLabel* Refusal() const { return m_refusal; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void PlaceNote();
    void UpdateNote();
    // A key or a paste that would have made it longer than kMaxLength was refused.
    void ShowOverflow();

    QFont m_hintFont;
    QLabel* m_fullNote;
    QLabel* m_refusal;
    // The text as last accepted, to go back to when an edit makes it too long.
    QString m_accepted;
    bool m_overflowed = false;
};

}  // namespace qrvn::ui
