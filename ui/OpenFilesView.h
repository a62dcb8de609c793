#pragma once
// The open view (picOpen): the files "-f" opened, until they are locked again or kept,
// each with when its plain text last changed on disk, and what closing leaves behind.
// Its buttons are the main window's.
#include <QFrame>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/OpenedFile.h"

class QLabel;
class QListWidget;

namespace qrvn::ui {

class PlainWatcher;

class OpenFilesView : public QFrame {
  public:
    // A panel of window over area.
    OpenFilesView(QWidget* window, const QRect& area);

    // A watched plain name was written on disk.
    std::function<void(const std::string& plain)> plainWritten;

    void ShowOpenFiles(const std::vector<app::OpenedFile>& files);
    // The file LOCK AGAIN acts on.
    int SelectedOpenFile() const;
    // The keyboard starts in the list: arrows choose the file, Tab reaches the buttons.
    void FocusList();

  private:
    void RenderOpenFiles();

    // Its list, the files it shows, and when each last changed on disk.
    QListWidget* m_openList = nullptr;
    QLabel* m_openNote = nullptr;
    PlainWatcher* m_watcher = nullptr;
    std::vector<app::OpenedFile> m_openFiles;
    std::map<std::string, QString> m_changedAt;
};

}  // namespace qrvn::ui
