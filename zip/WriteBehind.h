#pragma once
// An entry's output checksummed and written on a thread of its own, in order, while the
// caller inflates the next part; a fixed ring of buffers bounds the memory.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qrvn::zipfmt {

class WriteBehind {
  public:
    // Without `threaded` each buffer is written when it is handed over.
    WriteBehind(int fd, size_t bufferSize, size_t buffers, bool threaded = true);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The buffer to fill next (Capacity() bytes); waits while every buffer is in flight.
    uint8_t* Next();
    size_t Capacity() const { return m_bufferSize; }
    // Hands over the first n bytes of the buffer that Next gave.
    void Submit(size_t n);
    // The errno of a failed write, 0 while none failed.
    int Error();
    // Waits until everything handed over is written; the CRC-32 of it all, or the errno.
    int Finish(uint32_t& crc);

  private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        size_t length = 0;
    };
    // Checksums and writes one buffer; the errno of this or an earlier failed write.
    int Write(const Buffer& b);
    void Work();

    int m_fd;
    size_t m_bufferSize;
    std::vector<Buffer> m_buffers;
    uint64_t m_submitted = 0, m_written = 0;
    uint32_t m_crc;
    int m_error = 0;
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
};

}  // namespace qrvn::zipfmt
