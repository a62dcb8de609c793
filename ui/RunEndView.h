#pragma once
// The status panel at the end of a run: below the summary, what was not processed and
// the files worth a look. It stays until the person ends it (Enter, Escape, its CLOSE
// button, the window's close); only a run that did everything ends it by itself, after a
// time or a click on the panel (reading the list holds it).
#include <QObject>
#include <functional>

#include "app/RunSummary.h"

class QLabel;
class QListWidget;
class QTimer;
class QWidget;

namespace qrvn::ui {

class RunEndView : public QObject {
  public:
    // Over the status panel, whose summary is the label file; closed ends the view.
    RunEndView(QWidget* status, QLabel* file, std::function<void()> closed);

    // Lists what end names, or hides the list when it names nothing.
    void Show(const app::RunEnd& end);
    // From now on the view ends by itself after ms.
    void StartTimer(int ms);
    // Gives the keyboard's focus to the list when it shows something; true when it did.
    bool FocusList();
    bool Shown() const { return m_shown; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_status;
    QLabel* m_file;
    std::function<void()> m_closed;
    // What was not processed, and the timer that ends the view.
    QListWidget* m_leftList;
    QTimer* m_runEndTimer = nullptr;
    bool m_shown = false;
};

}  // namespace qrvn::ui
