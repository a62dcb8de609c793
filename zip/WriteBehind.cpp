#include "zip/WriteBehind.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <system_error>

#include "base/FileIo.h"
#include "zip/Crc32.h"

namespace qrvn::zipfmt {

WriteBehind::WriteBehind(int fd, size_t bufferSize, size_t buffers, bool threaded)
    : m_fd(fd), m_buffers(threaded ? buffers : 1), m_crc(crc32(0L, Z_NULL, 0)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    m_at = m_hinted = at < 0 ? 0 : static_cast<uint64_t>(at);
    for (Buffer& b : m_buffers) b.bytes.resize(bufferSize);
    if (!threaded) return;
    try {
        m_worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Without a thread each buffer is written as it is handed in.
    }
}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

int WriteBehind::Write(const Buffer& b) {
    // Only the writer sets the error, so it reads it without the lock.
    if (m_error != 0) return m_error;
    m_crc = Crc32(m_crc, b.bytes.data(), b.length);
    if (!WriteAll(m_fd, b.bytes.data(), b.length)) return errno != 0 ? errno : EIO;
    m_at += b.length;
    // The disk starts on what is written while the rest is inflated, so the flush that
    // makes the file durable finds little left to do. Only a hint: the flush decides.
    if (m_at - m_hinted >= kHintEvery) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_hinted), static_cast<off_t>(m_at - m_hinted),
                          SYNC_FILE_RANGE_WRITE);
        m_hinted = m_at;
    }
    return 0;
}

void WriteBehind::Work() {
    for (;;) {
        const Buffer* b = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_quit || m_written < m_submitted; });
            if (m_written == m_submitted) return;  // quit with nothing left
            b = &m_buffers[m_written % m_buffers.size()];
        }
        const int error = Write(*b);
        {
            std::lock_guard lock(m_mutex);
            m_error = error;
            ++m_written;
        }
        m_changed.notify_all();
    }
}

std::span<uint8_t> WriteBehind::Free() {
    Buffer* b = &m_buffers[0];
    if (m_worker.joinable()) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_submitted - m_written < m_buffers.size(); });
        b = &m_buffers[m_submitted % m_buffers.size()];
    }
    return b->bytes;
}

void WriteBehind::Submit(size_t n) {
    if (!m_worker.joinable()) {
        m_buffers[0].length = n;
        m_error = Write(m_buffers[0]);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_buffers[m_submitted % m_buffers.size()].length = n;
        ++m_submitted;
    }
    m_changed.notify_all();
}

bool WriteBehind::Failed() {
    std::lock_guard lock(m_mutex);
    return m_error != 0;
}

int WriteBehind::Error() {
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool WriteBehind::Finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_written == m_submitted; });
    return m_error == 0;
}

}  // namespace qrvn::zipfmt
