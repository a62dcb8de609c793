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
#include "app/Version.h"
#include "base/FileIo.h"
#include "base/Secrets.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "terminal/TerminalSession.h"

namespace qrvn::app {

namespace {

constexpr int kUsageError = 64;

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
    if (NoFileGiven(o)) {
        std::cerr << mVars::gsAppTitle << ": no file given (see --help)\n";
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
    TerminalSession session(o, std::move(password), ttyFd, STDERR_FILENO, InterruptFd());
    mFunctions::SetMessageBoxes(&session.Boxes());
    // The advanced options exist for encryption only, as in the window.
    if (o.masking && mode == "-e" && !ApplyMaskingSettings(*o.masking)) return kUsageError;
    const int rc = session.Run();
    mFunctions::SetMessageBoxes(nullptr);
    return rc;
}

}  // namespace qrvn::app
