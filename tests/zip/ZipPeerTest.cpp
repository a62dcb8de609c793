// Interoperation with Info-ZIP, 7-Zip and Python's zipfile, both ways.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZipTestUtil.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/ParallelDeflate.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {
namespace {

namespace fs = std::filesystem;

// Opens argv[1] with the UTF-8 bytes of argv[2] as password and writes the first entry's bytes
// unchanged to standard output, so they can be compared with the input.
const char* kPyRead =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "z.setpassword(sys.argv[2].encode())\n"
    "sys.stdout.buffer.write(z.read(z.namelist()[0], pwd=sys.argv[2].encode()))\n";

struct Input {
    std::string name, bytes;
};

// Compressible text, random bytes, an empty file, and a name with a space and non-ASCII UTF-8
// bytes.
std::vector<Input> Inputs() {
    return {{"text.txt", TextData(700000)},
            {"noise.bin", RandomBytes(200000, 11)},
            {"empty", ""},
            {"caf\xC3\xA9 \xE4\xB8\xAD.txt", "unicode name"}};
}

TEST(ZipPeers, OurArchivesExtractWithUnzip7zAndPython) {
    QRVN_REQUIRE_PROGRAM("unzip");
    QRVN_REQUIRE_PROGRAM("7z");
    QRVN_REQUIRE_PROGRAM("python3");
    // The non-ASCII bytes check that the writer and all three readers agree on the password's
    // bytes.
    const std::string pw = "p\xC3\xA4ss+SUFFIX";  // UTF-8 password bytes
    // Each input is packed once with each of the zip64 arguments -2 and -1.
    for (int zip64 : {-2, -1}) {
        for (const auto& in : Inputs()) {
            SCOPED_TRACE(in.name + " zip64 " + std::to_string(zip64));
            TempDir dir;
            WriteFileBytes(dir / in.name, in.bytes);
            ASSERT_TRUE(PackOne(dir / in.name, dir / "a.zip", pw, 6, -2, zip64));

            // unzip reads names of entries made on host 0 as code page 437 whatever the
            // UTF-8 flag says, so only the contents are compared with it.
            auto r = RunProgram({"unzip", "-p", "-P", pw, dir / "a.zip"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, in.bytes);

            // 7-Zip's output is looked up by name, so the stored name must read back as the same
            // UTF-8.
            r = RunProgram({"7z", "x", "-y", "-p" + pw, "-o" + dir / "s", dir / "a.zip"});
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(ReadFileBytes(dir / ("s/" + in.name)), in.bytes);

            r = RunProgram({"python3", "-c", kPyRead, dir / "a.zip", pw});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, in.bytes);
        }
    }
}

// Extracts the single entry of archive with our class and compares it.
void ExpectWeExtract(const TempDir& dir, const std::string& archive, const std::string& pw,
                     const std::string& name, const std::string& bytes) {
    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(archive)) << zip.LastError();
    ASSERT_EQ(zip.FileCount(), 1);
    // Field 0 of FileInfo is the entry's name.
    EXPECT_EQ(std::get<std::string>(zip.FileInfo(0, 0)), name);
    // Clears the earlier round's output so a file left there cannot satisfy the comparison below.
    fs::remove_all(dir / "ours");
    ASSERT_TRUE(zip.Extract(dir / "ours/", {}, pw)) << zip.LastError();
    EXPECT_EQ(ReadFileBytes(dir / ("ours/" + name)), bytes);
}

// Blocks deflated apart and joined must still read as one stream everywhere, at the
// block edges and with one worker (the serial path) or several.
TEST(ZipPeers, ParallelDeflateReadsBackEverywhere) {
    QRVN_REQUIRE_PROGRAM("unzip");
    QRVN_REQUIRE_PROGRAM("7z");
    QRVN_REQUIRE_PROGRAM("python3");
    const std::string pw = "pw+SUFFIX";
    for (int threads : {1, 2, 4}) {
        // The block size depends on the worker count; the text is three blocks plus 12345 bytes,
        // so its last block is short.
        const size_t block = zipfmt::DeflateBlockSize(zipfmt::DeflateThreads(threads));
        const std::string text = TextData(3 * block + 12345);
        // Sizes at the block edges: none, one byte, exactly one block, one block and one byte, and
        // a run whose random middle compresses unlike its neighbours.
        const std::pair<std::string, std::string> inputs[] = {
            {"empty", ""},
            {"one", "x"},
            {"block", text.substr(0, block)},
            {"block1", text.substr(0, block + 1)},
            {"several", text},
            {"mixed",
             text.substr(0, block) + RandomBytes(block / 2 + 77, 5) + text.substr(0, block)},
        };
        for (const auto& [name, bytes] : inputs) {
            SCOPED_TRACE(name + " with " + std::to_string(threads) + " threads");
            TempDir dir;
            WriteFileBytes(dir / name, bytes);
            cZipArchive zip;
            zip.SetDeflateThreads(threads);
            ASSERT_TRUE(zip.AddFile(dir / name, {}, {}, pw));
            ASSERT_TRUE(zip.CompressArchive(dir / "a.zip", {}, 6, -2, -2)) << zip.LastError();
            const std::string a = ReadFileBytes(dir / "a.zip");
            // Offset 8 of the local header is the method: 8 (deflate) for data, 0 (stored) for the
            // empty input.
            EXPECT_EQ(U16(a, 8), bytes.empty() ? 0 : 8);
            if (name == "several") {
                // Under a quarter of the input shows that the joined blocks still compress.
                EXPECT_LT(a.size(), bytes.size() / 4);  // still compresses
            }

            auto r = RunProgram({"unzip", "-p", "-P", pw, dir / "a.zip"});
            EXPECT_EQ(r.status, 0);
            // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing both multi-block
            // strings.
            EXPECT_TRUE(r.out == bytes);
            r = RunProgram({"7z", "t", "-p" + pw, dir / "a.zip"});
            EXPECT_EQ(r.status, 0) << r.out;
            r = RunProgram({"python3", "-c", kPyRead, dir / "a.zip", pw});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out == bytes);
            ExpectWeExtract(dir, dir / "a.zip", pw, name, bytes);
        }
    }
}

TEST(ZipPeers, WeReadInfoZipAnd7zArchives) {
    QRVN_REQUIRE_PROGRAM("zip");
    QRVN_REQUIRE_PROGRAM("7z");
    for (const auto& in : Inputs()) {
        // Skips the input whose name has a space and non-ASCII bytes.
        if (in.name.find(' ') != std::string::npos) continue;  // zip and 7z name bytes vary
        SCOPED_TRACE(in.name);
        TempDir dir;
        WriteFileBytes(dir / in.name, in.bytes);
        // A tool command line and the password to extract its archive with: Info-ZIP with a
        // password, with forced Zip64 (-fz) with and without one, and 7-Zip with ZipCrypto.
        struct Maker {
            std::vector<std::string> argv;
            std::string password;
        } makers[] = {
            {{"zip", "-q", "-j", "-P", "pw", dir / "z.zip", dir / in.name}, "pw"},
            {{"zip", "-q", "-j", "-fz", "-P", "pw", dir / "z.zip", dir / in.name}, "pw"},
            {{"zip", "-q", "-j", "-fz", dir / "z.zip", dir / in.name}, ""},
            {{"7z", "a", "-tzip", "-mem=ZipCrypto", "-ppw", dir / "z.zip", dir / in.name}, "pw"},
        };
        for (const auto& m : makers) {
            // argv[3] and argv[4] together differ for each of the four makers.
            SCOPED_TRACE(m.argv[3] + m.argv[4]);
            // Both tools add to an archive that already exists, so the last round's archive is
            // removed first.
            fs::remove(dir / "z.zip");
            ASSERT_EQ(RunProgram(m.argv).status, 0);
            ExpectWeExtract(dir, dir / "z.zip", m.password, in.name, in.bytes);
        }
    }
}

TEST(ZipPeers, WeReadPythonArchives) {
    QRVN_REQUIRE_PROGRAM("python3");
    // Writes argv[2] as the entry named argv[4], deflated or stored as argv[3] says, with no
    // password.
    const char* kPyWrite =
        "import sys, zipfile\n"
        "m = zipfile.ZIP_DEFLATED if sys.argv[3] == 'deflated' else zipfile.ZIP_STORED\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', m) as z:\n"
        "    z.write(sys.argv[2], sys.argv[4])\n";
    for (const auto& in : Inputs()) {
        for (const char* method : {"deflated", "stored"}) {
            SCOPED_TRACE(in.name + " " + method);
            TempDir dir;
            WriteFileBytes(dir / "src", in.bytes);
            ASSERT_EQ(
                RunProgram({"python3", "-c", kPyWrite, dir / "p.zip", dir / "src", method, in.name})
                    .status,
                0);
            // Empty password, since Python wrote the entry unencrypted.
            ExpectWeExtract(dir, dir / "p.zip", "", in.name, in.bytes);
        }
    }
}

// Several entries, an archive comment and the zip64 argument -1; unzip -t must find no errors
// anywhere in the archive.
TEST(ZipPeers, UnzipTestsZip64Records) {
    QRVN_REQUIRE_PROGRAM("unzip");
    TempDir dir;
    cZipArchive zip;
    const auto data = Inputs();
    for (const auto& in : data) {
        WriteFileBytes(dir / in.name, in.bytes);
        ASSERT_TRUE(zip.AddFile(dir / in.name, {}, {}, "pw"));
    }
    ASSERT_TRUE(zip.CompressArchive(dir / "m.zip", "archive comment", 6, -2, -1));
    const auto r = RunProgram({"unzip", "-t", "-P", "pw", dir / "m.zip"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("No errors detected"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qrvn::test
