// Archives past 4 GiB through the real path (label "long": by hand only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ZipTestUtil.h"
#include "base/FileIo.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {
namespace {

// Packs a sparse input of just over 4 GiB, checks the Zip64 fields byte by byte at their fixed
// offsets, then has unzip and our reader read it back.
TEST(ZipLong, FourGigabyteEntryUsesZip64) {
    QRVN_REQUIRE_PROGRAM("unzip");
    TempDir dir;
    // 4 GiB plus 12345 bytes is too large for the 32-bit size fields, so the local header, the
    // descriptor and the directory must all carry 64-bit sizes.
    const int64_t size = (int64_t{4} << 30) + 12345;
    {
        FileHandle f(::open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(f);
        // ftruncate leaves a hole of zeros up to size - 5, and the pwrite ends the file at exactly
        // size; the known tail is what the extracted copy is checked by.
        ASSERT_EQ(::ftruncate(f.get(), size - 5), 0);
        ASSERT_EQ(::pwrite(f.get(), "tail!", 5, size - 5), 5);
    }
    ASSERT_TRUE(PackOne(dir / "big", dir / "big.zip", "pw"));
    const std::string a = ReadFileBytes(dir / "big.zip");
    EXPECT_EQ(U16(a, 4), 45);
    // Offset 22 of the local header is the uncompressed size; all ones there sends readers to the
    // Zip64 extra field.
    EXPECT_EQ(U32(a, 22), 0xFFFFFFFFu);
    // The extra field starts after the 30-byte header and the 3-byte name "big"; its tag and
    // length take 4 bytes, then the uncompressed size sits at +4 and the compressed size at +12.
    EXPECT_EQ(U64(a, 30 + 3 + 4), static_cast<uint64_t>(size));
    const uint64_t csize = U64(a, 30 + 3 + 12);
    // The 20-byte extra field and csize bytes of data come before the data descriptor, whose two
    // 8-byte sizes make it 24 bytes long.
    const size_t desc = 30 + 3 + 20 + csize;
    EXPECT_EQ(U32(a, desc), 0x08074B50u);
    EXPECT_EQ(U64(a, desc + 8), csize);
    EXPECT_EQ(U64(a, desc + 16), static_cast<uint64_t>(size));
    // Central directory: only the size moves to the extra field.
    const size_t cd = desc + 24;
    EXPECT_EQ(U32(a, cd), 0x02014B50u);
    EXPECT_EQ(U16(a, cd + 6), 45);
    // The compressed size of mostly zeros fits in 32 bits, so it stays in its field while the
    // uncompressed size moves out.
    EXPECT_EQ(U32(a, cd + 20), csize);
    EXPECT_EQ(U32(a, cd + 24), 0xFFFFFFFFu);
    // 12 bytes of extra: the 4-byte tag and length plus one 8-byte size.
    EXPECT_EQ(U16(a, cd + 30), 12);
    EXPECT_EQ(U16(a, cd + 46 + 3 + 2), 8);
    EXPECT_EQ(U64(a, cd + 46 + 3 + 4), static_cast<uint64_t>(size));
    EXPECT_EQ(U32(a, cd + 46 + 3 + 12), 0x06054B50u);  // small directory: plain end record

    const auto t = RunProgram({"unzip", "-t", "-P", "pw", dir / "big.zip"});
    EXPECT_EQ(t.status, 0) << t.out;

    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(dir / "big.zip"));
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 3)), size);
    ASSERT_TRUE(zip.Extract(dir / "out/", {}, "pw")) << zip.LastError();
    FileHandle f(::open((dir / "out/big").c_str(), O_RDONLY));
    ASSERT_TRUE(f);
    EXPECT_EQ(::lseek(f.get(), 0, SEEK_END), size);
    char tail[5];
    EXPECT_EQ(::pread(f.get(), tail, 5, size - 5), 5);
    EXPECT_EQ(std::string(tail, 5), "tail!");
}

// Incompressible bytes just under 4 GiB, generated into a pipe (no source file on the
// disk): encrypted, they are deflated past 4 GiB, so the entry must be Zip64 from its
// local header on. The program and both peers read it back whole.
TEST(ZipLong, IncompressibleStreamJustUnderFourGigabytes) {
    QRVN_REQUIRE_PROGRAM("unzip");
    QRVN_REQUIRE_PROGRAM("7z");
    TempDir dir;
    const uint64_t size = zipfmt::kMax32 - (64 << 10);
    int pipeFds[2];
    // The generator owns and closes the write end, which gives the reader its end of file; readEnd
    // closes the other end.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    FileHandle readEnd(pipeFds[0]);
    // A pipe holds little, so the generator must write while the archive reads; a failed WriteAll
    // ends the loop instead of leaving the thread blocked.
    std::thread generator([fd = pipeFds[1], size] {
        // xorshift64: as incompressible as deflate can tell, and fast.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        std::vector<uint64_t> buf(1 << 14);
        for (uint64_t left = size; left > 0;) {
            for (uint64_t& w : buf) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                w = x;
            }
            // Each round writes at most 128 KiB (16384 words of 8 bytes), and the last round only
            // what is left.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size() * 8));
            if (!WriteAll(fd, buf.data(), n)) break;
            left -= n;
        }
        ::close(fd);
    });
    cZipArchive zip;
    const bool added = zip.AddStream(readEnd.get(), static_cast<int64_t>(size), "big", "pw");
    const bool written = added && zip.CompressArchive(dir / "big.zip");
    // Joined before any ASSERT can return, since destroying a joinable std::thread terminates the
    // program.
    generator.join();
    ASSERT_TRUE(written) << zip.LastError();
    FileHandle a(::open((dir / "big.zip").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    char local[30];
    // Only the 30-byte local header is read, not the whole archive.
    ASSERT_EQ(::pread(a.get(), local, sizeof local, 0), 30);
    EXPECT_EQ(U16(std::string(local, 30), 4), 45) << "no Zip64 in the local header";
    EXPECT_GT(::lseek(a.get(), 0, SEEK_END), static_cast<off_t>(zipfmt::kMax32));

    const auto t = RunProgram({"unzip", "-t", "-P", "pw", dir / "big.zip"});
    EXPECT_EQ(t.status, 0) << t.out;
    const auto z = RunProgram({"7z", "t", "-ppw", dir / "big.zip"});
    EXPECT_EQ(z.status, 0) << z.out;

    cZipArchive back;
    ASSERT_TRUE(back.OpenArchive(dir / "big.zip"));
    EXPECT_EQ(std::get<int64_t>(back.FileInfo(0, 3)), static_cast<int64_t>(size));
    ASSERT_TRUE(back.Extract(dir / "out/", {}, "pw")) << back.LastError();
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/big").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), size);
}

}  // namespace
}  // namespace qrvn::test
