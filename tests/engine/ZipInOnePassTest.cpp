// The compression step in one pass: the encrypted file is, byte for byte, the one that
// packing the input into an archive file and encrypting that file gives, and it comes back
// to the input without an archive file on the way; a hostile archive inside an encrypted
// file is refused as a hostile archive file is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/ZipTestUtil.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kPwd = "secret1";

std::string Text(size_t n) {
    std::string s;
    for (uint32_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 7919 % 100003) + " of a plain text file\n";
    s.resize(n);
    return s;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// What packing into an archive file and then encrypting it gives.
std::string TwoSteps(const std::string& folder, const std::string& name, int32_t type) {
    // Each path builds its own CountingRandom, so the two-step path and the one-pass path draw the
    // same random bytes, which the byte-for-byte comparison needs.
    TempDir work, out;
    test::CountingRandom random;
    cFile engine(random);
    engine.FileCheckSum(folder, name, kPwd);
    EXPECT_EQ(engine.ZipFile(folder, name, work.path(), "packed", kPwd), "packed");
    // The archive takes the input's name, so the encrypted header stores the same name the
    // one-pass run stores.
    EXPECT_EQ(::rename((work / "packed").c_str(), (work / name).c_str()), 0);
    engine.FileCheckSum(work.path(), name, kPwd);
    EXPECT_EQ(engine.FileEncrypt(work.path(), name, out.path(), "x.QRVN", kPwd, true, type),
              "x.QRVN");
    return ReadFileBytes(out / "x.QRVN");
}

TEST(ZipInOnePass, SameBytesAsPackingThenEncryptingAndBackAgain) {
    const struct {
        std::string name, data;
    } cases[] = {
        {"empty", ""},
        {"one", "x"},
        {"text.txt", Text(300000)},
        {"random", test::RandomBytes(65537, 5)},
        // Several deflate blocks, compressed in parallel.
        {"long.txt", Text(3 << 20)},
        // Larger than a keystream chunk once packed: the local header is rewritten over
        // the first chunk after the later ones were written.
        {"big", test::RandomBytes(9 << 20, 6)},
        {"Gr\xC3\xBC\xC3\x9F"
         "e-\xE2\x82\xAC.txt",
         Text(5000)},
    };
    for (const auto& c : cases) {
        for (int32_t type : {encRC4, encAES}) {
            SCOPED_TRACE(c.name + (type == encRC4 ? " RC4" : " AES"));
            TempDir in, one, out;
            WriteFileBytes(in / c.name, c.data);
            test::SetMtime(in / c.name, test::LocalTime(2021, 3, 4, 5, 6, 8));
            const std::string expected = TwoSteps(in.path(), c.name, type);

            test::CountingRandom random;
            cFile engine(random);
            std::set<std::string> ops;
            // Every status report must name the input file; the operation labels from both
            // directions are collected and must end up as the single "ARC".
            engine.FileStatus = [&](const std::string&, const std::string& name, int64_t, int64_t,
                                    std::string& op) {
                EXPECT_EQ(name, c.name);
                ops.insert(op);
            };
            engine.FileCheckSum(in.path(), c.name, kPwd);
            ASSERT_EQ(engine.FileEncryptZip(in.path(), c.name, one.path(), "x.QRVN", kPwd, type),
                      "x.QRVN");
            // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing
            // both strings, which can be megabytes long.
            EXPECT_TRUE(ReadFileBytes(one / "x.QRVN") == expected);
            // The one-pass run must leave the input file as it was.
            EXPECT_EQ(ReadFileBytes(in / c.name), c.data);

            engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                                    std::string& op) { ops.insert(op); };
            engine.FileCheckSum(one.path(), "x.QRVN", kPwd);
            // The header written by FileEncryptZip carries the compression flag, so FileCheckSum
            // reports the file as compressed.
            EXPECT_TRUE(engine.IsZip());
            ASSERT_EQ(engine.FileDecryptZip(one.path(), "x.QRVN", out.path(), kPwd), c.name);
            EXPECT_TRUE(ReadFileBytes(out / c.name) == c.data);
            // Only the restored file is in the output folder and only the encrypted file is in its
            // own folder, so no archive file was left on the way.
            EXPECT_EQ(Names(out.path()), std::set<std::string>{c.name});
            EXPECT_EQ(Names(one.path()), std::set<std::string>{"x.QRVN"});
            EXPECT_EQ(ops, std::set<std::string>{"ARC"});
        }
    }
}

TEST(ZipInOnePass, PeersReadTheArchiveInside) {
    QRVN_REQUIRE_PROGRAM("unzip");
    QRVN_REQUIRE_PROGRAM("7z");
    TempDir in, one, work;
    const std::string data = Text(2 << 20);
    WriteFileBytes(in / "notes.txt", data);
    cFile engine;
    engine.FileCheckSum(in.path(), "notes.txt", kPwd);
    ASSERT_EQ(engine.FileEncryptZip(in.path(), "notes.txt", one.path(), "n.QRVN", kPwd, encAES),
              "n.QRVN");
    engine.FileCheckSum(one.path(), "n.QRVN", kPwd);
    // FileDecrypt with an output name only decrypts, so what lands in a.zip is the archive held
    // inside the encrypted file.
    ASSERT_EQ(engine.FileDecrypt(one.path(), "n.QRVN", work.path(), "a.zip", kPwd), "a.zip");
    SecretString keyText;
    MakeKeyText(kPwd, keyText);
    // The archive's password is the key text made from kPwd, not kPwd itself, so that is what the
    // peer programs are given.
    const std::string pw(keyText);
    // unzip -p writes the entry to standard output, which must be the input text; 7z t then tests
    // the archive as a whole.
    auto r = test::RunProgram({"unzip", "-p", "-P", pw, work / "a.zip"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == data);
    r = test::RunProgram({"7z", "t", "-p" + pw, work / "a.zip"});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ZipInOnePass, HostileArchivesInsideAreRefusedAndLeaveNothing) {
    TempDir src;
    test::CountingRandom random;
    SecretString keyText;
    MakeKeyText(kPwd, keyText);
    WriteFileBytes(src / "a.txt", Text(40000));
    WriteFileBytes(src / "b.txt", Text(50));
    // Builds an archive from files in src, each with the name given beside it; an empty name keeps
    // the file's own name, as the offset arithmetic below assumes.
    auto archive = [&](const std::vector<std::pair<std::string, std::string>>& entries) {
        cZipArchive zip(random);
        for (const auto& [file, name] : entries)
            EXPECT_TRUE(zip.AddFile(src / file, name, {}, keyText, 0, -1));
        EXPECT_TRUE(zip.CompressArchive(src / "z.zip", {}, 6, -2, -2));
        return ReadFileBytes(src / "z.zip");
    };
    const std::string good = archive({{"a.txt", ""}});
    // With one entry named "a.txt", the central directory starts before the 22-byte end record,
    // one 46-byte directory header and the 5-byte name; the next line checks that this lands on
    // the directory's signature.
    const size_t directory = good.size() - 22 - 46 - 5;
    EXPECT_EQ(test::U32(good, directory), zipfmt::kCentralSig);
    std::string badCrc = good;
    badCrc[directory + 16] ^= 1;  // the directory's CRC-32
    std::string flipped = good;
    flipped[30 + 5 + 12 + 100] ^= 0x40;  // inside the compressed data

    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"two entries", archive({{"a.txt", ""}, {"b.txt", ""}})},
        {"a name with a folder", archive({{"a.txt", "../a.txt"}})},
        {"the folder itself", archive({{"a.txt", ".."}})},
        {"cut short", good.substr(0, good.size() / 2)},
        {"no end record", good.substr(0, good.size() - 22)},
        {"a wrong CRC", badCrc},
        {"damaged data", flipped},
        {"not an archive", Text(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir in, out;
        // Each hostile archive is stored as a.txt and encrypted with the compression flag set, so
        // the engine takes it for one of its own compressed files.
        WriteFileBytes(in / "a.txt", c.archive);
        cFile engine;
        int events = 0;
        engine.ErrorTracer = [&](int32_t, const std::string&) { ++events; };
        engine.FileCheckSum(in.path(), "a.txt", kPwd);
        // Encryption accepts any bytes, the non-archive case included; the refusal has to come
        // from the unpacking side.
        ASSERT_EQ(engine.FileEncrypt(in.path(), "a.txt", in.path(), "a.QRVN", kPwd, true, encRC4),
                  "a.QRVN");
        engine.FileCheckSum(in.path(), "a.QRVN", kPwd);
        EXPECT_EQ(engine.FileDecryptZip(in.path(), "a.QRVN", out.path(), kPwd), "");
        // A bad archive counts as a failed compression step: no error event, no output name to
        // clean up, and nothing written to either folder.
        EXPECT_TRUE(engine.ZipStepFailed());
        EXPECT_EQ(events, 0);
        EXPECT_TRUE(engine.LastOutput().empty());
        EXPECT_TRUE(Names(out.path()).empty());
        EXPECT_EQ(Names(in.path()), (std::set<std::string>{"a.txt", "a.QRVN"}));
    }
}

TEST(ZipInOnePass, StopEndsItQuietlyAndRefusalsAreNotZipFailures) {
    TempDir in, work;
    WriteFileBytes(in / "big", test::RandomBytes(6 << 20, 9));
    cFile engine;
    int events = 0;
    engine.ErrorTracer = [&](int32_t, const std::string&) { ++events; };
    // Calling StopProcess from the first status report stops the run once it has started.
    engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                            std::string&) { engine.StopProcess(); };
    engine.FileCheckSum(in.path(), "big", kPwd);
    EXPECT_EQ(engine.FileEncryptZip(in.path(), "big", work.path(), "b.QRVN", kPwd, encAES), "");
    EXPECT_TRUE(engine.ZipStepFailed());
    EXPECT_EQ(events, 0);
    // A stopped encryption reports the partial output it left behind instead of removing it.
    EXPECT_EQ(engine.LastOutput(), work / "b.QRVN");  // the caller removes it

    engine.FileStatus = nullptr;
    engine.FileCheckSum(in.path(), "big", kPwd);
    ASSERT_EQ(engine.FileEncryptZip(in.path(), "big", work.path(), "c.QRVN", kPwd, encAES),
              "c.QRVN");
    // Stopping during decryption leaves the output folder empty and raises no error event.
    engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                            std::string&) { engine.StopProcess(); };
    TempDir out;
    engine.FileCheckSum(work.path(), "c.QRVN", kPwd);
    EXPECT_EQ(engine.FileDecryptZip(work.path(), "c.QRVN", out.path(), kPwd), "");
    EXPECT_TRUE(Names(out.path()).empty());
    EXPECT_EQ(events, 0);

    // A taken output name and a wrong password are the engine's refusals, said as such.
    engine.FileStatus = nullptr;
    engine.FileCheckSum(in.path(), "big", kPwd);
    // c.QRVN now exists, so the same output name is refused; that is not a compression failure and
    // raises exactly one error event.
    EXPECT_EQ(engine.FileEncryptZip(in.path(), "big", work.path(), "c.QRVN", kPwd, encAES), "");
    EXPECT_FALSE(engine.ZipStepFailed());
    EXPECT_EQ(events, 1);
    engine.FileCheckSum(work.path(), "c.QRVN", "wrong12");
    // The wrong password is the second refusal, so the count of error events reaches two.
    EXPECT_EQ(engine.FileDecryptZip(work.path(), "c.QRVN", out.path(), "wrong12"), "");
    EXPECT_FALSE(engine.ZipStepFailed());
    EXPECT_EQ(events, 2);
}

}  // namespace
}  // namespace qrvn
