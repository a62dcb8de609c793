/*
 * Builds the program's modal message box: a picture chosen by kind, a fixed-width wrapping
 * plain-text label, and OK or Yes and No under it. The constructor wires each button to how it
 * ends the dialog: OK and Yes accept, No rejects, except on a Choice, where No ends it with kNo.
 * keyPressEvent sends Enter to whichever button has the focus. Notify shows a box without waiting
 * for it and leaves deleting it to Qt.
 */
#include "ui/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "base/mVars.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"

namespace qrvn::ui {

namespace {

constexpr int kPicture = 40, kTextWidth = 300;

// The three asking kinds share one picture; Information and any other value fall through to the
// info picture.
const char* PictureOf(MessageBox::Kind kind) {
    switch (kind) {
        case MessageBox::Kind::Question:
        case MessageBox::Kind::CautiousQuestion:
        case MessageBox::Kind::Choice:
            return "msg-question";
        case MessageBox::Kind::Warning:
            return "msg-warning";
        case MessageBox::Kind::Information:
        default:
            return "msg-info";
    }
}

chameleonButton* Button(const char* caption, QWidget* parent) {
    auto* button = new chameleonButton(parent, chameleonButton::Scheme::Light);
    button->setText(QString::fromLatin1(caption));
    // A fixed size keeps OK, Yes and No the same width whatever their caption.
    button->setFixedSize(84, 32);
    return button;
}

}  // namespace

MessageBox::MessageBox(Kind kind, const QString& text, QWidget* parent)
    : FramelessDialog(parent, QString::fromStdString(mVars::gsAppTitle), QStringLiteral("Close")),
      m_kind(kind) {
    setModal(true);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setFixedWidth(kTextWidth);
    // A line or two sits level with the picture.
    m_text->setMinimumHeight(kPicture);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Names and paths in a message are never markup.
    m_text->setTextFormat(Qt::PlainText);

    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    // AlignTop keeps the picture at the top when the text wraps to more lines than the picture is
    // tall.
    body->addWidget(PictureLabel(PictureOf(kind), kPicture, this), 0, Qt::AlignTop);
    body->addWidget(m_text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const bool asks =
        kind == Kind::Question || kind == Kind::Choice || kind == Kind::CautiousQuestion;
    m_default = Button(asks ? "Yes" : "OK", this);
    buttons->addWidget(m_default);
    connect(m_default, &QAbstractButton::clicked, this, &QDialog::accept);
    if (asks) {
        m_no = Button("No", this);
        buttons->addWidget(m_no);
        // A Choice's No ends with kNo rather than rejecting, so the caller can tell it from Esc or
        // the strip's close, which stay Rejected.
        if (kind == Kind::Choice)
            connect(m_no, &QAbstractButton::clicked, this, [this] { done(kNo); });
        else
            connect(m_no, &QAbstractButton::clicked, this, &QDialog::reject);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // The box takes its layout's size hint, so its width follows from kTextWidth plus the picture,
    // the 14 spacing and the margins, and its height from how far the text wraps.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Enter presses the button with the focus: No, where Yes is the risky answer.
    (kind == Kind::CautiousQuestion ? m_no : m_default)->setFocus(Qt::OtherFocusReason);
}

QString MessageBox::Text() const {
    return m_text->text();
}

void MessageBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The cast gives null when the focus is on anything but a chameleonButton, such as the
        // selectable label, and then the default button is pressed.
        auto* focused = dynamic_cast<chameleonButton*>(focusWidget());
        (focused ? focused : m_default)->click();
        return;
    }
    FramelessDialog::keyPressEvent(event);
}

void MessageBox::Notify(Kind kind, const QString& text, QWidget* parent) {
    auto* box = new MessageBox(kind, text, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality replaces the application-wide modality that setModal set in the constructor,
    // so only parent's window is held; show() returns at once, unlike exec().
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

}  // namespace qrvn::ui
