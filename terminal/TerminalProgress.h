#pragma once
// The run's progress on standard error: the counter, the file in work and the two bars,
// redrawn in place on a terminal and as plain lines otherwise.
#include <cstddef>
#include <string>

namespace qrvn::terminal {

// "[#####.....]": width cells, filled in proportion to percent (clamped to 0-100).
std::string TextBar(int percent, int width);

// The status line: both bars with their percentages, the speed and time left when known,
// then the file, cut from the left so that the line fits in `columns` (0: no limit).
std::string StatusLine(int partial, int total, const std::string& file, size_t columns,
                       const std::string& speed = {});

class TerminalProgress {
  public:
    // inPlace: redraw one line with carriage returns (a terminal); else print lines.
    TerminalProgress(int fd, bool inPlace);
    void Found(const std::string& text);
    void File(const std::string& text);
    void Partial(int value);
    // The overall bar: it never goes back within a job, whatever a step reports.
    void Total(int value);
    // A new job (locking an opened file again) starts the overall bar from 0.
    void Restart();
    // The speed and time left, drawn with the next bar; empty when not known.
    void Speed(const std::string& text) { m_speed = text; }
    // A line of its own that leaves the status line intact below it.
    void Line(const std::string& text);
    // Such a line that the program says of its own (Prefixed).
    void Say(const std::string& text);
    // Ends the status line so that what follows starts on a new line.
    void Finish();
    // No more status lines: the window is hidden once a stop was asked for.
    void Hide();

  private:
    void Render();
    void Write(const std::string& text);
    size_t Columns() const;

    int m_fd;
    bool m_inPlace;
    std::string m_file;
    int m_partial = 0, m_total = 0;
    std::string m_speed;
    bool m_shown = false;  // a status line is on screen (in-place mode)
    bool m_hidden = false;
    std::string m_lastPlain;  // what the last plain line said, to skip repeats
};

}  // namespace qrvn::terminal
