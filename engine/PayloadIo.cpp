#include "engine/PayloadIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/FileIo.h"

namespace qrvn {

EncryptingSink::EncryptingSink(int fd, uint64_t payloadStart, PayloadCipher& cipher,
                               std::vector<uint8_t>& buffer)
    : m_fd(fd), m_start(payloadStart), m_cipher(cipher), m_buf(buffer) {}

bool EncryptingSink::WriteAt(uint64_t at, const uint8_t* data, size_t n) {
    const uint64_t end = m_bufAt + m_bufLen;
    if (at > end) {
        errno = EINVAL;  // a hole: the archive writer never leaves one
        return false;
    }
    // Over what was written before, then on at the end.
    const size_t over = static_cast<size_t>(std::min<uint64_t>(n, end - at));
    if (over > 0 && !Overwrite(at, data, over)) return false;
    return Append(data + over, n - over);
}

bool EncryptingSink::Overwrite(uint64_t at, const uint8_t* data, size_t n) {
    // The part still in the buffer is changed there; the rest is in the file already.
    if (at + n > m_bufAt) {
        const uint64_t from = std::max(at, m_bufAt);
        std::memcpy(m_buf.data() + (from - m_bufAt), data + (from - at),
                    static_cast<size_t>(at + n - from));
        if (at >= m_bufAt) return true;
        n = static_cast<size_t>(m_bufAt - at);
    }
    std::vector<uint8_t> bytes(data, data + n);
    m_cipher.Apply(at, bytes.data(), n);
    return qrvn::WriteAt(m_fd, bytes.data(), n, m_start + at);
}

bool EncryptingSink::Append(const uint8_t* data, size_t n) {
    while (n > 0) {
        const size_t take = std::min(n, m_buf.size() - m_bufLen);
        std::memcpy(m_buf.data() + m_bufLen, data, take);
        m_bufLen += take;
        data += take;
        n -= take;
        if (m_bufLen == m_buf.size() && !Flush()) return false;
    }
    return true;
}

bool EncryptingSink::Flush() {
    if (m_bufLen == 0) return true;
    m_cipher.Apply(m_bufAt, m_buf.data(), m_bufLen);
    const uint64_t at = m_start + m_bufAt;
    // Appends follow one another from the end of the header, so the file's own position
    // is where they go.
    if (!WriteAll(m_fd, m_buf.data(), m_bufLen)) return false;
    // The disk starts on it while the next block is made; the result is flushed once whole.
    ::sync_file_range(m_fd, static_cast<off_t>(at), static_cast<off_t>(m_bufLen),
                      SYNC_FILE_RANGE_WRITE);
    m_bufAt += m_bufLen;
    m_bufLen = 0;
    return true;
}

bool EncryptingSink::Finish(uint64_t size) {
    if (!Flush()) return false;
    if (size < m_bufAt && ::ftruncate(m_fd, static_cast<off_t>(m_start + size)) != 0) return false;
    return true;
}

ssize_t DecryptingSource::ReadAt(uint64_t at, uint8_t* data, size_t n) {
    if (at >= m_size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, m_size - at));
    size_t done = 0;
    while (done < n) {
        const ssize_t r =
            ::pread(m_fd, data + done, n - done, static_cast<off_t>(m_start + at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    m_cipher.Apply(at, data, done);
    return static_cast<ssize_t>(done);
}

}  // namespace qrvn
