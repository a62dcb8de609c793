/*
 * Shows the files that were opened, one line each, with a note under the list on what closing
 * leaves behind. ShowOpenFiles keeps the list, hands the watcher the plain paths of Open and
 * Locked files, picks the note and the selected row, then draws. When the watcher reports a write,
 * its callback stamps the path's time in m_changedAt, redraws and passes the path on to
 * plainWritten. RenderOpenFiles rebuilds every row from m_openFiles and m_changedAt, keeping the
 * selection.
 */
#include "ui/OpenFilesView.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>

#include "ui/PlainWatcher.h"

namespace qrvn::ui {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

OpenFilesView::OpenFilesView(QWidget* window, const QRect& area) : QFrame(window) {
    setGeometry(area);
    m_openList = new QListWidget(this);
    // The list is inset 16 on each side, so it is 32 narrower than the panel.
    m_openList->setGeometry(16, 8, area.width() - 32, 74);
    m_openList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    m_openList->setWordWrap(true);
    m_openList->setAccessibleName(QStringLiteral("Opened files"));
    // This text is the same one ShowOpenFiles picks for open files from no earlier start; any call
    // to it replaces it.
    auto* warning = m_openNote = new QLabel(
        QStringLiteral("Closing without locking leaves the files readable by anyone who can "
                       "read this folder."),
        this);
    warning->setWordWrap(true);
    warning->setGeometry(16, 84, area.width() - 32, 34);
    QFont small = warning->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    warning->setFont(small);
    m_watcher = new PlainWatcher(this);
    // Each write to a watched path overwrites its earlier time, so a row shows only the latest
    // change, to the minute.
    m_watcher->changed = [this](const std::string& plain) {
        m_changedAt[plain] = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
        RenderOpenFiles();
        // plainWritten may be left unset, and then the write is only shown.
        if (plainWritten) plainWritten(plain);
    };
}

void OpenFilesView::ShowOpenFiles(const std::vector<app::OpenedFile>& files) {
    // The row is read before the list is rebuilt, because RenderOpenFiles clears it.
    const int row = m_openList->currentRow();
    m_openFiles = files;
    // Locked files too: an editor that still holds the text may write it back.
    std::vector<std::string> watched;
    for (const app::OpenedFile& f : files)
        if (f.state == app::OpenedFile::State::Open || f.state == app::OpenedFile::State::Locked)
            watched.push_back(f.plain);
    m_watcher->Watch(watched);
    // open is true if any file is still Open; recorded if any file came from an earlier start.
    bool open = false, recorded = false;
    for (const app::OpenedFile& f : files) {
        open = open || f.state == app::OpenedFile::State::Open;
        recorded = recorded || f.recorded;
    }
    // No Open file gives the watching note; otherwise any recorded file gives the earlier-start
    // note; otherwise the closing warning.
    m_openNote->setText(
        !open ? QStringLiteral("Watching the names: an editor that writes one again in plain "
                               "text is shown here.")
        : recorded
            ? QStringLiteral("An earlier start left these readable. LATER leaves them as they "
                             "are; the next start reminds you again.")
            : QStringLiteral("Closing without locking leaves the files readable by anyone who "
                             "can read this folder."));
    RenderOpenFiles();
    // The next file still open is the one LOCK AGAIN acts on.
    int next = row < 0 ? 0 : row;
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const int j = (next + i) % static_cast<int>(files.size());
        if (files[j].state == app::OpenedFile::State::Open) {
            next = j;
            break;
        }
    }
    // An empty list is left with nothing selected.
    if (!files.empty()) m_openList->setCurrentRow(next);
}

void OpenFilesView::RenderOpenFiles() {
    const int row = m_openList->currentRow();
    m_openList->clear();
    for (const app::OpenedFile& f : m_openFiles) {
        // A line starts as the path's last part after '/' and a dash; the cases below either
        // finish it or replace it whole with the file's note.
        QString line =
            QString::fromStdString(f.plain).section(QLatin1Char('/'), -1) + QStringLiteral("  -  ");
        // An Open file written again since opening shows its note instead of a time.
        if (f.state == app::OpenedFile::State::Open && !f.writtenAgainAt.empty()) {
            line = Q(f.note);
        } else if (f.state == app::OpenedFile::State::Open) {
            const auto it = m_changedAt.find(f.plain);
            // A file from an earlier start says how it was left.
            if (it == m_changedAt.end() && f.recorded)
                line = Q(f.note);
            else
                line += it == m_changedAt.end() ? QStringLiteral("open")
                                                : QStringLiteral("Changed at ") + it->second;
        } else {
            // The note names the file itself.
            line = Q(f.note);
        }
        auto* item = new QListWidgetItem(line, m_openList);
        item->setToolTip(Q(f.plain));
    }
    // clear() leaves no current row, so the old one is restored when it still exists.
    if (row >= 0 && row < m_openList->count()) m_openList->setCurrentRow(row);
}

// No selection counts as the first file, so the caller gets 0 even for an empty list.
int OpenFilesView::SelectedOpenFile() const {
    const int row = m_openList->currentRow();
    return row < 0 ? 0 : row;
}

void OpenFilesView::FocusList() {
    m_openList->setFocus(Qt::OtherFocusReason);
}

}  // namespace qrvn::ui
