#pragma once
// An entry's inflated bytes summed (CRC-32), written and handed to the disk on a thread of
// their own while the caller inflates the next ones: the inflater need not wait for them,
// and the final flush finds the file mostly on the disk already. A fixed ring of buffers bounds the
// memory; the bytes reach the file in order.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qrvn::zipfmt {

class WriteBehind {
  public:
    // Without `threaded`, each buffer is summed and written as it is handed in.
    WriteBehind(int fd, size_t bufferSize, size_t buffers, bool threaded = true);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // A buffer to fill, once one is free; valid until Submit.
    std::span<uint8_t> Free();
    // Hands in the first n bytes of the buffer that Free gave.
    void Submit(size_t n);
    // A write has failed (its errno is Error()); what follows is not written.
    bool Failed();
    // Waits for every byte handed in; false when a write failed.
    bool Finish();
    int Error();
    uint32_t Crc() const { return m_crc; }

  private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        size_t length = 0;
    };
    // Sums and writes b unless an earlier write failed; the errno of a failure, or 0.
    int Write(const Buffer& b);
    void Work();

    static constexpr uint64_t kHintEvery = uint64_t{1} << 20;

    int m_fd;
    uint64_t m_at = 0, m_hinted = 0;  // the file offsets written to, and handed to the disk
    std::vector<Buffer> m_buffers;
    uint32_t m_crc;  // of everything written, touched by the writer alone
    int m_error = 0;
    uint64_t m_submitted = 0, m_written = 0;
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
};

}  // namespace qrvn::zipfmt
