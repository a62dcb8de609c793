#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "engine/Failure.h"
#include "engine/mFunctions.h"
#include "engine/mVars.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using namespace mFunctions;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(PathHelpers, Table) {
    EXPECT_EQ(GetFileName("/dir/file.txt"), "file.txt");
    EXPECT_EQ(GetFileName("file.txt"), "file.txt");
    EXPECT_EQ(GetFilePath("/dir/file.txt"), "/dir/");
    EXPECT_EQ(GetFileExt("archive.tar.GZ", true), ".gz");
    EXPECT_EQ(GetFileExt("archive.tar.GZ", false), ".GZ");
    EXPECT_EQ(GetFileBaseName("archive.tar.GZ"), "archive.tar");
    EXPECT_EQ(GetFileExt("README", true), "");
    EXPECT_EQ(GetFileBaseName("README"), "README");
    EXPECT_EQ(GetFileExt(".profile", true), ".profile");
    EXPECT_EQ(GetFileBaseName(".profile"), "");
    EXPECT_EQ(GetFileExt("a.b.", true), ".b.");
    EXPECT_EQ(GetFileBaseName("a.b."), "a");
    EXPECT_THROW(GetFileExt("abc.", true), Failure);  // no dot before the last character
    EXPECT_EQ(fixPath("/dir/", true), "/dir");
    EXPECT_EQ(fixPath("/dir", false), "/dir/");
    EXPECT_EQ(fixPath("/dir/", false), "/dir/");
    EXPECT_EQ(fixPath("  ", true), "  ");
}

TEST(FileServices, ExistsDeleteRename) {
    TempDir dir;
    WriteFileBytes(dir / "a", "1");
    WriteFileBytes(dir / "b", "2");
    EXPECT_TRUE(FileExists(dir / "a"));
    EXPECT_TRUE(FileExists(dir.path()));  // folders count
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_FALSE(FileRename(dir / "a", dir / "b"));  // never replaces
    EXPECT_EQ(ReadFileBytes(dir / "b"), "2");
    EXPECT_TRUE(FileRename(dir / "a", dir / "c"));
    EXPECT_FALSE(FileDelete(dir.path()));  // not a folder
    EXPECT_TRUE(FileDelete(dir / "c"));
    EXPECT_FALSE(FileExists(dir / "c"));
}

TEST(FileServices, MoveReplacesWithinAndAcrossFileSystems) {
    TempDir dir;
    WriteFileBytes(dir / "src", "new");
    WriteFileBytes(dir / "dst", "old");
    EXPECT_TRUE(FileMove(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadFileBytes(dir / "dst"), "new");

    struct stat shm {
    }, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    const std::string src = "/dev/shm/qrvn-move-" + std::to_string(::getpid());
    WriteFileBytes(src, std::string(3 << 20, 'm'));
    ::chmod(src.c_str(), 0640);
    EXPECT_TRUE(FileMove(src, dir / "dst"));
    EXPECT_FALSE(FileExists(src));
    EXPECT_EQ(ReadFileBytes(dir / "dst"), std::string(3 << 20, 'm'));
    struct stat st {};
    ::stat((dir / "dst").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(FileExists(dir / "dst.qrvn-move"));
}

TEST(Logs, ProcedureErrorLogAndRunLogFormats) {
    test::ScopedLogDir logs;
    try {
        throw Failure(53, "File not found");
    } catch (...) {
        LogProcError("mFileMasking.GetDestMaskFileName()");
    }
    const std::regex entry(
        "mFileMasking\\.GetDestMaskFileName\\(\\)\r\n\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"
        "Errore N\\.: 53\r\n Desc\\.: File not found\r\n\r\n");
    const std::string log = ReadFileBytes(logs.path() + "QRVN_error.log");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;

    mVars::gsRunLog = logs.path() + "Quorvane01012026.txt";
    WriteRunLog("PASSWORD_ERROR: /x");
    WriteRunLog("second");
    const std::string run = ReadFileBytes(mVars::gsRunLog);
    mVars::gsRunLog.clear();
    EXPECT_TRUE(std::regex_match(
        run, std::regex("[0-9/]+ [0-9:]+: PASSWORD_ERROR: /x\r\n[0-9/]+ [0-9:]+: second\r\n")))
        << run;
}

class RecordingLauncher : public IProcessLauncher {
  public:
    std::vector<std::vector<std::string>> calls;
    std::vector<int> answers;
    int Run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        return calls.size() <= answers.size() ? answers[calls.size() - 1] : 0;
    }
};

TEST(ShellOpen, OpensWithArgumentsAndFallsBackToTheFolder) {
    RecordingLauncher launcher;
    SetProcessLauncher(&launcher);
    launcher.answers = {0};
    EXPECT_EQ(ShellOpen("/docs/a b;$(rm -rf x).txt"), 0);
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0],
              (std::vector<std::string>{"xdg-open", "/docs/a b;$(rm -rf x).txt"}));

    launcher.calls.clear();
    launcher.answers = {3, 0};  // nothing associated
    EXPECT_EQ(ShellOpen("/docs/file.unknown"), 0);
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[1], (std::vector<std::string>{"xdg-open", "/docs/"}));

    launcher.calls.clear();
    launcher.answers = {0};
    ShellOpen("-f");  // never an option
    EXPECT_EQ(launcher.calls[0][1], "./-f");
    SetProcessLauncher(nullptr);
}

}  // namespace
}  // namespace qrvn
