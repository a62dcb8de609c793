#include "zip/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qrvn::zipfmt {
namespace {

uint32_t Table(uint32_t crc, const uint8_t* data, size_t n) {
    // zlib's length is an unsigned int; longer runs go in pieces.
    while (n > 0) {
        const size_t take = std::min<size_t>(n, UINT_MAX);
        crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(take)));
        data += take;
        n -= take;
    }
    return crc;
}

#if defined(__x86_64__)
// The folding of Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ",
// for the bit-reflected polynomial 0xEDB88320. Each constant is x^n mod P for the
// distance it folds across: 512 bits (k1, k2) and 128 bits (k3, k4).
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Folded(uint32_t crc, const uint8_t* p, size_t n) {
    const __m128i k12 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k34 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    // The running CRC enters as the first bytes' complement, as the table form starts.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = _mm_xor_si128(Fold(x0, k12), Load(p));
        x1 = _mm_xor_si128(Fold(x1, k12), Load(p + 16));
        x2 = _mm_xor_si128(Fold(x2, k12), Load(p + 32));
        x3 = _mm_xor_si128(Fold(x3, k12), Load(p + 48));
    }
    x1 = _mm_xor_si128(Fold(x0, k34), x1);
    x2 = _mm_xor_si128(Fold(x1, k34), x2);
    x3 = _mm_xor_si128(Fold(x2, k34), x3);
    for (; n >= 16; p += 16, n -= 16) x3 = _mm_xor_si128(Fold(x3, k34), Load(p));
    // What is left of the fold is 16 bytes with the same remainder: the table form ends it
    // from a zero state (its starting complement undone), then takes the last bytes.
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
    return Table(Table(0xFFFFFFFFu, rest, sizeof rest), p, n);
}

bool HasFolding() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && HasFolding()) return Folded(crc, data, n);
#endif
    return Table(crc, data, n);
}

}  // namespace qrvn::zipfmt
