// A sparse file of more than 4 GiB through the real path (label "long": by hand only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ZipTestUtil.h"
#include "base/FileIo.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {
namespace {

TEST(ZipLong, FourGigabyteEntryUsesZip64) {
    QRVN_REQUIRE_PROGRAM("unzip");
    TempDir dir;
    const int64_t size = (int64_t{4} << 30) + 12345;
    {
        FileHandle f(::open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(f);
        ASSERT_EQ(::ftruncate(f.get(), size - 5), 0);
        ASSERT_EQ(::pwrite(f.get(), "tail!", 5, size - 5), 5);
    }
    ASSERT_TRUE(PackOne(dir / "big", dir / "big.zip", "pw"));
    const std::string a = ReadFileBytes(dir / "big.zip");
    EXPECT_EQ(U16(a, 4), 45);
    EXPECT_EQ(U32(a, 22), 0xFFFFFFFFu);
    EXPECT_EQ(U64(a, 30 + 3 + 4), static_cast<uint64_t>(size));
    const uint64_t csize = U64(a, 30 + 3 + 12);
    const size_t desc = 30 + 3 + 20 + csize;
    EXPECT_EQ(U32(a, desc), 0x08074B50u);
    EXPECT_EQ(U64(a, desc + 8), csize);
    EXPECT_EQ(U64(a, desc + 16), static_cast<uint64_t>(size));
    // Central directory: only the size moves to the extra field.
    const size_t cd = desc + 24;
    EXPECT_EQ(U32(a, cd), 0x02014B50u);
    EXPECT_EQ(U16(a, cd + 6), 45);
    EXPECT_EQ(U32(a, cd + 20), csize);
    EXPECT_EQ(U32(a, cd + 24), 0xFFFFFFFFu);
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

}  // namespace
}  // namespace qrvn::test
