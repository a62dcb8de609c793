/*
 * Implements the crypto provider on OpenSSL. PBKDF2 goes to the hand-written derivation. An AES
 * key becomes an ECB context, with a counter-mode context beside it when the library gives one.
 * HMAC-SHA-256 uses the EVP_MAC interface, and random bytes come from RAND_bytes. Each library
 * failure is returned as the library's queued error code through LastLibraryError. The cipher and
 * MAC objects own their contexts through unique_ptr deleters, so each context is freed with its
 * object.
 */
#include "crypto/OpenSslProvider.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <climits>

#include "crypto/Pbkdf2Sha512.h"

namespace qrvn::crypto {
namespace {

// The library's own error code for the last failure, or a generic one when it left none.
Status LastLibraryError() {
    // ERR_get_error pops the oldest queued error. Clearing the rest keeps leftover entries from
    // being reported by a later, unrelated failure.
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    // A nonzero library code is returned as the Status itself; EIO covers a failure that queued no
    // code.
    return e != 0 ? static_cast<Status>(e) : static_cast<Status>(EIO);
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacCtxDeleter {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

class OpenSslAesEcb final : public IAesEcb {
  public:
    OpenSslAesEcb(std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx,
                  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctr)
        : m_ctx(std::move(ctx)), m_ctr(std::move(ctr)) {}
    // With a counter-mode context, setting its IV to `counter` on each call lets the library both
    // produce and XOR the keystream. Without one, the base IAesEcb::CounterXor is used.
    Status CounterXor(std::span<uint8_t> data, std::span<const uint8_t, 16> counter) override {
        if (!m_ctr) return IAesEcb::CounterXor(data, counter);
        if (EVP_EncryptInit_ex(m_ctr.get(), nullptr, nullptr, nullptr, counter.data()) != 1)
            return LastLibraryError();
        // Slices of 2^30 bytes keep each length within EVP's int. The context carries the counter
        // and any partial block across slices, so the result matches a single call.
        constexpr size_t kSlice = size_t{1} << 30;
        for (size_t off = 0; off < data.size(); off += kSlice) {
            const size_t n = std::min(kSlice, data.size() - off);
            int outLen = 0;
            if (EVP_EncryptUpdate(m_ctr.get(), data.data() + off, &outLen, data.data() + off,
                                  static_cast<int>(n)) != 1)
                return LastLibraryError();
        }
        return kOk;
    }
    Status Encrypt(std::span<uint8_t> blocks) override {
        // With padding off, ECB only takes whole 16-byte blocks. A partial block is refused before
        // anything is encrypted.
        if (blocks.size() % 16 != 0) return EINVAL;
        // EVP takes an int length; go in slices so any span size works.
        constexpr size_t kSlice = size_t{1} << 30;
        for (size_t off = 0; off < blocks.size(); off += kSlice) {
            size_t n = std::min(kSlice, blocks.size() - off);
            int outLen = 0;
            // Encrypts in place, with input and output at the same address. ECB keeps no chaining
            // state, so repeated calls on m_ctx are independent.
            if (EVP_EncryptUpdate(m_ctx.get(), blocks.data() + off, &outLen, blocks.data() + off,
                                  static_cast<int>(n)) != 1)
                return LastLibraryError();
        }
        return kOk;
    }

  private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> m_ctx;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> m_ctr;  // counter mode, same key
};

class OpenSslHmac final : public IHmac {
  public:
    explicit OpenSslHmac(std::unique_ptr<EVP_MAC_CTX, MacCtxDeleter> ctx) : m_ctx(std::move(ctx)) {}
    Status Update(std::span<const uint8_t> data) override {
        return EVP_MAC_update(m_ctx.get(), data.data(), data.size()) == 1 ? kOk
                                                                          : LastLibraryError();
    }
    Status Final(std::span<uint8_t, 32> digest) override {
        size_t len = 0;
        return EVP_MAC_final(m_ctx.get(), digest.data(), &len, digest.size()) == 1
                   ? kOk
                   : LastLibraryError();
    }

  private:
    std::unique_ptr<EVP_MAC_CTX, MacCtxDeleter> m_ctx;
};

}  // namespace

Status OpenSslProvider::Pbkdf2HmacSha512(std::span<const uint8_t> password,
                                         std::span<const uint8_t> salt, uint64_t iterations,
                                         std::span<uint8_t> out) {
    // Zero iterations and outputs over INT_MAX give EINVAL. Past that check the derivation cannot
    // report failure, so kOk follows.
    if (iterations == 0 || out.size() > INT_MAX) return EINVAL;
    Pbkdf2HmacSha512Fast(password, salt, iterations, out);
    return kOk;
}

Status OpenSslProvider::NewAesEcb(std::span<const uint8_t> key, std::unique_ptr<IAesEcb>& out) {
    const EVP_CIPHER* cipher = nullptr;
    const EVP_CIPHER* counterMode = nullptr;
    // The key length picks AES-128, -192 or -256; any other length is EINVAL.
    switch (key.size()) {
        case 16:
            cipher = EVP_aes_128_ecb();
            counterMode = EVP_aes_128_ctr();
            break;
        case 24:
            cipher = EVP_aes_192_ecb();
            counterMode = EVP_aes_192_ctr();
            break;
        case 32:
            cipher = EVP_aes_256_ecb();
            counterMode = EVP_aes_256_ctr();
            break;
        default:
            return EINVAL;
    }
    // kUnsupported is what cAES turns into its "Unsupported encryption" text.
    if (cipher == nullptr) return kUnsupported;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return ENOMEM;
    if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return LastLibraryError();
    // Counter mode runs the blocks side by side; without it, Encrypt serves.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctr(EVP_CIPHER_CTX_new());
    // A counter-mode context that cannot be allocated or keyed is dropped rather than failing the
    // call. CounterXor then takes the base path.
    if (ctr && (counterMode == nullptr ||
                EVP_EncryptInit_ex(ctr.get(), counterMode, nullptr, key.data(), nullptr) != 1))
        ctr.reset();
    out = std::make_unique<OpenSslAesEcb>(std::move(ctx), std::move(ctr));
    return kOk;
}

Status OpenSslProvider::NewHmacSha256(std::span<const uint8_t> key, std::unique_ptr<IHmac>& out) {
    // The context takes its own reference to the fetched MAC, so the fetched handle can be freed
    // at once.
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) return kUnsupported;
    std::unique_ptr<EVP_MAC_CTX, MacCtxDeleter> ctx(EVP_MAC_CTX_new(mac));
    EVP_MAC_free(mac);
    if (!ctx) return ENOMEM;
    // The parameter constructor takes a non-const pointer, hence a writable array. Size 0 lets the
    // library measure the string.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // A null key pointer would leave no key set. kEmpty with length 0 gives an empty key a valid
    // address, so it still keys the MAC.
    static const uint8_t kEmpty = 0;
    if (EVP_MAC_init(ctx.get(), key.empty() ? &kEmpty : key.data(), key.size(), params) != 1)
        return LastLibraryError();
    out = std::make_unique<OpenSslHmac>(std::move(ctx));
    return kOk;
}

Status OpenSslProvider::RandomBytes(std::span<uint8_t> out) {
    // An empty request succeeds without calling the library. Over INT_MAX is refused because
    // RAND_bytes takes an int.
    if (out.empty()) return kOk;
    if (out.size() > INT_MAX) return EINVAL;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1 ? kOk : LastLibraryError();
}

}  // namespace qrvn::crypto
