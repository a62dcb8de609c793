#pragma once
// A start without files (the menu entry, its "Encrypt files" action, the command alone)
// opens the home view, where files are chosen or dropped, instead of a run for nothing.
#include <string>
#include <vector>

namespace qrvn::app {

// rest: the mode and its paths as the logic gets them. True when there is no mode, or a
// mode of the file manager ("-e", "-d", "-f") with no path after it.
bool StartsAtHome(const std::vector<std::string>& rest);

// The file chooser the home view opens at once: "-e" or "-d" when the start named that
// mode without paths (the menu's "Encrypt files"), else empty.
std::string HomeChooser(const std::vector<std::string>& rest);

}  // namespace qrvn::app
