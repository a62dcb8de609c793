#include "terminal/TerminalSession.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/RunText.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "qtplatform/QtPlatform.h"

namespace qrvn::app {

namespace {

// Written by the signal handler, read by the event loop: the handler does nothing else.
int g_interruptPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 'i';
    [[maybe_unused]] const ssize_t n = ::write(g_interruptPipe[1], &byte, 1);
    errno = saved;
}

// A terminal that understands carriage return and erase-line; a dumb one gets lines.
bool CanRedraw(int fd) {
    const char* term = std::getenv("TERM");
    return ::isatty(fd) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

bool InstallInterruptHandlers() {
    if (::pipe2(g_interruptPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A closed session or a polite kill stops the run like Ctrl-C, between two chunks.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (::sigaction(sig, &sa, nullptr) != 0) return false;
    // Progress piped into a reader that quits must not kill a run in the middle of a file.
    return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

int InterruptFd() {
    return g_interruptPipe[0];
}

class TerminalPlatform final : public QtPlatform {
  public:
    TerminalPlatform(std::vector<std::string> args, TerminalSession& session, bool ownPassword,
                     bool canAsk)
        : QtPlatform(std::move(args)),
          m_session(session),
          m_ownPassword(ownPassword),
          m_canAsk(canAsk) {}
    bool PrevInstance() override {
        // A script brings its own password: its files must not be processed under another
        // copy's password, nor others' files under its own. It runs a batch of its own.
        if (m_ownPassword) return false;
        // Ctrl-C while another copy works on the paths ends this copy; the other goes on.
        WaitingSignals(true);
        const bool ends = QtPlatform::PrevInstance();
        WaitingSignals(false);
        if (!ends || m_handedOver || m_openHandedOver) return ends;
        std::cerr << mVars::gsAppTitle << ": another copy is running; nothing was done\n";
        return true;
    }
    void ServeLinks(LinkHandlers handlers) override {
        if (m_ownPassword) return;
        if (!m_canAsk) {
            // This copy will stop at its password prompt: paths given to it would be lost.
            handlers.refusal = [](const std::string&) {
                return std::string("it has no terminal to ask its password on");
            };
        }
        QtPlatform::ServeLinks(std::move(handlers));
    }
    void EndProgram(int exitCode) override;

  protected:
    void HandOverSent() override {
        std::cerr << mVars::gsAppTitle
                  << ": another copy is running; the paths were handed to it, waiting for "
                     "its answer\n";
    }
    void HandOverAnswered(const HandOverAnswer& a) override {
        using Kind = HandOverAnswer::Kind;
        const std::string& app = mVars::gsAppTitle;
        if (a.kind == Kind::Accepted) {
            std::cerr << app << ": it took the paths and processes them in its own run\n";
        } else if (a.kind == Kind::Outcome) {
            const FileResult& r = a.result;
            const char* what = Processed(r)                          ? "done"
                               : r.kind == FileResult::Kind::Renamed ? "done under another name"
                               : r.kind == FileResult::Kind::Skipped ? "skipped"
                               : r.kind == FileResult::Kind::NotRemoved
                                   ? "done, but the input is still there"
                                   : "NOT done";
            std::cerr << app << ": " << what << ": " << r.path
                      << (r.reason.empty() ? "" : " (" + r.reason + ")") << "\n";
        }
    }
    bool AfterHandOver(const HandOverReply& reply, int& exitCode) override {
        using Kind = HandOverReply::Kind;
        const std::string& app = mVars::gsAppTitle;
        m_handedOver = true;
        switch (reply.kind) {
            case Kind::NoServer:
                // Nothing was sent: the paths are this copy's alone.
                std::cerr << app << ": another copy holds the lock but does not answer; "
                          << "this copy processes the paths itself\n";
                m_handedOver = false;
                return false;
            case Kind::Refused:
                std::cerr << app << ": another copy is running but did not take the paths ("
                          << reply.reason << "); this copy processes them itself\n";
                m_handedOver = false;
                return false;
            case Kind::Dropped:
                if (!reply.accepted) {
                    // Nothing that still runs has queued them.
                    std::cerr << app << ": the other copy ended before it answered; this "
                              << "copy processes the paths itself\n";
                    m_handedOver = false;
                    return false;
                }
                std::cerr << app << ": the copy that took the paths ended before reporting "
                          << "on all of them; the files not reported done may be unprocessed\n";
                exitCode = 1;
                return true;
            case Kind::Finished:
                break;
        }
        size_t undone = 0;
        for (const auto& r : reply.results) undone += Processed(r) ? 0 : 1;
        if (reply.results.empty())
            std::cerr << app << ": no file found in the paths given\n";
        else if (undone)
            std::cerr << app << ": " << undone << " of " << reply.results.size()
                      << " files were not processed\n";
        exitCode = reply.results.empty() || undone ? 1 : 0;
        return true;
    }

  private:
    static void WaitingSignals(bool waiting) {
        struct sigaction sa {};
        sa.sa_handler = waiting ? SIG_DFL : OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    }

    TerminalSession& m_session;
    bool m_ownPassword;
    bool m_canAsk;
    bool m_handedOver = false;
};

TerminalSession::TerminalSession(TerminalOptions options, std::optional<std::string> scriptPassword,
                                 int ttyFd, int progressFd, int interruptFd)
    : m_options(std::move(options)),
      m_scriptPassword(std::move(scriptPassword)),
      m_ttyFd(ttyFd),
      m_interruptFd(interruptFd),
      m_progress(progressFd, CanRedraw(progressFd)),
      m_view(m_progress, *this),
      m_boxes(m_progress, m_options.answer, ttyFd, interruptFd),
      m_platform(std::make_unique<TerminalPlatform>(m_options.rest, *this,
                                                    m_scriptPassword.has_value(), ttyFd >= 0)),
      m_form(m_view, *m_platform) {
    m_form.FileDone = [this](const FileResult& r) { m_platform->LinkFileDone(r); };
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
    m_form.SetOpenFiles(!m_options.noOpen);
    m_form.Form_Load();
    // The start timer waits for paths that other copies hand over; a copy with its own
    // password takes none, so its run starts at once.
    if (m_scriptPassword) m_form.StartNow();
    return QCoreApplication::exec();
}

void TerminalSession::Ending(int exitCode) {
    EndPrompt();
    m_progress.Finish();
    // What is left readable comes with the inputs not processed, below.
    for (const OpenedFile& f : m_form.OpenedFiles())
        if (f.state == OpenedFile::State::Locked) m_progress.Line(text::Printable(f.note));
    // What dead runs had left here is news to the person, whatever this run did.
    for (const std::string& line : m_form.LeftoversFound())
        m_progress.Line(mVars::gsAppTitle + ": " + text::Printable(line));
    if (m_form.Results().empty()) {
        if (exitCode == 2) m_progress.Line(mVars::gsAppTitle + ": stopped");
        return;
    }
    m_progress.Line(mVars::gsAppTitle + ": " + m_form.Summary());
    // The inputs that were not processed, each with why: the counts alone do not say
    // which. Then what is worth knowing of those that were.
    for (const std::string& reason : m_form.NotProcessed())
        m_progress.Line("  " + text::Printable(reason));
    for (const std::string& note : m_form.Notes()) m_progress.Line("  " + text::Printable(note));
}

void TerminalSession::PasswordWanted() {
    if (m_promptScheduled || m_reading) return;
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
    EndPrompt();
    m_progress.Hide();
    m_progress.Line(mVars::gsAppTitle + ": stopping...");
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
        m_progress.Line(mVars::gsAppTitle + ": no file found in the paths given");
        m_platform->EndProgram(1);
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
    m_first.clear();
    m_step = 1;
    StartReading("Password (5-10 characters): ");
}

void TerminalSession::StartReading(const std::string& prompt, bool echo) {
    m_progress.Finish();
    if (!echo && ::tcgetattr(m_ttyFd, &m_savedTermios) == 0) {
        termios quiet = m_savedTermios;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // Flushing drops anything typed ahead while the characters were still shown.
        if (::tcsetattr(m_ttyFd, TCSAFLUSH, &quiet) == 0) m_echoOff = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_ttyFd, prompt.data(), prompt.size());
    m_line.clear();
    m_reading = true;
    m_ttyNotifier = std::make_unique<QSocketNotifier>(m_ttyFd, QSocketNotifier::Read);
    QObject::connect(m_ttyNotifier.get(), &QSocketNotifier::activated, [this] { TtyReadable(); });
}

void TerminalSession::EndPrompt() {
    if (m_ttyNotifier) {
        m_ttyNotifier->setEnabled(false);
        m_ttyNotifier.release()->deleteLater();
    }
    if (m_echoOff) {
        ::tcsetattr(m_ttyFd, TCSANOW, &m_savedTermios);
        m_echoOff = false;
    }
    if (m_reading) {
        [[maybe_unused]] const ssize_t n = ::write(m_ttyFd, "\n", 1);
    }
    m_reading = false;
    WipeSecret(m_line);
}

void TerminalSession::TtyReadable() {
    char buf[256];
    const ssize_t n = ::read(m_ttyFd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0 && m_step == kLockQuestion) {
        EndPrompt();
        KeepOpen();
        return;
    }
    if (n <= 0) {
        // End of input (Ctrl-D): nobody will type a password.
        EndPrompt();
        Stop("no password entered");
        return;
    }
    m_line.append(buf, static_cast<size_t>(n));
    const auto eol = m_line.find('\n');
    if (eol == std::string::npos) {
        // An endless line is still one entry: the length rule refuses it.
        if (m_line.size() > kMaxPasswordLine) m_line.resize(kMaxPasswordLine);
        return;
    }
    std::string entered = m_line.substr(0, eol);
    WipeSecret(m_line);
    m_reading = false;  // the terminal echoed the newline itself
    EndPrompt();
    if (m_step == kLockQuestion) {
        AnsweredLockAgain(entered);
        return;
    }
    if (m_step == 1 && m_confirm) {
        m_first = std::move(entered);
        m_step = 2;
        StartReading("Confirm the password: ");
        return;
    }
    if (m_step == 1) {
        Submit(entered, {});
    } else {
        Submit(m_first, entered);
        WipeSecret(m_first);
    }
    WipeSecret(entered);
}

void TerminalSession::Submit(const std::string& pwd, const std::string& confirmation) {
    m_view.Enter(Ctl::txtPwd, pwd);
    if (m_view.Visible(Ctl::txtPwd2)) m_view.Enter(Ctl::txtPwd2, confirmation);
    if (m_view.Visible(Ctl::optEnc0)) {
        m_view.SetChecked(Ctl::optEnc0, !m_options.aes);
        m_view.SetChecked(Ctl::optEnc1, m_options.aes);
        m_form.optEnc_Click(m_options.aes ? 1 : 0);
        m_view.SetChecked(Ctl::chkZip, m_options.zip);
    }
    m_form.cmdOk_Click();
    m_view.Enter(Ctl::txtPwd, {});
    m_view.Enter(Ctl::txtPwd2, {});
}

void TerminalSession::Stop(const std::string& why) {
    m_progress.Line(mVars::gsAppTitle + ": " + why);
    m_stopping = true;
    m_form.cmdCancel_Click();
}

void TerminalSession::Interrupted() {
    char drain[64];
    while (::read(m_interruptFd, drain, sizeof drain) > 0) {
    }
    EndPrompt();
    // Ctrl-C is the answer already: nothing is asked. At the lock question it leaves the
    // files as they are, each beside its encrypted file; while locking it stops after the
    // chunk in progress.
    m_form.Interrupt();
}

std::optional<bool> TerminalSession::ShowRunLog(const std::string& question) {
    const bool errors = question == RunText::kLogQuestion;
    if (!errors && question != RunText::kLogNotesQuestion) return std::nullopt;
    m_progress.Line(mVars::gsAppTitle + ": " +
                    (errors ? "Errors have occurred." : "Not every file was processed as asked.") +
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
        *m_options.answer ? m_form.cmdLockAll_Click() : KeepOpen();
        return;
    }
    if (m_ttyFd < 0) {
        m_progress.Line("No terminal to ask whether to lock it again: kept decrypted.");
        KeepOpen();
        return;
    }
    m_step = kLockQuestion;
    StartReading(
        "Press Enter to lock " + name + " again, or type k and Enter to keep it decrypted. ", true);
}

void TerminalSession::AnsweredLockAgain(const std::string& answer) {
    const std::string a = text::TrimSpaces(answer);
    if (a.empty()) {
        m_form.cmdLockAll_Click();
    } else if (a == "k" || a == "K") {
        KeepOpen();
    } else {
        AskLockAgain();
    }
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
        m_platform->EndProgram(0);
        return;
    }
    m_view.SetChecked(Ctl::chkAssocia, !installed);
    m_form.chkAssocia_Click();
    m_platform->EndProgram(1);  // reached only when the change failed
}
void TerminalPlatform::EndProgram(int exitCode) {
    m_session.Ending(exitCode);
    if (m_session.endProgram)
        m_session.endProgram(exitCode);
    else
        QtPlatform::EndProgram(exitCode);
}

}  // namespace qrvn::app
