#pragma once
// The status panel at the end of a run: below the summary, what was not processed and
// the files worth a look. It stays until the person ends it (Enter, Escape, its CLOSE
// button, the window's close); only a run that did everything ends it by itself, after a
// time or a click on the panel (reading the list holds it).
#include <QObject>
#include <functional>

#include "app/RunSummary.h"

class QLabel;
class QTimer;
class QWidget;

namespace qrvn::ui {

class WrappedLines;

class RunEndView : public QObject {
  public:
    // Over the status panel, whose summary is the label file; closed ends the view.
    RunEndView(QWidget* status, QLabel* file, std::function<void()> closed);

    // Lists what end names, or hides the list when it names nothing, below the summary
    // (already in the label). Returns the panel's height that shows every word, at most
    // maxHeight (the list scrolls beyond), with room for the buttons at its foot.
    int Show(const app::RunEnd& end, int maxHeight);
    // The buttons' row under the list, and the smallest panel.
    static constexpr int kButtonsHeight = 52, kMinHeight = 170;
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
    WrappedLines* m_leftList;
    QTimer* m_runEndTimer = nullptr;
    bool m_shown = false;
};

}  // namespace qrvn::ui
