// Many small files placed in groups: every input still comes back, each is reported as
// itself, and what goes wrong with one costs only that one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "RunFiles.h"
#include "RunFixture.h"
#include "app/TestPause.h"
#include "app/WorkFolders.h"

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

// Acts once, at the first input's removal, for as long as it lives.
class AtRemoval {
  public:
    explicit AtRemoval(std::function<void()> act) {
        SetPauseHandler([this, act = std::move(act)](const char* point) {
            if (std::string(point) != stop::kInputRemoval || m_done) return;
            m_done = true;
            act();
        });
    }
    ~AtRemoval() { SetPauseHandler({}); }
    AtRemoval(const AtRemoval&) = delete;
    AtRemoval& operator=(const AtRemoval&) = delete;
    bool done() const { return m_done; }

  private:
    bool m_done = false;
};

// What the input is at the very moment of its removal decides: a line added, a version
// saved by rename, or the file removed by another program is never lost nor misreported.
// One file alone and a group, both ways, with and without compression.
TEST_F(GroupCommit, AnInputIsRemovedOnlyWhileItIsTheFileRead) {
    using Kind = FileResult::Kind;
    for (const std::string mode : {"-e", "-d"}) {
        for (const bool zip : {false, true}) {
            for (const int files : {1, 5}) {
                for (const std::string change : {"append", "replace", "remove"}) {
                    SCOPED_TRACE(mode + (zip ? " zip " : " ") + std::to_string(files) + " " +
                                 change);
                    fs::remove_all(dir.path());
                    fs::create_directories(dir.path());
                    for (int i = 0; i < files; ++i)
                        WriteFileBytes(dir / Name(i), "text " + std::to_string(i));
                    const bool encrypting = mode == "-e";
                    if (!encrypting) {
                        Run({"-e", dir.path()}, {"secret1", "secret1", 1, zip});
                        ASSERT_EQ(platform->exitCode, 0) << RunLog();
                    }
                    const std::string input = dir / (Name(0) + (encrypting ? "" : ".QRVN"));
                    const std::string result = encrypting ? input + ".QRVN" : dir / Name(0);
                    const std::string before = ReadFileBytes(input);
                    std::string now;
                    AtRemoval at([&] {
                        if (change == "append") {
                            std::ofstream(input, std::ios::app) << "a line more\n";
                        } else if (change == "replace") {
                            WriteFileBytes(input + ".new", "saved anew");
                            fs::rename(input + ".new", input);
                        } else {
                            fs::remove(input);
                        }
                        now = fs::exists(input) ? ReadFileBytes(input) : "";
                    });
                    Run({mode, dir.path()}, {"secret1", "secret1", 1, zip});
                    ASSERT_TRUE(at.done());
                    EXPECT_FALSE(HasWorkFolder(dir.path()));
                    const FileResult* first = nullptr;
                    for (const FileResult& r : form->Results()) {
                        if (r.path == input)
                            first = &r;
                        else
                            EXPECT_EQ(r.kind, Kind::Done) << r.path << ": " << r.reason;
                    }
                    ASSERT_NE(first, nullptr);
                    if (change == "remove") {
                        EXPECT_EQ(first->kind, Kind::Done);
                        EXPECT_EQ(form->Notes(),
                                  std::vector<std::string>{
                                      "REMOVED BY ANOTHER PROGRAM MEANWHILE: " + input});
                        EXPECT_EQ(platform->exitCode, 0) << RunLog();
                        EXPECT_FALSE(fs::exists(input));
                    } else {
                        const std::string said =
                            "FILE CHANGED WHILE IN WORK, KEPT BESIDE ITS RESULT: " + input;
                        EXPECT_EQ(first->kind, Kind::NotRemoved);
                        EXPECT_EQ(first->reason, said);
                        EXPECT_NE(RunLog().find(said), std::string::npos) << RunLog();
                        EXPECT_EQ(platform->exitCode, 1);
                        EXPECT_EQ(ReadFileBytes(input), now);
                        EXPECT_NE(now, before);
                        fs::rename(input, dir / "kept");
                    }
                    // The result of what was read is in place, whole.
                    if (encrypting) {
                        Run({"-d", result}, {"secret1"});
                        EXPECT_EQ(platform->exitCode, 0) << RunLog();
                    }
                    EXPECT_EQ(ReadFileBytes(dir / Name(0)), "text 0");
                }
            }
        }
    }
}

// A copy working in the same folder keeps the input it has noted: this run leaves it,
// says so, does the rest, and does not end as a success.
TEST_F(GroupCommit, AnInputAnotherRunHasNotedIsLeftToIt) {
    for (const int files : {1, 6}) {
        SCOPED_TRACE(files);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        for (int i = 0; i < files; ++i) WriteFileBytes(dir / Name(i), "text " + std::to_string(i));
        WorkFolders other;
        const std::string work = other.Create(dir.path());
        ASSERT_TRUE(other.BeginEntry(work, dir / Name(0), false));
        Start({"-e", dir.path()}, {"secret1", "secret1"});
        view->showsRunEnd = true;
        platform->StartTimer().Fire();
        ASSERT_EQ(view->runEnds.size(), 1u);
        const std::string said = "IN WORK BY ANOTHER RUN: " + dir / Name(0);
        EXPECT_EQ(view->runEnds[0].notProcessed, std::vector<std::string>{said});
        EXPECT_NE(RunLog().find(said), std::string::npos) << RunLog();
        form->RunEndClosed();
        EXPECT_EQ(platform->exitCode, 1);
        EXPECT_EQ(ReadFileBytes(dir / Name(0)), "text 0");
        EXPECT_FALSE(fs::exists(dir / (Name(0) + ".QRVN")));
        for (int i = 1; i < files; ++i) EXPECT_TRUE(fs::exists(dir / (Name(i) + ".QRVN")));
        // Once that run is over, the input is anyone's.
        EXPECT_TRUE(other.Remove(work));
        Run({"-e", dir / Name(0)}, {"secret1", "secret1"});
        EXPECT_EQ(platform->exitCode, 0) << RunLog();
        EXPECT_TRUE(fs::exists(dir / (Name(0) + ".QRVN")));
    }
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
