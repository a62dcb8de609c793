/*
 * Counter mode built on any block encryptor, and the one library-backed provider that serves the
 * whole process.
 */
#include "crypto/CryptoProvider.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/Secrets.h"
#include "crypto/OpenSslProvider.h"

namespace qrvn::crypto {

Status IAesEcb::CounterXor(std::span<uint8_t> data, std::span<const uint8_t, 16> counter) {
    std::array<uint8_t, 16> ctr{};
    std::copy(counter.begin(), counter.end(), ctr.begin());
    constexpr size_t kBlocks = 1024;
    std::vector<uint8_t> ks(kBlocks * 16);
    Status status = kOk;
    for (size_t done = 0; done < data.size() && status == kOk;) {
        // Keystream is made at most 1024 blocks (16 KiB) at a time; the remaining length is
        // rounded up to whole blocks, so 20 bytes left makes 2 blocks of which 20 bytes are used.
        const size_t blocks = std::min(kBlocks, (data.size() - done + 15) / 16);
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(ks.data() + b * 16, ctr.data(), 16);
            // Adds one to the 16-byte counter as a big-endian number: a byte that wraps to 0
            // carries into the byte before it, so ...00 FF becomes ...01 00.
            for (int i = 15; i >= 0 && ++ctr[i] == 0; --i) {
            }
        }
        status = Encrypt(std::span(ks).first(blocks * 16));
        const size_t n = std::min(blocks * 16, data.size() - done);
        for (size_t i = 0; i < n; ++i) data[done + i] ^= ks[i];
        done += n;
    }
    // The keystream and the counter copy are wiped before returning.
    WipeBytes(ks.data(), ks.size());
    WipeBytes(ctr.data(), ctr.size());
    return status;
}

ICryptoProvider& DefaultCryptoProvider() {
    // A function-local static: built on the first call, once even when several threads call
    // together, and shared after that.
    static OpenSslProvider provider;
    return provider;
}

}  // namespace qrvn::crypto
