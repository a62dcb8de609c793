/*
 * Works out the per-user log folder from QUORVANE_LOG_DIR, then an absolute XDG_STATE_HOME, then
 * the home folder, strips trailing slashes, and creates it when missing, owner-only when newly
 * made.
 */
#include "base/LogFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qrvn {

std::string LogFolder() {
    std::string dir;
    if (const char* e = std::getenv("QUORVANE_LOG_DIR"); e && *e) {
        dir = e;
    } else if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') {
        dir = std::string(s) + "/quorvane";
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to the account's passwd entry, and to /tmp when that
        // is missing too.
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        dir = std::string(home) + "/.local/state/quorvane";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::error_code ec;
    // Logs name the user's files: a folder we create is the user's alone.
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

}  // namespace qrvn
