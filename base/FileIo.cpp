/*
 * Builds the shared file helpers on plain POSIX calls. Each loop retries EINTR and short transfers
 * and turns a zero-byte write into ENOSPC, and ReadWholeFile and CopyAll build on ReadFull.
 * ReplaceDurably chains MakeFolders, a temporary file from mkostemp, WriteAll, fsync, rename and
 * SyncFolderOf. Each descriptor these functions open sits in a FileHandle that closes it on
 * return, and FileState snapshots taken with lstat are compared later to notice a file that
 * changed in between.
 */
#include "base/FileIo.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qrvn {

bool FileHandle::Close() {
    if (m_fd < 0) return true;
    const int rc = ::close(std::exchange(m_fd, -1));
    return rc == 0 || errno == EINTR;
}

bool WriteAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

ssize_t ReadFull(int fd, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool ReadAt(int fd, void* data, size_t n, uint64_t offset) {
    auto* p = static_cast<char*>(data);
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        // The file ended before n bytes: errno 0 tells this apart from a system error.
        if (r == 0) {
            errno = 0;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        // A zero-byte pwrite is reported as a full disk rather than retried forever.
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = ReadFull(fd.get(), buf, sizeof buf);
        if (n < 0) return false;
        content.append(buf, static_cast<size_t>(n));
        // ReadFull comes back short only at the end of the file, so a partial buffer ends the
        // loop; a size that is a multiple of 65536 costs one more read returning 0.
        if (static_cast<size_t>(n) < sizeof buf) return true;
    }
}

bool MakeFolders(const std::string& folder, mode_t mode) {
    // Walks each slash after the first character, so a leading "/" is never a prefix on its own:
    // "/a/b" tries "/a", then "/a/b". Doubled slashes yield prefixes ending in "/", which are
    // skipped.
    for (size_t p = folder.find('/', 1);; p = folder.find('/', p + 1)) {
        const std::string dir = folder.substr(0, p);
        // An existing name is accepted here; the stat below checks that the full path is a folder.
        if (!dir.empty() && dir.back() != '/' && ::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (p == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool ReplaceDurably(const std::string& path, const std::string& content, mode_t mode) {
    std::string target = path;
    struct stat st {};
    // Resolving a link first keeps the link itself and replaces the file it points to; realpath
    // fails on a dangling link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return false;
        target = resolved;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!MakeFolders(folder)) return false;
    std::string tmp = folder + "/." + name + ".tmp-XXXXXX";
    // mkostemp fills in the X characters of tmp in place and creates a file of that new name.
    FileHandle fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) return false;
    bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), content.data(), content.size()) &&
              ::fsync(fd.get()) == 0;
    // Close runs even when an earlier step failed, and its own error also fails the replacement.
    ok = fd.Close() && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        // unlink may change errno, so the first failure's errno is kept for the caller.
        const int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    // The rename has already happened; a failed folder flush does not change the result.
    SyncFolderOf(target);
    return true;
}

FileState FileState::Of(const std::string& path) {
    FileState f;
    f.exists = ::lstat(path.c_str(), &f.st) == 0;
    return f;
}

bool FileState::SameFile(const FileState& o) const {
    return exists && o.exists && st.st_dev == o.st.st_dev && st.st_ino == o.st.st_ino;
}

bool FileState::Unchanged(const FileState& later) const {
    const struct stat& a = st;
    const struct stat& b = later.st;
    // The change time also moves on chmod, chown and new hard links, so those count as changes
    // too.
    return SameFile(later) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::string MakeUniqueFolder(const std::string& prefix) {
    std::string path = prefix + "XXXXXX";
    return ::mkdtemp(path.data()) ? path : std::string();
}

bool RemoveEmptyFolder(const std::string& folder) {
    return ::rmdir(folder.c_str()) == 0;
}

bool CopyAll(int in, int out) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t r = ReadFull(in, buf.data(), buf.size());
        if (r < 0) return false;
        if (r == 0) return true;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(r))) return false;
    }
}

bool SyncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && ::fsync(dir.get()) == 0;
}

bool SyncFileData(const std::string& path) {
    // O_NOFOLLOW makes a link fail instead of flushing what it points to.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd && ::fdatasync(fd.get()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Falls back only when the flag is unsupported; EEXIST and other errors are returned as they
    // are.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link() refuses an existing name as atomically as the flag would.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool CopyOwnership(int fd, const struct stat& from) {
    mode_t mode = from.st_mode & 0777;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid != from.st_uid || now.st_gid != from.st_gid) {
        // Only root can give a file away; anyone may keep a group they belong to.
        if (::fchown(fd, from.st_uid, from.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0)
            mode &= 0700;
    }
    return ::fchmod(fd, mode) == 0;
}

}  // namespace qrvn
