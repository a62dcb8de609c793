#pragma once
// The main window f1: a frameless window with its own title strip and five panels that
// lie on top of each other. It only shows what the logic (qrvn::app::f1) asks for and
// hands the user's clicks to it.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <map>
#include <vector>

#include "app/MainView.h"

class QFrame;

namespace qrvn::app {
class f1;
class INotifier;
}  // namespace qrvn::app

namespace qrvn::ui {

class chameleonButton;
class InfoDialog;
class OpenFilesView;
class RunEndView;
class RunLogView;

class MainWindow : public QWidget, public app::IMainView {
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The logic that gets the clicks; not owned.
    void Attach(app::f1* form) { m_form = form; }
    // Where the end of a run goes when the window is not the active one; not owned.
    void SetNotifier(app::INotifier* notifier) { m_notifier = notifier; }
    // How long the end of a run stays before the program ends by itself.
    void SetRunEndTime(int ms) { m_runEndMs = ms; }

    // IMainView
    void SetVisible(app::Ctl c, bool visible) override;
    void SetEnabled(app::Ctl c, bool enabled) override;
    void SetText(app::Ctl c, const std::string& text) override;
    std::string Text(app::Ctl c) const override;
    void SetValue(app::Ctl c, int value) override;
    bool Checked(app::Ctl c) const override;
    void SetChecked(app::Ctl c, bool checked) override;
    void SetFocus(app::Ctl c) override;
    void SetCaption(const std::string& caption) override;
    void SetPasswordNote(const std::string& text) override;
    void HideWindow() override;
    void Minimize() override;
    void CloseWindow() override;
    void ShowAbout() override;
    void ShowOptions() override;
    std::vector<std::string> ChooseFiles(bool encrypt, bool folder) override;
    void ShowOpenFiles(const std::vector<app::OpenedFile>& files) override;
    int SelectedOpenFile() const override;
    bool WatchesOpenFiles() const override { return true; }
    bool OffersRecordedFiles() const override { return true; }
    bool ShowRunEnd(const app::RunEnd& end) override;
    bool StaysWhenStopped() const override { return true; }
    bool ShowRunLog(const std::vector<std::string>& lines) override;

    // The desktop session is ending (the session manager asks first). mayAsk: questions
    // are allowed now. True when the person chose to stay, so that the logout is cancelled.
    bool SessionEnding(bool mayAsk);

    // The control behind a name, for tests and screenshots.
    QWidget* Control(app::Ctl c) const { return m_controls.at(c); }
    // The About window while it is open, else nullptr.
    InfoDialog* About() const;
    // This run's log lines while they are shown, else nullptr.
    RunLogView* RunLog() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Keys no control took: Enter is the password view's OK, Escape the EXIT button.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Every close that the logic did not ask for (Alt+F4, the task bar, the compositor,
    // a quit) is the exit button.
    void closeEvent(QCloseEvent* event) override;
    // Files and folders dropped on the home view become its job.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    static constexpr int kWidth = 340, kPanelHeight = 170;
    // The end of a run grows the window up to this panel height; its list scrolls beyond.
    static constexpr int kMaxEndHeight = 440;

    // The title strip and each panel (MainWindowPanels.cpp).
    void Build();
    void BuildTitleStrip();
    void BuildPasswordPanel();
    void BuildStatusPanel();
    void BuildHomePanel();  // HomeView.cpp
    void BuildWaitingPanel();
    void BuildOpenPanel();
    // Where the panels lie: under the title strip, on top of each other.
    static QRect PanelArea();
    QFrame* Panel(app::Ctl c);
    // Shows one panel and hides every other.
    void ShowPanel(app::Ctl panel);
    void NamePanels();
    // A panel's push button: a caption or a picture, and what its click does.
    struct PanelButton {
        app::Ctl ctl;
        const char* caption;
        const char* picture;  // a name for Icon(), in place of the caption
        const char* tip;
        QRect area;
        void (app::f1::*handler)();
    };
    chameleonButton* AddButton(QWidget* panel, const PanelButton& button);
    template <class W>
    W* Add(app::Ctl c, W* w) {
        m_controls[c] = w;
        return w;
    }
    void Forward(void (app::f1::*handler)());
    void ExitAsAsked();

    // Set by CloseWindow: the one close that is not the exit button.
    bool m_closingItself = false;
    // An exit request is being answered.
    bool m_exitAsked = false;

    app::f1* m_form = nullptr;
    app::INotifier* m_notifier = nullptr;
    int m_runEndMs = 6000;
    RunEndView* m_runEnd = nullptr;
    std::map<app::Ctl, QWidget*> m_controls;
    std::string m_fileText;   // lblFile's full text; the label shows it shortened
    std::string m_titleText;  // lblTitle's, likewise
    OpenFilesView* m_openView = nullptr;
    QPointer<InfoDialog> m_about;
    QPointer<RunLogView> m_runLog;
    // The session ends and the person agreed to stop: nobody will read the run's end.
    bool m_sessionEnding = false;
};

}  // namespace qrvn::ui
