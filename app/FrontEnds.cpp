#include "app/FrontEnds.h"

#include <cstdlib>
#include <cstring>

namespace qrvn::app {

bool WantsTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--tty") == 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

}  // namespace qrvn::app
