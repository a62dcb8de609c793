// Nemo's actions: one key file per verb.
#include "base/Failure.h"
#include "shell/DesktopExporter.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

constexpr const char* kAction = R"([Nemo Action]
# {marker}
Name={name}
Comment={comment}
Exec={exec}
Icon-Name={icon}
Selection=notnone
{types}Quote=double
)";

}  // namespace

std::string NemoActionText(const Verb& v, const Command& c, const std::string& description,
                           const std::string& icon) {
    // Nemo substitutes %-codes anywhere in the line and knows no way to escape them.
    if (c.exe.find('%') != std::string::npos)
        throw Failure(failcode::kInvalidCall,
                      "Invalid procedure call or argument: a Nemo action cannot name " + c.exe);
    // Nemo lists only the types an action applies to, never those it does not: ENCRYPT is
    // offered on our files too.
    const std::string types = v.encrypts ? "Extensions=any;\n"
                                         : std::string("Mimetypes=inode/directory;") +
                                               XdgDesktopExporter::kMimeType + ";\n";
    return xdg::Fill(kAction,
                     {{"marker", kMarker},
                      {"name", xdg::KeyFileEscape(v.key)},
                      {"comment", xdg::KeyFileEscape(description)},
                      {"exec", xdg::KeyFileEscape(xdg::ShellQuote(c.exe) + " " + c.option + " %F")},
                      {"icon", xdg::KeyFileEscape(icon)},
                      {"types", types}});
}

}  // namespace qrvn::desktop
