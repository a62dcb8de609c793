#include "zip/ParallelDeflate.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "zip/Crc32.h"

namespace qrvn::zipfmt {
namespace {

// What the blocks in flight may hold together (input and output), whatever the cores.
// The block size follows from it and fixes the compressed bytes, so it stays as it is.
constexpr size_t kBudget = size_t{8} << 20;
// Past this many workers each one's compressor state costs more than it brings.
constexpr unsigned kMaxThreads = 16;
constexpr size_t kMinBlock = size_t{128} << 10;
constexpr size_t kMaxBlock = size_t{1} << 20;

}  // namespace

void ParallelDeflate::Block::Output::resize(size_t n, size_t keep) {
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(n);
    if (keep != 0) std::memcpy(grown.get(), bytes.get(), keep);
    bytes = std::move(grown);
    capacity = n;
}

unsigned DeflateThreads(int setting) {
    if (setting > 0) return std::min<unsigned>(static_cast<unsigned>(setting), kMaxThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<unsigned>(cores, 1, kMaxThreads);
}

size_t DeflateBlockSize(unsigned threads) {
    const size_t slots = threads + 2;
    const size_t size = std::clamp(kBudget / (2 * slots), kMinBlock, kMaxBlock);
    return size / 65536 * 65536;  // whole progress steps
}

ParallelDeflate::ParallelDeflate(unsigned threads, size_t blockSize, int level)
    : m_level(level), m_blockSize(blockSize), m_blocks(threads + 2) {
    // Sync-flush markers and a stored fallback inside a block can pass deflateBound.
    const size_t outSize = blockSize + blockSize / 64 + 4096;
    for (Block& b : m_blocks) {
        b.buf.resize(kDictionary + blockSize);
        b.out.resize(outSize);
    }
    m_workers.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer workers only make it slower; none at all cannot work.
        if (m_workers.empty()) throw;
    }
}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_queued.notify_all();
    for (auto& t : m_workers) t.join();
}

void ParallelDeflate::PrimeFromPrevious(uint64_t index) {
    Block& b = At(index);
    b.dictLen = 0;
    if (index == 0) return;
    const Block& prev = At(index - 1);
    // The previous block's own dictionary sits right before its data, so a short block
    // still passes on the full 32 KiB that precede the new one.
    const size_t available = prev.dictLen + prev.dataLen;
    b.dictLen = std::min(kDictionary, available);
    const uint8_t* end = prev.buf.data() + kDictionary + prev.dataLen;
    std::memcpy(b.buf.data() + kDictionary - b.dictLen, end - b.dictLen, b.dictLen);
}

void ParallelDeflate::Submit(uint64_t index) {
    Block& b = At(index);
    {
        std::lock_guard lock(m_mutex);
        b.state = Block::State::Queued;
        m_queue.push_back(&b);
    }
    m_queued.notify_one();
}

bool ParallelDeflate::Finish(uint64_t index) {
    Block& b = At(index);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock,
                [&] { return b.state == Block::State::Done || b.state == Block::State::Failed; });
    const bool ok = b.state == Block::State::Done;
    b.state = Block::State::Free;
    return ok;
}

void ParallelDeflate::Work() {
    z_stream zs{};
    const bool ready =
        deflateInit2(&zs, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        Block* b = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            if (m_quit) break;
            b = m_queue.front();
            m_queue.pop_front();
        }
        bool ok = false;
        try {
            ok = ready && Deflate(zs, *b);
        } catch (...) {
            // Out of memory for a larger output: the caller reports the block as failed.
        }
        {
            std::lock_guard lock(m_mutex);
            b->state = ok ? Block::State::Done : Block::State::Failed;
        }
        m_done.notify_all();
    }
    if (ready) deflateEnd(&zs);
}

bool ParallelDeflate::Deflate(z_stream& zs, Block& b) const {
    if (deflateReset(&zs) != Z_OK) return false;
    if (b.dictLen != 0 &&
        deflateSetDictionary(&zs, b.Dictionary(), static_cast<uInt>(b.dictLen)) != Z_OK)
        return false;
    b.crc = Crc32(0, b.Data(), b.dataLen);
    zs.next_in = b.Data();
    zs.avail_in = static_cast<uInt>(b.dataLen);
    b.outLen = 0;
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        zs.next_out = b.out.data() + b.outLen;
        zs.avail_out = static_cast<uInt>(b.out.size() - b.outLen);
        const int rc = deflate(&zs, flush);
        b.outLen = b.out.size() - zs.avail_out;
        if (rc == Z_STREAM_ERROR) return false;
        if (b.last ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0) return true;
        if (rc == Z_BUF_ERROR && zs.avail_out != 0) return false;
        b.out.resize(b.out.size() + 65536, b.outLen);  // rare: more than the bound foresaw
    }
}

}  // namespace qrvn::zipfmt
