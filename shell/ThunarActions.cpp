// Thunar's custom actions: our <action> elements inside the user's own uca.xml.
#include <cstring>

#include "base/Failure.h"
#include "shell/DesktopExporter.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

// The element's children in the order Thunar writes them. The appearance conditions are
// the kinds of item (folders, and files by their broad type) and the name patterns.
constexpr const char* kAction = R"(<action>
	<icon>{icon}</icon>
	<name>{name}</name>
	<submenu></submenu>
	<unique-id>{id}</unique-id>
	<command>{command}</command>
	<description>{description}</description>
	<range>*</range>
	<patterns>{patterns}</patterns>
{kinds}</action>
)";

constexpr const char* kFolders = "\t<directories/>\n";
constexpr const char* kFiles =
    "\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n\t<text-files/>\n\t<video-files/>\n";

// Finds the next "<action>" element (not "<actions>") from pos; npos when none is left.
size_t FindAction(const std::string& text, size_t pos) {
    for (;;) {
        pos = text.find("<action", pos);
        if (pos == std::string::npos) return pos;
        const char next = pos + 7 < text.size() ? text[pos + 7] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') return pos;
        pos += 7;
    }
}

}  // namespace

std::string ThunarActionText(const Verb& v, const Command& c, const std::string& description,
                             const std::string& icon, const std::string& extension) {
    // Thunar expands %-codes in the command; %% is a percent sign.
    std::string exe;
    for (char ch : xdg::ShellQuote(c.exe)) {
        if (ch == '%') exe += '%';
        exe += ch;
    }
    auto action = [&](const char* id, const std::string& patterns, const std::string& kinds) {
        return xdg::Fill(kAction, {{"icon", xdg::XmlEscape(icon)},
                                   {"name", xdg::XmlEscape(v.key)},
                                   {"id", id},
                                   {"command", xdg::XmlEscape(exe + " " + c.option + " %F")},
                                   {"description", xdg::XmlEscape(description)},
                                   {"patterns", xdg::XmlEscape(patterns)},
                                   {"kinds", kinds}});
    };
    // No pattern can leave our files out, so ENCRYPT is offered on them too. Patterns
    // apply to folders' names as well, hence DE-CRYPT (and SHOW NAMES) twice: on folders, and on
    // files named like ours (in either case, as the type's glob matches them).
    if (v.encrypts) return action(v.id, "*", std::string(kFolders) + kFiles);
    std::string lower = extension, upper = extension;
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    std::string patterns = "*." + upper;
    if (lower != upper) patterns += ";*." + lower;
    return action(v.thunarFolderId, "*", kFolders) + action(v.id, patterns, kFiles);
}

void MergeThunarActions(const std::string& path, const std::string& ours) {
    std::string text;
    const bool exists = xdg::ReadTextFile(path, text);
    if (!exists) {
        if (ours.empty()) return;
        text = kEmptyThunarFile;
    }
    const std::string original = text;
    size_t pos = 0;
    while ((pos = FindAction(text, pos)) != std::string::npos) {
        size_t end = text.find("</action>", pos);
        if (end == std::string::npos)
            throw Failure(failcode::kTypeMismatch, "Type mismatch: unreadable " + path);
        end += std::strlen("</action>");
        const std::string block = text.substr(pos, end - pos);
        bool mine = false;
        for (const Verb& v : kVerbs)
            for (const char* id : {v.id, v.thunarFolderId})
                if (id && block.find(std::string("<unique-id>") + id + "</unique-id>") !=
                              std::string::npos)
                    mine = true;
        if (!mine) {
            pos = end;
            continue;
        }
        size_t start = pos;
        while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
        if (end < text.size() && text[end] == '\n') ++end;
        text.erase(start, end - start);
        pos = start;
    }
    if (!ours.empty()) {
        size_t close = text.rfind("</actions>");
        if (close == std::string::npos) {
            const size_t empty = text.rfind("<actions/>");
            if (empty == std::string::npos)
                throw Failure(failcode::kTypeMismatch, "Type mismatch: unreadable " + path);
            text.replace(empty, std::strlen("<actions/>"), "<actions>\n</actions>");
            close = text.rfind("</actions>");
        }
        std::string insert = ours;
        if (close > 0 && text[close - 1] != '\n') insert = "\n" + insert;
        text.insert(close, insert);
    }
    if (text != original) xdg::WriteFileAtomic(path, text, ModeOr(path, 0644));
}

}  // namespace qrvn::desktop
