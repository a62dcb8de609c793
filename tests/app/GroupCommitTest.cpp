// Many small files placed in groups: every input still comes back, each is reported as
// itself, and what goes wrong with one costs only that one.
#include <cstdio>
#include <filesystem>
#include <set>

#include "RunFiles.h"
#include "RunFixture.h"

namespace qrvn::app::test {
namespace {

class GroupCommit : public RunFixture {
  protected:
    // A whole run with `watch` called whenever the run lets events through.
    void RunWatching(const std::vector<std::string>& args, const Answer& answer,
                     std::function<void()> watch) {
        Start(args, answer);
        platform->onDoEvents = std::move(watch);
        platform->StartTimer().Fire();
        ASSERT_TRUE(platform->ended) << "the run did not end the program";
    }
};

std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    return name;
}

size_t FilesInWork(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (mFunctions::IsWorkFolderName(e.path().filename().string()))
            for (const auto& f : fs::directory_iterator(e.path()))
                n += f.path().filename() != ".qrvn-run";
    return n;
}

TEST_F(GroupCommit, ManyFilesInTwoFoldersGoThereAndBack) {
    const std::string a = dir / "a/", b = dir / "b/";
    fs::create_directories(a);
    fs::create_directories(b);
    for (int i = 0; i < 150; ++i) WriteFileBytes(a + Name(i), RandomBytes(4096 + i, i));
    // A file of more than one chunk goes alone, between groups.
    WriteFileBytes(a + "f075-big.bin", RandomBytes(9 << 20, 99));
    for (int i = 0; i < 3; ++i) WriteFileBytes(b + Name(i), RandomBytes(100, 200 + i));
    const auto before = Snapshot(dir.path());
    size_t mostWaiting = 0;
    const auto watch = [&] { mostWaiting = std::max(mostWaiting, FilesInWork(a)); };

    for (const int cipher : {2, 1}) {
        RunWatching({"-e", a, b}, {"secret1", "secret1", cipher}, watch);
        EXPECT_EQ(platform->exitCode, 0) << RunLog();
        const auto encrypted = Snapshot(dir.path());
        EXPECT_EQ(encrypted.size(), before.size());
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(encrypted.count(path + ".QRVN")) << path;
        EXPECT_FALSE(HasWorkFolder(a));
        // Each input is reported as itself, in the order it was queued.
        ASSERT_EQ(form->Results().size(), before.size());
        for (size_t i = 1; i < form->Results().size(); ++i)
            EXPECT_LT(form->Results()[i - 1].id, form->Results()[i].id);
        for (const FileResult& r : form->Results()) EXPECT_EQ(r.kind, FileResult::Kind::Done);

        RunWatching({"-d", a, b}, {"secret1"}, watch);
        EXPECT_EQ(platform->exitCode, 0) << RunLog();
        EXPECT_EQ(Snapshot(dir.path()), before);
        EXPECT_EQ(form->Summary().rfind("154 files decrypted, 0 errors", 0), 0u) << form->Summary();
    }
    // Results waited together, and never more than a group's worth.
    EXPECT_GT(mostWaiting, 1u);
    EXPECT_LE(mostWaiting, 64u);
}

TEST_F(GroupCommit, WhatGoesWrongWithOneInputCostsOnlyThatOne) {
    for (int i = 0; i < 8; ++i) WriteFileBytes(dir / Name(i), "text " + std::to_string(i));
    WriteFileBytes(dir / "same.txt", "first");
    Run({"-e", dir.path()}, {"secret1", "secret1"});
    fs::rename(dir / "same.txt.QRVN", dir / "copy1.QRVN");
    WriteFileBytes(dir / "same.txt", "second");
    Run({"-e", dir / "same.txt"}, {"secret1", "secret1"});
    fs::rename(dir / "same.txt.QRVN", dir / "copy2.QRVN");
    WriteFileBytes(dir / "other.txt", "other password");
    Run({"-e", dir / "other.txt"}, {"other12", "other12"});

    // A result waits in work while later inputs are processed: its input is changed then.
    std::string changed;
    RunWatching({"-d", dir.path()}, {"secret1"}, [&] {
        if (!changed.empty() || FilesInWork(dir.path()) < 3) return;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (mFunctions::IsWorkFolderName(e.path().filename().string()))
                for (const auto& f : fs::directory_iterator(e.path()))
                    if (changed.empty() && f.path().filename().string().starts_with("f0"))
                        changed = dir / (f.path().filename().string() + ".QRVN");
        if (!changed.empty()) WriteFileBytes(changed, "x");
    });
    EXPECT_EQ(platform->exitCode, 1);
    const std::string log = RunLog();
    // Two encrypted files of one stored name: both come back, the second beside the first.
    EXPECT_EQ(std::set<std::string>(
                  {ReadFileBytes(dir / "same.txt"), ReadFileBytes(dir / "same (2).txt")}),
              std::set<std::string>({"first", "second"}));
    EXPECT_NE(log.find("NAME ALREADY TAKEN: " + dir / "same.txt"), std::string::npos) << log;
    // A wrong password and a change while waiting keep their inputs, and only those.
    EXPECT_TRUE(fs::exists(dir / "other.txt.QRVN"));
    EXPECT_NE(log.find("PASSWORD_ERROR: " + dir / "other.txt.QRVN"), std::string::npos) << log;
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(ReadFileBytes(changed), "x");
    EXPECT_FALSE(fs::exists(changed.substr(0, changed.size() - 5)));
    EXPECT_NE(log.find("FILE CHANGED WHILE IN WORK, NOT PROCESSED: " + changed), std::string::npos)
        << log;
    for (int i = 0; i < 8; ++i)
        if (dir / (Name(i) + ".QRVN") != changed)
            EXPECT_EQ(ReadFileBytes(dir / Name(i)), "text " + std::to_string(i));
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    size_t failed = 0;
    for (const FileResult& r : form->Results()) failed += r.kind == FileResult::Kind::Failed;
    EXPECT_EQ(failed, 2u);
}

TEST_F(GroupCommit, AStopPlacesWhatWasDoneAndNamesTheRest) {
    for (int i = 0; i < 10; ++i) WriteFileBytes(dir / Name(i), "text " + std::to_string(i));
    RunWatching({"-e", dir.path()}, {"secret1", "secret1"}, [&] {
        if (form->bRunning() && FilesInWork(dir.path()) == 4) form->cmdCancel_Click();
    });
    EXPECT_EQ(platform->exitCode, 2);
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    size_t done = 0;
    for (const FileResult& r : form->Results()) {
        const std::string name = fs::path(r.path).filename();
        if (r.kind == FileResult::Kind::Done) {
            ++done;
            EXPECT_TRUE(fs::exists(r.path + ".QRVN") && !fs::exists(r.path)) << r.path;
        } else {
            EXPECT_EQ(r.reason, "PROC_STOPPED: " + r.path);
            EXPECT_EQ(ReadFileBytes(r.path),
                      "text " + std::to_string(std::stoi(name.substr(1, 3))));
        }
    }
    // What was finished before the stop is in place.
    EXPECT_GE(done, 3u);
    EXPECT_EQ(form->Summary(), "stopped: " + std::to_string(done) + " of 10 files done");
}

}  // namespace
}  // namespace qrvn::app::test
