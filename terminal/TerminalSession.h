#pragma once
// One run of the terminal face: the logic with its terminal view, message boxes and
// platform, the dialogue of the password and the lock question, Ctrl-C as the exit
// request, and what is said at the end.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/f1.h"
#include "terminal/TerminalView.h"
#include "terminal/TtyPrompt.h"

namespace qrvn::terminal {

class TerminalPlatform;

class TerminalSession final : public TerminalView::Listener {
  public:
    // ttyFd: the controlling terminal, or -1. progressFd: where progress and messages go.
    // interruptFd: readable once per interrupt.
    TerminalSession(app::Options options, std::optional<std::string> scriptPassword, int ttyFd,
                    int progressFd, int interruptFd);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    IMessageBoxes& Boxes() { return m_boxes; }
    app::f1& Form() { return m_form; }

    // Runs the event loop until the program ends; the exit status.
    int Run();

    // How the program ends once the session has had its say: at once, by default, as the
    // window's logic expects; a test ends the event loop instead.
    std::function<void(int exitCode)> endProgram;

    // The program is about to end: leave the terminal as it was found, and say what the
    // run did.
    void Ending(int exitCode);

    void PasswordWanted() override;
    void InstallViewShown() override;
    void OpenViewShown() override;
    void WindowHidden() override;
    void PasswordRefused(const std::string& why) override;

  private:
    // Runs f from the event loop. A timer, not a posted call: a call posted from inside
    // the start timer's tick waits for some other event before the run's loop sees it.
    void Later(std::function<void()> f);
    void BeginPrompt();
    void AskPassword(const std::string& prompt);
    void PasswordEntered(std::string& entered);
    // Fills the password view as the user would, then presses its OK button.
    void Submit(const std::string& pwd, const std::string& confirmation);
    // The exit button, with a reason on the terminal.
    void Stop(const std::string& why);
    void Interrupted();
    // The terminal shows the run log itself rather than starting a viewer for it.
    std::optional<bool> ShowRunLog(const std::string& question);
    void AskLockAgain();
    void AnsweredLockAgain(const std::string& answer);
    void LockAgain();
    void KeepOpen();
    void AskInstall();

    app::Options m_options;
    std::optional<std::string> m_scriptPassword;
    bool m_scriptPasswordUsed = false;
    int m_ttyFd;
    int m_interruptFd;
    TerminalProgress m_progress;
    TerminalView m_view;
    TerminalBoxes m_boxes;
    std::unique_ptr<TerminalPlatform> m_platform;
    app::f1 m_form;

    QObject m_timerParent;
    TtyPrompt m_prompt;
    bool m_promptScheduled = false;
    bool m_stopping = false;
    bool m_confirm = false;
    bool m_confirming = false;  // the password was typed once, its confirmation is asked
    // Wrong passwords typed so far; at the third the program stops, as sudo and gpg do.
    static constexpr int kPasswordTries = 3;
    int m_wrongTries = 0;
    // Set when no further password is to be asked: why the program stops instead.
    std::string m_giveUp;
    std::string m_first;
};

}  // namespace qrvn::terminal
