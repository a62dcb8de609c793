#include "ui/RunEndView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "ui/Look.h"

namespace qrvn::ui {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

RunEndView::RunEndView(QWidget* status, QLabel* file, std::function<void()> closed)
    : QObject(status), m_status(status), m_file(file), m_closed(std::move(closed)) {
    m_leftList = new QListWidget(status);
    m_leftList->setGeometry(16, 52, status->width() - 32, 64);
    m_leftList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    // Cut in the middle: the start says why, the end names the file.
    m_leftList->setTextElideMode(Qt::ElideMiddle);
    m_leftList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_leftList->setAccessibleName(QStringLiteral("Files not processed, and notes"));
    m_leftList->hide();
    // Reading the list holds the end on screen; a click anywhere else ends it.
    connect(m_leftList, &QListWidget::itemPressed, this, [this] {
        if (m_runEndTimer) m_runEndTimer->stop();
    });
    status->installEventFilter(this);
    file->installEventFilter(this);
}

void RunEndView::Show(const app::RunEnd& end) {
    m_shown = true;
    m_leftList->clear();
    for (const std::string& line : end.notProcessed) {
        auto* item = new QListWidgetItem(Q(line), m_leftList);
        item->setToolTip(Q(line));
    }
    // Files that were processed but whose names are worth a look: below the files left,
    // and quieter than they are.
    for (const std::string& line : end.notes) {
        auto* item = new QListWidgetItem(Q(line), m_leftList);
        item->setToolTip(Q(line));
        item->setForeground(colors::kTitleStrip);
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
    }
    m_leftList->setVisible(!end.notProcessed.empty() || !end.notes.empty());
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
