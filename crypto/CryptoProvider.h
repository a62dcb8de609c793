#pragma once
// The few cryptographic primitives the ciphers and the ZIP writer need. Everything
// above this line (key layout, counters, formats) is our own code; below it is a
// library. Status codes: 0 is success, anything else a failure that
// GetSystemMessage can describe.
#include <cstdint>
#include <memory>
#include <span>

#include "base/SystemMessage.h"

namespace qrvn::crypto {

using Status = uint32_t;
constexpr Status kOk = 0;
// The primitives are not there at all (a library without AES, say).
constexpr Status kUnsupported = kUnsupportedCode;

class IAesEcb {
  public:
    virtual ~IAesEcb() = default;
    // Encrypts whole 16-byte blocks in place, no padding.
    virtual Status Encrypt(std::span<uint8_t> blocks) = 0;
    // XORs into data the encryptions of `counter` and the blocks that follow it, counted
    // as one 128-bit big-endian number (counter mode); the last block may be cut short.
    // By Encrypt unless a library does it faster.
    virtual Status CounterXor(std::span<uint8_t> data, std::span<const uint8_t, 16> counter);
};

class IHmac {
  public:
    virtual ~IHmac() = default;
    virtual Status Update(std::span<const uint8_t> data) = 0;
    virtual Status Final(std::span<uint8_t, 32> digest) = 0;
};

class ICryptoProvider {
  public:
    virtual ~ICryptoProvider() = default;
    virtual Status Pbkdf2HmacSha512(std::span<const uint8_t> password,
                                    std::span<const uint8_t> salt, uint64_t iterations,
                                    std::span<uint8_t> out) = 0;
    // The key must be 16, 24 or 32 bytes long.
    virtual Status NewAesEcb(std::span<const uint8_t> key, std::unique_ptr<IAesEcb>& out) = 0;
    virtual Status NewHmacSha256(std::span<const uint8_t> key, std::unique_ptr<IHmac>& out) = 0;
    static constexpr int kHmacSha256Length = 32;
    virtual Status RandomBytes(std::span<uint8_t> out) = 0;
};

// The library-backed provider; stateless, so one instance serves the process.
ICryptoProvider& DefaultCryptoProvider();

}  // namespace qrvn::crypto
