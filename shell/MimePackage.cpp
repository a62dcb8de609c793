// The shared-mime-info package: the type, its padlock icon, the extension and the first
// bytes of every encrypted file.
#include "shell/DesktopExporter.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

// Globs match case-insensitively unless told otherwise, so x.QRVN is ours too. The generic
// icon is the padlock as well: some file managers look only at that one.
constexpr const char* kPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- {marker} -->
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="{type}">
    <comment>{comment}</comment>
    <icon name="{icon}"/>
    <generic-icon name="{icon}"/>
    <glob pattern="{glob}"/>
    <magic priority="50">
      <match type="string" offset="0" value="{magic}"/>
    </magic>
  </mime-type>
</mime-info>
)";

}  // namespace

std::string MimePackageText(const std::string& glob, const std::string& description) {
    return xdg::Fill(kPackage, {{"marker", kMarker},
                                {"type", XdgDesktopExporter::kMimeType},
                                {"comment", xdg::XmlEscape(description)},
                                {"icon", XdgDesktopExporter::kMimeIconName},
                                {"glob", xdg::XmlEscape(glob)},
                                {"magic", XdgDesktopExporter::kMagic}});
}

}  // namespace qrvn::desktop
