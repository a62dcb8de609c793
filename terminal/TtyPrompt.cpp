#include "terminal/TtyPrompt.h"

#include <unistd.h>

#include <cerrno>

#include "base/Secrets.h"

namespace qrvn::terminal {

void TtyPrompt::Ask(const std::string& prompt, bool echo, std::function<void(std::string&)> onLine,
                    std::function<void()> onEnd) {
    m_onLine = std::move(onLine);
    m_onEnd = std::move(onEnd);
    if (!echo && ::tcgetattr(m_fd, &m_saved) == 0) {
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // Flushing drops anything typed ahead while the characters were still shown.
        if (::tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0) m_echoOff = true;
    }
    [[maybe_unused]] const ssize_t n = ::write(m_fd, prompt.data(), prompt.size());
    m_line.clear();
    m_reading = true;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Readable(); });
}

void TtyPrompt::End() {
    if (m_notifier) {
        // Ended from inside its own signal, as often as not.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_echoOff) {
        ::tcsetattr(m_fd, TCSANOW, &m_saved);
        m_echoOff = false;
    }
    if (m_reading) {
        [[maybe_unused]] const ssize_t n = ::write(m_fd, "\n", 1);
    }
    m_reading = false;
    WipeSecret(m_line);
}

void TtyPrompt::Readable() {
    char buf[256];
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        End();
        if (auto onEnd = m_onEnd) onEnd();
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
    End();
    // The answer may ask the next question, which replaces the handlers.
    if (auto onLine = m_onLine) onLine(entered);
    WipeSecret(entered);
}

}  // namespace qrvn::terminal
