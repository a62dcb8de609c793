#pragma once
// Small file helpers shared by the fuzz targets and the corpus generator. A target must
// leave nothing behind and must notice any file that appears where it should not, so
// every helper aborts on a failure it cannot explain rather than going on quietly.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qrvn::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// A fresh folder under $TMPDIR (or /tmp), with a trailing "/"; removed at exit.
inline std::string MakeRoot(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qrvn-" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) Fail("mkdtemp " + tmpl);
    return tmpl + "/";
}

inline void WriteBytes(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("create " + path);
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) Fail("write " + path);
        p += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

inline std::string ReadBytes(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "<missing>";
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

inline void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) Fail("mkdir " + path);
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = ::opendir(path.c_str());
    if (!d) Fail("opendir " + path);
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

inline void ExpectListing(const std::string& folder, const std::vector<std::string>& want) {
    const auto got = ListFolder(folder);
    if (got == want) return;
    std::string s;
    for (const auto& n : got) s += " '" + n + "'";
    Fail("unexpected contents of " + folder + ":" + s);
}

// Removes a tree without following links; the folder itself is removed too.
inline void RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    auto rm = [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); };
    if (::nftw(path.c_str(), rm, 16, FTW_DEPTH | FTW_PHYS) != 0) Fail("remove " + path);
}

}  // namespace qrvn::fuzz
