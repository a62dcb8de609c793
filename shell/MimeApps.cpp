// mimeapps.list: our type's default application, added and taken back without touching
// the user's own lines.
#include <algorithm>
#include <sstream>
#include <vector>

#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"

namespace qrvn::desktop {
namespace {

// What we added to mimeapps.list beyond our own line, kept beside it so that removal can
// leave the file exactly as it found it: "file" (we created it), or "header" with "blank"
// (we added the [Default Applications] header, after a blank line).
std::string MimeAppsRecord(const std::string& mimeApps) {
    return mimeApps.substr(0, mimeApps.rfind('/')) + "/quorvane/mimeapps-added";
}

}  // namespace

void UpdateMimeApps(const std::string& path, const std::string& mimeType,
                    const std::string& desktopId, bool makeDefault,
                    const std::vector<std::string>& formerIds) {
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
            if (!id.empty() && id != desktopId &&
                std::find(formerIds.begin(), formerIds.end(), id) == formerIds.end())
                others.push_back(id);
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

}  // namespace qrvn::desktop
