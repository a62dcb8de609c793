/*
 * Turns key texts into cipher material by PBKDF2-HMAC-SHA512, 10000 iterations with the text as
 * both password and salt, and keeps up to kMaxEntries entries, dropping the oldest when full;
 * material registered by Know is used in place of a derivation and is never dropped. Every request
 * goes through Find: a kept entry, else known material, else a derivation, after which Keep
 * computes the entry's keystream prefix and stores it. Crypt and Keystream XOR with that prefix or
 * run m_aes over the data, and CryptAt runs counter mode from any byte offset on an AES-ECB object
 * made on first use. An entry is wiped whenever it leaves the cache or a step fails.
 */
#include "crypto/KeyMaterialCache.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/SystemMessage.h"

namespace qrvn::crypto {
namespace {

constexpr uint64_t kIterations = 10000;
constexpr size_t kKeyLength = 32;
// Material is a 32-byte key followed by the 16-byte initial counter block that CryptAt reads.
static_assert(KeyMaterialCache::kMaterialLength == kKeyLength + 16);

}  // namespace

KeyMaterialCache::KeyMaterialCache(ICryptoProvider& provider)
    : m_provider(provider), m_aes(provider) {
    // Keep never lets the size pass kMaxEntries, so this one reservation means push_back never
    // reallocates.
    m_entries.reserve(kMaxEntries);
}

KeyMaterialCache::~KeyMaterialCache() {
    Clear();
}

void KeyMaterialCache::Wipe(Entry& e) {
    e.keyText.Wipe();
    e.cipher.reset();
    WipeBytes(e.material.data(), e.material.size());
    WipeBytes(e.prefix.data(), e.prefix.size());
}

void KeyMaterialCache::Clear() {
    for (Entry& e : m_entries) Wipe(e);
    m_entries.clear();
}

KeyMaterialCache::Entry* KeyMaterialCache::Kept(std::string_view keyText) {
    for (Entry& e : m_entries)
        if (std::string_view(e.keyText) == keyText) return &e;
    return nullptr;
}

// A key text registered twice keeps its first material.
void KeyMaterialCache::Know(std::string_view keyText,
                            std::span<const uint8_t, kMaterialLength> material) {
    if (FindKnown(keyText) != nullptr) return;
    Known& k = m_known.emplace_back();
    k.keyText = keyText;
    std::copy(material.begin(), material.end(), k.material.begin());
}

const KeyMaterialCache::Known* KeyMaterialCache::FindKnown(std::string_view keyText) const {
    for (const Known& k : m_known)
        if (k.keyText == keyText) return &k;
    return nullptr;
}

Status KeyMaterialCache::Derive(ICryptoProvider& provider, std::string_view keyText,
                                Bytes& material) {
    material.assign(kMaterialLength, 0);
    // As the cipher does: the text's bytes are both password and salt; an empty text
    // derives nothing and leaves the all-zero material.
    const std::span<const uint8_t> pwd(reinterpret_cast<const uint8_t*>(keyText.data()),
                                       keyText.size());
    return pwd.empty() ? kOk : provider.Pbkdf2HmacSha512(pwd, pwd, kIterations, material);
}

namespace {
[[noreturn]] void ThrowDerivation(Status s) {
    throw AesFailure(s == kUnsupported ? "Unsupported encryption" : GetSystemMessage(s));
}
}  // namespace

// The prefix is the cipher's output for kPrefixLength zero bytes, so XORing it in does the work of
// the cipher for short data; on failure the new entry is wiped before the throw. Erasing the front
// moves the later entries down, so a reference that Find returned earlier does not stay valid
// across a later call that stores an entry.
KeyMaterialCache::Entry& KeyMaterialCache::Keep(Entry&& e) {
    e.prefix.assign(kPrefixLength, 0);
    std::string error;
    if (!m_aes.AesCryptArray(e.prefix, {}, Bytes{}, e.material, kKeyLength, &error)) {
        Wipe(e);
        throw AesFailure(error);
    }
    // Kept never moves a found entry to the back, so eviction is by order of storing, not by last
    // use.
    if (m_entries.size() >= kMaxEntries) {
        Wipe(m_entries.front());
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back(std::move(e));
    return m_entries.back();
}

KeyMaterialCache::Entry& KeyMaterialCache::Find(std::string_view keyText) {
    // Order of lookup: kept entries, then known material, which avoids the derivation, then
    // PBKDF2.
    if (Entry* kept = Kept(keyText)) return *kept;
    Entry e;
    e.keyText = keyText;
    if (const Known* known = FindKnown(keyText)) {
        e.material.assign(known->material.begin(), known->material.end());
        return Keep(std::move(e));
    }
    if (Status s = Derive(m_provider, keyText, e.material)) {
        Wipe(e);
        ThrowDerivation(s);
    }
    return Keep(std::move(e));
}

void KeyMaterialCache::Crypt(std::span<uint8_t> data, std::string_view keyText) {
    const Entry& e = Find(keyText);
    // Data no longer than the prefix is XORed with the prefix's first bytes, so the cipher never
    // runs for it.
    if (data.size() <= e.prefix.size()) {
        for (size_t i = 0; i < data.size(); ++i) data[i] ^= e.prefix[i];
        return;
    }
    // Longer data: the raw material drives the cipher, with no derivation.
    std::string error;
    if (!m_aes.AesCryptArray(data, {}, Bytes{}, e.material, kKeyLength, &error))
        throw AesFailure(error);
}

void KeyMaterialCache::Keystream(std::string_view keyText, size_t length, Bytes& out) {
    // The old contents are wiped before assign may drop or reuse their buffer.
    if (!out.empty()) WipeBytes(out.data(), out.size());
    out.assign(length, 0);
    Crypt(out, keyText);
}

}  // namespace qrvn::crypto

namespace qrvn::crypto {

void KeyMaterialCache::CryptAt(std::string_view keyText, uint64_t offset, std::span<uint8_t> data) {
    if (data.empty()) return;
    Entry& e = Find(keyText);
    // The ECB object is made only on the first CryptAt for this entry and then kept with it.
    if (!e.cipher) {
        if (Status s = m_provider.NewAesEcb(std::span(e.material).first(kKeyLength), e.cipher))
            throw AesFailure(s == kUnsupported ? "Unsupported encryption" : GetSystemMessage(s));
    }
    // The counter block of `offset`: the initial one plus the blocks before it, as one
    // 128-bit big-endian number, which is how the cipher counts.
    uint64_t hi = 0, lo = 0;
    for (size_t i = 0; i < 8; ++i) {
        hi = hi << 8 | e.material[kKeyLength + i];
        lo = lo << 8 | e.material[kKeyLength + 8 + i];
    }
    // Offset 40 is block 2 with 8 bytes already used in it; if adding the block count wraps lo, as
    // with lo all ones plus 1, the carry goes into hi.
    const uint64_t block = offset / 16;
    if (lo + block < lo) ++hi;
    lo += block;
    std::array<uint8_t, 16> counter{};
    // Writes hi into bytes 0 to 7 and lo into bytes 8 to 15, most significant byte first.
    auto setCounter = [&] {
        for (int i = 7; i >= 0; --i) {
            counter[7 - i] = static_cast<uint8_t>(hi >> (8 * i));
            counter[15 - i] = static_cast<uint8_t>(lo >> (8 * i));
        }
    };
    setCounter();
    size_t done = 0;
    const size_t skip = static_cast<size_t>(offset % 16);
    // For offset 40 the whole keystream block 2 is made, its bytes 8 to 15 go into data[0..7], and
    // the counter moves to block 3 for the rest.
    if (skip != 0) {
        // The rest of a block begun before `offset`.
        std::array<uint8_t, 16> head{};
        if (Status s = e.cipher->CounterXor(head, counter)) throw AesFailure(GetSystemMessage(s));
        done = std::min(data.size(), 16 - skip);
        for (size_t i = 0; i < done; ++i) data[i] ^= head[skip + i];
        WipeBytes(head.data(), head.size());
        if (++lo == 0) ++hi;
        setCounter();
    }
    if (done < data.size()) {
        if (Status s = e.cipher->CounterXor(data.subspan(done), counter))
            throw AesFailure(GetSystemMessage(s));
    }
    WipeBytes(counter.data(), counter.size());
}

}  // namespace qrvn::crypto
