#pragma once
// The key material that password-based AES derives from a key text (PBKDF2-HMAC-SHA-512,
// 10000 iterations, the text its own salt), kept per key text so that a batch of files
// pays the derivation once per text rather than several times per file. Every use gives
// the same bytes as cAES::AesCryptArray with that text as password. It holds secrets:
// wiped when an entry is dropped and when the cache goes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Secrets.h"
#include "crypto/CryptoProvider.h"
#include "crypto/cAES.h"

namespace qrvn::crypto {

class KeyMaterialCache {
  public:
    explicit KeyMaterialCache(ICryptoProvider& provider = DefaultCryptoProvider());
    ~KeyMaterialCache();
    KeyMaterialCache(const KeyMaterialCache&) = delete;
    KeyMaterialCache& operator=(const KeyMaterialCache&) = delete;

    // Transforms data in place as AesCryptArray(data, keyText) does; throws AesFailure.
    void Crypt(std::span<uint8_t> data, std::string_view keyText);
    // The bytes that Crypt XORs into a buffer of `length` bytes; throws AesFailure.
    void Keystream(std::string_view keyText, size_t length, Bytes& out);
    // Transforms data in place as the bytes from `offset` on of a longer buffer that Crypt
    // transforms, so a long stream can be taken in pieces and in any order; throws
    // AesFailure.
    void CryptAt(std::string_view keyText, uint64_t offset, std::span<uint8_t> data);
    // The material that `keyText` derives, known beforehand: a fixed text of the format
    // need not be derived again by every start. Kept across Clear.
    static constexpr size_t kMaterialLength = 48;
    void Know(std::string_view keyText, std::span<const uint8_t, kMaterialLength> material);
    // Forgets and wipes every entry.
    void Clear();
    size_t Size() const { return m_entries.size(); }

    // Enough for every header field, so those need no cipher set-up at all.
    static constexpr size_t kPrefixLength = 160;
    // A run uses one password and the fixed suffix; a few more cost nothing.
    static constexpr size_t kMaxEntries = 4;

  private:
    struct Entry {
        SecretString keyText;
        Bytes material;                   // key, then initial counter block
        Bytes prefix;                     // the first kPrefixLength keystream bytes
        std::unique_ptr<IAesEcb> cipher;  // made on the first CryptAt
    };
    Entry& Find(std::string_view keyText);
    Entry* Kept(std::string_view keyText);
    static Status Derive(ICryptoProvider& provider, std::string_view keyText, Bytes& material);
    // Completes a derived entry and keeps it, dropping the oldest when full.
    Entry& Keep(Entry&& e);
    static void Wipe(Entry& e);

    struct Known {
        std::string keyText;
        std::array<uint8_t, kMaterialLength> material;
    };
    const Known* FindKnown(std::string_view keyText) const;

    ICryptoProvider& m_provider;
    std::vector<Known> m_known;
    cAES m_aes;
    // Oldest first. Its slots are reserved once: a vector that grew would hand its old
    // storage back with the key texts in it.
    std::vector<Entry> m_entries;
};

}  // namespace qrvn::crypto
