// Dolphin's service menu: one file with a [Desktop Action] group per verb.
#include "shell/DesktopExporter.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

constexpr const char* kMenu = R"([Desktop Entry]
# {marker}
Type=Service
MimeType=all/all;
Actions={actions}
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
X-KDE-Priority=TopLevel
)";

constexpr const char* kAction = R"(
[Desktop Action {id}]
Name={name}
Icon={icon}
Exec={exec}
)";

}  // namespace

std::string KdeServiceMenuText(const std::string& actionNames, const std::string& actions) {
    return xdg::Fill(kMenu, {{"marker", kMarker}, {"actions", actionNames}}) + actions;
}

std::string KdeActionText(const Verb& v, const Command& c) {
    return xdg::Fill(
        kAction,
        {{"id", v.kdeName},
         {"name", xdg::KeyFileEscape(v.key)},
         {"icon", XdgDesktopExporter::kIconName},
         {"exec", xdg::KeyFileEscape(xdg::DesktopExecArg(c.exe) + " " + c.option + " %F")}});
}

}  // namespace qrvn::desktop
