#include "terminal/TerminalBoxes.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>

#include "base/FileIo.h"
#include "base/Say.h"
#include "base/Secrets.h"
#include "base/SignalPipe.h"
#include "base/TextCodec.h"

namespace qrvn::terminal {

namespace {

// A message box's text as terminal lines.
std::string AsLines(std::string text) {
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;) text.erase(p, 1);
    return text;
}

}  // namespace

TerminalBoxes::TerminalBoxes(TerminalProgress& progress, std::optional<bool> answer, int ttyFd,
                             int interruptFd)
    : m_progress(progress), m_answer(answer), m_ttyFd(ttyFd), m_interruptFd(interruptFd) {}

void TerminalBoxes::Info(const std::string& text) {
    m_progress.Line(Prefixed(AsLines(text)));
}

void TerminalBoxes::Warning(const std::string& text) {
    m_progress.Line(Prefixed(AsLines(text)));
    if (onWarning) onWarning(text);
}

bool TerminalBoxes::Question(const std::string& text) {
    const std::string shown = Prefixed(AsLines(text));
    if (preempt) {
        if (const auto a = preempt(text)) return *a;
    }
    if (m_answer) {
        m_progress.Line(shown + (*m_answer ? " [--yes]" : " [--no]"));
        return *m_answer;
    }
    if (const auto a = AskOnTerminal(shown)) return *a;
    m_progress.Line(shown + " [No: no terminal to answer; use --yes or --no]");
    return false;
}

std::optional<bool> TerminalBoxes::AskOnTerminal(const std::string& shown) {
    if (m_ttyFd < 0) return std::nullopt;
    m_progress.Finish();
    // A closed terminal leaves nothing to tell: what could not be written is dropped.
    const std::string prompt = shown + " [y/N] ";
    WriteAll(m_ttyFd, prompt.data(), prompt.size());
    std::string line;
    for (;;) {
        pollfd fds[2] = {{m_ttyFd, POLLIN, 0}, {m_interruptFd, POLLIN, 0}};
        // Events go on while the question waits, as under a window's message box: other
        // copies that hand paths over get their answer now, not after the question.
        const int n = ::poll(fds, m_interruptFd >= 0 ? 2 : 1, 100);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            continue;
        }
        if (m_interruptFd >= 0 && (fds[1].revents & POLLIN)) {
            // Ctrl-C answers No; the interrupt is used up by this question.
            DrainPipe(m_interruptFd);
            WriteAll(m_ttyFd, "\n", 1);
            return false;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char c;
        const ssize_t r = ::read(m_ttyFd, &c, 1);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        if (c == '\n') break;
        line += c;
    }
    return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
}

}  // namespace qrvn::terminal
