/*
 * Thin POSIX helpers around file descriptors. They close a FileHandle, write or read a whole
 * buffer while retrying interrupted calls, copy one descriptor to another, and flush a folder's
 * entries to disk.
 */
#include "engine/FileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qrvn {

bool FileHandle::Close() {
    if (m_fd < 0) return true;
    // The handle is set to -1 before close, so a second Close does nothing; EINTR counts as closed
    // because the descriptor is never closed again.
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
        // A write that returns 0 for a non-zero count would loop forever, so it is reported as a
        // full disk.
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
        // At end of file fewer than n bytes are returned, and 0 only when nothing was left.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool CopyAll(int in, int out) {
    // A 1 MiB buffer; ReadFull fills it unless the input ends, so a 0 return means everything has
    // been copied.
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t r = ReadFull(in, buf.data(), buf.size());
        if (r < 0) return false;
        if (r == 0) return true;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(r))) return false;
    }
}

// Syncs the folder that holds path, so its entries reach the disk: "a.txt" syncs ".", and "/a.txt"
// syncs "/".
bool SyncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && ::fsync(dir.get()) == 0;
}

}  // namespace qrvn
