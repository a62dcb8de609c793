#include "terminal/TerminalSession.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "app/PasswordRule.h"
#include "app/RunText.h"
#include "app/StartUp.h"
#include "base/Secrets.h"
#include "base/SignalPipe.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "terminal/TerminalPlatform.h"

namespace qrvn::terminal {

using app::Ctl;
using app::OpenedFile;

namespace {

// A terminal that understands carriage return and erase-line; a dumb one gets lines.
bool CanRedraw(int fd) {
    const char* term = std::getenv("TERM");
    return ::isatty(fd) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

TerminalSession::TerminalSession(app::Options options, std::optional<std::string> scriptPassword,
                                 int ttyFd, int progressFd, int interruptFd)
    : m_options(std::move(options)),
      m_scriptPassword(std::move(scriptPassword)),
      m_ttyFd(ttyFd),
      m_interruptFd(interruptFd),
      m_progress(progressFd, CanRedraw(progressFd)),
      m_view(m_progress, *this),
      m_boxes(m_progress, m_options.answer, ttyFd, interruptFd),
      m_platform(std::make_unique<TerminalPlatform>(m_options.rest, *this, m_progress,
                                                    m_scriptPassword.has_value(), ttyFd >= 0)),
      m_form(m_view, *m_platform),
      m_prompt(ttyFd) {
    m_boxes.onWarning = [this](const std::string&) {
        // A refused password is asked for again.
        if (m_view.Visible(Ctl::picPassword)) PasswordWanted();
    };
    m_boxes.preempt = [this](const std::string& text) { return ShowRunLog(text); };
}

TerminalSession::~TerminalSession() {
    if (m_scriptPassword) WipeSecret(*m_scriptPassword);
}

int TerminalSession::Run() {
    QSocketNotifier interrupts(m_interruptFd, QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, [this] { Interrupted(); });
    app::StartForm(m_view, m_form, m_options);
    // The start timer waits for paths that other copies hand over; a copy with its own
    // password takes none, so its run starts at once.
    if (m_scriptPassword) m_form.StartNow();
    return QCoreApplication::exec();
}

void TerminalSession::Ending(int exitCode) {
    m_prompt.End();
    m_progress.Finish();
    // What is left readable comes with the inputs not processed, below.
    for (const OpenedFile& f : m_form.OpenedFiles())
        if (f.state == OpenedFile::State::Locked) m_progress.Line(text::Printable(f.note));
    // What dead runs had left here is news to the person, whatever this run did.
    for (const std::string& line : m_form.LeftoversFound()) m_progress.Say(text::Printable(line));
    if (m_form.Results().empty()) {
        if (exitCode == app::kExitStopped) m_progress.Say("stopped");
        return;
    }
    m_progress.Say(m_form.Summary());
    // The inputs that were not processed, each with why: the counts alone do not say
    // which. Then what is worth knowing of those that were.
    for (const std::string& reason : m_form.NotProcessed())
        m_progress.Line("  " + text::Printable(reason));
    for (const std::string& note : m_form.Notes()) m_progress.Line("  " + text::Printable(note));
}

void TerminalSession::PasswordWanted() {
    if (m_promptScheduled || m_prompt.Reading()) return;
    m_promptScheduled = true;
    // Not from inside the logic's call to its view: from the event loop it waits in.
    Later([this] {
        m_promptScheduled = false;
        BeginPrompt();
    });
}

void TerminalSession::InstallViewShown() {
    Later([this] { AskInstall(); });
}

void TerminalSession::OpenViewShown() {
    Later([this] { AskLockAgain(); });
}

void TerminalSession::WindowHidden() {
    m_stopping = true;
    m_prompt.End();
    m_progress.Hide();
    m_progress.Say("stopping...");
}

void TerminalSession::PasswordRefused(const std::string& why) {
    // The logic has just asked again (the password box got the focus): the prompt that
    // follows decides whether anyone is asked.
    if (m_scriptPassword) {
        m_giveUp = why + ": the password given opens none of the encrypted files";
        return;
    }
    m_progress.Say(why);
    if (++m_wrongTries >= kPasswordTries)
        m_giveUp = std::to_string(kPasswordTries) + " incorrect password attempts";
}

void TerminalSession::Later(std::function<void()> f) {
    auto* timer = new QTimer(&m_timerParent);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer, f = std::move(f)] {
        timer->deleteLater();
        f();
    });
    timer->start(0);
}

void TerminalSession::BeginPrompt() {
    if (!m_view.Visible(Ctl::picPassword) || m_stopping) return;
    if (m_form.colFiles().empty()) {
        // Asking for a password would only lead to a run over nothing.
        m_progress.Say("no file found in the paths given");
        m_platform->EndProgram(app::kExitNotDone);
        return;
    }
    if (!m_giveUp.empty()) {
        Stop(m_giveUp);
        return;
    }
    const bool confirm = m_view.Visible(Ctl::txtPwd2);
    if (m_scriptPassword) {
        if (m_scriptPasswordUsed) {
            Stop("the password given to the program was refused");
            return;
        }
        m_scriptPasswordUsed = true;
        Submit(*m_scriptPassword, *m_scriptPassword);
        return;
    }
    if (m_ttyFd < 0) {
        Stop(
            "no terminal to ask the password on: give it with --password-fd or "
            "--password-file");
        return;
    }
    m_confirm = confirm;
    m_confirming = false;
    m_first.clear();
    AskPassword("Password (5-10 characters): ");
}

void TerminalSession::AskPassword(const std::string& prompt) {
    m_progress.Finish();
    m_prompt.Ask(
        prompt, false, [this](std::string& entered) { PasswordEntered(entered); },
        // End of input (Ctrl-D): nobody will type a password.
        [this] { Stop("no password entered"); });
}

void TerminalSession::PasswordEntered(std::string& entered) {
    if (app::PasswordTooLong(entered)) {
        WipeSecret(entered);
        WipeSecret(m_first);
        m_progress.Say(app::kPwdTooLong);
        m_stopping = true;
        m_platform->EndProgram(app::kExitUsage);
        return;
    }
    if (!m_confirming && m_confirm) {
        m_first = std::move(entered);
        m_confirming = true;
        AskPassword("Confirm the password: ");
        return;
    }
    if (!m_confirming) {
        Submit(entered, {});
    } else {
        Submit(m_first, entered);
        WipeSecret(m_first);
    }
}

void TerminalSession::Submit(const std::string& pwd, const std::string& confirmation) {
    m_view.Enter(Ctl::txtPwd, pwd);
    if (m_view.Visible(Ctl::txtPwd2)) m_view.Enter(Ctl::txtPwd2, confirmation);
    m_form.cmdOk_Click();
    m_view.Enter(Ctl::txtPwd, {});
    m_view.Enter(Ctl::txtPwd2, {});
}

void TerminalSession::Stop(const std::string& why) {
    m_progress.Say(why);
    m_stopping = true;
    m_form.cmdCancel_Click();
}

void TerminalSession::Interrupted() {
    DrainPipe(m_interruptFd);
    m_prompt.End();
    // Ctrl-C is the answer already: nothing is asked. At the lock question it leaves the
    // files as they are, each beside its encrypted file; while locking it stops after the
    // chunk in progress.
    m_form.Interrupt();
}

std::optional<bool> TerminalSession::ShowRunLog(const std::string& question) {
    const bool errors = question == app::RunText::kLogQuestion;
    if (!errors && question != app::RunText::kLogNotesQuestion) return std::nullopt;
    m_progress.Say(
        std::string(errors ? "Errors have occurred." : "Not every file was processed as asked.") +
        " The run log is " + mVars::gsRunLog + ":");
    // This run's own lines: another copy may write to the same log meanwhile.
    for (const std::string& line : m_form.RunLogLines())
        m_progress.Line("  " + text::Printable(line));
    return false;
}

void TerminalSession::AskLockAgain() {
    for (const OpenedFile& f : m_form.OpenedFiles())
        m_progress.Line("Decrypted: " + text::Printable(f.plain));
    std::string name;
    for (const OpenedFile& f : m_form.OpenedFiles())
        name += (name.empty() ? "" : ", ") + text::Printable(mFunctions::GetFileName(f.plain));
    if (m_options.answer) {
        m_progress.Line(std::string("Lock again? ") + (*m_options.answer ? "[--yes]" : "[--no]"));
        *m_options.answer ? LockAgain() : KeepOpen();
        return;
    }
    if (m_ttyFd < 0) {
        m_progress.Line("No terminal to ask whether to lock it again: kept decrypted.");
        KeepOpen();
        return;
    }
    m_progress.Finish();
    m_prompt.Ask(
        "Press Enter to lock " + name + " again, or type k and Enter to keep it decrypted. ", true,
        [this](std::string& answer) { AnsweredLockAgain(answer); }, [this] { KeepOpen(); });
}

void TerminalSession::AnsweredLockAgain(const std::string& answer) {
    const std::string a = text::TrimSpaces(answer);
    if (a.empty()) {
        LockAgain();
    } else if (a == "k" || a == "K") {
        KeepOpen();
    } else {
        AskLockAgain();
    }
}

void TerminalSession::LockAgain() {
    m_progress.Restart();
    m_form.cmdLockAll_Click();
}

void TerminalSession::KeepOpen() {
    m_progress.Line(
        "Kept decrypted; the encrypted files go, and the files stay readable until you encrypt "
        "them (the next start reminds you).");
    m_form.cmdKeepOpen_Click();
}

void TerminalSession::AskInstall() {
    const bool installed = m_view.Checked(Ctl::chkAssocia);
    m_progress.Line(std::string("The \"QRVN\" extension is ") +
                    (installed ? "installed" : "not installed") +
                    " (file-manager integration: open .QRVN files, ENCRYPT and DE-CRYPT).");
    const bool change = m_boxes.Question(installed ? "Remove the file-manager integration?"
                                                   : "Install the \"QRVN\" extension?");
    if (!change) {
        m_progress.Line("Run with --help for the terminal use.");
        m_platform->EndProgram(app::kExitDone);
        return;
    }
    m_view.SetChecked(Ctl::chkAssocia, !installed);
    m_form.chkAssocia_Click();
    m_platform->EndProgram(app::kExitNotDone);  // reached only when the change failed
}

}  // namespace qrvn::terminal
