/*
 * Keeps, for each watched name, the file state last seen, and watches each name's folder plus the
 * file itself when it exists. Watch rebuilds that set and resets the system watcher's paths. Any
 * folder or file signal runs Check, which compares every name with the disk and reports, through
 * changed, the names that exist and differ.
 */
#include "ui/PlainWatcher.h"

#include <QFileSystemWatcher>

#include "base/mFunctions.h"

namespace qrvn::ui {

PlainWatcher::PlainWatcher(QObject* parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)) {
    // Either signal runs a full check of every name; which path fired is not used.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { Check(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Check(); });
}

void PlainWatcher::Watch(const std::vector<std::string>& plains) {
    std::map<std::string, FileState> seen;
    for (const std::string& p : plains) {
        const auto it = m_seen.find(p);
        // A name new to the list takes its state from disk now, so it is reported only when it
        // changes later.
        seen[p] = it != m_seen.end() ? it->second : FileState::Of(p);
    }
    m_seen = std::move(seen);
    // Every path is dropped and added again, so names no longer listed stop being watched.
    if (!m_watcher->files().isEmpty()) m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    for (const auto& [p, state] : m_seen) {
        const QString folder = QString::fromStdString(mFunctions::GetFilePath(p, false));
        if (!m_watcher->directories().contains(folder)) m_watcher->addPath(folder);
        // An absent file cannot be watched; a change in its folder brings it back through Check.
        if (state.exists) m_watcher->addPath(QString::fromStdString(p));
    }
}

void PlainWatcher::Check() {
    std::vector<std::string> written;
    for (auto& [p, last] : m_seen) {
        const FileState now = FileState::Of(p);
        // A file that went away is recorded but not reported, since only names that exist go into
        // written.
        const bool same = now.exists == last.exists && (!now.exists || last.Unchanged(now));
        if (same) continue;
        last = now;
        // An editor that saves by renaming drops the watch on the old file.
        const QString path = QString::fromStdString(p);
        if (now.exists && !m_watcher->files().contains(path)) m_watcher->addPath(path);
        if (now.exists) written.push_back(p);
    }
    // Reporting only after the loop keeps a handler that calls Watch from replacing m_seen during
    // the iteration.
    for (const std::string& p : written)
        if (changed) changed(p);
}

}  // namespace qrvn::ui
