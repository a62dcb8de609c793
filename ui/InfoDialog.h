#pragma once
// fInfo, the About window: the version, the user guide, the project's page and the
// licence. Esc closes it. It never holds up a run: MainWindow shows it without waiting.
#include <string>

#include "ui/Frameless.h"

class QLabel;

namespace qrvn::ui {

class chameleonButton;

// A document the project ships, e.g. "LICENSE" or the user guide "docs/help/user-guide.html":
// looked for beside an installed program (share/quorvane/help for the guide, else
// share/doc/quorvane), above the build folder, then in the build and source trees it was
// built from. Empty when none is there.
std::string FindDocument(const std::string& relative);

class InfoDialog : public FramelessDialog {
  public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;
    // The busy pointer shown while a document's viewer starts, at most this long.
    static constexpr int kBusyMs = 20000;
    bool Busy() const { return m_busy; }

    QLabel* lblinfo() const { return m_info; }
    chameleonButton* chkHowTo() const { return m_howTo; }
    chameleonButton* cmdAuthor() const { return m_author; }
    chameleonButton* cmdBWeb() const { return m_web; }
    chameleonButton* cmdLicense() const { return m_license; }

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    // Opens the shipped document with the user's viewer, or says that it is missing.
    void OpenDocument(const std::string& relative);
    void ShowBusy();
    void EndBusy();

    QLabel* m_info = nullptr;
    chameleonButton* m_howTo = nullptr;
    chameleonButton* m_author = nullptr;
    chameleonButton* m_web = nullptr;
    chameleonButton* m_license = nullptr;
    bool m_busy = false;
};

}  // namespace qrvn::ui
