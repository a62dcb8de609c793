/*
 * Builds a run's short title from its verb and its files. One file is shown by its last name;
 * several are shown by their count and the last name of the deepest folder common to all of them.
 */
#include "app/JobText.h"

namespace qrvn::app {

namespace {

const char* Verb(JobKind kind) {
    switch (kind) {
        case JobKind::Encrypt:
            return "ENCRYPT";
        case JobKind::Decrypt:
            return "DECRYPT";
        case JobKind::Open:
            return "OPEN";
    }
    return "";
}

// The folder part of a path, with its trailing "/".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string JobText(JobKind kind, const std::vector<std::string>& files) {
    const std::string verb = Verb(kind);
    if (files.empty()) return verb;
    if (files.size() == 1) return verb + " " + LastName(files.front());
    // The deepest folder that holds every file, cut back at a "/" boundary.
    std::string common = FolderOf(files.front());
    for (const std::string& f : files) {
        const std::string folder = FolderOf(f);
        size_t n = 0;
        while (n < common.size() && n < folder.size() && common[n] == folder[n]) ++n;
        common.resize(n);
        const size_t slash = common.rfind('/');
        common.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    std::string text = verb + " " + std::to_string(files.size()) + " files";
    // A common folder of only "/", or none at all, adds no folder name.
    const std::string name = common.size() > 1 ? LastName(common) : std::string();
    if (!name.empty()) text += " in " + name;
    return text;
}

}  // namespace qrvn::app
