#pragma once
// The main window f1: a frameless window with its own title strip and five panels that
// lie on top of each other. It only shows what the logic (qrvn::app::f1) asks for and
// hands the user's clicks to it.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainView.h"

class QLabel;
class QCheckBox;
class QRadioButton;
class QFrame;
class QListWidget;
class QTimer;

namespace qrvn::app {
class f1;
class INotifier;
}  // namespace qrvn::app

namespace qrvn::ui {

class chameleonButton;
class AdvProgressBar;
class InfoDialog;
class PlainWatcher;

// txtPwd and txtPwd2: a hint until first entered, then asterisks large enough to count;
// every entry empties it. A full box says so on a line of its own under it, since what
// is typed beyond the limit is dropped.
class PasswordBox : public QLineEdit {
  public:
    static constexpr int kMaxLength = 10;

    PasswordBox(const QString& hint, QWidget* parent);
    // What getting the focus does: empty, asterisks, the focused background.
    void Enter();
    // The line under the box, shown while the box is full.
    QLabel* FullNote() const { return m_fullNote; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void PlaceNote();
    void UpdateNote();

    QFont m_hintFont;
    QLabel* m_fullNote;
};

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
    void HideWindow() override;
    void Minimize() override;
    void CloseWindow() override;
    void ShowAbout() override;
    void ShowOptions() override;
    void ShowOpenFiles(const std::vector<app::OpenedFile>& files) override;
    int SelectedOpenFile() const override;
    bool WatchesOpenFiles() const override { return true; }
    void ShowStillReadable(const std::vector<std::string>& lines) override;
    bool ShowRunEnd(const app::RunEnd& end) override;

    // The control behind a name, for tests and screenshots.
    QWidget* Control(app::Ctl c) const { return m_controls.at(c); }
    // The About window while it is open, else nullptr.
    InfoDialog* About() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every close the window manager asks for (Alt+F4, the task bar) is the exit button.
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build();
    template <class W>
    W* Add(app::Ctl c, W* w) {
        m_controls[c] = w;
        return w;
    }
    void Forward(void (app::f1::*handler)());

    app::f1* m_form = nullptr;
    app::INotifier* m_notifier = nullptr;
    int m_runEndMs = 6000;
    // The end of a run: what was not processed, and its timer.
    QListWidget* m_leftList = nullptr;
    QTimer* m_runEndTimer = nullptr;
    std::map<app::Ctl, QWidget*> m_controls;
    std::string m_fileText;  // lblFile's full text; the label shows it shortened
    void RenderOpenFiles();
    // The open view: its list, the files it shows, and when each last changed on disk.
    QListWidget* m_openList = nullptr;
    QLabel* m_openNote = nullptr;
    PlainWatcher* m_watcher = nullptr;
    std::vector<app::OpenedFile> m_openFiles;
    std::map<std::string, QString> m_changedAt;
    QPointer<InfoDialog> m_about;
};

// The encryption switches (--aes, --rc4, --zip) as the password view's first choices; the
// user may still change them there.
void PresetChoices(MainWindow& window, app::f1& form, const app::TerminalOptions& options);

}  // namespace qrvn::ui
