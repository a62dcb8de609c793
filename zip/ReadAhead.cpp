/*
 * A bounded producer and consumer over a ring of blocks: Fill reads and decrypts the next stretch
 * of the source, Work runs Fill ahead on its own thread, and Next hands the blocks out in order.
 * Three counters under one mutex keep the worker off the block the caller still holds, and a
 * failed read or the end of the data stops the worker.
 */
#include "zip/ReadAhead.h"

#include <algorithm>
#include <system_error>

namespace qrvn::zipfmt {

ReadAhead::ReadAhead(IArchiveSource& source, uint64_t at, uint64_t length, PkwareCipher* cipher,
                     size_t blockSize, size_t blocks, bool threaded)
    : m_source(source),
      m_at(at),
      m_left(length),
      m_cipher(cipher),
      m_blockSize(blockSize),
      m_blocks(blocks) {
    for (Block& b : m_blocks) b.bytes.resize(blockSize);
    if (!threaded) return;
    try {
        m_worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Without a thread each block is read when it is asked for.
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

// A read of zero bytes or an error marks the slot failed, while m_left already at 0 returns false
// without marking it; that difference is how Work and Next tell a failure from the end.
bool ReadAhead::Fill(Block& slot) {
    if (m_left == 0) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_blockSize, m_left));
    const ssize_t r = m_source.ReadAt(m_at, slot.bytes.data(), want);
    slot.failed = r <= 0;
    if (slot.failed) return false;
    slot.length = static_cast<size_t>(r);
    if (m_cipher) m_cipher->Decrypt(slot.bytes.data(), slot.length);
    m_at += slot.length;
    m_left -= slot.length;
    return true;
}

void ReadAhead::Work() {
    for (;;) {
        Block* slot = nullptr;
        {
            std::unique_lock lock(m_mutex);
            // Room in the ring: with 4 blocks and the caller holding index 1, m_released is 1, so
            // indices up to 4 may be filled; index 4 reuses slot 0, and slot 1 stays untouched.
            m_changed.wait(lock, [&] { return m_quit || m_filled < m_released + m_blocks.size(); });
            if (m_quit) return;
            slot = &m_blocks[m_filled % m_blocks.size()];
        }
        const bool more = Fill(*slot);
        {
            std::lock_guard lock(m_mutex);
            // A failed slot is counted so that Next reaches it and reports it; the clean end is
            // not counted, so Next finds m_filled below m_taken.
            if (more || slot->failed) ++m_filled;
            m_done = !more;
        }
        m_changed.notify_all();
        if (!more) return;
    }
}

bool ReadAhead::Next(std::span<uint8_t>& block) {
    Block* slot = nullptr;
    // With no worker, slot 0 is refilled on each call, so the block handed out before stays valid
    // until the next one is asked for.
    if (!m_worker.joinable()) {
        slot = &m_blocks[0];
        if (!Fill(*slot)) return false;
    } else {
        std::unique_lock lock(m_mutex);
        m_released = m_taken++;  // the block handed out before is free again
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_filled >= m_taken || m_done; });
        if (m_filled < m_taken) return false;  // nothing more: the caller asked past the end
        slot = &m_blocks[(m_taken - 1) % m_blocks.size()];
        if (slot->failed) return false;
    }
    block = std::span<uint8_t>(slot->bytes.data(), slot->length);
    return true;
}

}  // namespace qrvn::zipfmt
