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
Extensions=any;
Quote=double
)";

}  // namespace

std::string NemoActionText(const Verb& v, const Command& c, const std::string& description) {
    // Nemo substitutes %-codes anywhere in the line and knows no way to escape them.
    if (c.exe.find('%') != std::string::npos)
        throw Failure(failcode::kInvalidCall,
                      "Invalid procedure call or argument: a Nemo action cannot name " + c.exe);
    return xdg::Fill(kAction,
                     {{"marker", kMarker},
                      {"name", xdg::KeyFileEscape(v.key)},
                      {"comment", xdg::KeyFileEscape(description)},
                      {"exec", xdg::KeyFileEscape(xdg::ShellQuote(c.exe) + " " + c.option + " %F")},
                      {"icon", XdgDesktopExporter::kIconName}});
}

}  // namespace qrvn::desktop
