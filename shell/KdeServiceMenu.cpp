// Dolphin's service menus: one file per verb, since the types a menu applies to are the
// file's. Dolphin checks every selected item against MimeType and ExcludeServiceTypes.
#include "shell/DesktopExporter.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

constexpr const char* kMenu = R"([Desktop Entry]
# {marker}
Type=Service
MimeType={types}
{exclude}Actions={name};
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
X-KDE-Priority=TopLevel

[Desktop Action {name}]
Name={text}
Icon={icon}
Exec={exec}
)";

}  // namespace

std::string KdeServiceMenuText(const Verb& v, const Command& c, const std::string& icon) {
    const std::string ours = XdgDesktopExporter::kMimeType;
    return xdg::Fill(
        kMenu, {{"marker", kMarker},
                {"types", v.encrypts ? "all/all;" : "inode/directory;" + ours + ";"},
                // A comma-separated list, unlike MimeType.
                {"exclude", v.encrypts ? "ExcludeServiceTypes=" + ours + "\n" : ""},
                {"name", v.kdeName},
                {"text", xdg::KeyFileEscape(v.key)},
                {"icon", icon},
                {"exec", xdg::KeyFileEscape(xdg::DesktopExecArg(c.exe) + " " + c.option + " %F")}});
}

}  // namespace qrvn::desktop
