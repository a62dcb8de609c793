/*
 * Declares the OpenSSL-backed ICryptoProvider: PBKDF2-HMAC-SHA-512, AES block contexts with
 * optional counter mode, HMAC-SHA-256 and random bytes, each reporting a Status.
 */
#pragma once
#include "crypto/CryptoProvider.h"

namespace qrvn::crypto {

class OpenSslProvider final : public ICryptoProvider {
  public:
    Status Pbkdf2HmacSha512(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                            uint64_t iterations, std::span<uint8_t> out) override;
    Status NewAesEcb(std::span<const uint8_t> key, std::unique_ptr<IAesEcb>& out) override;
    Status NewHmacSha256(std::span<const uint8_t> key, std::unique_ptr<IHmac>& out) override;
    Status RandomBytes(std::span<uint8_t> out) override;
};

}  // namespace qrvn::crypto
