/*
 * Opens the folder an extracted file goes into, and returns it with the leaf name to create there.
 * The root part is made with MakeFolders and opened. The root is the folder given, or everything
 * up to the last slash. Each part below the root is made and then opened with openat and
 * O_NOFOLLOW, one folder descriptor at a time. Any failure returns errno, the path reached and the
 * failing call's name.
 */
#include "zip/ExtractTarget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace qrvn::zipfmt {
namespace {

ExtractTarget Failed(int err, const std::string& path, const char* call) {
    ExtractTarget t;
    t.Error = err;
    t.FailedPath = path;
    t.Call = call;
    return t;
}

}  // namespace

ExtractTarget OpenExtractTarget(const std::string& folder, const std::string& outPath) {
    // The system would cut a name at a NUL, and ".." + NUL + "x" would then pass as "..".
    if (outPath.find('\0') != std::string::npos) return Failed(EINVAL, outPath, "open");
    std::string root, rel;
    // Folder "/out/" and outPath "/out/a/b.txt" give root "/out/" and rel "a/b.txt".
    if (!folder.empty() && outPath.starts_with(folder)) {
        root = folder;
        rel = outPath.substr(folder.size());
    } else {
        // The search starts before the last character, so a trailing slash is not the split:
        // "x/y/" gives root "x/" and rel "y/".
        const auto slash = outPath.rfind('/', outPath.size() >= 2 ? outPath.size() - 2 : 0);
        root = slash == std::string::npos ? std::string() : outPath.substr(0, slash + 1);
        rel = outPath.substr(root.size());
    }
    if (!MakeFolders(root, 0777)) return Failed(errno, root, "mkdir");
    ExtractTarget t;
    t.Folder =
        FileHandle(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!t.Folder) return Failed(errno, root, "open");

    std::string walked = root;
    for (size_t p = 0; p < rel.size();) {
        const auto slash = rel.find('/', p);
        if (slash == std::string::npos) {
            t.Leaf = rel.substr(p);
            break;
        }
        const std::string part = rel.substr(p, slash - p);
        p = slash + 1;
        // Empty and "." parts, from doubled slashes or "./", are skipped.
        if (part.empty() || part == ".") continue;
        walked += part + "/";
        // A ".." part is refused before anything is made, so the walk cannot climb above root.
        if (part == "..") return Failed(EACCES, walked, "open");
        if (::mkdirat(t.Folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return Failed(errno, walked, "mkdir");
        FileHandle next(::openat(t.Folder.get(), part.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return Failed(errno, walked, "open");
        t.Folder = std::move(next);
    }
    // The leaf is checked as well, since a name such as "a/.." leaves ".." as the leaf.
    if (t.Leaf == "." || t.Leaf == "..") return Failed(EACCES, outPath, "open");
    return t;
}

}  // namespace qrvn::zipfmt
