#include "ui/PasswordBox.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleFactory>

#include "ui/Look.h"

namespace qrvn::ui {

namespace {

// Password boxes mask with "*" whatever the style's own mask character is.
class StarStyle : public QProxyStyle {
  public:
    StarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* Stars() {
    static StarStyle* style = new StarStyle;
    return style;
}

}  // namespace

PasswordBox::PasswordBox(const QString& hint, QWidget* parent)
    : QLineEdit(hint, parent),
      m_hintFont(font()),
      m_fullNote(new QLabel(QStringLiteral("10 characters at most"), parent)),
      m_refusal(new QLabel(parent)) {
    setStyle(Stars());
    // The limit is kept here rather than by QLineEdit, which cuts a longer paste silently
    // to a password the person did not type.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& now) {
        if (now.size() <= kMaxLength) {
            m_overflowed = false;
            UpdateNote();
            return;
        }
        setText(m_accepted);
        ShowOverflow();
    });
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Text, colors::kPwdText);
    setPalette(pal);
    SetBackground(this, colors::kPwdBack);
    setFrame(true);
    QFont small = m_fullNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_fullNote->setFont(small);
    m_fullNote->setStyleSheet(QStringLiteral("color: #3b4a5a;"));
    m_fullNote->hide();
    QFont bold = font();
    bold.setBold(true);
    m_refusal->setFont(bold);
    m_refusal->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_refusal->hide();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
        if (now.size() <= kMaxLength) m_accepted = now;
        if (now.size() < kMaxLength) m_overflowed = false;
        UpdateNote();
    });
}

void PasswordBox::Enter() {
    clear();
    m_overflowed = false;
    setEchoMode(QLineEdit::Password);
    // The asterisks, not the hint, must be easy to count.
    QFont stars = m_hintFont;
    stars.setPointSizeF(m_hintFont.pointSizeF() * 1.6);
    stars.setBold(true);
    stars.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    setFont(stars);
    SetBackground(this, colors::kPwdFocusBack);
}

void PasswordBox::focusInEvent(QFocusEvent* event) {
    // Coming back from another window or a message box is no new entry.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        SetBackground(this, colors::kPwdFocusBack);
    else
        Enter();
    QLineEdit::focusInEvent(event);
}

void PasswordBox::focusOutEvent(QFocusEvent* event) {
    SetBackground(this, colors::kPwdBack);
    QLineEdit::focusOutEvent(event);
}

void PasswordBox::ShowRefusal(const QString& why) {
    m_refusal->setText(why);
    m_refusal->setVisible(!why.isEmpty());
    // A screen reader says it as it appears, as it would a message box.
    if (!why.isEmpty()) {
        QAccessibleEvent alert(m_refusal, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void PasswordBox::ShowOverflow() {
    m_overflowed = true;
    UpdateNote();
    QAccessibleEvent alert(m_fullNote, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PasswordBox::UpdateNote() {
    // Full, it says so; a key or a paste refused beyond the limit is said louder.
    m_fullNote->setText(m_overflowed ? QStringLiteral("10 at most: more not taken")
                                     : QStringLiteral("10 characters at most"));
    QFont font = m_fullNote->font();
    font.setBold(m_overflowed);
    m_fullNote->setFont(font);
    m_fullNote->setStyleSheet(m_overflowed ? QStringLiteral("color: #b3261e;")
                                           : QStringLiteral("color: #3b4a5a;"));
    m_fullNote->setVisible(isVisible() && echoMode() == QLineEdit::Password &&
                           (m_overflowed || text().size() >= kMaxLength));
}

void PasswordBox::PlaceNote() {
    m_fullNote->setGeometry(x() + 2, y() + height(), width() + 40, 14);
    m_refusal->setGeometry(x() + 2, y() + height() + 16, width() + 40, 20);
}

void PasswordBox::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceNote();
}

void PasswordBox::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceNote();
}

void PasswordBox::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    m_fullNote->hide();
}

void PasswordBox::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    UpdateNote();
}

}  // namespace qrvn::ui
