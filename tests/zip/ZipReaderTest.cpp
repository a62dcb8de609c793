// OpenArchive, FileInfo and Extract on archives of our own and on crafted ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ZipTestUtil.h"
#include "support/TempDir.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {
namespace {

namespace fs = std::filesystem;

// Files below folder, relative, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    // Paths relative to folder, directories ending in "/", sorted so the traversal order does not
    // matter; a folder that does not exist gives an empty list.
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ZipReader, RoundTripAndFileInfo) {
    TempDir dir;
    const std::string data = TextData(300000);
    WriteFileBytes(dir / "a.txt", data);
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "a.zip", "key+suffix"));

    cZipArchive zip;
    // Starting at -1 lets a first report of 0 pass the non-decreasing check.
    int64_t lastCurrent = -1, total = 0;
    // Each report must be for entry 0 and never go backwards; the last total is kept.
    zip.Progress = [&](int32_t idx, int64_t cur, int64_t tot, bool&) {
        EXPECT_EQ(idx, 0);
        EXPECT_GE(cur, lastCurrent);
        lastCurrent = cur;
        total = tot;
    };
    std::string completed;
    zip.ExtractComplete = [&](int32_t, const std::string& f) { completed = f; };
    ASSERT_TRUE(zip.OpenArchive(dir / "a.zip"));
    ASSERT_EQ(zip.FileCount(), 1);
    ASSERT_TRUE(zip.Extract(dir / "out/", {}, "key+suffix")) << zip.LastError();
    EXPECT_EQ(ReadFileBytes(dir / "out/a.txt"), data);
    EXPECT_EQ(completed, dir / "out/a.txt");
    EXPECT_EQ(Listing(dir / "out/"), std::vector<std::string>{"a.txt"});
    // The progress total equals FileInfo field 4, so field 4 is the compressed size.
    EXPECT_EQ(total, std::get<int64_t>(zip.FileInfo(0, 4)));
    EXPECT_EQ(lastCurrent, total);  // compressed bytes against the compressed size

    EXPECT_EQ(std::get<std::string>(zip.FileInfo(0, 0)), "a.txt");
    // Lookup by name ignores case and still returns the stored name.
    EXPECT_EQ(std::get<std::string>(zip.FileInfo("A.TXT", 0)), "a.txt");
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo("a.txt", 3)), 300000);
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 7)), 8);
    // 0x0009 sets bits 0 and 3, the ZIP general-purpose flags for encryption and a trailing data
    // descriptor.
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 9)), 0x0009);
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 8)), 0);
    // 0x20 is the DOS archive attribute; the folder entry in a later test shows 0x10.
    EXPECT_EQ(std::get<int64_t>(zip.FileInfo(0, 1)), 0x20);
    // An index past the last entry, an unknown name and a field past 9 each give monostate.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(zip.FileInfo(5, 0)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(zip.FileInfo("b.txt", 0)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(zip.FileInfo(0, 10)));
    // Field -1 returns all ten fields in their index order.
    const auto all = std::get<std::vector<ZipField>>(zip.FileInfo(0, -1));
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(std::get<std::string>(all[0]), "a.txt");
    EXPECT_EQ(std::get<int64_t>(all[3]), 300000);
}

TEST(ZipReader, WrongPasswordLeavesNothing) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", TextData(5000));
    std::filesystem::create_directories(dir / "out");
    // A file of the same name already in the target must survive the failed extraction.
    WriteFileBytes(dir / "out/a.txt", "older file of that name");
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "a.zip", "right"));
    // The wrong password and an empty one fail with different messages.
    for (const std::string pw : {"wrong", ""}) {
        cZipArchive zip;
        std::string source;
        // The Error callback names entry 0 and the source cZipArchive.Extract.
        zip.Error = [&](int32_t idx, const std::string& s, const std::string&, bool&) {
            EXPECT_EQ(idx, 0);
            source = s;
        };
        ASSERT_TRUE(zip.OpenArchive(dir / "a.zip"));
        EXPECT_FALSE(zip.Extract(dir / "out/", {}, pw));
        EXPECT_EQ(zip.LastError(), pw.empty() ? "Password required" : "Invalid password");
        EXPECT_EQ(source, "cZipArchive.Extract");
        EXPECT_EQ(ReadFileBytes(dir / "out/a.txt"), "older file of that name");
        // Nothing else is left in the target beside the untouched older file.
        EXPECT_EQ(Listing(dir / "out/"), std::vector<std::string>{"a.txt"});
    }
}

TEST(ZipReader, DamagedDataNeverExtracts) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", TextData(100000));
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "a.zip", "pw"));
    const std::string good = ReadFileBytes(dir / "a.zip");
    // Data starts after the 30-byte header, the 5-byte name "a.txt" and the 12-byte encryption
    // header.
    const size_t dataAt = 30 + 5 + 12;
    // The compressed-size field at offset 18 counts the encryption header, so 12 is taken off.
    const size_t csize = U32(good, 18) - 12;
    // Damage at the first two bytes, a third and half of the way in, and the last two bytes of the
    // compressed data.
    for (size_t at : {dataAt, dataAt + 1, dataAt + csize / 3, dataAt + csize / 2,
                      dataAt + csize - 2, dataAt + csize - 1}) {
        SCOPED_TRACE(at);
        std::string bad = good;
        // XOR with 0x5A flips four bits of one byte.
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        WriteFileBytes(dir / "bad.zip", bad);
        cZipArchive zip;
        ASSERT_TRUE(zip.OpenArchive(dir / "bad.zip"));
        EXPECT_FALSE(zip.Extract(dir / "out/", {}, "pw"));
        // Either inflate fails or its output fails the CRC, and in both cases no file remains.
        EXPECT_TRUE(zip.LastError() == "Error decompressing" ||
                    zip.LastError() == "CRC check failed")
            << zip.LastError();
        EXPECT_FALSE(Exists(dir / "out/a.txt"));
        EXPECT_TRUE(Listing(dir / "out/").empty());
    }
}

TEST(ZipReader, OutputStopsAtTheDeclaredSize) {
    TempDir dir;
    WriteFileBytes(dir / "big", TextData(2 << 20));
    // Both deflated (6) and stored (0) data must stop at the declared size.
    for (int level : {6, 0}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(PackOne(dir / "big", dir / "z.zip", "", level));
        std::string a = ReadFileBytes(dir / "z.zip");
        // The end record is the last 22 bytes (there is no comment), and its field at +16 is the
        // central directory's offset.
        const size_t cd = U32(a, a.size() - 22 + 16);
        // Offset 24 of the central header is the uncompressed size; writing it little-endian as
        // 0x00001000 claims 4096 bytes for a 2 MiB entry.
        for (int b = 0; b < 4; ++b) a[cd + 24 + b] = "\x00\x10\x00\x00"[b];  // 4096 bytes
        WriteFileBytes(dir / "bomb.zip", a);
        cZipArchive zip;
        int64_t furthest = 0, total = 0;
        zip.Progress = [&](int32_t, int64_t cur, int64_t tot, bool&) {
            furthest = cur;
            total = tot;
        };
        ASSERT_TRUE(zip.OpenArchive(dir / "bomb.zip"));
        EXPECT_FALSE(zip.Extract(dir / "out/", {}, ""));
        EXPECT_EQ(zip.LastError(), "Error decompressing");
        EXPECT_EQ(furthest, 0);   // stopped inside the first block
        EXPECT_GT(total, 65536);  // more than one block to read
        EXPECT_TRUE(Listing(dir / "out").empty());
    }
}

TEST(ZipReader, EndRecordSearchReachesTenThousandCommentBytes) {
    TempDir dir;
    WriteFileBytes(dir / "f", "x");
    // A 10000-byte comment is the longest the end-record search reaches; one byte more and the
    // archive is refused.
    for (size_t len : {size_t{10000}, size_t{10001}}) {
        const std::string comment(len, 'c');
        cZipArchive w;
        ASSERT_TRUE(w.AddFile(dir / "f"));
        ASSERT_TRUE(w.CompressArchive(dir / "c.zip", comment));
        cZipArchive r;
        if (len == 10000) {
            ASSERT_TRUE(r.OpenArchive(dir / "c.zip")) << r.LastError();
            EXPECT_EQ(r.Comment(), comment);
            EXPECT_EQ(r.FileCount(), 1);
        } else {
            EXPECT_FALSE(r.OpenArchive(dir / "c.zip"));
            EXPECT_EQ(r.LastError(), "Invalid archive");
        }
    }
}

TEST(ZipReader, BrokenArchivesAreRefused) {
    TempDir dir;
    WriteFileBytes(dir / "f", TextData(1000));
    ASSERT_TRUE(PackOne(dir / "f", dir / "ok.zip", "pw"));
    const std::string good = ReadFileBytes(dir / "ok.zip");
    const size_t cd = U32(good, good.size() - 22 + 16);

    cZipArchive none;
    // Extract before any OpenArchive fails with its own message.
    EXPECT_FALSE(none.Extract(dir / "out/"));
    EXPECT_EQ(none.LastError(), "Archive not opened");

    // Too short, no end record in 1000 bytes, and a central header with its signature overwritten;
    // the message numbers entries from 1.
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {"short", "Invalid archive"},
        {std::string(1000, 'z'), "Invalid archive"},
        {good.substr(0, cd) + "XXXX" + good.substr(cd + 4),
         "Invalid archive. Entry 1 has invalid signature"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir / "b.zip", c.bytes);
        cZipArchive zip;
        EXPECT_FALSE(zip.OpenArchive(dir / "b.zip"));
        EXPECT_EQ(zip.LastError(), c.error);
    }
    cZipArchive missing;
    EXPECT_FALSE(missing.OpenArchive(dir / "nope.zip"));
    // A missing file gives the system message, the error number after &H and the path.
    EXPECT_EQ(missing.LastError(), "No such file or directory &H2 (" + dir / "nope.zip" + ")");

    // A local header that is not where the directory says.
    WriteFileBytes(dir / "b.zip", "PK\x03\x05" + good.substr(4));
    cZipArchive zip;
    // With the fourth byte of the local signature changed, OpenArchive still succeeds; the local
    // header is first checked by Extract.
    ASSERT_TRUE(zip.OpenArchive(dir / "b.zip"));
    EXPECT_FALSE(zip.Extract(dir / "out/", {}, "pw"));
    EXPECT_EQ(zip.LastError(), "Invalid local header. Entry 1 has invalid signature");
}

// Names are rewritten so no entry leaves the target: ".." and control bytes turn into underscores,
// leading "/", "./" and empty segments are dropped, backslashes become "/", and a drive colon
// becomes "_" while other colons stay.
TEST(ZipReader, EntryNamesStayInsideTheTarget) {
    TempDir dir;
    WriteFileBytes(dir / "f", "payload");
    struct Case {
        std::string stored, listed;
    } cases[] = {
        {"a/b:c.txt", "a/b:c.txt"},  // ":" is an ordinary character here
        {"a\\b.txt", "a/b.txt"},     // Windows separators
        {"../../evil.txt", "__/__/evil.txt"},
        {"/etc/abs.txt", "etc/abs.txt"},
        {"C:\\win\\d.txt", "C_/win/d.txt"},
        {"./x/./y//z.txt", "x/y/z.txt"},
        {"ctl\x01\x1F.txt", "ctl__.txt"},
        {"x/..", "x/__"},
    };
    cZipArchive w;
    for (const auto& c : cases) ASSERT_TRUE(w.AddFile(dir / "f", c.stored));
    ASSERT_TRUE(w.CompressArchive(dir / "n.zip", {}, 6, -1, -2));

    cZipArchive r;
    ASSERT_TRUE(r.OpenArchive(dir / "n.zip"));
    ASSERT_EQ(r.FileCount(), static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::get<std::string>(r.FileInfo(static_cast<int64_t>(i), 0)), cases[i].listed);
    // Extracting into t/out/ lets the listing of t show that nothing was written beside out.
    ASSERT_TRUE(r.Extract(dir / "t/out/")) << r.LastError();
    EXPECT_EQ(ReadFileBytes(dir / "t/out/a/b:c.txt"), "payload");
    EXPECT_EQ(ReadFileBytes(dir / "t/out/__/__/evil.txt"), "payload");
    // "x/.." ends as a file named "__" inside x, with no trailing slash in the listing.
    EXPECT_EQ(
        Listing(dir / "t"),
        (std::vector<std::string>{"out/", "out/C_/", "out/C_/win/", "out/C_/win/d.txt", "out/__/",
                                  "out/__/__/", "out/__/__/evil.txt", "out/a/", "out/a/b.txt",
                                  "out/a/b:c.txt", "out/ctl__.txt", "out/etc/", "out/etc/abs.txt",
                                  "out/x/", "out/x/__", "out/x/y/", "out/x/y/z.txt"}));
}

TEST(ZipReader, SymbolicLinksInTheTargetAreNotFollowed) {
    TempDir dir;
    WriteFileBytes(dir / "f", "payload");
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside/victim.txt", "keep me");
    fs::create_directories(dir / "t");
    // t/link points at a folder outside the target, and t/v.txt at a file outside it.
    fs::create_directory_symlink(dir / "outside", dir / "t/link");
    fs::create_symlink(dir / "outside/victim.txt", dir / "t/v.txt");

    cZipArchive w;
    ASSERT_TRUE(w.AddFile(dir / "f", "link/new.txt"));
    ASSERT_TRUE(w.AddFile(dir / "f", "v.txt"));
    ASSERT_TRUE(w.CompressArchive(dir / "l.zip"));

    cZipArchive r;
    std::vector<std::string> errors;
    r.Error = [&](int32_t idx, const std::string&, const std::string& d, bool&) {
        errors.push_back(std::to_string(idx) + ": " + d);
    };
    ASSERT_TRUE(r.OpenArchive(dir / "l.zip"));
    // Extract still returns true: the first entry's failure goes only to the Error callback.
    EXPECT_TRUE(r.Extract(dir / "t"));  // the second entry extracts
    ASSERT_EQ(errors.size(), 1u);
    // The entry under the linked folder fails with Not a directory instead of being written
    // through the link.
    EXPECT_EQ(errors[0], "0: Not a directory &H14 (" + dir / "t/link/" + ")");
    EXPECT_FALSE(Exists(dir / "outside/new.txt"));
    EXPECT_EQ(ReadFileBytes(dir / "outside/victim.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "t/v.txt"));  // the link itself was replaced
    EXPECT_EQ(ReadFileBytes(dir / "t/v.txt"), "payload");
}

TEST(ZipReader, CancelDuringExtraction) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", RandomBytes(1 << 20, 3));
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "a.zip", "pw"));
    cZipArchive zip;
    int calls = 0;
    // Cancelling on the fourth progress report stops the entry part way.
    zip.Progress = [&](int32_t, int64_t, int64_t, bool& cancel) {
        if (++calls == 4) cancel = true;
    };
    ASSERT_TRUE(zip.OpenArchive(dir / "a.zip"));
    EXPECT_FALSE(zip.Extract(dir / "out/", {}, "pw"));
    EXPECT_EQ(zip.LastError(), "User cancelled");
    // The partial output is removed.
    EXPECT_TRUE(Listing(dir / "out/").empty());

    cZipArchive again;
    ASSERT_TRUE(again.OpenArchive(dir / "a.zip"));
    // m_bCancel set before Extract stops it the same way.
    again.m_bCancel = true;
    EXPECT_FALSE(again.Extract(dir / "out/", {}, "pw"));
    EXPECT_EQ(again.LastError(), "User cancelled");
}

TEST(ZipReader, CodePageDecidesUnflaggedNames) {
    TempDir dir;
    WriteFileBytes(dir / "f", "x");
    cZipArchive w;
    ASSERT_TRUE(w.AddFile(dir / "f", "caf\xC3\xA9.txt"));   // byte 0x82 in code page 437
    ASSERT_TRUE(w.AddFile(dir / "f", "\xE4\xB8\xAD.txt"));  // needs the UTF-8 flag
    ASSERT_TRUE(w.CompressArchive(dir / "cp.zip"));

    // Read with the default code page, the unflagged byte 0x82 comes back as the same é.
    cZipArchive oem;
    ASSERT_TRUE(oem.OpenArchive(dir / "cp.zip"));
    EXPECT_EQ(std::get<std::string>(oem.FileInfo(0, 0)), "caf\xC3\xA9.txt");
    EXPECT_EQ(std::get<std::string>(oem.FileInfo(1, 0)), "\xE4\xB8\xAD.txt");
    cZipArchive latin;
    // Under code page 1252 byte 0x82 is a different character, while the flagged UTF-8 name is
    // unaffected.
    latin.SetCodePage(1252);
    ASSERT_TRUE(latin.OpenArchive(dir / "cp.zip"));
    EXPECT_EQ(std::get<std::string>(latin.FileInfo(0, 0)), "caf\xE2\x80\x9A.txt");  // U+201A
    EXPECT_EQ(std::get<std::string>(latin.FileInfo(1, 0)), "\xE4\xB8\xAD.txt");
}

TEST(ZipReader, NamePatternInTheTarget) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "a");
    ASSERT_TRUE(PackOne(dir / "a.txt", dir / "a.zip", "pw"));
    fs::create_directories(dir / "out/");
    // In the target's file name, "*" before the dot takes the entry's base name and "*" after it
    // the extension; a name without "*" replaces the entry's name.
    for (const auto& [pattern, result] : std::vector<std::pair<std::string, std::string>>{
             {"copy-*.*", "copy-a.txt"}, {"*.bak", "a.bak"}, {"fixed.dat", "fixed.dat"}}) {
        cZipArchive zip;
        ASSERT_TRUE(zip.OpenArchive(dir / "a.zip"));
        ASSERT_TRUE(zip.Extract(dir / ("out/" + pattern), {}, "pw")) << zip.LastError();
        EXPECT_EQ(ReadFileBytes(dir / ("out/" + result)), "a");
    }
}

TEST(ZipReader, FolderEntriesAndEventsThatRename) {
    TempDir dir;
    fs::create_directories(dir / "d");
    WriteFileBytes(dir / "f", "inside");
    cZipArchive w;
    // A path ending in "/" adds the folder itself as an entry.
    ASSERT_TRUE(w.AddFile(dir / "d/"));
    ASSERT_TRUE(w.AddFile(dir / "f", "d/x.txt"));
    ASSERT_TRUE(w.AddFile(dir / "f", "renamed-by-handler.txt"));
    ASSERT_TRUE(w.CompressArchive(dir / "d.zip"));

    cZipArchive r;
    ASSERT_TRUE(r.OpenArchive(dir / "d.zip"));
    EXPECT_EQ(std::get<std::string>(r.FileInfo(0, 0)), "d/");
    // The folder entry has attribute 0x10 and size 0.
    EXPECT_EQ(std::get<int64_t>(r.FileInfo(0, 1)), 0x10);
    EXPECT_EQ(std::get<int64_t>(r.FileInfo(0, 3)), 0);
    std::vector<std::string> done;
    // BeforeExtract may replace the output path; entry 2 is sent to other.txt.
    r.BeforeExtract = [&](int32_t idx, std::string& file, bool&, bool&) {
        if (idx == 2) file = dir / "out/other.txt";
    };
    r.ExtractComplete = [&](int32_t, const std::string& f) { done.push_back(f); };
    ASSERT_TRUE(r.Extract(dir / "out/")) << r.LastError();
    // ExtractComplete reports each path as written: the folder with its slash, and entry 2 under
    // its new name.
    EXPECT_EQ(done, (std::vector<std::string>{dir / "out/d/", dir / "out/d/x.txt",
                                              dir / "out/other.txt"}));
    EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"d/", "d/x.txt", "other.txt"}));
}

TEST(ZipReader, UnknownMethodIsReportedThenCopied) {
    TempDir dir;
    WriteFileBytes(dir / "f", "plain bytes");
    // Stored, so the data are the plain bytes whatever method the headers claim.
    ASSERT_TRUE(PackOne(dir / "f", dir / "m.zip", "", 0));  // stored
    std::string a = ReadFileBytes(dir / "m.zip");
    const size_t cd = U32(a, a.size() - 22 + 16);
    // Offset 8 of the local header and offset 10 of the central header both hold the method.
    a[8] = a[cd + 10] = 12;  // claims bzip2
    WriteFileBytes(dir / "m.zip", a);
    cZipArchive r;
    std::vector<std::string> errors;
    r.Error = [&](int32_t, const std::string&, const std::string& d, bool&) {
        errors.push_back(d);
    };
    ASSERT_TRUE(r.OpenArchive(dir / "m.zip"));
    // The unsupported method is reported through Error, then the bytes are copied out as they
    // stand and Extract succeeds.
    EXPECT_TRUE(r.Extract(dir / "out/"));
    EXPECT_EQ(errors, std::vector<std::string>{"Unsupported compression method 12"});
    EXPECT_EQ(ReadFileBytes(dir / "out/f"), "plain bytes");
}

}  // namespace
}  // namespace qrvn::test
