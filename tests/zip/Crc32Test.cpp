// The folded CRC must be zlib's, whatever the length, alignment and running value: the
// archives' CRC fields and their checks on extraction depend on it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "zip/Crc32.h"

namespace qrvn::test {
namespace {

TEST(Crc32, SameAsZlibForEveryLengthAlignmentAndRunningValue) {
    std::mt19937 rng(11);
    std::vector<uint8_t> buf((1 << 20) + 64);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    for (size_t offset : {0, 1, 7, 15})
        for (size_t n : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 65536, 1000003})
            for (uint32_t running : {0u, 0x12345678u, 0xFFFFFFFFu}) {
                const uint8_t* p = buf.data() + offset;
                EXPECT_EQ(zipfmt::Crc32(running, p, n),
                          static_cast<uint32_t>(crc32(running, p, static_cast<uInt>(n))))
                    << offset << " " << n << " " << running;
            }
    // A stream summed in pieces is the whole's sum.
    uint32_t pieces = 0;
    for (size_t at = 0; at < buf.size(); at += 70001)
        pieces = zipfmt::Crc32(pieces, buf.data() + at, std::min<size_t>(70001, buf.size() - at));
    EXPECT_EQ(pieces, static_cast<uint32_t>(crc32(0, buf.data(), static_cast<uInt>(buf.size()))));
}

}  // namespace
}  // namespace qrvn::test
