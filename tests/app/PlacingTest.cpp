// Results put in place by the run: beside what holds their name, never over it; inputs
// removed only once their result is durable; work folders of other runs left alone.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <set>

#include "RunFiles.h"
#include "RunFixture.h"
#include "app/Placement.h"
#include "engine/cFile.h"

namespace qrvn::app::test {
namespace {

// Sets or clears a file's immutable flag; false where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

using Placing = RunFixture;

// An input that cannot be removed once its result is in place is not processed: both
// stay, the end names it, the summary counts it, and the exit status says so.
TEST_F(Placing, AnInputThatCannotBeRemovedIsNamedAndCounted) {
    for (const std::string mode : {"-e", "-d"}) {
        for (bool zip : {false, true}) {
            SCOPED_TRACE(mode + (zip ? " zip" : ""));
            qrvn::test::TempDir data;
            const bool encrypting = mode == "-e";
            std::string input = data / "f.txt";
            WriteFileBytes(input, "keep me");
            if (!encrypting) {
                Run({"-e", input}, {"secret1", "secret1", 1, zip});
                input += ".QRVN";
            }
            const std::string before = ReadFileBytes(input);
            if (!SetImmutable(input, true)) GTEST_SKIP() << "no immutable files here";
            Start({mode, input}, {"secret1", "secret1", 1, zip});
            view->showsRunEnd = true;
            platform->StartTimer().Fire();
            SetImmutable(input, false);

            EXPECT_EQ(ReadFileBytes(input), before);
            EXPECT_EQ(Snapshot(data.path()).size(), 2u) << "no set-aside copy left";
            if (encrypting) {
                EXPECT_TRUE(fs::exists(data / "f.txt.QRVN"));
            } else {
                EXPECT_EQ(ReadFileBytes(data / "f.txt"), "keep me");
            }
            EXPECT_FALSE(HasWorkFolder(data.path()));
            const std::string reason =
                (encrypting ? "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: "
                            : "DECRYPTED, BUT THE ENCRYPTED FILE COULD NOT BE REMOVED: ") +
                input;
            ASSERT_EQ(form->Results().size(), 1u);
            EXPECT_EQ(form->Results()[0].kind, FileResult::Kind::NotRemoved);
            ASSERT_EQ(view->runEnds.size(), 1u);
            EXPECT_EQ(view->runEnds[0].notProcessed, std::vector<std::string>{reason});
            const std::string summary = encrypting
                                            ? "0 files encrypted, 1 not removed, 0 errors - "
                                            : "0 files decrypted, 1 not removed, 0 errors - ";
            EXPECT_EQ(view->runEnds[0].summary.rfind(summary, 0), 0u) << view->runEnds[0].summary;
            EXPECT_NE(RunLog().find(reason), std::string::npos) << RunLog();
            form->RunEndClosed();
            EXPECT_EQ(platform->exitCode, 1);
        }
    }
}

// Work folders of other runs are never used, and their files are never inputs: a live
// copy's is not touched at all; a killed run's is emptied where the person sees it.
TEST_F(Placing, OtherRunsWorkFoldersAreNeitherUsedNorEnumerated) {
    qrvn::test::TempDir elsewhere;
    WriteFileBytes(dir / "x", "x");
    fs::create_directory(dir / ".__TMP_QRVN-killed");
    WriteFileBytes(dir / ".__TMP_QRVN-killed/x.QRVN-ZZ", "stale archive");
    WorkFolders liveCopy;
    const std::string live = liveCopy.Create(dir.path());
    WriteFileBytes(live + "earlier", "in work");
    fs::create_symlink(elsewhere.path(), dir / "__TMP_QRVN");
    Run({"-e", dir.path(), live + "earlier"}, {"secret1", "secret1"});
    EXPECT_TRUE(fs::exists(dir / "x.QRVN"));
    EXPECT_EQ(ReadFileBytes(live + "earlier"), "in work");
    EXPECT_EQ(ReadFileBytes(dir / "x.QRVN-ZZ (interrupted run)"), "stale archive");
    EXPECT_FALSE(fs::exists(dir / ".__TMP_QRVN-killed"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_NE(RunLog().find("NOT PROCESSED, INSIDE A WORK FOLDER: " + live + "earlier"),
              std::string::npos)
        << RunLog();
    EXPECT_EQ(form->LeftoversFound(),
              std::vector<std::string>{"KEPT FROM AN INTERRUPTED RUN, MAY BE INCOMPLETE: " +
                                       dir / "x.QRVN-ZZ (interrupted run)"});
    ASSERT_EQ(form->Results().size(), 2u) << "the folder gave x alone";
    EXPECT_EQ(platform->exitCode, 1);
    // This run's own folder is gone; the live copy's is as it was.
    std::set<std::string> workFolders;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (mFunctions::IsWorkFolderName(e.path().filename().string()))
            workFolders.insert(e.path().string() + "/");
    EXPECT_EQ(workFolders, (std::set<std::string>{live, dir / "__TMP_QRVN/"}));
}

// A result never replaces what holds its name: it goes beside it under a free name, the
// run log names both, and the run does not count as a success.
TEST_F(Placing, ResultsNeverReplaceExistingFiles) {
    WriteFileBytes(dir / "x.txt", "old content");
    Run({"-e", dir / "x.txt"}, {"secret1", "secret1"});
    WriteFileBytes(dir / "x.txt", "newer, read-only");
    ::chmod((dir / "x.txt").c_str(), 0444);
    WriteFileBytes(dir / "r.txt.QRVN", "an older file");
    WriteFileBytes(dir / "r.txt", "r");
    fs::create_symlink(dir / "target", dir / "s.txt.QRVN");
    WriteFileBytes(dir / "s.txt", "s");

    Run({"-d", dir / "x.txt.QRVN"}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "x.txt"), "newer, read-only");
    EXPECT_EQ(ReadFileBytes(dir / "x (2).txt"), "old content");
    EXPECT_FALSE(fs::exists(dir / "x.txt.QRVN"));
    EXPECT_NE(
        RunLog().find("NAME ALREADY TAKEN: " + dir / "x.txt" + " - SAVED AS: " + dir / "x (2).txt"),
        std::string::npos)
        << RunLog();
    EXPECT_EQ(form->Results().at(0).kind, FileResult::Kind::Renamed);
    EXPECT_EQ(platform->exitCode, 1);
    EXPECT_EQ(boxes.questions.size(), 1u);

    Run({"-e", dir / "r.txt", dir / "s.txt"}, {"secret1", "secret1", 1, true});
    EXPECT_EQ(ReadFileBytes(dir / "r.txt.QRVN"), "an older file");
    EXPECT_TRUE(fs::exists(dir / "r.txt (2).QRVN"));
    EXPECT_TRUE(fs::is_symlink(dir / "s.txt.QRVN"));
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_TRUE(fs::exists(dir / "s.txt (2).QRVN"));
    EXPECT_FALSE(fs::exists(dir / "r.txt"));
    EXPECT_EQ(platform->exitCode, 1);
    Run({"-d", dir / "r.txt (2).QRVN"}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "r.txt"), "r");
    EXPECT_EQ(platform->exitCode, 0);
}

// A file named as runs name their own is the person's: encrypted like any other, and its
// decryption saved under a name that no run would take for its own, and named.
TEST_F(Placing, NoResultTakesANameRunsTakeForTheirOwn) {
    struct Case {
        const char* name;
        const char* encryptedAs;  // the name the input's name promises, when it is not a run's
        const char* decryptedAs;
    };
    for (const Case& c : {
             Case{"archive.QRVN-OO", "archive.QRVN-OO.QRVN", "archive.QRVN-OO (2)"},
             Case{".bash_login.QRVN-OO", ".bash_login.QRVN-OO.QRVN", "bash_login.QRVN-OO (2)"},
             Case{"x.QRVN-ZZ", "x.QRVN-ZZ.QRVN", "x.QRVN-ZZ (2)"},
             Case{".qrvn-move-Ab12Cd", "qrvn-move-Ab12Cd.QRVN", "qrvn-move-Ab12Cd"},
             Case{".__TMP_QRVN-Ab12Cd", "__TMP_QRVN-Ab12Cd.QRVN", "__TMP_QRVN-Ab12Cd"},
             Case{"__TMP_QRVN", "__TMP_QRVN.QRVN", "__TMP_QRVN (2)"},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        WriteFileBytes(dir / c.name, "mine");
        WriteFileBytes(dir / "other.txt", "other");
        Run({"-e", dir / c.name}, {"secret1", "secret1"});
        const std::string encrypted = dir / c.encryptedAs;
        EXPECT_TRUE(fs::exists(encrypted));
        EXPECT_FALSE(fs::exists(dir / c.name));
        const std::string promised = dir / (std::string(c.name) + ".QRVN");
        if (encrypted == promised) {
            EXPECT_EQ(platform->exitCode, 0) << RunLog();
        } else {
            EXPECT_EQ(platform->exitCode, 1);
            EXPECT_NE(RunLog().find("NAME RESERVED FOR THE PROGRAM'S OWN FILES: " + promised +
                                    " - SAVED AS: " + encrypted),
                      std::string::npos)
                << RunLog();
        }

        // As a sender would name it.
        fs::rename(encrypted, dir / "sent.QRVN");
        boxes.questions.clear();
        Run({"-d", dir / "sent.QRVN"}, {"secret1"});
        EXPECT_EQ(ReadFileBytes(dir / c.decryptedAs), "mine");
        for (const std::string& q : boxes.questions)
            EXPECT_EQ(q.find("hidden file"), std::string::npos) << q;
        EXPECT_EQ(Snapshot(dir.path()).size(), 2u);
        ASSERT_EQ(form->Results().size(), 1u);
        EXPECT_EQ(form->Results()[0].kind, FileResult::Kind::Renamed);
        EXPECT_EQ(platform->exitCode, 1);
        EXPECT_NE(RunLog().find("NAME RESERVED FOR THE PROGRAM'S OWN FILES: " + dir / c.name +
                                " - SAVED AS: " + dir / c.decryptedAs),
                  std::string::npos)
            << RunLog();
    }
}

TEST_F(Placing, AFileRenamedToItsStoredNameIsReplacedNotRemoved) {
    WriteFileBytes(dir / "doc.txt", "content");
    Run({"-e", dir / "doc.txt"}, {"secret1", "secret1"});
    fs::rename(dir / "doc.txt.QRVN", dir / "doc.txt");
    Run({"-d", dir / "doc.txt"}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "doc.txt"), "content");
    EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
}

// The placing on its own, as the run and the locking use it: no view, no engine.
class PlacingAlone : public ::testing::Test {
  protected:
    struct Logged {
        std::string line;
        InputInWork* in;
    };
    // A result of `content` in a new work folder of dir, and the input it was made from.
    std::string MakeResult(InputInWork& in, const std::string& content) {
        work = placement.CreateWorkFolder(dir.path(), nullptr);
        EXPECT_FALSE(work.empty());
        WriteFileBytes(work + "result", content);
        in.entry = dir / "input";
        WriteFileBytes(in.entry, "input");
        in.removeAfterPlace = in.entry;
        in.inputStat = FileState::Of(in.entry);
        return "result";
    }

    qrvn::test::ScopedLogDir logs;
    qrvn::test::TempDir dir;
    std::vector<Logged> errors;
    Placement placement{[this](const std::string& line, InputInWork* in) {
        if (in) in->Fail(line);
        errors.push_back({line, in});
    }};
    std::string work;
};

// Whatever holds the wanted name, the result takes it only when it is the input itself or
// the encrypted file being locked again as it was left; anything else stays untouched.
TEST_F(PlacingAlone, TheWantedNameIsTakenOnlyFromWhatMayGo) {
    struct Case {
        const char* holder;  // what holds "out" before: "", "other", "input", "opened", "changed"
        const char* placedAs;
    };
    for (const Case& c : {Case{"", "out"}, Case{"other", "out (2)"}, Case{"input", "out"},
                          Case{"opened", "out"}, Case{"changed", "out (2)"}}) {
        SCOPED_TRACE(c.holder);
        const std::string holder = c.holder;
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        errors.clear();
        InputInWork in;
        const std::string result = MakeResult(in, "new content");
        const std::string out = dir / "out";
        if (holder == "input") {
            fs::rename(in.entry, out);
            in.entry = in.removeAfterPlace = out;
            in.inputStat = FileState::Of(out);
        } else if (!holder.empty()) {
            WriteFileBytes(out, "held");
        }
        if (holder == "opened" || holder == "changed") {
            in.replaceName = out;
            in.replaceStat = FileState::Of(out);
            if (holder == "changed") WriteFileBytes(out, "written since");
        }

        ASSERT_TRUE(placement.PlaceResult(in, work, result, dir.path(), "out"));
        EXPECT_EQ(in.placedAs, dir / c.placedAs);
        EXPECT_EQ(ReadFileBytes(in.placedAs), "new content");
        EXPECT_FALSE(fs::exists(work + result));
        EXPECT_FALSE(fs::exists(dir / "input")) << "the input goes once its result is in place";
        if (in.placedAs == out) {
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(in.reason.empty());
        } else {
            const std::string taken = "NAME ALREADY TAKEN: " + out + " - SAVED AS: " + in.placedAs;
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].line, taken);
            EXPECT_EQ(errors[0].in, &in);
            EXPECT_EQ(in.reason, taken);
            EXPECT_EQ(ReadFileBytes(out), holder == "changed" ? "written since" : "held");
        }
        placement.RemoveWorkFolder(work, nullptr);
    }
}

// A result that cannot be placed goes, and an input set aside for it gets its name back:
// the person finds their file as it was, and why.
TEST_F(PlacingAlone, AResultThatCannotBePlacedGoesAndTheInputComesBack) {
    InputInWork in;
    const std::string result = MakeResult(in, "plain copy");
    fs::rename(in.entry, in.entry + ".QRVN-OO");
    in.restoreFrom = in.entry + ".QRVN-OO";
    in.restoreTo = in.entry;
    EXPECT_FALSE(placement.PlaceResult(in, work, result, dir / "gone/", "out"));
    EXPECT_FALSE(fs::exists(work + result));
    EXPECT_EQ(ReadFileBytes(in.entry), "input");
    EXPECT_FALSE(fs::exists(in.restoreFrom));
    EXPECT_EQ(in.reason, FileErrPrefix(FILE_RENAME_ERR) + in.entry);
    EXPECT_TRUE(in.placedAs.empty());
}

// One work folder at a time, made where the inputs are; a folder where none can be made
// says why, and one that still holds files is kept and named as the run's error.
TEST_F(PlacingAlone, WorkFoldersFollowTheRunFromFolderToFolder) {
    std::string reason;
    EXPECT_EQ(placement.WorkFolderFor(dir / "missing/", reason), "");
    EXPECT_EQ(reason, "NOT PROCESSED, NOT FOUND: ");

    const std::string a = dir / "a/", b = dir / "b/";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string workA = placement.WorkFolderFor(a, reason);
    ASSERT_FALSE(workA.empty());
    EXPECT_EQ(reason, "");
    EXPECT_EQ(placement.WorkFolderFor(a, reason), workA);
    EXPECT_TRUE(HasWorkFolder(a));
    const std::string workB = placement.WorkFolderFor(b, reason);
    EXPECT_FALSE(HasWorkFolder(a)) << "left behind when the run moved on";
    WriteFileBytes(workB + "unplaced", "may be the only copy");
    placement.EndRun();
    EXPECT_EQ(ReadFileBytes(workB + "unplaced"), "may be the only copy");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].in, nullptr);
    EXPECT_EQ(errors[0].line, "The work folder still holds files and was left in place: " +
                                  workB.substr(0, workB.size() - 1));
}

// An input queued under the name a killed run set it aside as is queued under its own
// name, once; a folder is settled once a run.
TEST_F(PlacingAlone, SettlingAFolderRenamesWhatIsQueuedThere) {
    fs::create_directory(dir / "__TMP_QRVN");  // an earlier version's run was here
    WriteFileBytes(dir / "a.QRVN-OO", "a");
    WriteFileBytes(dir / "b.QRVN-OO", "b");
    std::deque<QueuedFile> queue = {{dir / "a.QRVN-OO", 1}, {dir / "a", 2}, {dir / "b.QRVN-OO", 3}};
    placement.SettleFolder(dir.path(), queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].path, dir / "a");
    EXPECT_EQ(queue[0].id, 2u);
    EXPECT_EQ(queue[1].path, dir / "b");
    EXPECT_EQ(queue[1].id, 3u);
    EXPECT_EQ(ReadFileBytes(dir / "b"), "b");
    EXPECT_EQ(placement.LeftoversFound().size(), 2u);

    WriteFileBytes(dir / "c.QRVN-OO", "c");
    placement.SettleFolder(dir.path(), queue);
    EXPECT_TRUE(fs::exists(dir / "c.QRVN-OO"));
}
}  // namespace
}  // namespace qrvn::app::test
