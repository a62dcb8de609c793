#include "crypto/KeyMaterialCache.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/SystemMessage.h"

namespace qrvn::crypto {
namespace {

constexpr uint64_t kIterations = 10000;
constexpr size_t kKeyLength = 32;

}  // namespace

KeyMaterialCache::KeyMaterialCache(ICryptoProvider& provider)
    : m_provider(provider), m_aes(provider) {
    m_entries.reserve(kMaxEntries);
}

KeyMaterialCache::~KeyMaterialCache() {
    Clear();
}

void KeyMaterialCache::Wipe(Entry& e) {
    e.keyText.Wipe();
    WipeBytes(e.material.data(), e.material.size());
    WipeBytes(e.prefix.data(), e.prefix.size());
}

void KeyMaterialCache::Clear() {
    for (Entry& e : m_entries) Wipe(e);
    m_entries.clear();
}

const KeyMaterialCache::Entry& KeyMaterialCache::Find(std::string_view keyText) {
    for (const Entry& e : m_entries)
        if (std::string_view(e.keyText) == keyText) return e;

    Entry e;
    e.keyText = keyText;
    e.material.assign(kKeyLength + 16, 0);
    // As the cipher does: the text's bytes are both password and salt; an empty text
    // derives nothing and leaves the all-zero material.
    const std::span<const uint8_t> pwd(reinterpret_cast<const uint8_t*>(keyText.data()),
                                       keyText.size());
    if (!pwd.empty()) {
        if (Status s = m_provider.Pbkdf2HmacSha512(pwd, pwd, kIterations, e.material)) {
            Wipe(e);
            throw AesFailure(s == kUnsupported ? "Unsupported encryption" : GetSystemMessage(s));
        }
    }
    e.prefix.assign(kPrefixLength, 0);
    std::string error;
    if (!m_aes.AesCryptArray(e.prefix, {}, Bytes{}, e.material, kKeyLength, &error)) {
        Wipe(e);
        throw AesFailure(error);
    }
    if (m_entries.size() >= kMaxEntries) {
        Wipe(m_entries.front());
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back(std::move(e));
    return m_entries.back();
}

void KeyMaterialCache::Crypt(std::span<uint8_t> data, std::string_view keyText) {
    const Entry& e = Find(keyText);
    if (data.size() <= e.prefix.size()) {
        for (size_t i = 0; i < data.size(); ++i) data[i] ^= e.prefix[i];
        return;
    }
    // Longer data: the raw material drives the cipher, with no derivation.
    std::string error;
    if (!m_aes.AesCryptArray(data, {}, Bytes{}, e.material, kKeyLength, &error))
        throw AesFailure(error);
}

void KeyMaterialCache::CryptAt(std::span<uint8_t> data, std::string_view keyText, uint64_t offset) {
    if (data.empty()) return;
    const Entry& e = Find(keyText);
    std::unique_ptr<IAesEcb> aes;
    if (Status s = m_provider.NewAesEcb(std::span(e.material).first(kKeyLength), aes))
        throw AesFailure(GetSystemMessage(s));
    // The counter of the block that holds `offset`: the initial block plus the blocks
    // before it, a 128-bit big-endian sum whose carry out of the top is dropped.
    std::array<uint8_t, 16> counter{};
    std::copy_n(e.material.begin() + kKeyLength, 16, counter.begin());
    uint64_t add = offset / 16;
    unsigned carry = 0;
    for (int k = 15; k >= 0; --k) {
        const unsigned sum = counter[static_cast<size_t>(k)] + (add & 0xFF) + carry;
        counter[static_cast<size_t>(k)] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
        add >>= 8;
    }
    const size_t skip = static_cast<size_t>(offset % 16);
    Bytes blocks((skip + data.size() + 15) / 16 * 16);
    for (size_t slot = 0; slot < blocks.size(); slot += 16) {
        std::copy(counter.begin(), counter.end(), blocks.begin() + static_cast<long>(slot));
        IncrementCounter(counter);
    }
    const Status s = aes->Encrypt(blocks);
    if (s == 0)
        for (size_t i = 0; i < data.size(); ++i) data[i] ^= blocks[skip + i];
    WipeBytes(blocks.data(), blocks.size());
    WipeBytes(counter.data(), counter.size());
    if (s) throw AesFailure(GetSystemMessage(s));
}

void KeyMaterialCache::Keystream(std::string_view keyText, size_t length, Bytes& out) {
    if (!out.empty()) WipeBytes(out.data(), out.size());
    out.assign(length, 0);
    Crypt(out, keyText);
}

}  // namespace qrvn::crypto
