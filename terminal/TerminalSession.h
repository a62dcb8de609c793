#pragma once
// One run of the terminal face: the logic with its terminal view, message boxes and
// platform, the password prompt, Ctrl-C as the exit request, and what is said at the end.
#include <termios.h>

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/f1.h"
#include "terminal/TerminalView.h"

namespace qrvn::app {

// The longest password line taken from a terminal, a descriptor or a file.
inline constexpr size_t kMaxPasswordLine = 4096;

// Ctrl-C, SIGTERM and SIGHUP become a byte on a pipe that the event loop reads; SIGPIPE is
// ignored. False when they cannot be set up.
bool InstallInterruptHandlers();
// The pipe's end that the session watches.
int InterruptFd();

class TerminalPlatform;

class TerminalSession final : public TerminalView::Listener {
  public:
    // ttyFd: the controlling terminal, or -1. progressFd: where progress and messages go.
    // interruptFd: readable once per interrupt.
    TerminalSession(TerminalOptions options, std::optional<std::string> scriptPassword, int ttyFd,
                    int progressFd, int interruptFd);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    IMessageBoxes& Boxes() { return m_boxes; }
    f1& Form() { return m_form; }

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

  private:
    // Runs f from the event loop. A timer, not a posted call: a call posted from inside
    // the start timer's tick waits for some other event before the run's loop sees it.
    void Later(std::function<void()> f);
    void BeginPrompt();
    void StartReading(const std::string& prompt, bool echo = false);
    void EndPrompt();
    void TtyReadable();
    // Fills the password view as the user would, then presses its OK button.
    void Submit(const std::string& pwd, const std::string& confirmation);
    // The exit button, with a reason on the terminal.
    void Stop(const std::string& why);
    void Interrupted();
    // The terminal shows the run log itself rather than starting a viewer for it.
    std::optional<bool> ShowRunLog(const std::string& question);
    void AskLockAgain();
    void AnsweredLockAgain(const std::string& answer);
    void KeepOpen();
    void AskInstall();

    TerminalOptions m_options;
    std::optional<std::string> m_scriptPassword;
    bool m_scriptPasswordUsed = false;
    int m_ttyFd;
    int m_interruptFd;
    TerminalProgress m_progress;
    TerminalView m_view;
    TerminalBoxes m_boxes;
    std::unique_ptr<TerminalPlatform> m_platform;
    f1 m_form;

    QObject m_timerParent;
    std::unique_ptr<QSocketNotifier> m_ttyNotifier;
    termios m_savedTermios{};
    bool m_echoOff = false;
    bool m_reading = false;
    bool m_promptScheduled = false;
    bool m_stopping = false;
    bool m_confirm = false;
    int m_step = 0;  // 1 password, 2 its confirmation, or the lock question
    static constexpr int kLockQuestion = 3;
    std::string m_line, m_first;
};

}  // namespace qrvn::app
