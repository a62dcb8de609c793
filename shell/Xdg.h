#pragma once
// Small freedesktop helpers: the base folders, a program on PATH, the escapers of the
// formats the integration writes, and the filling of their text templates.
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qrvn::xdg {

// $XDG_CONFIG_HOME / $XDG_DATA_HOME when absolute, else ~/.config and ~/.local/share.
std::string ConfigHome();
std::string DataHome();
// The full path of a program found on PATH, or "".
std::string FindProgram(const std::string& name);

// The throwing forms of base/FileHandle's services, for code that stops at the first
// failure with a message naming the path.
void MakeFolders(const std::string& folder, mode_t mode = 0700);
// Replaces the file whole or not at all (a link is followed); makes missing parents.
void WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode);
// False when the file does not exist.
bool ReadTextFile(const std::string& path, std::string& text);
// Removes a file when present.
void RemoveFile(const std::string& path);

// One argument of a desktop entry's Exec key (quoted when it holds a reserved character,
// "%" doubled), before the key file's own escaping.
std::string DesktopExecArg(const std::string& arg);
// The escaping of a desktop entry / key file value (\\, \n, \t, \r, leading space).
std::string KeyFileEscape(const std::string& value);
// A POSIX shell word: single quotes, with ' written as '\''.
std::string ShellQuote(const std::string& arg);
std::string XmlEscape(const std::string& text);

using Placeholders = std::initializer_list<std::pair<std::string_view, std::string_view>>;
// The template with every "{name}" of `values` replaced by its (already escaped) value.
// Other braces stay as they are, so shell and XML texts need no escaping of their own.
std::string Fill(std::string_view text, Placeholders values);

}  // namespace qrvn::xdg
