#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/cFile.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "zip/cZipArchive.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(CompressionStep, PacksUnderTheBareNameAndUnpacksByteIdentical) {
    TempDir in, work, out;
    const std::string data = test::RandomBytes(300000, 3) + std::string(300000, 'z');
    WriteFileBytes(in / "report.doc", data);
    cFile engine;
    std::vector<std::string> ops, names;
    std::vector<std::pair<int64_t, int64_t>> progress;
    engine.FileStatus = [&](const std::string& folder, const std::string& name, int64_t total,
                            int64_t remaining, std::string& op) {
        names.push_back(folder + name);
        ops.push_back(op);
        progress.emplace_back(total, remaining);
    };
    int errors = 0;
    engine.ErrorTracer = [&](int32_t, const std::string&) { ++errors; };
    ASSERT_EQ(engine.ZipFile(in.path(), "report.doc", work.path(), "report.doc.QRVN-ZZ", "secret1"),
              "report.doc.QRVN-ZZ");
    EXPECT_TRUE(std::filesystem::exists(in / "report.doc"));  // not deleted unless asked
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front(), "ARC");
    EXPECT_EQ(names.front(), in / "report.doc");  // progress names the file being packed
    EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{600000, 0}));

    // One entry under the bare name, readable by a peer with the key text as password.
    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(work / "report.doc.QRVN-ZZ"));
    EXPECT_EQ(zip.FileCount(), 1);
    EXPECT_EQ(std::get<std::string>(zip.FileInfo(int64_t{0}, 0)), "report.doc");

    ASSERT_EQ(engine.UnzipFile(work.path(), "report.doc.QRVN-ZZ", out.path(), "secret1"),
              "report.doc");
    EXPECT_TRUE(ReadFileBytes(out / "report.doc") == data);
    EXPECT_EQ(errors, 0);

    // ZipFile may delete its input once the archive exists.
    ASSERT_FALSE(
        engine.ZipFile(in.path(), "report.doc", work.path(), "again", "secret1", true).empty());
    EXPECT_FALSE(std::filesystem::exists(in / "report.doc"));
}

TEST(CompressionStep, APrivateFileStaysPrivateThroughTheArchive) {
    TempDir in, work, out;
    WriteFileBytes(in / "p.txt", "private");
    ASSERT_EQ(::chmod((in / "p.txt").c_str(), 0600), 0);
    cFile engine;
    ASSERT_FALSE(engine.ZipFile(in.path(), "p.txt", work.path(), "p.zz", "secret1").empty());
    EXPECT_EQ(std::filesystem::status(work / "p.zz").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(engine.UnzipFile(work.path(), "p.zz", out.path(), "secret1"), "p.txt");
    EXPECT_EQ(std::filesystem::status(out / "p.txt").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(CompressionStep, WrongKeyTextFailsWithoutAnEngineEvent) {
    TempDir in, work, out;
    WriteFileBytes(in / "a.txt", "some text");
    cFile engine;
    int errors = 0;
    engine.ErrorTracer = [&](int32_t, const std::string&) { ++errors; };
    ASSERT_FALSE(engine.ZipFile(in.path(), "a.txt", work.path(), "a.zz", "secret1").empty());
    EXPECT_EQ(engine.UnzipFile(work.path(), "a.zz", out.path(), "wrong12"), "");
    EXPECT_EQ(errors, 0);
    // The class's own text says why; nothing half-written is left in the target.
    cZipArchive zip;
    ASSERT_TRUE(zip.OpenArchive(work / "a.zz"));
    EXPECT_FALSE(zip.Extract(out.path(), {}, "wrong12"));
    EXPECT_EQ(zip.LastError().rfind("Invalid password", 0), 0u) << zip.LastError();
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST(CompressionStep, StopEndsEitherStepQuietly) {
    TempDir in, work, out;
    WriteFileBytes(in / "big", test::RandomBytes(6 << 20, 9));
    cFile engine;
    int errors = 0;
    engine.ErrorTracer = [&](int32_t, const std::string&) { ++errors; };
    engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                            std::string&) { engine.StopProcess(); };
    EXPECT_EQ(engine.ZipFile(in.path(), "big", work.path(), "big.zz", "secret1"), "");

    engine.FileStatus = nullptr;
    ASSERT_FALSE(engine.ZipFile(in.path(), "big", work.path(), "big2.zz", "secret1").empty());
    engine.FileStatus = [&](const std::string&, const std::string&, int64_t, int64_t,
                            std::string&) { engine.StopProcess(); };
    EXPECT_EQ(engine.UnzipFile(work.path(), "big2.zz", out.path(), "secret1"), "");
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(std::filesystem::exists(out / "big"));

    // A stop during a ZIP step does not carry over into the next encryption.
    engine.FileStatus = nullptr;
    engine.FileCheckSum(in.path(), "big", "secret1");
    EXPECT_EQ(engine.FileEncrypt(in.path(), "big", out.path(), "big.QRVN", "secret1", true, encAES),
              "big.QRVN");
}

}  // namespace
}  // namespace qrvn
