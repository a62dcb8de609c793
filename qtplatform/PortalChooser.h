#pragma once
// The desktop's own file chooser, asked for through the desktop portal
// (org.freedesktop.portal.FileChooser on the session bus): the dialog the person knows,
// with their places and recent files, under X11 and Wayland alike.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn::qtplatform {

struct PortalChoice {
    std::string title;
    std::string acceptLabel;  // the button that takes the choice
    bool folder = false;      // one folder instead of files
    bool multiple = false;
    // The window the chooser belongs to, as the portal names it ("x11:1a00007"), or empty.
    std::string parentWindow;
    // Named filters of glob patterns, the first one chosen at first; none: every file.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    std::string currentFolder;
};

// The local paths chosen, empty when the person cancelled. Unset when no portal answered
// (no session bus, no portal on it, or one without a file chooser): the caller shows a
// dialog of its own. Waits in an event loop of its own, as a modal dialog does.
std::optional<std::vector<std::string>> PortalOpenFile(const PortalChoice& choice);

}  // namespace qrvn::qtplatform
