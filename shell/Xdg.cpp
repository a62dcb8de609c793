/*
 * Wraps the base-folder lookup, the PATH search and the file services in throwing forms whose
 * Failure carries errno and the path. It also implements the escapers for desktop entries, key
 * files, shell words and XML, together with Fill, which substitutes named placeholders in the
 * templates. The escapers are pure string transforms; only the folder and file helpers read the
 * environment or touch the filesystem.
 */
#include "shell/Xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/Failure.h"
#include "base/FileIo.h"

namespace qrvn::xdg {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    // errno is copied before strerror and the string building run, since either may overwrite it.
    const int e = errno;
    throw Failure(e, std::string(std::strerror(e)) + ": " + what);
}

// A set, non-empty HOME wins; otherwise the password entry of the real user is used; with neither,
// the call throws.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw Failure(failcode::kPathNotFound, "Path not found: no home folder");
}

std::string BaseDir(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // Relative values are invalid by the base-directory rules and are ignored.
    if (v && v[0] == '/') return v;
    return HomeDir() + fallback;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string ConfigHome() {
    return BaseDir("XDG_CONFIG_HOME", "/.config");
}
std::string DataHome() {
    return BaseDir("XDG_DATA_HOME", "/.local/share");
}

// Empty PATH entries are skipped rather than meaning the current folder. An unset PATH searches
// /usr/bin then /bin, and the first executable match is returned.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (dir.empty()) continue;
        const std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

void MakeFolders(const std::string& folder, mode_t mode) {
    if (!qrvn::MakeFolders(folder, mode)) ThrowErrno(folder);
}

void WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode) {
    if (!ReplaceDurably(path, text, mode)) ThrowErrno(path);
}

bool ReadTextFile(const std::string& path, std::string& text) {
    if (ReadWholeFile(path, text)) return true;
    // ReadWholeFile's failure must leave errno set: only ENOENT counts as missing, and any other
    // error throws.
    if (errno == ENOENT) return false;
    ThrowErrno(path);
}

void RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(path);
}

std::string DesktopExecArg(const std::string& arg) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string escaped;
    for (char c : arg) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    if (!arg.empty() && arg.find_first_of(reserved) == std::string::npos) return escaped;
    std::string out = "\"";
    for (char c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string KeyFileEscape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        switch (const char c = value[i]) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Only a leading space needs \s, so " a b" is written \sa b.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ShellQuote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Scans for { followed by name characters and }. A known name is replaced and scanning resumes
// after its brace, so values are never rescanned. Anything else copies the { and resumes right
// after it, which is how ${{x}} keeps its outer brace. With duplicate names the last one wins.
// Fill("a{x}b{y}", {{"x","1"}}) gives a1b{y}.
std::string Fill(std::string_view text, Placeholders values) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string_view::npos) break;
        size_t end = open + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        const std::string_view* value = nullptr;
        if (end < text.size() && text[end] == '}' && end > open + 1)
            for (const auto& [name, v] : values)
                if (name == text.substr(open + 1, end - open - 1)) value = &v;
        out.append(text.substr(pos, open - pos));
        if (value) {
            out.append(*value);
            pos = end + 1;
        } else {
            out += '{';
            pos = open + 1;
        }
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace qrvn::xdg
