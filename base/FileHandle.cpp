/*
 * Closes the owned descriptor and runs the shared I/O loops, which retry interrupted and short
 * transfers. It also flushes folders, renames without replacing and copies ownership. CopyAll
 * builds on ReadFull and WriteAll, and SyncFolderOf opens its folder through a FileHandle that
 * closes it on return.
 */
#include "base/FileHandle.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qrvn {

bool FileHandle::Close() {
    if (m_fd < 0) return true;
    const int rc = ::close(std::exchange(m_fd, -1));
    // An interrupted close also counts as closed; m_fd is already -1, so a second Close returns
    // true at once.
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
        // A zero-byte write would loop forever, so it is reported as a full disk.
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
        // Zero from read is the end of the file, so fewer than n bytes come back only there.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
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
    // The folder part of the path: "x" gives ".", "/x" gives "/", "a/b" gives "a".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && ::fsync(dir.get()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a kernel or file system that lacks the flag falls back; EEXIST and other errors end
    // here.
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
