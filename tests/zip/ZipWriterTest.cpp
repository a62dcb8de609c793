// The records that CompressArchive writes, checked field by field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "ZipTestUtil.h"
#include "base/FileIo.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/ParallelDeflate.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {
namespace {

struct Layout {
    // Offsets in a one-entry archive without Zip64 records.
    size_t nameLen, extraLen, dataAt, descAt, cdAt, endAt;
};

// Finds the records from fixed fields. Name and extra lengths come from 26 and 28 of the local
// header. The end record is the last 22 bytes plus the length read from the final two bytes, and
// the directory offset is read from it. The descriptor sits right after the data, whose size is
// read at 18. For "a.txt" with no extra field, dataAt = 30 + 5 + 0 = 35. descAt holds only when
// offset 18 carries the real compressed size.
Layout ParseOneEntry(const std::string& a) {
    Layout l{};
    l.nameLen = U16(a, 26);
    l.extraLen = U16(a, 28);
    l.dataAt = 30 + l.nameLen + l.extraLen;
    l.endAt = a.size() - 22 - U16(a, a.size() - 2);
    l.cdAt = U32(a, l.endAt + 16);
    l.descAt = l.dataAt + U32(a, 18);
    return l;
}

TEST(ZipWriter, EngineArchiveHasTheFixedRecords) {
    TempDir dir;
    const std::string data = TextData(200000);
    WriteFileBytes(dir / "a.txt", data);
    ::chmod((dir / "a.txt").c_str(), 0444);
    CountingRandom rnd;
    // CountingRandom makes the random part of the encryption header 0..10 and lets the second run
    // below produce identical bytes.
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "out/a.zip", "secret+suffix", 6, -2, -2, {}, &rnd));
    const std::string a = ReadFileBytes(dir / "out/a.zip");
    const Layout l = ParseOneEntry(a);

    // Local header: CRC 0, true sizes, bare name, no extra field.
    EXPECT_EQ(U32(a, 0), 0x04034B50u);
    // Version needed 20; flags 0x0009 are the encryption bit and the data-descriptor bit.
    EXPECT_EQ(U16(a, 4), 20);
    EXPECT_EQ(U16(a, 6), 0x0009);
    EXPECT_EQ(U16(a, 8), 8);
    // Because a descriptor follows the data, the local CRC is left 0 while both sizes are still
    // written.
    EXPECT_EQ(U32(a, 14), 0u);
    const uint32_t csize = U32(a, 18);
    EXPECT_EQ(U32(a, 22), data.size());
    EXPECT_EQ(a.substr(30, l.nameLen), "a.txt");
    EXPECT_EQ(l.extraLen, 0u);
    // Repetitive text deflates to less than half its size.
    EXPECT_LT(csize, data.size() / 2);

    // The encryption header decrypts to the random bytes and the time's high byte.
    zipfmt::PkwareCipher keys("secret+suffix");
    // The first 12 data bytes are the traditional encryption header. Decrypting them with keys
    // from the password must give the counter bytes 0..10 and, last, the high byte of the DOS time
    // word at offset 10.
    std::string head = a.substr(l.dataAt, 12);
    keys.Decrypt(reinterpret_cast<uint8_t*>(head.data()), 12);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(static_cast<uint8_t>(head[i]), i);
    EXPECT_EQ(static_cast<uint8_t>(head[11]), U16(a, 10) >> 8);

    // Data descriptor, central directory header and end record.
    const uint32_t crc = U32(a, l.descAt + 4);
    EXPECT_EQ(U32(a, l.descAt), 0x08074B50u);
    EXPECT_EQ(U32(a, l.descAt + 8), csize);
    EXPECT_EQ(U32(a, l.descAt + 12), data.size());
    // The descriptor is 16 bytes (signature, CRC, two 32-bit sizes), so the central directory
    // follows it directly.
    EXPECT_EQ(l.cdAt, l.descAt + 16);
    EXPECT_EQ(U32(a, l.cdAt), 0x02014B50u);
    // Made-by version 45, while version needed stays 20 as in the local header.
    EXPECT_EQ(U16(a, l.cdAt + 4), 45);
    EXPECT_EQ(U16(a, l.cdAt + 6), 20);
    EXPECT_EQ(U16(a, l.cdAt + 8), 0x0009);
    EXPECT_EQ(U16(a, l.cdAt + 10), 8);
    EXPECT_EQ(U32(a, l.cdAt + 12), U32(a, 10));  // same time and date
    EXPECT_EQ(U32(a, l.cdAt + 16), crc);
    EXPECT_EQ(U32(a, l.cdAt + 20), csize);
    EXPECT_EQ(U32(a, l.cdAt + 24), data.size());
    EXPECT_EQ(U16(a, l.cdAt + 30), 0);
    EXPECT_EQ(U32(a, l.cdAt + 38), 0x21u);  // archive + read-only
    EXPECT_EQ(U32(a, l.cdAt + 42), 0u);
    // A directory header is 46 fixed bytes plus the 5-byte name, so the end record starts 51 bytes
    // after the directory; 51 is also the directory size checked at endAt + 12.
    EXPECT_EQ(l.endAt, l.cdAt + 46 + 5);
    // One entry on this disk and one in total.
    EXPECT_EQ(U16(a, l.endAt + 8), 1);
    EXPECT_EQ(U16(a, l.endAt + 10), 1);
    EXPECT_EQ(U32(a, l.endAt + 12), 51u);
    EXPECT_EQ(U32(a, l.endAt + 16), l.cdAt);
    // Nothing follows the end record, so the archive comment is empty.
    EXPECT_EQ(a.size(), l.endAt + 22);

    // Same input, same random source: the same bytes.
    CountingRandom again;
    // A fresh CountingRandom restarts at 0, so the whole file must match byte for byte.
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "b.zip", "secret+suffix", 6, -2, -2, {}, &again));
    EXPECT_EQ(ReadFileBytes(dir / "b.zip"), a);
}

TEST(ZipWriter, NameFlagFollowsTheCodePage) {
    TempDir dir;
    WriteFileBytes(dir / "f", "x");
    struct Case {
        std::string name;
        int useUtf8;
        uint16_t flags;
        std::string stored;
    } cases[] = {
        {"a.txt", -2, 0x0009, "a.txt"},
        {"caf\xC3\xA9.txt", -2, 0x0009, "caf\x82.txt"},  // in code page 437
        {"\xE4\xB8\xAD.txt", -2, 0x0809, "\xE4\xB8\xAD.txt"},
        {"a.txt", -1, 0x0809, "a.txt"},
        {"\xE4\xB8\xAD.txt", 0, 0x0009, "?.txt"},
        {"sub\\x.txt", -2, 0x0009, "sub/x.txt"},
    };
    // The cases show useUtf8 -2 deciding per name. ASCII and code-page-437 names stay plain, while
    // a name outside the code page sets bit 11 (0x0800) and is stored as UTF-8. With -1 the bit is
    // set even for ASCII. With 0 it stays clear and an unmappable character becomes '?'.
    // Backslashes are stored as slashes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.useUtf8));
        // Every case overwrites the same n.zip.
        ASSERT_TRUE(PackOne(dir / "f", dir / "n.zip", "pw", 6, c.useUtf8, -2, c.name));
        const std::string a = ReadFileBytes(dir / "n.zip");
        EXPECT_EQ(U16(a, 6), c.flags);
        EXPECT_EQ(a.substr(30, U16(a, 26)), c.stored);
    }
}

TEST(ZipWriter, DosTimeRoundsOddSecondsDown) {
    TempDir dir;
    WriteFileBytes(dir / "t", "t");
    // 9 seconds is odd, and the DOS field counts 2-second units, so it can only hold 8.
    SetMtime(dir / "t", LocalTime(2024, 5, 6, 7, 8, 9));
    ASSERT_TRUE(PackOne(dir / "t", dir / "t.zip", "pw"));
    const std::string a = ReadFileBytes(dir / "t.zip");
    // Time word: hour 7 << 11, minute 8 << 5, and 9 / 2 = 4.
    EXPECT_EQ(U16(a, 10), (7 << 11) | (8 << 5) | 4);
    // Date word: 2024 - 1980 = 44 << 9, month 5 << 5, day 6.
    EXPECT_EQ(U16(a, 12), (44 << 9) | (5 << 5) | 6);

    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(dir / "t.zip"));
    // Read back, the seconds come out as 8, not 9.
    EXPECT_EQ(std::get<ZipDateTime>(zip.FileInfo(0, 6)), (ZipDateTime{2024, 5, 6, 7, 8, 8}));
}

TEST(ZipWriter, StoredFallbackOnlyWithoutPassword) {
    TempDir dir;
    // 300000 random bytes, which deflate cannot shrink.
    const std::string noise = RandomBytes(300000, 7);
    WriteFileBytes(dir / "noise", noise);
    WriteFileBytes(dir / "empty", "");
    struct Case {
        std::string file, password;
        int level;
        uint16_t method, version;
        int64_t csize;  // -1: larger than the input plus the encryption header
    } cases[] = {
        {"noise", "", 6, 0, 10, 300000},    // incompressible: stored
        {"noise", "pw", 6, 8, 20, -1},      // encrypted: stays deflated
        {"noise", "", 0, 0, 10, 300000},    // level 0
        {"noise", "pw", 0, 0, 10, 300012},  // level 0 with a password: stored encrypted
        {"empty", "pw", 6, 0, 10, 12},      // nothing to compress
        {"empty", "", 6, 0, 10, 0},
    };
    // Version needed follows the method: 10 when stored, 20 when deflated. Without a password,
    // incompressible data falls back to stored at its exact size. With one, it stays deflated and
    // grows past the input plus the 12-byte header. An empty file with a password is just the
    // 12-byte header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " '" + c.password + "' " + std::to_string(c.level));
        ASSERT_TRUE(PackOne(dir / c.file, dir / "s.zip", c.password, c.level));
        const std::string a = ReadFileBytes(dir / "s.zip");
        EXPECT_EQ(U16(a, 8), c.method);
        EXPECT_EQ(U16(a, 4), c.version);
        const uint32_t csize = U32(a, 18);
        if (c.csize >= 0)
            EXPECT_EQ(csize, c.csize);
        else
            EXPECT_GT(csize, noise.size() + 12);
        if (c.password.empty()) {
            EXPECT_EQ(U16(a, 6), 0);  // no descriptor: the CRC is in the local header
            // Without a descriptor, the directory header starts right after the data, so its CRC
            // at +16 must equal the local one at 14.
            EXPECT_EQ(U32(a, 14), U32(a, 30 + U16(a, 26) + csize + 16));
            // Nothing of the discarded deflate data is left behind.
            const size_t n = c.file.size();
            // Local header 30 + n, data, directory header 46 + n, end record 22; for noise that is
            // 30 + 5 + 300000 + 46 + 5 + 22 = 300108.
            EXPECT_EQ(a.size(), 30 + n + csize + 46 + n + 22);
        }
        cZipArchive zip;
        ASSERT_TRUE(zip.OpenArchive(dir / "s.zip"));
        // Every variant must also extract back to the original bytes with its password.
        ASSERT_TRUE(zip.Extract(dir / "x/", {}, c.password)) << zip.LastError();
        EXPECT_EQ(ReadFileBytes(dir / ("x/" + c.file)), ReadFileBytes(dir / c.file));
    }
}

TEST(ZipWriter, EmptyArchiveFails) {
    TempDir dir;
    WriteFileBytes(dir / "f", "data");
    {
        cZipArchive zip;
        std::string source, description;
        // An error about the whole archive rather than an entry comes with index -1 and names the
        // failing method as its source.
        zip.Error = [&](int32_t idx, const std::string& s, const std::string& d, bool&) {
            EXPECT_EQ(idx, -1);
            source = s;
            description = d;
        };
        EXPECT_FALSE(zip.CompressArchive(dir / "e.zip"));
        EXPECT_EQ(zip.LastError(), "Empty archive");
        EXPECT_EQ(source, "cZipArchive.CompressArchive");
        EXPECT_EQ(description, "Empty archive");
    }
    {
        cZipArchive zip;
        ASSERT_TRUE(zip.AddFile(dir / "f"));
        // Skipping every entry leaves nothing to write, which fails the same way as adding no
        // entries.
        zip.BeforeCompress = [](int32_t, int32_t&, bool& skip, bool&) { skip = true; };
        EXPECT_FALSE(zip.CompressArchive(dir / "e.zip"));
        EXPECT_EQ(zip.LastError(), "Empty archive");
        // The skipped entry reports -1 for info 8.
        EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 8)), -1);
    }
}

TEST(ZipWriter, CancelStopsWithUserCancelled) {
    TempDir dir;
    WriteFileBytes(dir / "big", TextData(1 << 20));
    {
        cZipArchive zip;
        ASSERT_TRUE(zip.AddFile(dir / "big", {}, {}, "pw"));
        int calls = 0;
        // Progress arrives every 65536 bytes with the file size as total. Cancelling on the third
        // call, at cur 65536, 131072 and 196608, ends compression with no further call.
        zip.Progress = [&](int32_t idx, int64_t cur, int64_t total, bool& cancel) {
            EXPECT_EQ(idx, 0);
            EXPECT_EQ(total, 1 << 20);
            EXPECT_EQ(cur, 65536 * ++calls);
            if (calls == 3) cancel = true;
        };
        EXPECT_FALSE(zip.CompressArchive(dir / "c.zip"));
        EXPECT_EQ(zip.LastError(), "User cancelled");
        EXPECT_EQ(calls, 3);
    }
    {
        cZipArchive zip;
        ASSERT_TRUE(zip.AddFile(dir / "big", {}, {}, "pw"));
        // A cancel flag that is already set makes CompressArchive fail with the same message.
        zip.m_bCancel = true;  // as the engine's stop request does
        EXPECT_FALSE(zip.CompressArchive(dir / "c.zip"));
        EXPECT_EQ(zip.LastError(), "User cancelled");
    }
}

TEST(ZipWriter, ParallelDeflateKeepsProgressCancelAndStoredFallback) {
    TempDir dir;
    // Sizes are built from the two-thread block size so the files span several blocks, with a
    // partial last one.
    const size_t block = zipfmt::DeflateBlockSize(2);
    WriteFileBytes(dir / "big", TextData(3 * block + 100));
    WriteFileBytes(dir / "noise", RandomBytes(2 * block + 5, 9));
    {
        // Progress in 64 KiB steps up to the size; a cancel stops at the next step.
        cZipArchive zip;
        zip.SetDeflateThreads(2);
        ASSERT_TRUE(zip.AddFile(dir / "big", {}, {}, "pw"));
        std::vector<int64_t> seen;
        zip.Progress = [&](int32_t, int64_t cur, int64_t, bool&) { seen.push_back(cur); };
        ASSERT_TRUE(zip.CompressArchive(dir / "p.zip"));
        ASSERT_FALSE(seen.empty());
        // Every step but the last is the next multiple of 64 KiB. The last equals the size, 3 *
        // block + 100, which need not be a multiple.
        for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], int64_t{65536} * (i + 1));
        EXPECT_EQ(seen.back(), int64_t(3 * block + 100));

        cZipArchive stopped;
        stopped.SetDeflateThreads(2);
        ASSERT_TRUE(stopped.AddFile(dir / "big", {}, {}, "pw"));
        int calls = 0;
        stopped.Progress = [&](int32_t, int64_t, int64_t, bool& cancel) {
            // Cancelling on the 20th call must stop all further calls even with two deflate
            // threads.
            if (++calls == 20) cancel = true;
        };
        EXPECT_FALSE(stopped.CompressArchive(dir / "c.zip"));
        EXPECT_EQ(stopped.LastError(), "User cancelled");
        EXPECT_EQ(calls, 20);
    }
    {
        // Incompressible without a password: stored, over what the workers produced.
        cZipArchive zip;
        zip.SetDeflateThreads(2);
        ASSERT_TRUE(zip.AddFile(dir / "noise"));
        ASSERT_TRUE(zip.CompressArchive(dir / "s.zip"));
        const std::string a = ReadFileBytes(dir / "s.zip");
        EXPECT_EQ(U16(a, 8), 0);
        // The stored size equals the input size, so none of the deflated blocks are kept.
        EXPECT_EQ(U32(a, 18), 2 * block + 5);
        cZipArchive back;
        ASSERT_TRUE(back.OpenArchive(dir / "s.zip"));
        ASSERT_TRUE(back.Extract(dir / "x/")) << back.LastError();
        EXPECT_EQ(ReadFileBytes(dir / "x/noise"), ReadFileBytes(dir / "noise"));
    }
}

TEST(ZipWriter, Zip64AlwaysOnASmallFile) {
    TempDir dir;
    const std::string data = TextData(100000);
    WriteFileBytes(dir / "z.txt", data);
    // useZip64 -1 asks for Zip64 records on a 100000-byte file that does not need them.
    ASSERT_TRUE(PackOne(dir / "z.txt", dir / "z.zip", "pw", 6, -2, -1));
    const std::string a = ReadFileBytes(dir / "z.zip");

    EXPECT_EQ(U16(a, 4), 45);
    // Both 32-bit sizes hold 0xFFFFFFFF, so a reader takes them from the extra field.
    EXPECT_EQ(U32(a, 18), 0xFFFFFFFFu);
    EXPECT_EQ(U32(a, 22), 0xFFFFFFFFu);
    ASSERT_EQ(U16(a, 28), 20);
    // The extra field starts after the 30-byte header and the 5-byte name. It holds ID 1, length
    // 16, then the 64-bit original and compressed sizes.
    const size_t x = 30 + 5;
    EXPECT_EQ(U16(a, x), 1);
    EXPECT_EQ(U16(a, x + 2), 16);
    EXPECT_EQ(U64(a, x + 4), data.size());
    const uint64_t csize = U64(a, x + 12);
    // The 20-byte extra field and the data come before the descriptor, which here carries 64-bit
    // sizes and so is 24 bytes long.
    const size_t desc = x + 20 + csize;
    EXPECT_EQ(U32(a, desc), 0x08074B50u);
    EXPECT_EQ(U64(a, desc + 8), csize);
    EXPECT_EQ(U64(a, desc + 16), data.size());
    const size_t cd = desc + 24;
    EXPECT_EQ(U32(a, cd), 0x02014B50u);
    EXPECT_EQ(U16(a, cd + 6), 45);
    EXPECT_EQ(U32(a, cd + 20), csize);  // fits: stays in the 32-bit field
    EXPECT_EQ(U16(a, cd + 30), 4);      // an extra field with no value
    // Read as one 32-bit value, this is header ID 1 with a data length of 0.
    EXPECT_EQ(U32(a, cd + 46 + 5), 0x00000001u);
    const size_t z64 = cd + 46 + 5 + 4;
    EXPECT_EQ(U32(a, z64), 0x06064B50u);
    // The Zip64 end record's size field counts the 44 bytes after its first 12, so the record is
    // 56 bytes long.
    EXPECT_EQ(U64(a, z64 + 4), 44u);
    EXPECT_EQ(U64(a, z64 + 24), 1u);
    // Directory size is 46 + 5 + 4 = 55, with its offset at +48.
    EXPECT_EQ(U64(a, z64 + 40), 55u);
    EXPECT_EQ(U64(a, z64 + 48), cd);
    const size_t loc = z64 + 56;
    EXPECT_EQ(U32(a, loc), 0x07064B50u);
    // The locator points back at the Zip64 end record and counts one disk; the 22-byte classic end
    // record follows it.
    EXPECT_EQ(U64(a, loc + 8), z64);
    EXPECT_EQ(U32(a, loc + 16), 1u);
    EXPECT_EQ(U32(a, loc + 20), 0x06054B50u);
    EXPECT_EQ(a.size(), loc + 20 + 22);

    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(dir / "z.zip"));
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 3)), static_cast<int64_t>(data.size()));
    ASSERT_TRUE(zip.Extract(dir / "x/", {}, "pw")) << zip.LastError();
    EXPECT_EQ(ReadFileBytes(dir / "x/z.txt"), data);
}

TEST(ZipWriter, ArchivePathAndSourceErrors) {
    TempDir dir;
    WriteFileBytes(dir / "f", "data");
    WriteFileBytes(dir / "old.zip", std::string(100000, 'x'));
    // An existing 100000-byte file is overwritten, leaving an archive under 200 bytes.
    ASSERT_TRUE(PackOne(dir / "f", dir / "old.zip", "pw"));  // replaced, not appended to
    EXPECT_LT(ReadFileBytes(dir / "old.zip").size(), 200u);
    ASSERT_TRUE(PackOne(dir / "f", dir / "new/deeper/n.zip", "pw"));  // parents created

    cZipArchive zip;
    ASSERT_TRUE(zip.AddFile(dir / "f"));
    // f is a regular file, so it cannot serve as a directory for x.zip.
    EXPECT_FALSE(zip.CompressArchive(dir / "f/x.zip"));
    EXPECT_EQ(zip.LastError(), "File already exists (" + dir / "f" + ")");

    cZipArchive missing;
    std::string source;
    missing.Error = [&](int32_t, const std::string& s, const std::string&, bool&) { source = s; };
    // A failed AddFile reports its source with the failing call after a newline, and adds no
    // entry.
    EXPECT_FALSE(missing.AddFile(dir / "nope"));
    EXPECT_EQ(missing.LastError(), "No such file or directory &H2 (" + dir / "nope" + ")");
    EXPECT_EQ(source, "cZipArchive.AddFile\nopen");
    EXPECT_EQ(missing.FileCount(), 0);
    EXPECT_FALSE(missing.AddFile(dir / "f", {}, {}, "pw", 1));  // WinZip AES is not offered
    EXPECT_EQ(missing.LastError(), "Unsupported encryption");
}

TEST(ZipWriter, MoreThan65534EntriesGetZip64EndRecords) {
    QRVN_REQUIRE_PROGRAM("python3");
    TempDir dir;
    WriteFileBytes(dir / "e", "");
    // With -2 the writer must switch to Zip64 end records by itself; with 0 it may not, and must
    // fail.
    for (int useZip64 : {-2, 0}) {
        cZipArchive zip;
        // 65535 entries is one past 65534, so the 16-bit count field reads 0xFFFF.
        for (int i = 0; i < 65535; ++i) ASSERT_TRUE(zip.AddFile(dir / "e", std::to_string(i)));
        const bool ok = zip.CompressArchive(dir / "many.zip", {}, 6, -2, useZip64);
        if (useZip64 == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(zip.LastError(), "Missing Zip64 extension above 4GB limit");
            continue;
        }
        ASSERT_TRUE(ok) << zip.LastError();
        const std::string a = ReadFileBytes(dir / "many.zip");
        // The classic end record's entry count at +8 is 0xFFFF, and the 20-byte locator sits just
        // before the 22-byte end record, at size - 42.
        EXPECT_EQ(U16(a, a.size() - 22 + 8), 0xFFFF);
        EXPECT_EQ(U32(a, a.size() - 42), 0x07064B50u);
        cZipArchive r;
        ASSERT_TRUE(r.OpenArchive(dir / "many.zip"));
        EXPECT_EQ(r.FileCount(), 65535);
        EXPECT_EQ(std::get<std::string>(r.FileInfo(65534, 0)), "65534");
        // python3's zipfile reads the archive separately and must count the same entries.
        const auto py = RunProgram({"python3", "-c",
                                    "import sys, zipfile\n"
                                    "print(len(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                    dir / "many.zip"});
        EXPECT_EQ(py.out, "65535\n");
    }
}

// Zip64 is chosen from what the data may grow to, not from its size: encrypted entries are
// never stored instead, so incompressible data just under 4 GiB deflates past it.
TEST(ZipWriter, Zip64IsChosenFromWhatDeflateMayMake) {
    using zipfmt::EntryDataAtMost;
    using zipfmt::kMax32;
    // 64 KiB under the 32-bit limit.
    const uint64_t justUnder = kMax32 - (64 << 10);
    const uint64_t block = zipfmt::DeflateBlockSize(4);
    // Encrypted deflate, whether or not a parallel block size is given, is bounded at or above the
    // limit, so such an entry gets Zip64.
    EXPECT_GE(EntryDataAtMost(justUnder, true, true, 0), kMax32);
    EXPECT_GE(EntryDataAtMost(justUnder, true, true, block), kMax32);
    // Stored, or deflated where the writer may store it instead: the size and the header.
    EXPECT_EQ(EntryDataAtMost(justUnder, false, true, 0), justUnder + 12);
    EXPECT_EQ(EntryDataAtMost(justUnder, false, false, 0), justUnder);
    // Far enough below, no Zip64 for what any archiver reads.
    EXPECT_LT(EntryDataAtMost(uint64_t{4000} << 20, true, true, block), kMax32);

    // The bound holds for what deflate really makes of random bytes, one stream or in
    // parallel blocks, at every level the program may use.
    TempDir dir;
    const std::string data = RandomBytes(3 * block + 12345, 7);
    WriteFileBytes(dir / "random", data);
    // Each thread count and level deflates random data longer than three blocks. The real
    // compressed size must exceed the input yet stay within the bound. The block size is passed
    // only when threads run in parallel.
    for (const int threads : {1, 4}) {
        for (const int level : {1, 6, 9}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, level " + std::to_string(level));
            cZipArchive zip;
            zip.SetDeflateThreads(threads);
            ASSERT_TRUE(zip.AddFile(dir / "random", {}, {}, "pw", 0, -1));
            const std::string archive =
                dir / ("t" + std::to_string(threads) + std::to_string(level));
            ASSERT_TRUE(zip.CompressArchive(archive, {}, level));
            cZipArchive back;
            ASSERT_TRUE(back.OpenArchive(archive));
            const auto csize = static_cast<uint64_t>(std::get<int64_t>(back.FileInfo(0, 4)));
            EXPECT_GT(csize, data.size());
            EXPECT_LE(csize, EntryDataAtMost(data.size(), true, true, threads > 1 ? block : 0));
            // Small: no Zip64 record, version 2.0 needed.
            EXPECT_EQ(U16(ReadFileBytes(archive), 4), 20);
        }
    }
}

// The same decision on a stream said to be just under 4 GiB that ends after 1 MiB of text:
// Zip64 from the local header on, said in the directory too, and the peers read it.
TEST(ZipWriter, AnEntryThatMayPass4GiBIsZip64Throughout) {
    QRVN_REQUIRE_PROGRAM("unzip");
    QRVN_REQUIRE_PROGRAM("7z");
    TempDir dir;
    const std::string text = TextData(1 << 20);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The feeder writes 1 MiB into the pipe and closes its end, so the archive side sees end of
    // file.
    std::thread feeder([&] {
        WriteAll(fds[1], text.data(), text.size());
        ::close(fds[1]);
    });
    cZipArchive zip;
    // The declared size is just under 4 GiB, so Zip64 is chosen before any data is read.
    ASSERT_TRUE(zip.AddStream(fds[0], zipfmt::kMax32 - (64 << 10), "t.txt", "pw"));
    const bool written = zip.CompressArchive(dir / "t.zip");
    // Joined before any assertion, because leaving the test with a joinable std::thread would call
    // std::terminate.
    feeder.join();
    ::close(fds[0]);
    ASSERT_TRUE(written) << zip.LastError();
    const std::string a = ReadFileBytes(dir / "t.zip");
    EXPECT_EQ(U16(a, 4), 45);
    const Layout l = ParseOneEntry(a);
    EXPECT_EQ(U16(a, l.cdAt + 6), 45);
    // unzip and 7z must both accept the archive with the password.
    EXPECT_EQ(RunProgram({"unzip", "-t", "-P", "pw", dir / "t.zip"}).status, 0);
    EXPECT_EQ(RunProgram({"7z", "t", "-ppw", dir / "t.zip"}).status, 0);
    cZipArchive back;
    ASSERT_TRUE(back.OpenArchive(dir / "t.zip"));
    ASSERT_TRUE(back.Extract(dir / "out/", {}, "pw")) << back.LastError();
    EXPECT_EQ(ReadFileBytes(dir / "out/t.txt"), text);
}

}  // namespace
}  // namespace qrvn::test
