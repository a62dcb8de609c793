#pragma once
// Watches the plain names of opened files, also while they are absent (after locking an
// editor may write the name again): their folders and the files themselves. Reports each
// name that is there and differs from what was last seen.
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/FileIo.h"

class QFileSystemWatcher;

namespace qrvn::ui {

class PlainWatcher : public QObject {
  public:
    explicit PlainWatcher(QObject* parent = nullptr);
    // The names to watch from now on; a name already watched keeps what was last seen.
    void Watch(const std::vector<std::string>& plains);
    // A watched name was written, made again or replaced.
    std::function<void(const std::string& plain)> changed;

  private:
    void Check();

    QFileSystemWatcher* m_watcher;
    std::map<std::string, FileState> m_seen;
};

}  // namespace qrvn::ui
