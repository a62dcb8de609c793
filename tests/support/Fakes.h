#pragma once
// A window that records what the logic does to it, a platform whose timers and event
// pump the test drives by hand, and message boxes that answer from a script.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainView.h"
#include "app/Notifier.h"
#include "app/Platform.h"
#include "base/MessageBoxes.h"
#include "base/ProcessLauncher.h"
#include "shell/KeyStore.h"
#include "shell/cReg.h"

namespace qrvn::app::test {

struct ControlState {
    bool visible = true;
    bool enabled = true;
    std::string text;
    int value = 0;
    bool checked = false;
    bool entered = false;  // a password box that got the focus once
};

class RecordingView : public IMainView {
  public:
    RecordingView();
    void SetVisible(Ctl c, bool v) override { controls[c].visible = v; }
    void SetEnabled(Ctl c, bool e) override { controls[c].enabled = e; }
    void SetText(Ctl c, const std::string& t) override;
    std::string Text(Ctl c) const override { return controls.at(c).text; }
    void SetValue(Ctl c, int v) override {
        controls[c].value = v;
        if (c == Ctl::pgbTotal) totals.push_back(v);
    }
    bool Checked(Ctl c) const override { return controls.at(c).checked; }
    void SetChecked(Ctl c, bool v) override { controls[c].checked = v; }
    void SetFocus(Ctl c) override;
    void SetCaption(const std::string& c) override { caption = c; }
    void SetPasswordNote(const std::string& text) override {
        passwordNote = text;
        if (!text.empty()) passwordNotes.push_back(text);
    }
    std::string passwordNote;                // what shows under the password box now
    std::vector<std::string> passwordNotes;  // every note that was shown
    void HideWindow() override { hidden = true; }
    void Minimize() override { minimized = true; }
    void CloseWindow() override { closed = true; }
    void ShowAbout() override { ++aboutShown; }
    // Records the end of a run; shows it (and so takes over the program's end) when asked.
    bool ShowRunEnd(const RunEnd& end) override {
        runEnds.push_back(end);
        return showsRunEnd;
    }
    bool showsRunEnd = false;
    std::vector<RunEnd> runEnds;
    // A view that shows the end shows a stopped run's end too.
    bool StaysWhenStopped() const override { return showsRunEnd; }
    bool ShowRunLog(const std::vector<std::string>& lines) override {
        runLogsShown.push_back(lines);
        return showsRunLog;
    }
    bool showsRunLog = false;
    std::vector<std::vector<std::string>> runLogsShown;
    void ShowOptions() override {
        ++optionsShown;
        if (onShowOptions) onShowOptions();
    }
    std::function<void()> onShowOptions;
    // The home view's chooser: each call takes the next of choices (none left: cancelled)
    // and is recorded as {encrypt, folder}.
    std::vector<std::string> ChooseFiles(bool encrypt, bool folder) override {
        choosers.push_back({encrypt, folder});
        if (choices.empty()) return {};
        std::vector<std::string> chosen = choices.front();
        choices.pop_front();
        return chosen;
    }
    std::deque<std::vector<std::string>> choices;
    std::vector<std::pair<bool, bool>> choosers;

    // The user enters a box and types.
    void Type(Ctl box, const std::string& text);

    std::map<Ctl, ControlState> controls;
    std::vector<std::string> fileLabels;  // every text lblFile showed
    std::vector<std::string> speeds;      // every text lblSpeed showed
    std::vector<int> totals;              // every value pgbTotal showed
    std::vector<std::string> titles;
    std::string caption;
    Ctl focus = Ctl::txtPwd;
    bool hidden = false, minimized = false, closed = false;
    int aboutShown = 0, optionsShown = 0;
};

// Outlives the timer that used it, so a test can still see that it was released.
class ManualTimer : public ITimerBackend {
  public:
    void Start(int32_t ms, std::function<void(int64_t)> tick) override {
        running = true;
        interval = ms;
        onTick = std::move(tick);
        ++starts;
    }
    void Stop() override {
        running = false;
        onTick = nullptr;
    }
    // Fires once if running.
    void Fire(int64_t nowMs = 1000) {
        auto t = onTick;
        if (running && t) t(nowMs);
    }
    bool running = false;
    int32_t interval = 0;
    int starts = 0;
    bool released = false;
    std::function<void(int64_t)> onTick;
};

class TimerHandle : public ITimerBackend {
  public:
    explicit TimerHandle(std::shared_ptr<ManualTimer> t) : m_t(std::move(t)) {}
    ~TimerHandle() override {
        m_t->Stop();
        m_t->released = true;
    }
    void Start(int32_t ms, std::function<void(int64_t)> tick) override { m_t->Start(ms, tick); }
    void Stop() override { m_t->Stop(); }

  private:
    std::shared_ptr<ManualTimer> m_t;
};

class FakePlatform : public IPlatform {
  public:
    std::vector<std::string> Arguments() override { return args; }
    bool PrevInstance() override { return prevInstance; }
    void LowerPriority() override { ++priorityLowered; }
    std::string GetShortPath(const std::string& path) override;
    std::string AppFolder() override { return "/opt/quorvane"; }
    std::string WorkingFolder() override { return cwd; }
    void DoEvents() override {
        if (onDoEvents) onDoEvents();
    }
    void WaitEvents() override;
    void EndProgram(int code) override {
        ended = true;
        exitCode = code;
    }
    int64_t NowMs() override { return nowMs; }
    std::unique_ptr<ITimerBackend> NewTimer() override;
    std::unique_ptr<cReg> NewRegistry() override { return std::make_unique<cReg>(store, exporter); }

    // Creation order: the start timer, then the stop timer.
    ManualTimer& StartTimer() { return *timers.at(0); }
    ManualTimer& StopTimer() { return *timers.at(1); }

    std::vector<std::string> args;
    std::string cwd = "/";
    bool prevInstance = false;
    int priorityLowered = 0;
    bool ended = false;
    int exitCode = -1;
    int waits = 0;
    int64_t nowMs = 0;  // the clock; a test moves it
    std::function<void()> onDoEvents;
    std::function<void()> onWait;
    std::vector<std::shared_ptr<ManualTimer>> timers;
    MemoryKeyStore store;
    IDesktopExporter* exporter = nullptr;
};

// A key store whose writes can be made to fail, to see a refused change undone.
class FlakyStore : public MemoryKeyStore {
  public:
    bool fail = false;
    std::string Where() const override { return "/home/u/.config/quorvane/keys"; }

  protected:
    long Commit() override { return fail ? regerr::kRegistryIoFailed : regerr::kSuccess; }
};

// Records every change notification with the store's state at that moment.
class RecordingExporter : public IDesktopExporter {
  public:
    struct Call {
        ShellChange change;
        std::vector<std::string> keys;
    };
    std::vector<Call> calls;
    bool result = true;

    bool Publish(const IKeyStore& store, ShellChange change) override {
        calls.push_back({change, static_cast<const MemoryKeyStore&>(store).Dump()});
        return result;
    }
};

class ScriptedBoxes : public IMessageBoxes {
  public:
    bool Question(const std::string& text) override;
    // Answered as Question, and recorded in `cautious` too.
    bool CautiousQuestion(const std::string& text) override {
        cautious.push_back(text);
        return Question(text);
    }
    void Info(const std::string& text) override {
        infos.push_back(text);
        shown.push_back("I:" + text);
    }
    void Warning(const std::string& text) override;
    std::vector<std::string> questions, infos, warnings;
    std::vector<std::string> cautious;  // the questions whose safe answer is No
    std::vector<std::string> shown;     // every box in order: "Q:", "I:" or "W:", then its text
    std::deque<bool> answers;           // empty: Yes
    std::function<void(const std::string&)> onWarning;
    std::function<void(const std::string&)> onQuestion;
};

// Every notification, in order; answers as a desktop with a notification service would.
class RecordingNotifier : public INotifier {
  public:
    bool Notify(const std::string& title, const std::string& body) override {
        shown.push_back({title, body});
        return serviceThere;
    }
    std::vector<std::pair<std::string, std::string>> shown;
    bool serviceThere = true;
};

class RecordingLauncher : public IProcessLauncher {
  public:
    int Run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        return runStatus;
    }
    // Records the first command of the chain: the one that runs when all goes well.
    bool StartDetached(const std::vector<std::vector<std::string>>& commands) override {
        calls.push_back(commands.at(0));
        return started;
    }
    std::vector<std::vector<std::string>> calls;
    int runStatus = 0;
    bool started = true;
};

}  // namespace qrvn::app::test
