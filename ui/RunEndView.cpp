#include "ui/RunEndView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <algorithm>

#include "ui/Look.h"
#include "ui/WrappedLines.h"

namespace qrvn::ui {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

RunEndView::RunEndView(QWidget* status, QLabel* file, std::function<void()> closed)
    : QObject(status), m_status(status), m_file(file), m_closed(std::move(closed)) {
    m_leftList = new WrappedLines(status);
    m_leftList->setGeometry(16, 52, status->width() - 32, 64);
    m_leftList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    m_leftList->setAccessibleName(QStringLiteral("Files not processed, and notes"));
    m_leftList->hide();
    // Reading the list holds the end on screen; a click anywhere else ends it.
    connect(m_leftList, &QListWidget::itemPressed, this, [this] {
        if (m_runEndTimer) m_runEndTimer->stop();
    });
    status->installEventFilter(this);
    file->installEventFilter(this);
}

int RunEndView::Show(const app::RunEnd& end, int maxHeight) {
    m_shown = true;
    m_leftList->clear();
    for (const std::string& line : end.notProcessed) m_leftList->AddLine(Q(line));
    // Files that were processed but whose names are worth a look: below the files left,
    // and quieter than they are.
    for (const std::string& line : end.notes) {
        QListWidgetItem* item = m_leftList->AddLine(Q(line));
        item->setForeground(colors::kTitleStrip);
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
    }
    const bool listed = !end.notProcessed.empty() || !end.notes.empty();
    m_leftList->setVisible(listed);
    // The summary wraps onto as many lines as it needs; the list takes what it needs below
    // it, up to what the screen leaves, and scrolls beyond.
    const int width = m_status->width() - 32;
    const int summary = std::max(34, m_file->heightForWidth(width));
    m_file->setGeometry(16, 12, width, summary);
    int bottom = m_file->geometry().bottom() + 1;
    if (listed) {
        const int top = bottom + 6;
        const int room = std::max(64, maxHeight - top - kButtonsHeight);
        m_leftList->setGeometry(16, top, width, 64);
        m_leftList->setGeometry(16, top, width, std::clamp(m_leftList->ContentHeight(), 40, room));
        bottom = m_leftList->geometry().bottom() + 1;
    }
    return std::max(kMinHeight, bottom + kButtonsHeight);
}

void RunEndView::StartTimer(int ms) {
    m_runEndTimer = new QTimer(this);
    m_runEndTimer->setSingleShot(true);
    connect(m_runEndTimer, &QTimer::timeout, this, [this] { m_closed(); });
    m_runEndTimer->start(ms);
}

bool RunEndView::FocusList() {
    if (!m_leftList->isVisibleTo(m_status)) return false;
    m_leftList->setFocus(Qt::OtherFocusReason);
    return true;
}

bool RunEndView::eventFilter(QObject* watched, QEvent* event) {
    // Keys that the focused control leaves (its button, the list) come up to the panel.
    if (m_shown && watched == m_status && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            if (m_runEndTimer) m_runEndTimer->stop();
            m_closed();
            return true;
        }
    }
    if (m_runEndTimer && event->type() == QEvent::MouseButtonRelease &&
        (watched == m_status || watched == m_file)) {
        m_runEndTimer->stop();
        m_closed();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qrvn::ui
