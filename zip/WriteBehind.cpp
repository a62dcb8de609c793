#include "zip/WriteBehind.h"

#include <zlib.h>

#include <cerrno>
#include <system_error>

#include "base/FileHandle.h"

namespace qrvn::zipfmt {

WriteBehind::WriteBehind(int fd, size_t bufferSize, size_t buffers, bool threaded)
    : m_fd(fd), m_bufferSize(bufferSize), m_buffers(buffers), m_crc(crc32(0L, Z_NULL, 0)) {
    for (Buffer& b : m_buffers) b.bytes.resize(bufferSize);
    if (!threaded) return;
    try {
        m_worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Without a thread each buffer is written when it is handed over.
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
    m_crc = static_cast<uint32_t>(crc32(m_crc, b.bytes.data(), static_cast<uInt>(b.length)));
    // Only this thread sets the error, so it may read it unlocked.
    if (m_error != 0) return m_error;
    return WriteAll(m_fd, b.bytes.data(), b.length) ? 0 : errno ? errno : EIO;
}

void WriteBehind::Work() {
    for (;;) {
        const Buffer* b = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_quit || m_written < m_submitted; });
            if (m_quit) return;  // what was not written yet is not wanted
            b = &m_buffers[m_written % m_buffers.size()];
        }
        const int err = Write(*b);
        {
            std::lock_guard lock(m_mutex);
            m_error = err;
            ++m_written;
        }
        m_changed.notify_all();
    }
}

uint8_t* WriteBehind::Next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_submitted - m_written < m_buffers.size(); });
    return m_buffers[m_submitted % m_buffers.size()].bytes.data();
}

void WriteBehind::Submit(size_t n) {
    Buffer& b = m_buffers[m_submitted % m_buffers.size()];
    b.length = n;
    if (!m_worker.joinable()) {
        m_error = Write(b);
        ++m_submitted;
        ++m_written;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_submitted;
    }
    m_changed.notify_all();
}

int WriteBehind::Error() {
    std::lock_guard lock(m_mutex);
    return m_error;
}

int WriteBehind::Finish(uint32_t& crc) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_written == m_submitted; });
    crc = m_crc;
    return m_error;
}

}  // namespace qrvn::zipfmt
