#pragma once
// The main window's controls as a terminal shows them, through TerminalProgress; message
// boxes as lines (TerminalBoxes).
#include <map>
#include <string>

#include "app/MainView.h"
#include "terminal/TerminalBoxes.h"
#include "terminal/TerminalProgress.h"

namespace qrvn::terminal {

using app::Ctl;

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
        // The password typed was not taken (it opens none of the files): why.
        virtual void PasswordRefused(const std::string& why) = 0;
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
    void SetPasswordNote(const std::string& text) override {
        if (!text.empty()) m_listener.PasswordRefused(text);
    }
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

}  // namespace qrvn::terminal
