/*
 * Reads archive bytes from a descriptor at given offsets, limited to the declared size, and checks
 * that a read returned every byte asked for.
 */
#include "zip/ArchiveIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qrvn {

ssize_t FileArchiveSource::ReadAt(uint64_t at, uint8_t* data, size_t n) {
    if (at >= m_size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - at));
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(m_fd, data + done, n - done, static_cast<off_t>(at + done));
        // A read interrupted by a signal is retried.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // A file shorter than m_size ends the loop early, and the count returned is below n.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

bool ReadExactly(IArchiveSource& source, uint64_t at, uint8_t* data, size_t n) {
    return source.ReadAt(at, data, n) == static_cast<ssize_t>(n);
}

}  // namespace qrvn
