// The digest's one-block calls are the library's older interface, which it still ships.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypto/Pbkdf2Sha512.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace qrvn::crypto {
namespace {

// SHA-512's block size, to which the HMAC key is zero-padded or, when longer, hashed down.
constexpr size_t kBlock = SHA512_CBLOCK;          // 128
constexpr size_t kDigest = SHA512_DIGEST_LENGTH;  // 64

// Wipes the states and buffers that hold key-derived bytes when the derivation ends.
struct State {
    // inner and outer hold the SHA-512 state after absorbing key^ipad and key^opad. work is
    // restarted from one of them for every HMAC, so the pads are never hashed again.
    SHA512_CTX inner{}, outer{}, work{};
    std::array<uint8_t, kBlock> pad{};
    // u is the latest HMAC result U_i, and t is the running XOR of all of them, the output block
    // T.
    std::array<uint8_t, kDigest> u{}, t{};
    ~State() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
        OPENSSL_cleanse(&work, sizeof work);
        OPENSSL_cleanse(pad.data(), pad.size());
        OPENSSL_cleanse(u.data(), u.size());
        OPENSSL_cleanse(t.data(), t.size());
    }
    // u = HMAC(u) with the pads already hashed.
    void Iterate() {
        work = inner;
        SHA512_Update(&work, u.data(), u.size());
        SHA512_Final(u.data(), &work);
        work = outer;
        SHA512_Update(&work, u.data(), u.size());
        SHA512_Final(u.data(), &work);
    }
};

}  // namespace

void Pbkdf2HmacSha512Fast(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                          uint64_t iterations, std::span<uint8_t> out) {
    State s;
    // The HMAC key: a longer password is hashed first.
    std::array<uint8_t, kBlock> key{};
    if (password.size() > kBlock)
        SHA512(password.data(), password.size(), key.data());
    else
        std::copy(password.begin(), password.end(), key.begin());
    // 0x36 and 0x5c are HMAC's inner and outer pad bytes. Key bytes past the password stay zero,
    // as HMAC requires.
    for (size_t i = 0; i < kBlock; ++i) s.pad[i] = key[i] ^ 0x36;
    SHA512_Init(&s.inner);
    SHA512_Update(&s.inner, s.pad.data(), kBlock);
    for (size_t i = 0; i < kBlock; ++i) s.pad[i] = key[i] ^ 0x5c;
    SHA512_Init(&s.outer);
    SHA512_Update(&s.outer, s.pad.data(), kBlock);
    // The key is no longer needed once both pads are absorbed.
    OPENSSL_cleanse(key.data(), key.size());

    size_t done = 0;
    // Output comes in 64-byte blocks numbered from 1. A 100-byte output takes all of block 1 and
    // the first 36 bytes of block 2.
    for (uint32_t block = 1; done < out.size(); ++block) {
        // The block index follows the salt as four big-endian bytes.
        const uint8_t index[4] = {static_cast<uint8_t>(block >> 24),
                                  static_cast<uint8_t>(block >> 16),
                                  static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
        s.work = s.inner;
        SHA512_Update(&s.work, salt.data(), salt.size());
        SHA512_Update(&s.work, index, sizeof index);
        SHA512_Final(s.u.data(), &s.work);
        s.work = s.outer;
        SHA512_Update(&s.work, s.u.data(), s.u.size());
        SHA512_Final(s.u.data(), &s.work);
        s.t = s.u;
        // With 1 iteration t stays U_1. Each further pass computes one more HMAC and XORs it in.
        for (uint64_t i = 1; i < iterations; ++i) {
            s.Iterate();
            for (size_t k = 0; k < kDigest; ++k) s.t[k] ^= s.u[k];
        }
        const size_t n = std::min(kDigest, out.size() - done);
        std::copy_n(s.t.begin(), n, out.begin() + static_cast<ptrdiff_t>(done));
        done += n;
    }
}

}  // namespace qrvn::crypto
