#include "shell/DesktopExporter.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "base/Failure.h"
#include "base/FileHandle.h"
#include "base/mFunctions.h"
#include "shell/cReg.h"

namespace qrvn {

// --- freedesktop helpers --------------------------------------------------------------------

namespace xdg {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    const int e = errno;
    throw Failure(e, std::string(std::strerror(e)) + ": " + what);
}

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

}  // namespace

std::string ConfigHome() {
    return BaseDir("XDG_CONFIG_HOME", "/.config");
}
std::string DataHome() {
    return BaseDir("XDG_DATA_HOME", "/.local/share");
}

void MakeFolders(const std::string& folder, mode_t mode) {
    if (!qrvn::MakeFolders(folder, mode)) ThrowErrno(folder);
}

void WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode) {
    if (!ReplaceDurably(path, text, mode)) ThrowErrno(path);
}

bool ReadTextFile(const std::string& path, std::string& text) {
    if (ReadWholeFile(path, text)) return true;
    if (errno == ENOENT) return false;
    ThrowErrno(path);
}

void RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(path);
}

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
        const char c = value[i];
        switch (c) {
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

}  // namespace xdg

// --- the exporter ---------------------------------------------------------------------------

namespace {

// Every verb file carries this line; a file without it is the user's and is left alone.
constexpr const char* kMarker = "Written by Quorvane Encryptor for its file-manager integration.";
constexpr const char* kThunarFile = "/Thunar/uca.xml";

struct Verb {
    const char* key;      // the verb key and the menu text
    const char* id;       // file names and Thunar's unique id
    const char* kdeName;  // the Dolphin action's name
};
constexpr Verb kVerbs[] = {{"ENCRYPT", "quorvane-encrypt", "quorvaneEncrypt"},
                           {"DE-CRYPT", "quorvane-decrypt", "quorvaneDecrypt"}};

struct Command {
    std::string exe;     // absolute path of the program
    std::string option;  // "-e", "-d", "-f"
};

// A stored command is "<program> <option>" with an optional " %1"; the program's path may
// contain spaces, the option may not.
Command ParseCommand(const std::string& stored) {
    std::string s = stored;
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, " %1") == 0) s.resize(s.size() - 3);
    const size_t space = s.rfind(' ');
    Command c;
    if (space != std::string::npos) {
        c.exe = s.substr(0, space);
        c.option = s.substr(space + 1);
    }
    bool ok = !c.exe.empty() && c.exe[0] == '/' && c.option.size() >= 2 && c.option[0] == '-';
    for (size_t i = 1; ok && i < c.option.size(); ++i)
        ok = (c.option[i] >= 'a' && c.option[i] <= 'z') ||
             (c.option[i] >= 'A' && c.option[i] <= 'Z');
    for (unsigned char ch : c.exe)
        if (ch < 0x20 || ch == 0x7f) ok = false;
    if (!ok)
        throw Failure(failcode::kInvalidCall,
                      "Invalid procedure call or argument: unusable command: " + stored);
    return c;
}

bool IsOurs(const std::string& path, bool& exists) {
    std::string text;
    exists = xdg::ReadTextFile(path, text);
    return !exists || text.find(kMarker) != std::string::npos;
}

void WriteOwned(const std::string& path, const std::string& text, mode_t mode) {
    bool exists = false;
    if (!IsOurs(path, exists)) throw Failure(failcode::kFileExists, "File already exists: " + path);
    std::string old;
    // An unchanged file keeps its time stamp, so repeated installs touch nothing.
    if (exists && xdg::ReadTextFile(path, old) && old == text) {
        ::chmod(path.c_str(), mode);
        return;
    }
    xdg::WriteFileAtomic(path, text, mode);
}

void RemoveOwned(const std::string& path) {
    bool exists = false;
    if (IsOurs(path, exists) && exists) xdg::RemoveFile(path);
}

void WriteIfChanged(const std::string& path, const std::string& text, mode_t mode) {
    std::string old;
    if (xdg::ReadTextFile(path, old) && old == text) return;
    xdg::WriteFileAtomic(path, text, mode);
}

mode_t ModeOr(const std::string& path, mode_t fallback) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ScriptText(const Command& c, const char* pathsVariable) {
    const std::string var = pathsVariable;
    return "#!/bin/sh\n"
           "# " +
           std::string(kMarker) +
           "\n"
           "# The file manager passes the selected files as arguments; its paths variable\n"
           "# stands in when it passes none. Each path stays one argument.\n"
           "if [ \"$#\" -eq 0 ] && [ -n \"${" +
           var +
           ":-}\" ]; then\n"
           "    while IFS= read -r f; do\n"
           "        [ -n \"$f\" ] && set -- \"$@\" \"$f\"\n"
           "    done <<EOF\n"
           "$" +
           var +
           "\n"
           "EOF\n"
           "fi\n"
           "[ \"$#\" -gt 0 ] || exit 0\n"
           "n=$#\n"
           "while [ \"$n\" -gt 0 ]; do\n"
           "    f=$1\n"
           "    shift\n"
           "    case $f in\n"
           "        /*) ;;\n"
           "        *) f=${PWD%/}/$f ;;\n"
           "    esac\n"
           "    set -- \"$@\" \"$f\"\n"
           "    n=$((n - 1))\n"
           "done\n"
           "exec " +
           xdg::ShellQuote(c.exe) + " " + c.option + " \"$@\"\n";
}

std::string NemoText(const Verb& v, const Command& c, const std::string& description) {
    // Nemo substitutes %-codes anywhere in the line and knows no way to escape them.
    if (c.exe.find('%') != std::string::npos)
        throw Failure(failcode::kInvalidCall,
                      "Invalid procedure call or argument: a Nemo action cannot name " + c.exe);
    return "[Nemo Action]\n"
           "# " +
           std::string(kMarker) +
           "\n"
           "Name=" +
           xdg::KeyFileEscape(v.key) +
           "\n"
           "Comment=" +
           xdg::KeyFileEscape(description) +
           "\n"
           "Exec=" +
           xdg::KeyFileEscape(xdg::ShellQuote(c.exe) + " " + c.option + " %F") +
           "\n"
           "Icon-Name=" +
           XdgDesktopExporter::kIconName +
           "\n"
           "Selection=notnone\n"
           "Extensions=any;\n"
           "Quote=double\n";
}

std::string ThunarAction(const Verb& v, const Command& c, const std::string& description) {
    std::string exe;
    for (char ch : xdg::ShellQuote(c.exe)) {
        if (ch == '%') exe += '%';
        exe += ch;
    }
    return std::string("<action>\n") + "\t<icon>" + XdgDesktopExporter::kIconName +
           "</icon>\n"
           "\t<name>" +
           xdg::XmlEscape(v.key) +
           "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           v.id +
           "</unique-id>\n"
           "\t<command>" +
           xdg::XmlEscape(exe + " " + c.option + " %F") +
           "</command>\n"
           "\t<description>" +
           xdg::XmlEscape(description) +
           "</description>\n"
           "\t<range>*</range>\n"
           "\t<patterns>*</patterns>\n"
           "\t<directories/>\n"
           "\t<audio-files/>\n"
           "\t<image-files/>\n"
           "\t<other-files/>\n"
           "\t<text-files/>\n"
           "\t<video-files/>\n"
           "</action>\n";
}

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

// Replaces our actions in uca.xml by `ours`, keeping every other byte of the file.
void MergeThunarActions(const std::string& path, const std::string& ours) {
    std::string text;
    const bool exists = xdg::ReadTextFile(path, text);
    if (!exists) {
        if (ours.empty()) return;
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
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
            if (block.find(std::string("<unique-id>") + v.id + "</unique-id>") != std::string::npos)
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

// What we added to mimeapps.list beyond our own line, kept beside it so that removal can
// leave the file exactly as it found it: "file" (we created it), or "header" with "blank"
// (we added the [Default Applications] header, after a blank line).
std::string MimeAppsRecord(const std::string& mimeApps) {
    return mimeApps.substr(0, mimeApps.rfind('/')) + "/quorvane/mimeapps-added";
}

// Makes desktopId the default for mimeType in mimeapps.list, or takes it out again.
void UpdateMimeApps(const std::string& path, const std::string& mimeType,
                    const std::string& desktopId, bool makeDefault) {
    std::string text;
    const bool exists = xdg::ReadTextFile(path, text);
    const std::string recordPath = MimeAppsRecord(path);
    std::string record;
    xdg::ReadTextFile(recordPath, record);
    if (!exists && !makeDefault) {
        xdg::RemoveFile(recordPath);
        return;
    }
    std::vector<std::string> lines;
    {
        std::stringstream ss(text);
        std::string line;
        while (std::getline(ss, line)) lines.push_back(line);
    }
    const std::string header = "[Default Applications]";
    const std::string prefix = mimeType + "=";
    auto trimmed = [](std::string t) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
        return t;
    };
    bool inDefaults = false, done = false;
    size_t headerAt = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trimmed(lines[i]);
        if (!t.empty() && t[0] == '[') {
            inDefaults = t == header;
            if (inDefaults && headerAt == std::string::npos) headerAt = i;
            continue;
        }
        if (!inDefaults || done || lines[i].compare(0, prefix.size(), prefix) != 0) continue;
        // Keep the other applications the user listed, ours first or gone.
        std::vector<std::string> others;
        std::stringstream list(t.substr(prefix.size()));
        std::string id;
        while (std::getline(list, id, ';'))
            if (!id.empty() && id != desktopId) others.push_back(id);
        std::string value = makeDefault ? desktopId + ";" : "";
        for (const auto& o : others) value += o + ";";
        if (value.empty()) {
            lines.erase(lines.begin() + static_cast<long>(i));
            --i;
        } else {
            lines[i] = prefix + value;
        }
        done = true;
    }
    std::string newRecord = record;
    if (makeDefault && !done) {
        if (headerAt == std::string::npos) {
            if (!exists) {
                newRecord = "file\n";
            } else if (record.empty()) {
                newRecord = "header\n";
                if (!lines.empty() && !lines.back().empty()) newRecord = "header\nblank\n";
            }
            if (!lines.empty() && !lines.back().empty()) lines.push_back("");
            lines.push_back(header);
            headerAt = lines.size() - 1;
        }
        lines.insert(lines.begin() + static_cast<long>(headerAt) + 1, prefix + desktopId + ";");
    }
    if (!makeDefault && !record.empty() && headerAt != std::string::npos) {
        // Take back the header we added once its section is empty again.
        size_t end = headerAt + 1;
        while (end < lines.size() && (trimmed(lines[end]).empty() || trimmed(lines[end])[0] != '['))
            ++end;
        bool empty = true;
        for (size_t i = headerAt + 1; i < end; ++i) empty &= trimmed(lines[i]).empty();
        if (empty) {
            size_t from = headerAt;
            if (record.find("blank") != std::string::npos && from > 0 && lines[from - 1].empty())
                --from;
            lines.erase(lines.begin() + static_cast<long>(from),
                        lines.begin() + static_cast<long>(end));
        }
        newRecord.clear();
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    if (!makeDefault && record.rfind("file", 0) == 0 &&
        out.find_first_not_of("\n") == std::string::npos) {
        // We created it, and nothing but what we wrote was ever in it.
        xdg::RemoveFile(path);
        xdg::RemoveFile(recordPath);
        return;
    }
    if (newRecord != record) {
        if (newRecord.empty()) {
            xdg::RemoveFile(recordPath);
        } else {
            xdg::MakeFolders(recordPath.substr(0, recordPath.rfind('/')));
            xdg::WriteFileAtomic(recordPath, newRecord, 0600);
        }
    }
    if (exists && out == text) return;
    xdg::WriteFileAtomic(path, out, ModeOr(path, 0644));
}

}  // namespace

XdgDesktopExporter::XdgDesktopExporter(std::string extension, std::string appName,
                                       IProcessLauncher* launcher)
    : m_extension(std::move(extension)),
      m_appName(std::move(appName)),
      m_launcher(launcher ? launcher : &m_posix) {}

void XdgDesktopExporter::RunIfPresent(const std::string& program, const std::string& folder) {
    if (xdg::FindProgram(program).empty() || !IsFolder(folder)) return;
    const int rc = m_launcher->Run({program, folder});
    if (rc != 0) throw Failure(rc, program + " failed on " + folder);
}

bool XdgDesktopExporter::Publish(const IKeyStore& store, ShellChange change) {
    m_lastError.clear();
    try {
        if (change == ShellChange::Association)
            PublishAssociation(store);
        else
            PublishContextMenu(store);
        return true;
    } catch (...) {
        if (m_lastError.empty()) {
            int64_t code = 0;
            DescribeCurrentException(code, m_lastError);
        }
        mFunctions::LogProcError("XdgDesktopExporter.Publish()");
        return false;
    }
}

void XdgDesktopExporter::PublishAssociation(const IKeyStore& store) {
    const RegRoot R = RegRoot::ClassesRoot;
    const std::string data = xdg::DataHome();
    const std::string config = xdg::ConfigHome();
    const std::string appKey = m_appName + cReg::kExeSuffix;
    const std::string packageFile = data + "/mime/packages/quorvane.xml";
    const std::string desktopFile = data + "/applications/" + kDesktopId;

    std::string description;
    if (store.QueryValue(R, appKey, "", description) != regerr::kSuccess || description.empty())
        description = m_appName;
    std::string open;
    const bool haveApp =
        store.QueryValue(R, appKey + "\\Shell\\Open\\Command", "", open) == regerr::kSuccess;
    if (haveApp) {
        const Command c = ParseCommand(open);
        const std::string icons = data + "/icons/hicolor/scalable/";
        WriteIfChanged(icons + "apps/" + kIconName + ".svg", QuorvaneIconSvg(), 0644);
        WriteIfChanged(icons + "mimetypes/" + kMimeIconName + ".svg", QuorvaneIconSvg(), 0644);
        const std::string entry =
            "[Desktop Entry]\n"
            "# " +
            std::string(kMarker) +
            "\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=" +
            xdg::KeyFileEscape(description) +
            "\n"
            "Icon=" +
            kIconName +
            "\n"
            "Exec=" +
            xdg::KeyFileEscape(xdg::DesktopExecArg(c.exe) + " " + c.option + " %f") +
            "\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=" +
            kMimeType + ";\n";
        WriteIfChanged(desktopFile, entry, 0644);
    } else {
        RemoveOwned(desktopFile);
    }

    std::string progId;
    const bool haveAssoc = store.KeyExists(R, "." + m_extension);
    if (haveAssoc) {
        std::string glob = "*." + m_extension;
        for (char& ch : glob)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        // Globs match case-insensitively unless told otherwise, so x.QRVN is ours too.
        const std::string package =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- " +
            std::string(kMarker) +
            " -->\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"" +
            std::string(kMimeType) +
            "\">\n"
            "    <comment>" +
            xdg::XmlEscape(description) +
            "</comment>\n"
            "    <icon name=\"" +
            kMimeIconName +
            "\"/>\n"
            "    <glob pattern=\"" +
            xdg::XmlEscape(glob) +
            "\"/>\n"
            "    <magic priority=\"50\">\n"
            "      <match type=\"string\" offset=\"0\" value=\"" +
            kMagic +
            "\"/>\n"
            "    </magic>\n"
            "  </mime-type>\n"
            "</mime-info>\n";
        WriteIfChanged(packageFile, package, 0644);
        store.QueryValue(R, "." + m_extension, "", progId);
    } else {
        xdg::RemoveFile(packageFile);
    }
    const bool ourDefault = haveAssoc && haveApp && progId == appKey;
    UpdateMimeApps(config + "/mimeapps.list", kMimeType, kDesktopId, ourDefault);

    RunIfPresent("update-mime-database", data + "/mime");
    RunIfPresent("update-desktop-database", data + "/applications");
}

void XdgDesktopExporter::PublishContextMenu(const IKeyStore& store) {
    const RegRoot R = RegRoot::CurrentUser;
    const std::string data = xdg::DataHome();
    const std::string config = xdg::ConfigHome();
    std::string description;
    if (store.QueryValue(RegRoot::ClassesRoot, m_appName + cReg::kExeSuffix, "", description) !=
            regerr::kSuccess ||
        description.empty())
        description = m_appName;

    // Each file is its own step: one that fails leaves the others to be brought in line.
    bool ok = true;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            if (m_lastError.empty()) {
                int64_t code = 0;
                DescribeCurrentException(code, m_lastError);
            }
            mFunctions::LogProcError("XdgDesktopExporter.PublishContextMenu()");
            ok = false;
        }
    };

    std::string dolphinActions, dolphinGroups, thunar;
    for (const Verb& v : kVerbs) {
        const std::string nautilus = data + "/nautilus/scripts/" + v.key;
        const std::string caja = config + "/caja/scripts/" + v.key;
        const std::string nemo = data + "/nemo/actions/" + v.id + ".nemo_action";
        std::string stored;
        if (store.QueryValue(R, cReg::kMenuBase + v.key + "\\command", "", stored) !=
            regerr::kSuccess) {
            for (const auto& path : {nautilus, caja, nemo}) step([&] { RemoveOwned(path); });
            continue;
        }
        Command c;
        try {
            c = ParseCommand(stored);
        } catch (...) {
            mFunctions::LogProcError("XdgDesktopExporter.PublishContextMenu()");
            ok = false;
            continue;
        }
        step([&] {
            WriteOwned(nautilus, ScriptText(c, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"), 0755);
        });
        step([&] { WriteOwned(caja, ScriptText(c, "CAJA_SCRIPT_SELECTED_FILE_PATHS"), 0755); });
        step([&] { WriteOwned(nemo, NemoText(v, c, description), 0644); });
        dolphinActions += std::string(v.kdeName) + ";";
        dolphinGroups +=
            std::string("\n[Desktop Action ") + v.kdeName + "]\n" +
            "Name=" + xdg::KeyFileEscape(v.key) + "\n" + "Icon=" + kIconName + "\n" +
            "Exec=" + xdg::KeyFileEscape(xdg::DesktopExecArg(c.exe) + " " + c.option + " %F") +
            "\n";
        thunar += ThunarAction(v, c, description);
    }

    const std::string dolphin = data + "/kio/servicemenus/quorvane.desktop";
    step([&] {
        if (dolphinActions.empty()) return RemoveOwned(dolphin);
        // Dolphin runs only service menus that are executable.
        WriteOwned(dolphin,
                   "[Desktop Entry]\n"
                   "# " +
                       std::string(kMarker) +
                       "\n"
                       "Type=Service\n"
                       "MimeType=all/all;\n"
                       "Actions=" +
                       dolphinActions +
                       "\n"
                       "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                       "X-KDE-Priority=TopLevel\n" +
                       dolphinGroups,
                   0755);
    });
    step([&] { MergeThunarActions(config + kThunarFile, thunar); });
    if (!ok) throw Failure(regerr::kRegistryIoFailed, "Some context-menu files were not written");
}

}  // namespace qrvn
