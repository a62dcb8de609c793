#pragma once
// The program's message box in the main window's look: the program's title on the
// strip, a picture for its kind, the text, and OK, or Yes and No. Esc, Alt+F4 and the
// strip's close button are No (OK for the other kinds), except on a Choice, where they are
// Cancel and only the No button is No; Enter is the focused button.
#include <QString>

#include "ui/Frameless.h"

class QLabel;

namespace qrvn::ui {

class MessageBox : public FramelessDialog {
  public:
    // CautiousQuestion: a Question whose risky answer is Yes, so that No has the focus.
    enum class Kind { Question, Information, Warning, Choice, CautiousQuestion };
    // What a Choice's No button ends it with; Yes is Accepted, a dismissal Rejected.
    static constexpr int kNo = 2;

    MessageBox(Kind kind, const QString& text, QWidget* parent);

    Kind kind() const { return m_kind; }
    QString Text() const;
    // OK, or Yes for a question: the one Enter presses first (a cautious question gives
    // No the focus, and Enter presses that). Accepts the box.
    chameleonButton* DefaultButton() const { return m_default; }
    // No, for a question only (else nullptr). Rejects the box (a Choice: ends it with kNo).
    chameleonButton* NoButton() const { return m_no; }

    // Shows a note over parent without waiting for it to be read, so that nothing the
    // caller is doing (a run) holds still; the box deletes itself when closed.
    static void Notify(Kind kind, const QString& text, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    Kind m_kind;
    QLabel* m_text;
    chameleonButton* m_default;
    chameleonButton* m_no = nullptr;
};

}  // namespace qrvn::ui
