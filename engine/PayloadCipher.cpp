/*
 * Applies the payload keystream chunk by chunk, restarting it at every kChunk boundary. RC4 keeps
 * one running stream and tracks its offset within the current chunk. AES asks the cache for
 * keystream at any offset.
 */
#include "engine/PayloadCipher.h"

#include <algorithm>
#include <span>

namespace qrvn {

PayloadCipher::PayloadCipher(int32_t type, std::string_view keyText, crypto::cRC4& rc4,
                             crypto::KeyMaterialCache& keys)
    : m_type(type), m_keyText(keyText), m_keys(keys) {
    if (m_type == 1) {
        // The caller's cRC4 is rekeyed here and keeps this key; the Stream copies its schedule.
        rc4.Key(keyText);
        m_rc4.emplace(rc4);
    } else {
        // Derives the key now, so that a failure shows before anything is written.
        uint8_t probe = 0;
        m_keys.CryptAt(m_keyText, 0, std::span<uint8_t>(&probe, 1));
    }
}

void PayloadCipher::Apply(uint64_t pos, uint8_t* data, size_t n) {
    while (n > 0) {
        // pos 8388600 with n 20 takes 8 bytes at offset 8388600 of one chunk, then 12 from offset
        // 0 of the next.
        const uint64_t offset = pos % kChunk;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, kChunk - offset));
        if (m_rc4) {
            // Going back, including into a new chunk, restarts the stream; going forward skips the
            // gap.
            if (offset < m_rc4At) {
                m_rc4->Restart();
                m_rc4At = 0;
            }
            m_rc4->Skip(static_cast<size_t>(offset - m_rc4At));
            m_rc4->Xor(data, take);
            m_rc4At = offset + take;
        } else {
            m_keys.CryptAt(m_keyText, offset, std::span<uint8_t>(data, take));
        }
        pos += take;
        data += take;
        n -= take;
    }
}

}  // namespace qrvn
