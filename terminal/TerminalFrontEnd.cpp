// The terminal face: the same logic, run and engine as the window, with the password
// asked on the terminal (or read from a descriptor or a file for scripts), progress on
// standard error, and Ctrl-C as the exit button.
#include "terminal/TerminalFrontEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include "app/CommandLine.h"
#include "app/Version.h"
#include "app/f1.h"
#include "base/FileHandle.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "qtplatform/QtPlatform.h"
#include "terminal/TerminalView.h"

namespace qrvn::app {

namespace {

constexpr int kUsageError = 64;
constexpr size_t kMaxPasswordLine = 4096;

// Written by the signal handler, read by the event loop: the handler does nothing else.
int g_interruptPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
    const int saved = errno;
    const char byte = 'i';
    [[maybe_unused]] const ssize_t n = ::write(g_interruptPipe[1], &byte, 1);
    errno = saved;
}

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

// The first line a descriptor gives, read a byte at a time so that nothing after it is
// taken from a shared pipe.
std::optional<std::string> ReadFirstLine(int fd, std::string& error) {
    std::string line;
    for (;;) {
        // One byte at a time: what follows the line belongs to whoever reads next.
        char c;
        const ssize_t n = ReadFull(fd, &c, 1);
        if (n < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0 || c == '\n') break;
        if (line.size() >= kMaxPasswordLine) {
            error = "the first line is too long";
            return std::nullopt;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> ScriptPassword(const TerminalOptions& o, std::string& error) {
    if (o.passwordFd >= 0) {
        std::string why;
        auto line = ReadFirstLine(o.passwordFd, why);
        if (!line)
            error = "cannot read the password from file descriptor " +
                    std::to_string(o.passwordFd) + ": " + why;
        if (o.passwordFd > 2) ::close(o.passwordFd);
        return line;
    }
    if (!o.passwordFile.empty()) {
        FileHandle f(::open(o.passwordFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!static_cast<bool>(f)) {
            error = "cannot read the password file " + o.passwordFile + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::string why;
        auto line = ReadFirstLine(f.get(), why);
        if (!line) error = "cannot read the password file " + o.passwordFile + ": " + why;
        return line;
    }
    return std::nullopt;
}

// A terminal that understands carriage return and erase-line; a dumb one gets lines.
bool CanRedraw(int fd) {
    const char* term = std::getenv("TERM");
    return ::isatty(fd) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

class TerminalSession;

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
        if (!ends || m_handedOver) return ends;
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

class TerminalSession final : public TerminalView::Listener {
  public:
    TerminalSession(TerminalOptions options, std::optional<std::string> scriptPassword, int ttyFd)
        : m_options(std::move(options)),
          m_scriptPassword(std::move(scriptPassword)),
          m_ttyFd(ttyFd),
          m_progress(STDERR_FILENO, CanRedraw(STDERR_FILENO)),
          m_view(m_progress, *this),
          m_boxes(m_progress, m_options.answer, ttyFd, g_interruptPipe[0]),
          m_platform(m_options.rest, *this, m_scriptPassword.has_value(), ttyFd >= 0),
          m_form(m_view, m_platform) {
        m_form.FileDone = [this](const FileResult& r) { m_platform.LinkFileDone(r); };
        m_boxes.onWarning = [this](const std::string&) {
            // A refused password is asked for again.
            if (m_view.Visible(Ctl::picPassword)) PasswordWanted();
        };
        m_boxes.preempt = [this](const std::string& text) { return ShowRunLog(text); };
    }

    IMessageBoxes& Boxes() { return m_boxes; }

    int Run() {
        QSocketNotifier interrupts(g_interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(&interrupts, &QSocketNotifier::activated, [this] { Interrupted(); });
        m_form.SetOpenFiles(!m_options.noOpen);
        m_form.Form_Load();
        // The start timer waits for paths that other copies hand over; a copy with its own
        // password takes none, so its run starts at once.
        if (m_scriptPassword && m_form.tmrSTART() && m_form.tmrSTART()->Enabled())
            m_form.tmrSTART()->Interval(1);
        m_runLogStart = FileSize(mVars::gsRunLog);
        QTimer::singleShot(2000, [this] {
            // "-e" or "-d" without paths waits for other copies to hand theirs over.
            if (m_view.Visible(Ctl::picWaiting))
                m_progress.Line("Wait... (for paths from other copies; Ctrl-C exits)");
        });
        return QCoreApplication::exec();
    }

    // The program is about to end: leave the terminal as it was found.
    void Ending(int exitCode) {
        EndPrompt();
        m_progress.Finish();
        if (exitCode == 2) m_progress.Line(mVars::gsAppTitle + ": stopped");
        // The inputs that were not processed, each with why: the exit status alone does
        // not say which.
        std::vector<const FileResult*> left;
        for (const FileResult& r : m_form.Results())
            if (!Processed(r)) left.push_back(&r);
        for (const OpenedFile& f : m_form.OpenedFiles())
            if (f.state != OpenedFile::State::Open)
                m_progress.Line(text::Printable(f.plain) + ": " + text::Printable(f.note));
        if (left.empty()) return;
        m_progress.Line(mVars::gsAppTitle + ": " + std::to_string(left.size()) + " of " +
                        std::to_string(m_form.Results().size()) + " files not processed:");
        for (const FileResult* r : left) m_progress.Line("  " + text::Printable(r->reason));
    }

    void PasswordWanted() override {
        if (m_promptScheduled || m_reading) return;
        m_promptScheduled = true;
        // Not from inside the logic's call to its view: from the event loop it waits in.
        Later([this] {
            m_promptScheduled = false;
            BeginPrompt();
        });
    }

    void InstallViewShown() override {
        Later([this] { AskInstall(); });
    }

    void OpenViewShown() override {
        Later([this] { AskLockAgain(); });
    }

    void WindowHidden() override {
        m_stopping = true;
        EndPrompt();
        m_progress.Hide();
        m_progress.Line(mVars::gsAppTitle + ": stopping...");
    }

  private:
    // Runs f from the event loop. A timer, not a posted call: a call posted from inside
    // the start timer's tick waits for some other event before the run's loop sees it.
    void Later(std::function<void()> f) {
        auto* timer = new QTimer(&m_timerParent);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [timer, f = std::move(f)] {
            timer->deleteLater();
            f();
        });
        timer->start(0);
    }

    static int64_t FileSize(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    }

    void BeginPrompt() {
        if (!m_view.Visible(Ctl::picPassword) || m_stopping) return;
        if (m_form.colFiles().empty()) {
            // Asking for a password would only lead to a run over nothing.
            m_progress.Line(mVars::gsAppTitle + ": no file found in the paths given");
            m_platform.EndProgram(1);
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

    void StartReading(const std::string& prompt, bool echo = false) {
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
        QObject::connect(m_ttyNotifier.get(), &QSocketNotifier::activated,
                         [this] { TtyReadable(); });
    }

    void EndPrompt() {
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

    void TtyReadable() {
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

    // Fills the password view as the user would, then presses its OK button.
    void Submit(const std::string& pwd, const std::string& confirmation) {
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

    // The exit button, with a reason on the terminal.
    void Stop(const std::string& why) {
        m_progress.Line(mVars::gsAppTitle + ": " + why);
        m_stopping = true;
        m_form.cmdCancel_Click();
    }

    void Interrupted() {
        char drain[64];
        while (::read(g_interruptPipe[0], drain, sizeof drain) > 0) {
        }
        EndPrompt();
        // Ctrl-C while files wait to be locked again keeps them as they are.
        if (m_view.Visible(Ctl::picOpen)) {
            KeepOpen();
            return;
        }
        m_boxes.interrupting = true;
        m_form.cmdCancel_Click();
        m_boxes.interrupting = false;
    }

    // The terminal shows the run log itself rather than starting a viewer for it.
    std::optional<bool> ShowRunLog(const std::string& question) {
        if (question != "Errors have occurred. Do you want to open the log?") return std::nullopt;
        m_progress.Line(mVars::gsAppTitle + ": Errors have occurred. The run log is " +
                        mVars::gsRunLog + ":");
        FileHandle f(::open(mVars::gsRunLog.c_str(), O_RDONLY | O_CLOEXEC));
        if (static_cast<bool>(f) && ::lseek(f.get(), m_runLogStart, SEEK_SET) == m_runLogStart) {
            std::string text;
            char buf[4096];
            ssize_t n;
            while ((n = ::read(f.get(), buf, sizeof buf)) > 0 && text.size() < (1 << 20))
                text.append(buf, static_cast<size_t>(n));
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                std::string line = text.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) m_progress.Line("  " + line);
                start = end + 1;
            }
        }
        return false;
    }

    void AskLockAgain() {
        for (const OpenedFile& f : m_form.OpenedFiles())
            m_progress.Line("Decrypted: " + text::Printable(f.plain));
        std::string name;
        for (const OpenedFile& f : m_form.OpenedFiles())
            name += (name.empty() ? "" : ", ") + text::Printable(mFunctions::GetFileName(f.plain));
        if (m_options.answer) {
            m_progress.Line(std::string("Lock again? ") +
                            (*m_options.answer ? "[--yes]" : "[--no]"));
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
            "Press Enter to lock " + name + " again, or type k and Enter to keep it decrypted. ",
            true);
    }

    void AnsweredLockAgain(const std::string& answer) {
        const std::string a = text::TrimSpaces(answer);
        if (a.empty()) {
            m_form.cmdLockAll_Click();
        } else if (a == "k" || a == "K") {
            KeepOpen();
        } else {
            AskLockAgain();
        }
    }

    void KeepOpen() {
        m_progress.Line("Kept decrypted; the files stay readable until you encrypt them.");
        m_form.cmdKeepOpen_Click();
    }

    void AskInstall() {
        const bool installed = m_view.Checked(Ctl::chkAssocia);
        m_progress.Line(std::string("The \"QRVN\" extension is ") +
                        (installed ? "installed" : "not installed") +
                        " (file-manager integration: open .QRVN files, ENCRYPT and DE-CRYPT).");
        const bool change = m_boxes.Question(installed ? "Remove the file-manager integration?"
                                                       : "Install the \"QRVN\" extension?");
        if (!change) {
            m_progress.Line("Run with --help for the terminal use.");
            m_platform.EndProgram(0);
            return;
        }
        m_view.SetChecked(Ctl::chkAssocia, !installed);
        m_form.chkAssocia_Click();
        m_platform.EndProgram(1);  // reached only when the change failed
    }

    TerminalOptions m_options;
    std::optional<std::string> m_scriptPassword;
    bool m_scriptPasswordUsed = false;
    int m_ttyFd;
    TerminalProgress m_progress;
    TerminalView m_view;
    TerminalBoxes m_boxes;
    TerminalPlatform m_platform;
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
    int64_t m_runLogStart = 0;
};

void TerminalPlatform::EndProgram(int exitCode) {
    m_session.Ending(exitCode);
    QtPlatform::EndProgram(exitCode);
}

}  // namespace

int RunTerminal(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedTerminalOptions parsed = ParseTerminalOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << mVars::gsAppTitle << ": " << parsed.error << "\n\n" << TerminalUsage();
        return kUsageError;
    }
    const TerminalOptions& o = parsed.options;
    if (o.help) {
        std::cout << TerminalUsage();
        return 0;
    }
    if (o.version) {
        std::cout << mVars::GetVersionCaption() << "\n";
        return 0;
    }

    const int ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    FileHandle tty(ttyFd);
    if (!InstallInterruptHandlers()) {
        std::cerr << mVars::gsAppTitle << ": cannot watch for Ctrl-C: " << std::strerror(errno)
                  << "\n";
        return 1;
    }

    const std::string mode = TerminalMode(o.rest);
    if (mode == "-f") {
        if (o.rest.size() < 2 || o.rest.front() != "-f") {
            std::cerr << mVars::gsAppTitle << ": -f needs a path (see --help)\n";
            return kUsageError;
        }
    } else if (!mode.empty() && mode != "-e" && mode != "-d") {
        std::cerr << mVars::gsAppTitle << ": unknown mode \"" << o.rest.front()
                  << "\": -e, -d or -f (see --help)\n";
        return kUsageError;
    }
    std::string error;
    std::optional<std::string> password = ScriptPassword(o, error);
    if (!error.empty()) {
        std::cerr << mVars::gsAppTitle << ": " << error << "\n";
        return kUsageError;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    TerminalSession session(o, std::move(password), ttyFd);
    mFunctions::SetMessageBoxes(&session.Boxes());
    // The advanced options exist for encryption only, as in the window.
    if (o.masking && mode == "-e" && !ApplyMaskingSettings(*o.masking)) return kUsageError;
    const int rc = session.Run();
    mFunctions::SetMessageBoxes(nullptr);
    return rc;
}

}  // namespace qrvn::app
