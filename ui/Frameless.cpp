#include "ui/Frameless.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "app/TestPause.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"

namespace qrvn::ui {

namespace {
constexpr int kButton = 24, kButtonStep = 28;
}

void PaintFrame(QWidget* window) {
    // Filled edges, not a stroked rectangle: a one-unit pen scaled by 2 stops a device
    // pixel short of the right and bottom edges and leaves a light line outside them.
    QPainter p(window);
    const QRect r = window->rect();
    for (const QRect& edge :
         {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
          QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())})
        p.fillRect(edge, colors::kTitleStrip);
}

bool MoveOnLeftPress(QWidget* window, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !window->windowHandle())
        return false;
    window->windowHandle()->startSystemMove();
    event->accept();
    // The request must reach the window manager before a test moves the pointer.
    app::PauseForTests(app::stop::kWindowMove, [] { QGuiApplication::sync(); });
    return true;
}

TitleStrip::TitleStrip(QWidget* window, const QString& caption)
    : QWidget(window), m_caption(new QLabel(caption, this)) {
    m_caption->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    // Presses on the caption are the strip's: they move the window.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    Place();
}

chameleonButton* TitleStrip::AddButton(const char* icon, const QString& tip) {
    auto* button = new chameleonButton(this, chameleonButton::Scheme::Title);
    button->SetPicture(Icon(icon));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    m_buttons.push_back(button);
    Place();
    return button;
}

void TitleStrip::Place() {
    const int width = parentWidget()->width();
    setGeometry(0, 0, width, kHeight);
    const int first = width - static_cast<int>(m_buttons.size()) * kButtonStep - 4;
    m_caption->setGeometry(10, 0, std::max(0, first - 14), kHeight);
    int x = first;
    for (chameleonButton* b : m_buttons) {
        b->setGeometry(x, (kHeight - kButton) / 2, kButton, kButton);
        x += kButtonStep;
    }
}

bool TitleStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    return QWidget::eventFilter(watched, event);
}

void TitleStrip::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), colors::kTitleStrip);
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
    if (!MoveOnLeftPress(window(), event)) QWidget::mousePressEvent(event);
}

FramelessDialog::FramelessDialog(QWidget* parent, const QString& caption, const QString& closeTip)
    : QDialog(parent) {
    InitResources();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(caption);
    SetBackground(this, colors::kWindow);
    // Layouts start below the strip.
    setContentsMargins(0, TitleStrip::kHeight, 0, 0);
    m_strip = new TitleStrip(this, caption);
    m_close = m_strip->AddButton("close", closeTip);
    connect(m_close, &QAbstractButton::clicked, this, [this] { CloseClicked(); });
}

void FramelessDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintFrame(this);
}

void FramelessDialog::mousePressEvent(QMouseEvent* event) {
    // The background moves the window too, as it does the main window.
    if (!MoveOnLeftPress(this, event)) QDialog::mousePressEvent(event);
}

void FramelessDialog::showEvent(QShowEvent* event) {
    // QDialog's own placement allows for a system title bar that these windows lack,
    // which puts them up and to the left of the middle.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        QRect r(QPoint(), size());
        r.moveCenter(owner->frameGeometry().center());
        if (const QScreen* screen = owner->screen()) {
            const QRect free = screen->availableGeometry();
            r.moveLeft(std::clamp(r.left(), free.left(),
                                  std::max(free.left(), free.right() - r.width() + 1)));
            r.moveTop(std::clamp(r.top(), free.top(),
                                 std::max(free.top(), free.bottom() - r.height() + 1)));
        }
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

}  // namespace qrvn::ui
