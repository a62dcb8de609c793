#include "app/FrontEnds.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/TerminalOptions.h"

namespace qrvn::app {

bool WantsTerminal(int argc, char** argv) {
    const ParsedTerminalOptions parsed =
        ParseTerminalOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version are answered on the terminal without a window;
    // a password for scripts means a script runs the program.
    const TerminalOptions& o = parsed.options;
    if (!parsed.error.empty() || o.help || o.version || o.tty || o.passwordFd >= 0 ||
        !o.passwordFile.empty())
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

}  // namespace qrvn::app
