#pragma once
// Password-based AES in counter mode: key and initial counter block come from
// PBKDF2-HMAC-SHA-512 (10000 iterations) over the password, with the password itself
// as salt unless another is given. Also the "Salted__" text layout of `openssl enc`
// and a chunked interface with a raw key.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/Failure.h"
#include "crypto/CryptoProvider.h"

namespace qrvn::crypto {

using Bytes = std::vector<uint8_t>;

// An optional argument that is a byte array or a text; std::monostate means absent.
using AesArg = std::variant<std::monostate, Bytes, std::string>;

// Raised by the text and byte-array helpers when the cipher fails.
class AesFailure : public Failure {
  public:
    explicit AesFailure(const std::string& description) : Failure(failcode::kCipher, description) {}
};

// The state of one keyed AES-CTR stream.
struct CryptoContext {
    std::unique_ptr<IHmac> hmac;
    int32_t hmacDigestLength = 0;
    std::unique_ptr<IAesEcb> aesKey;  // the context counts as initialised while this is set
    std::array<uint8_t, 16> counter{};
    Bytes keystream;
    int32_t keystreamPos = 0;
    std::string lastError;
};

class cAES {
  public:
    explicit cAES(ICryptoProvider& provider = DefaultCryptoProvider()) : m_provider(provider) {}
    ~cAES();
    cAES(const cAES&) = delete;
    cAES& operator=(const cAES&) = delete;

    Bytes AesEncryptByteArray(const std::string& sText, const std::string& sPassword);
    // Decrypts baData in place and returns it read as UTF-8.
    std::string AesDecryptByteArray(Bytes& baData, const std::string& sPassword);
    std::string AesEncryptString(const std::string& sText, const AesArg& password = {});
    std::string AesDecryptString(const std::string& sEncr, const AesArg& password = {});
    bool AesCryptArray(std::span<uint8_t> baData, const AesArg& password = {},
                       const AesArg& salt = {}, const AesArg& key = {}, int32_t keyLen = 0,
                       std::string* error = nullptr, Bytes* hmac = nullptr);
    bool AesChunkedInit(const AesArg& key = {}, int32_t keyLen = 0);
    bool AesChunkedCryptArray(std::span<const uint8_t> baInput, Bytes& baOutput, bool final);
    std::string AesChunkedGetLastError() const { return m_ctx.lastError; }

    static std::string ToBase64Array(std::span<const uint8_t> baData);
    static Bytes FromBase64Array(const std::string& sText);
    static Bytes ToUtf8Array(const std::string& sText);
    static std::string FromUtf8Array(std::span<const uint8_t> baText);
    static std::string GetSystemMessage(uint32_t lLastDllError);

    // The bytes that AesCryptArray(data, password) XORs into a buffer of `length` bytes.
    // The file engine XORs this into every chunk instead of deriving the key again.
    bool AesKeystream(const std::string& password, size_t length, Bytes& out,
                      std::string* error = nullptr);

  private:
    bool CryptoInit(CryptoContext& ctx, std::span<const uint8_t> password,
                    std::span<const uint8_t> salt, Bytes keyMaterial, int32_t keyLen);
    bool CryptoCrypt(CryptoContext& ctx, std::span<uint8_t> data, bool hashBefore, bool hashAfter);
    static void CryptoTerminate(CryptoContext& ctx);

    ICryptoProvider& m_provider;
    CryptoContext m_ctx;
};

// The counter block is a 128-bit big-endian number; the carry out of the top is dropped.
void IncrementCounter(std::array<uint8_t, 16>& counter);

}  // namespace qrvn::crypto
