/*
 * Terminal entry point that only reports it is unavailable and returns 1.
 */
#include <cstdio>

#include "app/FrontEnds.h"

namespace qrvn::app {

int RunTerminal(int, char**) {
    std::fputs("Quorvane: the terminal front-end is not available yet\n", stderr);
    return 1;
}

}  // namespace qrvn::app
