#pragma once
// One line typed on the controlling terminal, read while the event loop runs: without
// echo for a password, and the terminal left as it was found.
#include <termios.h>

#include <QSocketNotifier>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qrvn::terminal {

// The longest password line taken from a terminal, a descriptor or a file.
inline constexpr size_t kMaxPasswordLine = 4096;

class TtyPrompt {
  public:
    explicit TtyPrompt(int ttyFd) : m_fd(ttyFd) {}
    TtyPrompt(const TtyPrompt&) = delete;
    TtyPrompt& operator=(const TtyPrompt&) = delete;

    // Writes the prompt and reads one line. onLine gets it without its newline and may
    // take it; what is left of it is wiped. onEnd runs when the input ends (Ctrl-D) first.
    void Ask(const std::string& prompt, bool echo, std::function<void(std::string&)> onLine,
             std::function<void()> onEnd);
    // Stops reading: the echo back, the cursor on a new line, and what was typed wiped.
    void End();
    bool Reading() const { return m_reading; }

  private:
    void Readable();

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    termios m_saved{};
    bool m_echoOff = false;
    bool m_reading = false;
    std::string m_line;
    std::function<void(std::string&)> m_onLine;
    std::function<void()> m_onEnd;
};

}  // namespace qrvn::terminal
