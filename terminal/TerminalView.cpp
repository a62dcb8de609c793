#include "terminal/TerminalView.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/RunText.h"
#include "app/TestPause.h"
#include "base/FileIo.h"
#include "base/Say.h"
#include "base/Secrets.h"
#include "base/SignalPipe.h"
#include "base/TextCodec.h"

namespace qrvn::terminal {

namespace {

constexpr int kBarWidth = 20;

// The last `count` characters of s, never splitting one.
std::string LastCodePoints(const std::string& s, size_t count) {
    size_t start = s.size(), seen = 0;
    while (start > 0 && seen < count) {
        --start;
        if ((s[start] & 0xC0) != 0x80) ++seen;
    }
    return s.substr(start);
}

std::string Percent(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%3d%%", std::clamp(v, 0, 100));
    return buf;
}

// A message box's text as terminal lines.
std::string AsLines(std::string text) {
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;) text.erase(p, 1);
    return text;
}

// A closed terminal leaves nothing to tell: what could not be written is dropped.
void WriteFd(int fd, const std::string& text) {
    WriteAll(fd, text.data(), text.size());
}

}  // namespace

std::string TextBar(int percent, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '.') + "]";
}

std::string StatusLine(int partial, int total, const std::string& file, size_t columns) {
    auto head = [&](int barWidth) {
        if (barWidth == 0) return "file " + Percent(partial) + "  all " + Percent(total);
        return "file " + TextBar(partial, barWidth) + Percent(partial) + "  all " +
               TextBar(total, barWidth) + Percent(total);
    };
    if (columns == 0) return file.empty() ? head(kBarWidth) : head(kBarWidth) + "  " + file;
    // A line wider than the terminal wraps, and the carriage return no longer redraws it:
    // narrower bars first, then the name cut from the left, since its end names the file.
    std::string h;
    for (int w : {kBarWidth, kBarWidth / 2, 0}) {
        h = head(w);
        if (text::CodePoints(h) + 3 + 20 <= columns) break;
    }
    if (h.size() + 1 > columns) return h.substr(0, columns > 0 ? columns - 1 : 0);
    const size_t room = columns - h.size() - 3;  // the gap, and the last column left free
    if (file.empty() || room < 8) return h;
    if (text::CodePoints(file) <= room) return h + "  " + file;
    return h + "  ..." + LastCodePoints(file, room - 3);
}

TerminalProgress::TerminalProgress(int fd, bool inPlace) : m_fd(fd), m_inPlace(inPlace) {}

void TerminalProgress::Write(const std::string& text) {
    WriteFd(m_fd, text);
}

size_t TerminalProgress::Columns() const {
    winsize ws{};
    if (::ioctl(m_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void TerminalProgress::Found(const std::string& text) {
    Line(text);
}

void TerminalProgress::File(const std::string& text) {
    if (text == m_file) return;
    m_file = text;
    if (m_inPlace) Render();
}

void TerminalProgress::Partial(int value) {
    m_partial = value;
}

void TerminalProgress::Total(int value) {
    m_total = value;
    Render();
}

void TerminalProgress::Hide() {
    Finish();
    m_hidden = true;
}

void TerminalProgress::Render() {
    if (m_hidden) return;
    if (m_inPlace) {
        Write("\r\033[K" + StatusLine(m_partial, m_total, m_file, Columns()));
        m_shown = true;
        return;
    }
    // A log or a pipe gets a line per tenth of a file, not one per chunk.
    const std::string line = StatusLine(m_partial / 10 * 10, m_total / 10 * 10, m_file, 0);
    if (line == m_lastPlain) return;
    m_lastPlain = line;
    Write(StatusLine(m_partial, m_total, m_file, 0) + "\n");
}

void TerminalProgress::Line(const std::string& text) {
    if (m_inPlace && m_shown) {
        // The next status event draws the status line again below the text.
        Write("\r\033[K" + text + "\n");
        m_shown = false;
    } else {
        Write(text + "\n");
    }
}

void TerminalProgress::Say(const std::string& text) {
    Line(Prefixed(text));
}

void TerminalProgress::Finish() {
    if (m_shown) Write("\n");
    m_shown = false;
}

TerminalView::TerminalView(TerminalProgress& progress, Listener& listener)
    : m_progress(progress), m_listener(listener) {
    m_controls[Ctl::txtPwd].text = "PWD";
    m_controls[Ctl::txtPwd2].text = "PWD CONF";
    m_controls[Ctl::optEnc0].checked = true;
    m_controls[Ctl::chkShowStat].checked = true;
    m_controls[Ctl::lblFile].text = "PLEASE WAIT.....";
    m_controls[Ctl::Label1].text = "PASSWORD (5-10)";
    m_controls[Ctl::Label2].text = "Wait...";
}

void TerminalView::SetVisible(Ctl c, bool visible) {
    m_controls[c].visible = visible;
    if (c == Ctl::picInstall && visible) m_listener.InstallViewShown();
    if (c == Ctl::picOpen && visible) m_listener.OpenViewShown();
}

void TerminalView::SetText(Ctl c, const std::string& text) {
    m_controls[c].text = text;
    // Names are outside input: an escape sequence in one must not reach the terminal.
    const std::string shown = text::Printable(text);
    if (c == Ctl::lblTitle && text.rfind(app::RunText::kFound, 0) == 0) {
        m_progress.Found(shown);
    } else if (c == Ctl::lblFile) {
        // Skipped inputs are notices of their own; anything else names the file in work.
        if (text.rfind(app::RunText::kAlreadyEncrypted, 0) == 0 ||
            text.rfind(app::RunText::kNotEncrypted, 0) == 0)
            m_progress.Line(shown);
        else
            m_progress.File(shown);
        app::PauseForTests(app::stop::kFirstStatus);
    }
}

std::string TerminalView::Text(Ctl c) const {
    const auto it = m_controls.find(c);
    return it == m_controls.end() ? std::string() : it->second.text;
}

void TerminalView::SetValue(Ctl c, int value) {
    if (c == Ctl::pgbPartial) m_progress.Partial(value);
    if (c == Ctl::pgbTotal) m_progress.Total(value);
}

bool TerminalView::Checked(Ctl c) const {
    const auto it = m_controls.find(c);
    return it != m_controls.end() && it->second.checked;
}

bool TerminalView::Visible(Ctl c) const {
    const auto it = m_controls.find(c);
    return it == m_controls.end() || it->second.visible;
}

void TerminalView::SetFocus(Ctl c) {
    if (c != Ctl::txtPwd && c != Ctl::txtPwd2) return;
    WipeSecret(m_controls[c].text);
    if (c == Ctl::txtPwd && Visible(Ctl::picPassword)) {
        app::PauseForTests(app::stop::kPasswordView);
        m_listener.PasswordWanted();
    }
}

void TerminalView::Enter(Ctl box, const std::string& text) {
    // What a password box held goes the way of every copy of a password.
    if (box == Ctl::txtPwd || box == Ctl::txtPwd2) WipeSecret(m_controls[box].text);
    m_controls[box].text = text;
}

void TerminalView::HideWindow() {
    m_listener.WindowHidden();
}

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
    WriteFd(m_ttyFd, shown + " [y/N] ");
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
            WriteFd(m_ttyFd, "\n");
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

void TerminalView::ShowStillReadable(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) m_progress.Line(text::Printable(line));
    m_progress.Line(
        "To lock such a file again, open its encrypted file if it is still there, "
        "or encrypt the file with -e.");
}

}  // namespace qrvn::terminal
