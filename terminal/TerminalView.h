#pragma once
// The main window's controls as a terminal shows them: the counter, the file in work
// and the two bars on standard error, redrawn in place on a terminal and as plain lines
// otherwise; message boxes as lines, and questions answered on the terminal or by a switch.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/MainView.h"
#include "base/MessageBoxes.h"

namespace qrvn::terminal {

using app::Ctl;

// "[#####.....]": width cells, filled in proportion to percent (clamped to 0-100).
std::string TextBar(int percent, int width);

// The status line: both bars with their percentages, then the file, cut from the left
// so that the line fits in `columns` (0: no limit).
std::string StatusLine(int partial, int total, const std::string& file, size_t columns);

class TerminalProgress {
  public:
    // inPlace: redraw one line with carriage returns (a terminal); else print lines.
    TerminalProgress(int fd, bool inPlace);
    void Found(const std::string& text);
    void File(const std::string& text);
    void Partial(int value);
    void Total(int value);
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
    bool m_shown = false;  // a status line is on screen (in-place mode)
    bool m_hidden = false;
    std::string m_lastPlain;  // what the last plain line said, to skip repeats
};

class TerminalView : public app::IMainView {
  public:
    struct Listener {
        virtual ~Listener() = default;
        // The password box got the focus while the password view shows.
        virtual void PasswordWanted() = 0;
        virtual void InstallViewShown() = 0;
        virtual void WindowHidden() = 0;
        // Files were opened and wait to be locked again or kept.
        virtual void OpenViewShown() = 0;
    };
    TerminalView(TerminalProgress& progress, Listener& listener);

    void SetVisible(Ctl c, bool visible) override;
    void SetEnabled(Ctl c, bool enabled) override { m_controls[c].enabled = enabled; }
    void SetText(Ctl c, const std::string& text) override;
    std::string Text(Ctl c) const override;
    void SetValue(Ctl c, int value) override;
    bool Checked(Ctl c) const override;
    void SetChecked(Ctl c, bool checked) override { m_controls[c].checked = checked; }
    void SetFocus(Ctl c) override;
    void SetCaption(const std::string&) override {}
    void HideWindow() override;
    void Minimize() override {}
    void CloseWindow() override {}
    void ShowAbout() override {}
    void ShowOptions() override {}
    void ShowStillReadable(const std::vector<std::string>& lines) override;

    bool Visible(Ctl c) const;
    // What the user typed into a box.
    void Enter(Ctl box, const std::string& text);

  private:
    struct State {
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::string text;
    };
    TerminalProgress& m_progress;
    Listener& m_listener;
    std::map<Ctl, State> m_controls;
};

// Message boxes on the terminal. Questions are answered by --yes/--no, else asked on the
// controlling terminal, else answered No with a note saying how to answer them.
class TerminalBoxes : public IMessageBoxes {
  public:
    TerminalBoxes(TerminalProgress& progress, std::optional<bool> answer, int ttyFd,
                  int interruptFd);
    bool Question(const std::string& text) override;
    void Info(const std::string& text) override;
    void Warning(const std::string& text) override;

    // Answers a question in place of the user; returns no value to let it be asked.
    std::function<std::optional<bool>(const std::string&)> preempt;
    std::function<void(const std::string&)> onWarning;

  private:
    std::optional<bool> AskOnTerminal(const std::string& text);

    TerminalProgress& m_progress;
    std::optional<bool> m_answer;
    int m_ttyFd;
    int m_interruptFd;
};

}  // namespace qrvn::terminal
