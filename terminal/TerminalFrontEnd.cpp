// The terminal face: the same logic, run and engine as the window, with the password
// asked on the terminal (or read from a descriptor or a file for scripts), progress on
// standard error, and Ctrl-C as the exit button.
#include "terminal/TerminalFrontEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "app/CommandLine.h"
#include "app/PasswordRule.h"
#include "app/StartUp.h"
#include "app/Version.h"
#include "base/FileIo.h"
#include "base/Say.h"
#include "base/Secrets.h"
#include "base/mVars.h"
#include "terminal/Interrupts.h"
#include "terminal/TerminalList.h"
#include "terminal/TerminalSession.h"
#include "terminal/TtyPrompt.h"

namespace qrvn::terminal {

namespace {

// The first line a descriptor gives, read a byte at a time so that nothing after it is
// taken from a shared pipe.
std::optional<std::string> ReadFirstLine(int fd, std::string& error) {
    std::string line;
    // Room for the longest line at once: a string that grew would free copies of its start.
    line.reserve(kMaxPasswordLine);
    for (;;) {
        // One byte at a time: what follows the line belongs to whoever reads next.
        char c;
        const ssize_t n = ReadFull(fd, &c, 1);
        if (n < 0) {
            error = std::strerror(errno);
            WipeSecret(line);
            return std::nullopt;
        }
        if (n == 0 || c == '\n') break;
        if (line.size() >= kMaxPasswordLine) {
            error = "the first line is too long";
            WipeSecret(line);
            return std::nullopt;
        }
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> ScriptPassword(const app::Options& o, std::string& error) {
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

}  // namespace

int RunTerminal(int argc, char** argv) {
    using app::kExitUsage;
    std::vector<std::string> args(argv + 1, argv + argc);
    const app::ParsedCommandLine parsed = app::ParseCommandLine(args);
    if (!parsed.error.empty()) {
        Say(app::UsageErrorLine(parsed.error));
        return kExitUsage;
    }
    const app::Options& o = parsed.options;
    if (o.help) {
        std::cout << app::Usage();
        return app::kExitDone;
    }
    if (o.version) {
        std::cout << mVars::GetVersionCaption() << "\n";
        return app::kExitDone;
    }

    const int ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    FileHandle tty(ttyFd);
    if (!InstallInterruptHandlers()) {
        Say(std::string("cannot watch for Ctrl-C: ") + std::strerror(errno));
        return app::kExitNotDone;
    }

    const std::string mode = o.list ? std::string() : app::ModeOf(o.rest);
    if (mode == "-f") {
        if (o.rest.size() < 2 || o.rest.front() != "-f") {
            Say(app::UsageErrorLine("-f needs a path"));
            return kExitUsage;
        }
    } else if (!mode.empty() && mode != "-e" && mode != "-d") {
        Say(app::UsageErrorLine("unknown mode \"" + o.rest.front() + "\": -e, -d or -f"));
        return kExitUsage;
    }
    if (app::NoFileGiven(o)) {
        Say(app::UsageErrorLine("no file given"));
        return kExitUsage;
    }
    std::string error;
    std::optional<std::string> password = ScriptPassword(o, error);
    if (!error.empty()) {
        Say(error);
        return kExitUsage;
    }
    if (password && app::PasswordTooLong(*password)) {
        WipeSecret(*password);
        Say(app::kPwdTooLong);
        return kExitUsage;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    if (o.list) return RunTerminalList(o, std::move(password), ttyFd);
    TerminalSession session(o, std::move(password), ttyFd, STDERR_FILENO, InterruptFd());
    const app::ScopedMessageBoxes installed(session.Boxes());
    if (!app::ApplyMaskingSwitches(o)) return kExitUsage;
    return session.Run();
}

}  // namespace qrvn::terminal
