#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "crypto/Pbkdf2Sha512.h"

namespace qrvn::crypto {
namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31);
    return v;
}

// The library's own routine is the reference, across the lengths where HMAC and PBKDF2
// change course: an empty or block-long or longer (hashed) key, output within one digest,
// across two, and a last partial one.
TEST(Pbkdf2, SameBytesAsTheLibraryRoutine) {
    for (size_t pwLen : {0, 1, 13, 127, 128, 129, 300})
        for (size_t saltLen : {0, 6, 200})
            for (uint64_t iterations : {1, 2, 1000})
                for (size_t outLen : {1, 48, 64, 65, 200}) {
                    const auto pw = Pattern(pwLen, 7), salt = Pattern(saltLen, 99);
                    std::vector<uint8_t> expected(outLen), got(outLen);
                    static const uint8_t kEmpty = 0;
                    ASSERT_EQ(PKCS5_PBKDF2_HMAC(
                                  pw.empty() ? reinterpret_cast<const char*>(&kEmpty)
                                             : reinterpret_cast<const char*>(pw.data()),
                                  static_cast<int>(pw.size()), salt.empty() ? &kEmpty : salt.data(),
                                  static_cast<int>(salt.size()), static_cast<int>(iterations),
                                  EVP_sha512(), static_cast<int>(outLen), expected.data()),
                              1);
                    Pbkdf2HmacSha512Fast(pw, salt, iterations, got);
                    EXPECT_EQ(got, expected)
                        << pwLen << " " << saltLen << " " << iterations << " " << outLen;
                }
}

}  // namespace
}  // namespace qrvn::crypto
