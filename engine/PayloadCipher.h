#pragma once
// The keystream that an encrypted file's payload is XORed with, at any position. Every
// chunk of the payload starts the keystream again, so the byte at a position is the
// keystream's byte at its offset within its chunk; the chunk is a unit of the keystream,
// not of I/O, and the payload can be taken in pieces of any size and in any order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Secrets.h"
#include "crypto/KeyMaterialCache.h"
#include "crypto/cRC4.h"

namespace qrvn {

class PayloadCipher {
  public:
    static constexpr uint64_t kChunk = 8388608;

    // type: 1 RC4, 2 AES, each keyed with the key text. Throws when AES cannot be set up.
    PayloadCipher(int32_t type, std::string_view keyText, crypto::cRC4& rc4,
                  crypto::KeyMaterialCache& keys);
    PayloadCipher(const PayloadCipher&) = delete;
    PayloadCipher& operator=(const PayloadCipher&) = delete;

    // XORs the keystream of payload bytes [pos, pos + n) into data. Ascending positions
    // cost nothing extra; with RC4, going back means running its keystream up again.
    void Apply(uint64_t pos, uint8_t* data, size_t n);

  private:
    int32_t m_type;
    SecretString m_keyText;
    crypto::KeyMaterialCache& m_keys;
    std::optional<crypto::cRC4::Stream> m_rc4;
    uint64_t m_rc4At = 0;  // the offset within a chunk that the RC4 stream is at
};

}  // namespace qrvn
