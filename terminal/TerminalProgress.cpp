#include "terminal/TerminalProgress.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/FileIo.h"
#include "base/Say.h"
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

}  // namespace

std::string TextBar(int percent, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '.') + "]";
}

std::string StatusLine(int partial, int total, const std::string& file, size_t columns,
                       const std::string& speed) {
    auto head = [&](int barWidth, bool withSpeed) {
        const std::string s = withSpeed && !speed.empty() ? "  " + speed : std::string();
        if (barWidth == 0) return "file " + Percent(partial) + "  all " + Percent(total) + s;
        return "file " + TextBar(partial, barWidth) + Percent(partial) + "  all " +
               TextBar(total, barWidth) + Percent(total) + s;
    };
    if (columns == 0)
        return file.empty() ? head(kBarWidth, true) : head(kBarWidth, true) + "  " + file;
    // A line wider than the terminal wraps, and the carriage return no longer redraws it:
    // narrower bars first, then no speed, then the name cut from the left, since its end
    // names the file.
    std::string h;
    for (const auto& [w, withSpeed] : {std::pair{kBarWidth, true}, std::pair{kBarWidth / 2, true},
                                       std::pair{0, true}, std::pair{0, false}}) {
        h = head(w, withSpeed);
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
    // A closed terminal leaves nothing to tell: what could not be written is dropped.
    WriteAll(m_fd, text.data(), text.size());
}

size_t TerminalProgress::Columns() const {
    winsize ws{};
    if (::ioctl(m_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

void TerminalProgress::Found(const std::string& text) {
    Restart();
    Line(text);
}

void TerminalProgress::Restart() {
    m_total = 0;
    m_lastPlain.clear();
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
    m_total = std::max(m_total, value);
    Render();
}

void TerminalProgress::Hide() {
    Finish();
    m_hidden = true;
}

void TerminalProgress::Render() {
    if (m_hidden) return;
    if (m_inPlace) {
        Write("\r\033[K" + StatusLine(m_partial, m_total, m_file, Columns(), m_speed));
        m_shown = true;
        return;
    }
    // A log or a pipe gets a line per tenth of a file, not one per chunk.
    const std::string line = StatusLine(m_partial / 10 * 10, m_total / 10 * 10, m_file, 0);
    if (line == m_lastPlain) return;
    m_lastPlain = line;
    Write(StatusLine(m_partial, m_total, m_file, 0, m_speed) + "\n");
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

}  // namespace qrvn::terminal
