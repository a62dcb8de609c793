// The cache must give, for every key text and length, exactly the bytes that the cipher
// gives when it derives the key itself: files written either way must stay one format.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "crypto/KeyMaterialCache.h"
#include "crypto/cAES.h"

namespace qrvn::crypto {
namespace {

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

TEST(KeyMaterialCache, SameBytesAsTheCipherForEveryLengthAndText) {
    cAES aes;
    KeyMaterialCache cache;
    const std::string texts[] = {"secret\xC2\xA7Q\xC3\xA3,\xC2\xB5k", "p\xC3\xA4ss", "x", ""};
    // Both sides of the cached prefix, and a length that ends inside a counter block.
    const size_t lengths[] = {
        0, 1, 6, 16, KeyMaterialCache::kPrefixLength, KeyMaterialCache::kPrefixLength + 1, 70001};
    for (int round = 0; round < 2; ++round) {  // the second round is served from the cache
        for (const auto& t : texts) {
            for (size_t n : lengths) {
                SCOPED_TRACE("text of " + std::to_string(t.size()) + " bytes, length " +
                             std::to_string(n));
                Bytes expected = Pattern(n), got = Pattern(n);
                ASSERT_TRUE(aes.AesCryptArray(expected, t));
                cache.Crypt(got, t);
                EXPECT_EQ(got, expected);
                Bytes ks;
                cache.Keystream(t, n, ks);
                Bytes zero(n, 0);
                ASSERT_TRUE(aes.AesCryptArray(zero, t));
                EXPECT_EQ(ks, zero);
            }
        }
    }
}

// A part of a file is read without the keystream before it: the bytes must be those the
// whole keystream has there, at block boundaries, inside a block and across blocks.
TEST(KeyMaterialCache, CryptAtGivesTheKeystreamFromAnyOffset) {
    KeyMaterialCache cache;
    const std::string text = "secret\xC2\xA7Q\xC3\xA3,\xC2\xB5k";
    Bytes whole;
    cache.Keystream(text, 70000, whole);
    const std::pair<uint64_t, size_t> parts[] = {{0, 0},     {0, 5},      {15, 2},
                                                 {16, 16},   {17, 1},     {159, 40},
                                                 {4095, 33}, {65536, 22}, {69990, 10}};
    for (const auto& [offset, n] : parts) {
        SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(n));
        Bytes got = Pattern(n), expected = Pattern(n);
        for (size_t i = 0; i < n; ++i) expected[i] ^= whole[offset + i];
        cache.CryptAt(text, offset, got);
        EXPECT_EQ(got, expected);
    }
}

TEST(KeyMaterialCache, KeepsAFewTextsAndForgetsTheOldest) {
    KeyMaterialCache cache;
    cAES aes;
    for (int i = 0; i < 7; ++i) {
        Bytes b(4, 0);
        cache.Crypt(b, "text" + std::to_string(i));
        EXPECT_LE(cache.Size(), KeyMaterialCache::kMaxEntries);
    }
    // An evicted text is derived again, to the same bytes.
    Bytes again(40, 0), direct(40, 0);
    cache.Crypt(again, "text0");
    ASSERT_TRUE(aes.AesCryptArray(direct, std::string("text0")));
    EXPECT_EQ(again, direct);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}

// Derives as the library does, counting, or fails when told to.
class CountingProvider : public ICryptoProvider {
  public:
    Status Pbkdf2HmacSha512(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                            uint64_t iterations, std::span<uint8_t> out) override {
        ++m_derived;
        if (m_fail) return EIO;
        return DefaultCryptoProvider().Pbkdf2HmacSha512(password, salt, iterations, out);
    }
    Status NewAesEcb(std::span<const uint8_t> key, std::unique_ptr<IAesEcb>& out) override {
        return DefaultCryptoProvider().NewAesEcb(key, out);
    }
    Status NewHmacSha256(std::span<const uint8_t> key, std::unique_ptr<IHmac>& out) override {
        return DefaultCryptoProvider().NewHmacSha256(key, out);
    }
    Status RandomBytes(std::span<uint8_t> out) override {
        return DefaultCryptoProvider().RandomBytes(out);
    }
    int m_derived = 0;
    bool m_fail = false;
};

// A text whose material is known beforehand is never derived, before or after a Clear,
// and gives what the derivation would.
TEST(KeyMaterialCache, AKnownTextIsNotDerived) {
    CountingProvider provider;
    KeyMaterialCache cache(provider);
    const std::string text = "fixed";
    std::array<uint8_t, KeyMaterialCache::kMaterialLength> material{};
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    ASSERT_EQ(DefaultCryptoProvider().Pbkdf2HmacSha512(bytes, bytes, 10000, material), kOk);
    cache.Know(text, material);
    cAES aes;
    for (int round = 0; round < 2; ++round) {
        Bytes got(200, 0), expected(200, 0);
        cache.Crypt(got, text);
        ASSERT_TRUE(aes.AesCryptArray(expected, text));
        EXPECT_EQ(got, expected);
        cache.Clear();
    }
    EXPECT_EQ(provider.m_derived, 0);
}

TEST(KeyMaterialCache, ADerivationThatFailsKeepsNothing) {
    CountingProvider provider;
    provider.m_fail = true;
    KeyMaterialCache cache(provider);
    Bytes data(16, 0);
    EXPECT_THROW(cache.Crypt(data, "first-text"), AesFailure);
    EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace
}  // namespace qrvn::crypto
