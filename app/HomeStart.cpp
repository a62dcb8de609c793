/*
 * Decides whether a start goes to the home view. That happens with no mode, or with "-e", "-d" or
 * "-f" followed only by empty entries. In that case HomeChooser names a chooser to open, but only
 * for "-e" and "-d".
 */
#include "app/HomeStart.h"

#include "app/CommandLine.h"

namespace qrvn::app {

namespace {

bool NoPath(const std::vector<std::string>& rest) {
    for (size_t i = 1; i < rest.size(); ++i)
        if (!rest[i].empty()) return false;
    return true;
}

}  // namespace

bool StartsAtHome(const std::vector<std::string>& rest) {
    const std::string mode = ModeOf(rest);
    if (mode.empty()) return true;
    return (mode == "-e" || mode == "-d" || mode == "-f") && NoPath(rest);
}

std::string HomeChooser(const std::vector<std::string>& rest) {
    const std::string mode = ModeOf(rest);
    return (mode == "-e" || mode == "-d") && NoPath(rest) ? mode : std::string();
}

}  // namespace qrvn::app
