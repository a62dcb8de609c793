#pragma once
// An entry's stored bytes read and decrypted on a thread of its own, a few blocks ahead of
// the caller, who inflates them meanwhile: undoing the traditional cipher costs about as
// much as inflating, and each byte of it waits for the one before. The blocks come out in
// order, as the file gives them; a fixed ring of blocks bounds the memory.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "zip/ArchiveIo.h"
#include "zip/ZipFormat.h"

namespace qrvn::zipfmt {

class ReadAhead {
  public:
    // Reads `length` bytes of the source from `at` in blocks of at most blockSize,
    // decrypting them with cipher when there is one (it then belongs to this object), and
    // nothing else reads the source meanwhile. Without `threaded` each block is read when
    // it is asked for.
    ReadAhead(IArchiveSource& source, uint64_t at, uint64_t length, PkwareCipher* cipher,
              size_t blockSize, size_t blocks, bool threaded = true);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block, valid until the next call. False when the file ended before `length`
    // bytes or could not be read; a short block may come first, as a short read gives it.
    bool Next(std::span<uint8_t>& block);

  private:
    struct Block {
        std::vector<uint8_t> bytes;
        size_t length = 0;
        bool failed = false;
    };
    // Reads one block into slot; false when nothing more is to be read.
    bool Fill(Block& slot);
    void Work();

    IArchiveSource& m_source;
    uint64_t m_at;    // where the next block starts
    uint64_t m_left;  // bytes still to read
    PkwareCipher* m_cipher;
    size_t m_blockSize;
    std::vector<Block> m_blocks;
    // Blocks read, handed out, and given back (all handed out but the caller's last one).
    uint64_t m_filled = 0, m_taken = 0, m_released = 0;
    bool m_done = false;  // the reader has stopped
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_worker;
};

}  // namespace qrvn::zipfmt
