/*
 * Keeps every control's state in a map that the window logic writes and reads back, and turns its
 * updates into terminal output through TerminalProgress. Only some labels and both progress bars
 * are printed; other text is just stored. Showing the install or open view, focusing the password
 * box while the password view shows, hiding the window and a non-empty password note are passed on
 * to the Listener, which leads the dialogue from there. Password box text is wiped before it is
 * replaced.
 */
#include "terminal/TerminalView.h"

#include "app/RunText.h"
#include "app/TestPause.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"

namespace qrvn::terminal {

TerminalView::TerminalView(TerminalProgress& progress, Listener& listener)
    : m_progress(progress), m_listener(listener) {
    // Defaults the logic reads back before anything is typed: the first encryption option and the
    // status check start checked.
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
    // A title is printed only when it begins with the found-count prefix; any other title is only
    // stored.
    if (c == Ctl::lblTitle && text.rfind(app::RunText::kFound, 0) == 0) {
        m_progress.Found(shown);
    } else if (c == Ctl::lblSpeed) {
        m_progress.Speed(shown);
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
    // A control never set reads as empty text.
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
    // A control never set counts as visible, as a fresh State does.
    return it == m_controls.end() || it->second.visible;
}

void TerminalView::SetFocus(Ctl c) {
    if (c != Ctl::txtPwd && c != Ctl::txtPwd2) return;
    // Focus wipes the box; only the first password box, while the password view shows, asks for a
    // password.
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

void TerminalView::ShowStillReadable(const std::vector<std::string>& lines) {
    // Each name is made printable, then one fixed hint closes the list.
    for (const std::string& line : lines) m_progress.Line(text::Printable(line));
    m_progress.Line(
        "To lock such a file again, open its encrypted file if it is still there, "
        "or encrypt the file with -e.");
}

}  // namespace qrvn::terminal
