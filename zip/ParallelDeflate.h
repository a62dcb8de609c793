#pragma once
// Raw DEFLATE of one input on several threads. The input is cut into blocks; each block
// is deflated on its own by a worker, primed with the 32 KiB of input before it as its
// dictionary and ended on a byte boundary (the last one final), so that the outputs
// joined in order make one stream that any inflater reads. The caller reads the input,
// hands blocks in and takes the outputs back in order; a fixed set of blocks is in
// flight, so memory does not grow with the input.
#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qrvn::zipfmt {

// Workers for a thread setting: 0 follows the cores, 1 means no worker at all.
unsigned DeflateThreads(int setting);
// The block size for that many workers: 1 MiB, smaller when many workers share the budget.
size_t DeflateBlockSize(unsigned threads);

class ParallelDeflate {
  public:
    static constexpr size_t kDictionary = 32768;

    struct Block {
        std::vector<uint8_t> buf;  // up to kDictionary bytes of dictionary, then the data
        size_t dictLen = 0;
        size_t dataLen = 0;
        bool last = false;
        // Left uninitialised: compressible data fills a small part of it, and pages that
        // are never written are never faulted in.
        struct Output {
            std::unique_ptr<uint8_t[]> bytes;
            size_t capacity = 0;
            uint8_t* data() { return bytes.get(); }
            size_t size() const { return capacity; }
            void resize(size_t n, size_t keep = 0);
        } out;
        size_t outLen = 0;
        uint32_t crc = 0;  // CRC-32 of the data alone
        uint8_t* Data() { return buf.data() + kDictionary; }
        const uint8_t* Dictionary() const { return buf.data() + kDictionary - dictLen; }

      private:
        friend class ParallelDeflate;
        enum class State { Free, Queued, Done, Failed } state = State::Free;
    };

    ParallelDeflate(unsigned threads, size_t blockSize, int level);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    size_t Slots() const { return m_blocks.size(); }
    size_t BlockSize() const { return m_blockSize; }
    // The block of a running index; its slot is free again once its output was taken.
    Block& At(uint64_t index) { return m_blocks[index % m_blocks.size()]; }
    // Fills the dictionary of block `index` from the end of block `index - 1`.
    void PrimeFromPrevious(uint64_t index);
    void Submit(uint64_t index);
    // Waits for the block; false when it could not be deflated. Then frees its slot.
    bool Finish(uint64_t index);

  private:
    void Work();
    bool Deflate(z_stream& zs, Block& b) const;

    int m_level;
    size_t m_blockSize;
    std::vector<Block> m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_queued, m_done;
    std::deque<Block*> m_queue;
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};

}  // namespace qrvn::zipfmt
