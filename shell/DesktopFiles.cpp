/*
 * Supports the files that the desktop exporter writes. It decides by kMarker whether a file is
 * ours, parses stored command lines, finds a package's shared data folder and words the
 * integration's description. WriteOwned and RemoveOwned act only on missing or marked files.
 * WriteIfChanged and RemoveIfSame compare whole contents instead, for files that cannot hold a
 * marker.
 */
#include "shell/DesktopFiles.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/Failure.h"
#include "base/mVars.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

// A path that cannot be read counts as ours, so it may be created; exists tells the caller whether
// there was text to check.
bool IsOurs(const std::string& path, bool& exists) {
    std::string text;
    exists = xdg::ReadTextFile(path, text);
    return !exists || text.find(kMarker) != std::string::npos;
}

}  // namespace

// For "/opt/My App/quorvane -e %1" the trailing " %1" goes, and the last space splits exe "/opt/My
// App/quorvane" from option "-e".
Command ParseCommand(const std::string& stored) {
    std::string s = stored;
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, " %1") == 0) s.resize(s.size() - 3);
    // The program's path may contain spaces, the option may not.
    const size_t space = s.rfind(' ');
    Command c;
    if (space != std::string::npos) {
        c.exe = s.substr(0, space);
        c.option = s.substr(space + 1);
    }
    bool ok = !c.exe.empty() && c.exe[0] == '/' && c.option.size() >= 2 && c.option[0] == '-';
    // "-e", or a long switch such as "--list".
    const size_t letters = c.option.size() > 2 && c.option[1] == '-' ? 2 : 1;
    // Letters are checked from index 1 for "-e" and from index 2 for "--list"; "--" fails because
    // its second dash is not a letter.
    for (size_t i = letters; ok && i < c.option.size(); ++i)
        ok = (c.option[i] >= 'a' && c.option[i] <= 'z') ||
             (c.option[i] >= 'A' && c.option[i] <= 'Z');
    for (unsigned char ch : c.exe)
        if (ch < 0x20 || ch == 0x7f) ok = false;
    if (!ok)
        throw Failure(failcode::kInvalidCall,
                      "Invalid procedure call or argument: unusable command: " + stored);
    return c;
}

// For "/usr/bin/quorvane" the candidate is "/usr/share". It counts only when share/applications
// holds the gsDesktopId entry and share is on the search list; "/quorvane" or a parent not named
// bin gives "".
std::string PackageData(const std::string& exe) {
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string bin = exe.substr(0, slash);
    const size_t up = bin.rfind('/');
    if (up == std::string::npos || bin.compare(up + 1, std::string::npos, "bin") != 0) return {};
    const std::string share = bin.substr(0, up) + "/share";
    struct stat st {};
    if (::stat((share + "/applications/" + mVars::gsDesktopId + ".desktop").c_str(), &st) != 0)
        return {};
    // Its entry counts only where the desktop looks for applications.
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    dirs = xdg::DataHome() + ":" + dirs;
    // The data home is searched first, then XDG_DATA_DIRS or its defaults. Trailing slashes are
    // trimmed, so "/usr/share/" matches.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (dir == share) return share;
        start = end + 1;
    }
    return {};
}

// An identical file is not rewritten: only its mode is set, so its time stamp stays.
void WriteOwned(const std::string& path, const std::string& text, mode_t mode) {
    bool exists = false;
    if (!IsOurs(path, exists)) throw Failure(failcode::kFileExists, "File already exists: " + path);
    std::string old;
    if (exists && xdg::ReadTextFile(path, old) && old == text) {
        ::chmod(path.c_str(), mode);
        return;
    }
    xdg::WriteFileAtomic(path, text, mode);
}

// A missing file and a file without the marker are both left without error.
void RemoveOwned(const std::string& path) {
    bool exists = false;
    if (IsOurs(path, exists) && exists) xdg::RemoveFile(path);
}

void WriteIfChanged(const std::string& path, const std::string& text, mode_t mode) {
    std::string old;
    if (xdg::ReadTextFile(path, old) && old == text) return;
    xdg::WriteFileAtomic(path, text, mode);
}

void RemoveIfSame(const std::string& path, const std::string& text) {
    std::string old;
    if (xdg::ReadTextFile(path, old) && old == text) xdg::RemoveFile(path);
}

// Keeps the permission bits together with setuid, setgid and sticky; fallback when stat fails, as
// for a missing file.
mode_t ModeOr(const std::string& path, mode_t fallback) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

NativeMenus PackageNativeMenus() {
    return {QRVN_NAUTILUS_EXTENSION, QRVN_CAJA_EXTENSION, QRVN_NEMO_EXTENSION};
}

// With neither native extension present the text reads "ENCRYPT and DE-CRYPT in the menus of Nemo,
// Dolphin and Thunar and the Scripts of GNOME Files and Caja; …". Nemo, Dolphin and Thunar always
// go to the menus list.
std::string IntegrationText(const NativeMenus& native) {
    auto present = [](const std::string& path) {
        struct stat st {};
        return !path.empty() && ::stat(path.c_str(), &st) == 0;
    };
    std::vector<std::string> menus, scripts;
    (present(native.nautilus) ? menus : scripts).push_back("GNOME Files");
    (present(native.caja) ? menus : scripts).push_back("Caja");
    menus.insert(menus.end(), {"Nemo", "Dolphin", "Thunar"});
    auto list = [](const std::vector<std::string>& names) {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return out;
    };
    std::string text = "ENCRYPT and DE-CRYPT in the menus of " + list(menus);
    if (!scripts.empty()) text += " and the Scripts of " + list(scripts);
    return text + "; .QRVN files opened here; the window then closes";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qrvn::desktop
