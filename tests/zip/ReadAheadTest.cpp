// The decrypting read-ahead beside the extractor's inflater: blocks in order, the cipher's
// state carried across them, a short file reported where a short read meets it, and an
// abandoned reader that stops cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/FileIo.h"
#include "support/TempDir.h"
#include "zip/ReadAhead.h"

namespace qrvn::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(ReadAhead, BlocksInOrderDecryptedAcrossBlocks) {
    TempDir dir;
    const std::string plain = RandomBytes(5000, 7);
    std::vector<uint8_t> sealed = Bytes(plain);
    zipfmt::PkwareCipher(std::string("pw")).Encrypt(sealed.data(), sealed.size());
    WriteFileBytes(dir / "plain", plain);
    WriteFileBytes(dir / "sealed", std::string(sealed.begin(), sealed.end()));

    struct Case {
        const char* file;
        bool encrypted;
        uint64_t length;
        size_t block, slots;
        bool whole;  // false: the file ends before `length`
    } cases[] = {
        {"plain", false, 5000, 1000, 2, true},  {"plain", false, 5000, 1024, 3, true},
        {"plain", false, 1, 1024, 2, true},     {"plain", false, 4999, 4999, 2, true},
        {"sealed", true, 5000, 1000, 2, true},  {"sealed", true, 5000, 333, 8, true},
        {"plain", false, 6000, 1024, 2, false}, {"sealed", true, 5001, 5000, 2, false},
    };
    for (const auto& c : cases) {
        for (bool threaded : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.length) + " " +
                         std::to_string(c.block) + (threaded ? " threaded" : " inline"));
            FileHandle fd(::open((dir / c.file).c_str(), O_RDONLY | O_CLOEXEC));
            FileArchiveSource source(fd.get(), 5000);
            zipfmt::PkwareCipher cipher(std::string("pw"));
            zipfmt::ReadAhead ahead(source, 0, c.length, c.encrypted ? &cipher : nullptr, c.block,
                                    c.slots, threaded);
            std::string got;
            std::span<uint8_t> block;
            bool ok = true;
            while (got.size() < c.length && (ok = ahead.Next(block))) {
                EXPECT_LE(block.size(), c.block);
                got.append(block.begin(), block.end());
            }
            EXPECT_EQ(ok, c.whole);
            EXPECT_EQ(got, plain.substr(0, c.length));
        }
    }
}

TEST(ReadAhead, AbandonedEarlyStopsItsReader) {
    TempDir dir;
    WriteFileBytes(dir / "f", RandomBytes(1 << 20, 3));
    for (int taken : {0, 1, 5}) {
        FileHandle fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        FileArchiveSource source(fd.get(), 1 << 20);
        zipfmt::ReadAhead ahead(source, 0, 1 << 20, nullptr, 4096, 2);
        std::span<uint8_t> block;
        for (int i = 0; i < taken; ++i) ASSERT_TRUE(ahead.Next(block));
    }  // each destructor returns while its reader waits for a free block
}

}  // namespace
}  // namespace qrvn::test
