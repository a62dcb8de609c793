#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "crypto/cAES.h"
#include "crypto/cRC4.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct Recorder {
    std::vector<std::pair<int32_t, std::string>> errors;
    std::vector<std::pair<int64_t, int64_t>> status;  // size, remaining
    std::vector<std::string> operations;

    void Attach(cFile& engine) {
        engine.ErrorTracer = [this](int32_t code, const std::string& text) {
            errors.emplace_back(code, text);
        };
        engine.FileStatus = [this](const std::string&, const std::string&, int64_t size,
                                   int64_t remaining, std::string& op) {
            status.emplace_back(size, remaining);
            operations.push_back(op);
        };
    }
};

std::string Encrypt(cFile& engine, const TempDir& dir, const std::string& name,
                    const std::string& out, int32_t type, const std::string& pwd = "secret") {
    engine.FileCheckSum(dir.path(), name, pwd);
    return engine.FileEncrypt(dir.path(), name, dir.path(), out, pwd, false, type);
}

std::string Decrypt(cFile& engine, const std::string& inFolder, const std::string& name,
                    const std::string& outFolder, const std::string& out = {},
                    const std::string& pwd = "secret") {
    engine.FileCheckSum(inFolder, name, pwd);
    return engine.FileDecrypt(inFolder, name, outFolder, out, pwd);
}

TEST(FileEngine, RoundTripsAroundTheChunkLimitForBothCiphers) {
    const size_t sizes[] = {0, 1, 8388607, 8388608, 8388609, 20000000};
    for (int32_t type : {encRC4, encAES}) {
        for (size_t size : sizes) {
            TempDir dir, out;
            const std::string data = test::RandomBytes(size, static_cast<uint32_t>(size));
            WriteFileBytes(dir / "in.bin", data);
            cFile engine;
            ASSERT_EQ(Encrypt(engine, dir, "in.bin", "in.bin.QRVN", type), "in.bin.QRVN");
            EXPECT_EQ(std::filesystem::file_size(dir / "in.bin.QRVN"), size + 201);
            // No output name: the stored name is used.
            ASSERT_EQ(Decrypt(engine, dir.path(), "in.bin.QRVN", out.path()), "in.bin")
                << "type " << type << " size " << size;
            EXPECT_TRUE(ReadFileBytes(out / "in.bin") == data)
                << "type " << type << " size " << size;
        }
    }
}

TEST(FileEngine, EveryChunkRestartsTheKeystream) {
    // Zeros show the keystream itself: a whole chunk, read and written in several pieces,
    // then a second chunk that starts it again, each made here on its own.
    const size_t second = 1048577;
    TempDir dir;
    WriteFileBytes(dir / "z", std::string(8388608 + second, '\0'));
    for (int32_t type : {encRC4, encAES}) {
        SCOPED_TRACE(type);
        cFile engine;
        ASSERT_FALSE(Encrypt(engine, dir, "z", "z.QRVN", type).empty());
        const std::string enc = ReadFileBytes(dir / "z.QRVN");
        std::filesystem::remove(dir / "z.QRVN");
        crypto::Bytes ks(8388608, 0);
        if (type == encRC4) {
            crypto::cRC4().EncryptByte(ks, "secret" + KeySuffix());
        } else {
            crypto::cAES aes;
            ASSERT_TRUE(aes.AesKeystream("secret" + KeySuffix(), ks.size(), ks));
        }
        const std::string chunk(ks.begin(), ks.end());
        EXPECT_TRUE(enc.substr(201, 8388608) == chunk);
        EXPECT_TRUE(enc.substr(201 + 8388608) == chunk.substr(0, second));
    }
}

TEST(FileEngine, StatusEventsCarryTheChunkSizes) {
    TempDir dir;
    WriteFileBytes(dir / "big", std::string(20000000, 'a'));
    cFile engine;
    Recorder rec;
    rec.Attach(engine);
    ASSERT_FALSE(Encrypt(engine, dir, "big", "big.QRVN", encRC4).empty());
    EXPECT_EQ(rec.status, (std::vector<std::pair<int64_t, int64_t>>{
                              {20000000, 11611392}, {20000000, 3222784}, {20000000, 0}}));
    EXPECT_EQ(rec.operations, (std::vector<std::string>{"ENC", "ENC", "ENC"}));
    rec.status.clear();
    rec.operations.clear();
    TempDir out;
    ASSERT_FALSE(Decrypt(engine, dir.path(), "big.QRVN", out.path()).empty());
    EXPECT_EQ(rec.status.size(), 3u);
    EXPECT_EQ(rec.operations.front(), "DEC");
    EXPECT_TRUE(rec.errors.empty());

    // An empty input: a header and no event.
    rec.status.clear();
    WriteFileBytes(dir / "empty", "");
    ASSERT_EQ(Encrypt(engine, dir, "empty", "empty.QRVN", encAES), "empty.QRVN");
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.QRVN"), 201u);
    EXPECT_TRUE(rec.status.empty());
}

TEST(FileEngine, ErrorCodesAndMessages) {
    TempDir dir, out;
    WriteFileBytes(dir / "plain", "hello world");
    cFile engine;
    Recorder rec;
    rec.Attach(engine);
    ASSERT_FALSE(Encrypt(engine, dir, "plain", "enc", encRC4).empty());
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    struct Case {
        std::function<std::string()> call;
        int32_t code;
        std::string message;
    };
    const Case cases[] = {
        {[&] {
             return engine.FileEncrypt(dir.path(), "missing", dir.path(), "x", "secret", false,
                                       encRC4);
         },
         5, "FILE_NOT_EXIST: " + dir / "missing"},
        {[&] { return Encrypt(engine, dir, "enc", "enc2", encRC4); }, 2,
         "FILE_ALREADY_ENCRYPTED: " + dir / "enc"},
        {[&] { return Decrypt(engine, dir.path(), "plain", out.path(), "p"); }, 3,
         "FILE_NO_ENCRYPTED OR WRONG VERSION: " + dir / "plain"},
        {[&] { return Decrypt(engine, dir.path(), "enc", out.path(), "p", "wrong!"); }, 1,
         "PASSWORD_ERROR: " + dir / "enc"},
        {[&] {
             engine.FileCheckSum(dir.path(), "plain", "secret");
             return engine.FileEncrypt(dir.path(), "plain", dir / "no-such-folder/", "x", "secret",
                                       false, encRC4);
         },
         4, "FILE_AREADY_EXIST: " + dir / "no-such-folder/x"},
        {[&] {
             engine.FileCheckSum(dir.path(), "dangling", "secret");
             return std::string();
         },
         6, "FILE_IS_READ_ONLY: " + dir / "dangling"},
    };
    for (const auto& c : cases) {
        rec.errors.clear();
        EXPECT_EQ(c.call(), "");
        ASSERT_EQ(rec.errors.size(), 1u) << c.message;
        EXPECT_EQ(rec.errors[0].first, c.code);
        EXPECT_EQ(rec.errors[0].second, c.message);
    }

    // An unknown cipher gives nothing, silently.
    rec.errors.clear();
    engine.FileCheckSum(dir.path(), "plain", "secret");
    EXPECT_EQ(engine.FileEncrypt(dir.path(), "plain", dir.path(), "x3", "secret", false, 3), "");
    EXPECT_TRUE(rec.errors.empty());
}

TEST(FileEngine, StopDuringSecondChunkLeavesTwoWholeChunks) {
    TempDir dir;
    WriteFileBytes(dir / "big", std::string(20000000, 'b'));
    cFile engine;
    Recorder rec;
    rec.Attach(engine);
    int chunks = 0;
    engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                            std::string&) {
        if (++chunks == 2) engine.StopProcess();
    };
    EXPECT_EQ(Encrypt(engine, dir, "big", "big.QRVN", encAES), "");
    EXPECT_EQ(std::filesystem::file_size(dir / "big.QRVN"), 201u + 2 * 8388608u);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], std::make_pair(int32_t{7}, "PROC_STOPPED: " + dir / "big.QRVN"));
    EXPECT_FALSE(engine.IsZip());
    EXPECT_EQ(engine.EncType(), 0);
    // The next operation starts with the stop request cleared.
    EXPECT_EQ(Encrypt(engine, dir, "big", "again.QRVN", encRC4), "again.QRVN");
}

// An output name that is taken belongs to someone: it is refused, never replaced or
// written through.
TEST(FileEngine, ExistingOutputIsRefusedAndNeverTouched) {
    TempDir dir, elsewhere;
    WriteFileBytes(dir / "in", "data");
    WriteFileBytes(dir / "old.QRVN", std::string(1000, 'o'));
    WriteFileBytes(elsewhere / "victim", "keep me");
    std::filesystem::create_symlink(elsewhere / "victim", dir / "link.QRVN");
    cFile engine;
    Recorder rec;
    rec.Attach(engine);
    EXPECT_EQ(Encrypt(engine, dir, "in", "old.QRVN", encRC4), "");
    EXPECT_EQ(Encrypt(engine, dir, "in", "link.QRVN", encRC4), "");
    ASSERT_EQ(rec.errors.size(), 2u);
    EXPECT_EQ(rec.errors[0], std::make_pair(4, "FILE_AREADY_EXIST: " + dir / "old.QRVN"));
    EXPECT_TRUE(engine.LastOutput().empty());
    EXPECT_EQ(ReadFileBytes(dir / "old.QRVN"), std::string(1000, 'o'));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.QRVN"));
    EXPECT_EQ(ReadFileBytes(elsewhere / "victim"), "keep me");

    // Decryption likewise leaves a file of the stored name alone.
    ASSERT_EQ(Encrypt(engine, dir, "in", "new.QRVN", encRC4), "new.QRVN");
    WriteFileBytes(elsewhere / "in", "theirs");
    EXPECT_EQ(Decrypt(engine, dir.path(), "new.QRVN", elsewhere.path()), "");
    EXPECT_EQ(ReadFileBytes(elsewhere / "in"), "theirs");
}

// What was checked is what is read: an input replaced by a link or by another file after
// it was looked at is refused in every step that opens it, and nothing is written.
TEST(FileEngine, AnInputReplacedSinceItWasCheckedIsRefused) {
    using Swap = void (*)(const TempDir&);
    const std::pair<const char*, Swap> swaps[] = {
        {"a link to another file",
         [](const TempDir& d) {
             std::filesystem::remove(d / "in");
             std::filesystem::create_symlink(d / "other", d / "in");
         }},
        {"another file renamed over it",
         [](const TempDir& d) {
             WriteFileBytes(d / "swap", "someone else's");
             std::filesystem::rename(d / "swap", d / "in");
         }},
        {"the same file, written to", [](const TempDir& d) { WriteFileBytes(d / "in", "new"); }},
    };
    for (const auto& [what, swap] : swaps) {
        SCOPED_TRACE(what);
        for (int step = 0; step < 3; ++step) {  // encrypt, compress, decrypt
            TempDir dir;
            WriteFileBytes(dir / "other", "secret of another file");
            WriteFileBytes(dir / "in", "checked content");
            cFile engine;
            if (step == 2) {
                ASSERT_EQ(Encrypt(engine, dir, "in", "in.QRVN", encRC4), "in.QRVN");
                std::filesystem::rename(dir / "in.QRVN", dir / "keep");
                std::filesystem::rename(dir / "in", dir / "plain");
                std::filesystem::rename(dir / "keep", dir / "in");
            }
            const FileState checked = FileState::Of(dir / "in");
            engine.ExpectInput(dir / "in", checked);
            engine.FileCheckSum(dir.path(), "in", "secret");
            Recorder rec;
            rec.Attach(engine);
            swap(dir);
            std::string made;
            if (step == 0) made = engine.FileEncrypt(dir.path(), "in", dir.path(), "out", "secret");
            if (step == 1) made = engine.ZipFile(dir.path(), "in", dir.path(), "out", "secret");
            if (step == 2) made = engine.FileDecrypt(dir.path(), "in", dir.path(), "out", "secret");
            EXPECT_EQ(made, "");
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
            ASSERT_EQ(rec.errors.size(), 1u);
            EXPECT_EQ(rec.errors[0].second,
                      "FILE_IS_READ_ONLY: " + dir / "in" + " (replaced since it was checked)");
        }
    }
    // The file that was checked, unchanged, is read as ever.
    TempDir dir;
    WriteFileBytes(dir / "in", "checked content");
    cFile engine;
    engine.ExpectInput(dir / "in", FileState::Of(dir / "in"));
    EXPECT_EQ(Encrypt(engine, dir, "in", "in.QRVN", encRC4), "in.QRVN");
}

TEST(FileEngine, OutputsKeepTheInputsOwnerAndPermissionBits) {
    TempDir dir, out;
    for (mode_t mode : {0600, 0640, 0755}) {
        const std::string n = std::to_string(mode);
        WriteFileBytes(dir / n, "private");
        ASSERT_EQ(::chmod((dir / n).c_str(), mode), 0);
        cFile engine;
        ASSERT_FALSE(Encrypt(engine, dir, n, n + ".QRVN", encAES).empty());
        struct stat st {};
        ASSERT_EQ(::stat((dir / (n + ".QRVN")).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        ASSERT_FALSE(Decrypt(engine, dir.path(), n + ".QRVN", out.path(), "back" + n).empty());
        ASSERT_EQ(::stat((out / ("back" + n)).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    // Root encrypting another user's file: the owner can still read the result.
    WriteFileBytes(dir / "theirs", "data");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    cFile engine;
    ASSERT_FALSE(Encrypt(engine, dir, "theirs", "theirs.QRVN", encRC4).empty());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "theirs.QRVN").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// Damaged or hostile files are refused before anything is written.
TEST(FileEngine, RefusesShortFilesAndHostileStoredNames) {
    crypto::cRC4 rc4;
    crypto::KeyMaterialCache keys;
    struct Case {
        std::string storedName;
        int64_t declaredSize;
        size_t actualSize;
    };
    const Case cases[] = {
        {"ok.txt", 1000, 999},   // shorter than its header says
        {"ok.txt", 1000, 1001},  // longer: the bytes after would be lost
        {"../evil", 10, 10},     // leaves the destination
        {"a/b", 10, 10},        {"..", 10, 10}, {".", 10, 10}, {"", 10, 10},
    };
    for (const auto& c : cases) {
        TempDir dir, out;
        const EncHeader h =
            BuildHeader(c.storedName, "secret", false, encRC4, c.declaredSize, rc4, keys);
        WriteFileBytes(dir / "f.QRVN", std::string(h.bytes.begin(), h.bytes.end()) +
                                           std::string(c.actualSize, 'x'));
        cFile engine;
        Recorder rec;
        rec.Attach(engine);
        EXPECT_EQ(Decrypt(engine, dir.path(), "f.QRVN", out.path()), "") << c.storedName;
        ASSERT_EQ(rec.errors.size(), 1u) << c.storedName;
        EXPECT_EQ(rec.errors[0].first, 3);
        EXPECT_EQ(rec.errors[0].second, "FILE_NO_ENCRYPTED OR WRONG VERSION: " + dir / "f.QRVN");
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << c.storedName;
    }
}

TEST(FileEngine, BlankOutputNameIsRefused) {
    TempDir dir;
    WriteFileBytes(dir / "in", "data");
    cFile engine;
    Recorder rec;
    rec.Attach(engine);
    EXPECT_EQ(Encrypt(engine, dir, "in", "  ", encRC4), "");
    EXPECT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir / "in"), "data");
}

// A full disk must end in the abort path, never in a success; the caller learns why the
// output could not be written or created.
TEST(FileEngine, WriteFailureIsNeverASuccess) {
    TempDir dir;
    WriteFileBytes(dir / "in", std::string(3 << 20, 'w'));
    const int status = test::RunWithFileSizeLimit(1 << 20, [&] {
        cFile engine;
        engine.FileCheckSum(dir.path(), "in", "secret");
        const bool failed =
            engine.FileEncrypt(dir.path(), "in", dir.path(), "out", "secret", false, encRC4)
                .empty();
        return failed && engine.LastErrno() == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "a truncated output was reported as a success, or not why";
    cFile engine;
    EXPECT_EQ(Encrypt(engine, dir, "in", std::string(256, 'x'), encRC4), "");
    EXPECT_EQ(engine.LastErrno(), ENAMETOOLONG);
    EXPECT_EQ(Encrypt(engine, dir, "in", "in.QRVN", encRC4), "in.QRVN");
    EXPECT_EQ(engine.LastErrno(), 0);
}

TEST(FileEngine, PasswordsTheHeaderCannotHoldAreRefused) {
    TempDir dir;
    WriteFileBytes(dir / "in", "data");
    cFile engine;
    EXPECT_EQ(Encrypt(engine, dir, "in", "a", encRC4, "elevenchars"), "");
    EXPECT_EQ(Encrypt(engine, dir, "in", "b", encRC4, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E!!"),
              "");
    EXPECT_EQ(Encrypt(engine, dir, "in", "c", encRC4, "tenchars!!"), "c");
    EXPECT_EQ(Encrypt(engine, dir, "in", "d", encAES,
                      "\xE2\x82\xAC"
                      "uro5"),
              "d");
    TempDir out;
    EXPECT_EQ(Decrypt(engine, dir.path(), "d", out.path(), {},
                      "\xE2\x82\xAC"
                      "uro5"),
              "in");
}

}  // namespace
}  // namespace qrvn
