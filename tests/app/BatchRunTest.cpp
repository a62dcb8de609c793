#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "RunFixture.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/FullDisk.h"
#include "zip/cZipArchive.h"

namespace qrvn::app::test {
namespace {

namespace fs = std::filesystem;
using qrvn::test::RandomBytes;
using qrvn::test::ReadFileBytes;
using qrvn::test::WriteFileBytes;

// Whether a run's work folder is still in the folder.
bool HasWorkFolder(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (mFunctions::IsWorkFolderName(e.path().filename().string())) return true;
    return false;
}

// Every regular file below root with its content, by path relative to root.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path());
    }
    return files;
}

// Sets or clears a file's immutable flag; false where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

using BatchRun = RunFixture;

TEST_F(BatchRun, EncryptsTwoFoldersAndDecryptsThemBack) {
    struct Config {
        int cipher;
        bool masking;
        bool zip;
    };
    for (const Config& cfg :
         {Config{1, false, false}, Config{2, false, false}, Config{1, true, false},
          Config{2, true, true}, Config{1, false, true}}) {
        qrvn::test::TempDir root;
        const std::string a = root / "a/", b = root / "b/";
        fs::create_directories(a);
        fs::create_directories(b);
        WriteFileBytes(a + "one.txt", "first file");
        WriteFileBytes(a + "two.BIN", RandomBytes(100000, 7));
        WriteFileBytes(b + "three.txt", "");
        const auto before = Snapshot(root.path());

        mVars::MaskingSettings = {};
        if (cfg.masking) {
            auto& m = mVars::MaskingSettings;
            m.MaskingEnabled = m.FileMasking = m.FileNameIndexed = true;
            m.ManualFileName = "FILE_";
            m.ExtMasking = m.ExtKeep = m.AddQrvnExt = true;
        }
        Run({"-e", a, b}, {"secret1", "secret1", cfg.cipher, cfg.zip});
        EXPECT_EQ(form->lTotFiles(), 3);
        EXPECT_EQ(view->titles.at(1), "FOUND 3 files");
        const auto encrypted = Snapshot(root.path());
        if (cfg.masking) {
            // Indices run down in processing order.
            EXPECT_TRUE(encrypted.count("a/FILE_3.txt.QRVN"));
            EXPECT_TRUE(encrypted.count("a/FILE_2.bin.QRVN"));
            EXPECT_TRUE(encrypted.count("b/FILE_1.txt.QRVN"));
        } else {
            EXPECT_TRUE(encrypted.count("a/one.txt.QRVN"));
            EXPECT_TRUE(encrypted.count("a/two.BIN.QRVN"));
            EXPECT_TRUE(encrypted.count("b/three.txt.QRVN"));
        }
        EXPECT_EQ(encrypted.size(), 3u);  // no ".QRVN-OO" or ".QRVN-ZZ" left behind
        EXPECT_FALSE(HasWorkFolder(a));

        mVars::MaskingSettings = {};
        Run({"-d", a, b}, {"secret1"});
        EXPECT_EQ(Snapshot(root.path()), before) << "cipher " << cfg.cipher;
        EXPECT_FALSE(HasWorkFolder(a));
        EXPECT_TRUE(boxes.questions.empty());
        EXPECT_EQ(platform->exitCode, 0);
    }
}

TEST_F(BatchRun, SkipsWhatIsAlreadyDoneWithoutLogging) {
    WriteFileBytes(dir / "plain.txt", "plain");
    WriteFileBytes(dir / "x.dat", "data");
    Run({"-e", dir / "x.dat"}, {"secret1", "secret1"});
    ASSERT_TRUE(fs::exists(dir / "x.dat.QRVN"));

    Run({"-e", dir / "x.dat.QRVN"}, {"secret1", "secret1"});
    EXPECT_EQ(view->fileLabels.back(), "ALREADY ENCRYOPTED: x.dat.QRVN");
    Run({"-d", dir / "plain.txt"}, {"secret1"});
    EXPECT_EQ(view->fileLabels.back(), "NOT ENCRYPTED: plain.txt");
    EXPECT_EQ(RunLog(), "");
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(ReadFileBytes(dir / "plain.txt"), "plain");
    EXPECT_TRUE(fs::exists(dir / "x.dat.QRVN"));
    // Not processed is not a success, though nothing went wrong.
    EXPECT_EQ(platform->exitCode, 1);
    ASSERT_EQ(form->Results().size(), 1u);
    EXPECT_EQ(form->Results()[0].kind, FileResult::Kind::Skipped);
    EXPECT_EQ(form->Results()[0].reason, "NOT ENCRYPTED: " + dir / "plain.txt");
}

TEST_F(BatchRun, WrongPasswordKeepsTheFileLogsOnceAndAsksOnce) {
    WriteFileBytes(dir / "x.dat", "data");
    Run({"-e", dir / "x.dat"}, {"secret1", "secret1"});
    const std::string enc = ReadFileBytes(dir / "x.dat.QRVN");
    Run({"-d", dir / "x.dat.QRVN"}, {"wrong12"});
    EXPECT_EQ(ReadFileBytes(dir / "x.dat.QRVN"), enc);
    const std::string log = RunLog();
    EXPECT_NE(log.find(": PASSWORD_ERROR: " + dir / "x.dat.QRVN" + "\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(boxes.questions,
              std::vector<std::string>{"Errors have occurred. Do you want to open the log?"});
    ASSERT_FALSE(launcher.calls.empty());
    EXPECT_EQ(launcher.calls.back(), (std::vector<std::string>{"xdg-open", mVars::gsRunLog}));
    EXPECT_EQ(platform->exitCode, 1);
}

TEST_F(BatchRun, StopDuringTheSecondChunkLosesNothing) {
    WriteFileBytes(dir / "big", std::string(20000000, 'b'));
    WriteFileBytes(dir / "small", "small");
    const auto before = Snapshot(dir.path());
    int events = 0;
    Start({"-e", dir / "big", dir / "small"}, {"secret1", "secret1", 2});
    platform->onDoEvents = [&] {
        if (form->bRunning() && ++events == 2) form->cmdCancel_Click();  // answered Yes
    };
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    EXPECT_TRUE(view->hidden);
    EXPECT_EQ(boxes.questions.front(),
              "Interrupting processes, some files won't be encrypted/decrypted! Proceed anyway?");
    EXPECT_EQ(Snapshot(dir.path()), before);  // nothing else left, the rest not processed
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    ASSERT_EQ(form->Results().size(), 2u);
    EXPECT_EQ(form->Results()[1].kind, FileResult::Kind::Failed);
    EXPECT_EQ(platform->exitCode, 2);
    // The run log and the summary name the inputs, not the abandoned work file, and the
    // user who stopped is asked nothing more.
    EXPECT_EQ(form->Summary(), "stopped: 0 of 2 files done");
    for (const std::string name : {"big", "small"}) {
        EXPECT_NE(RunLog().find(": PROC_STOPPED: " + dir / name + "\r\n"), std::string::npos)
            << RunLog();
    }
    EXPECT_EQ(boxes.questions.size(), 1u);
}

TEST_F(BatchRun, TheEndSaysWhatEveryInputBecame) {
    WriteFileBytes(dir / "done.txt", std::string(3000, 'd'));
    WriteFileBytes(dir / "skipped.dat", "s");
    Run({"-e", dir / "skipped.dat"}, {"secret1", "secret1"});
    fs::create_symlink(dir / "done.txt", dir / "link.txt");

    Start({"-e", dir / "done.txt", dir / "skipped.dat.QRVN", dir / "link.txt"},
          {"secret1", "secret1"});
    view->showsRunEnd = true;
    platform->nowMs = 50000;
    form->FileDone = [this](const FileResult&) { platform->nowMs += 1400; };
    platform->StartTimer().Fire();
    // The view shows the end and ends the program when it is closed: nothing is asked.
    ASSERT_FALSE(platform->ended);
    EXPECT_TRUE(boxes.questions.empty());
    ASSERT_EQ(view->runEnds.size(), 1u);
    const RunEnd& end = view->runEnds[0];
    EXPECT_EQ(end.summary,
              "1 file encrypted, 1 skipped (already encrypted), 1 error - 2.9 KiB in 4.2 s");
    EXPECT_EQ(end.notProcessed,
              (std::vector<std::string>{"ALREADY ENCRYOPTED: " + dir / "skipped.dat.QRVN",
                                        "NOT PROCESSED, SYMBOLIC LINK: " + dir / "link.txt"}));
    EXPECT_TRUE(end.errors);
    form->cmdRunLog_Click();
    ASSERT_FALSE(launcher.calls.empty());
    EXPECT_EQ(launcher.calls.back(), (std::vector<std::string>{"xdg-open", mVars::gsRunLog}));
    form->RunEndClosed();
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 1);
}

// A size limit and a name too long give no engine event, or one that names a work file:
// the run says what happened to which input, and goes on with the next.
TEST_F(BatchRun, WriteFailuresSayWhyAndTheRunGoesOn) {
    for (bool zip : {false, true}) {
        qrvn::test::TempDir data;
        WriteFileBytes(data / "big", RandomBytes(3 << 20, 5));
        WriteFileBytes(data / "small", "small");
        const std::string tooLong = data / std::string(255, 'L');
        WriteFileBytes(tooLong, "long");
        const std::string expected =
            "NOT PROCESSED, FILE TOO LARGE FOR THE SIZE LIMIT: " + data / "big" +
            "\nNOT PROCESSED, NAME TOO LONG: " + tooLong + "\n";
        const int status = qrvn::test::RunWithFileSizeLimit(1 << 20, [&] {
            Run({"-e", data / "big", tooLong, data / "small"}, {"secret1", "secret1", 1, zip});
            std::string said;
            for (const std::string& r : form->NotProcessed()) said += r + "\n";
            const bool summary = form->Summary().rfind("1 file encrypted, 2 errors - ", 0) == 0;
            return platform->exitCode == 1 && said == expected && summary ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "zip " << zip << "\n" << RunLog();
        EXPECT_EQ(ReadFileBytes(data / "big"), RandomBytes(3 << 20, 5));
        EXPECT_EQ(ReadFileBytes(tooLong), "long");
        EXPECT_TRUE(fs::exists(data / "small.QRVN"));
        EXPECT_FALSE(HasWorkFolder(data.path()));
        EXPECT_NE(RunLog().find("NAME TOO LONG: " + tooLong), std::string::npos) << RunLog();
    }
}

// An input that cannot be removed once its result is in place is not processed: both
// stay, the end names it, the summary counts it, and the exit status says so.
TEST_F(BatchRun, AnInputThatCannotBeRemovedIsNamedAndCounted) {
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

// Without the window's end view, the question at the end says "errors" only when the
// summary counts some.
TEST_F(BatchRun, TheLogQuestionSaysErrorsOnlyWhenThereAreSome) {
    WriteFileBytes(dir / "x.txt", "x");
    WriteFileBytes(dir / "x.txt.QRVN", "someone else's");
    boxes.answers = {false};
    Run({"-e", dir / "x.txt"}, {"secret1", "secret1"});
    EXPECT_EQ(form->Summary().rfind("0 files encrypted, 1 saved under another name, 0 errors", 0),
              0u)
        << form->Summary();
    EXPECT_EQ(boxes.questions,
              std::vector<std::string>{
                  "Not every file was processed as asked. Do you want to open the log?"});
    EXPECT_EQ(platform->exitCode, 1);
}

TEST_F(BatchRun, StopWithoutARunEndsAtTheStopTimersFirstTick) {
    Start({"-e"}, {});
    form->cmdCancel_Click();
    EXPECT_TRUE(view->hidden);
    EXPECT_FALSE(platform->ended);
    platform->StopTimer().Fire();
    EXPECT_TRUE(platform->ended);
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(BatchRun, OpeningAFileDecryptsItInPlaceAndOpensTheResult) {
    const std::string folder = dir / "my -f folder/";
    fs::create_directories(folder);
    WriteFileBytes(folder + "report.doc", "report");
    Run({"-e", folder + "report.doc"}, {"secret1", "secret1"});
    launcher.calls.clear();
    // The path arrives as separate words, relative to where the program was started.
    cwd = dir.path().substr(0, dir.path().size() - 1);
    Start({"-f", "my", "-f", "folder/report.doc.QRVN"}, {"secret1"});
    ASSERT_EQ(form->colFiles().size(), 1u);
    EXPECT_EQ(form->colFiles().front().path, folder + "report.doc.QRVN");
    // Decryption hides what only encryption needs.
    bool passwordViewChecked = false;
    platform->onDoEvents = [&] {
        if (passwordViewChecked || !view->controls[Ctl::picPassword].visible) return;
        passwordViewChecked = true;
        EXPECT_FALSE(view->controls[Ctl::txtPwd2].visible);
        EXPECT_FALSE(view->controls[Ctl::optEnc0].visible);
        EXPECT_FALSE(view->controls[Ctl::cmdOpt].visible);
    };
    platform->StartTimer().Fire();
    EXPECT_EQ(ReadFileBytes(folder + "report.doc"), "report");
    // Until the user chooses, the encrypted file stays: a kill leaves both, never the plain
    // text alone.
    EXPECT_TRUE(fs::exists(folder + "report.doc.QRVN"));
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0], (std::vector<std::string>{"xdg-open", folder + "report.doc"}));
    EXPECT_FALSE(HasWorkFolder(folder)) << "opened before the work folder was gone";
    // The file stays open until the user chooses; keeping it is the old way.
    EXPECT_FALSE(platform->ended);
    EXPECT_TRUE(view->controls[Ctl::picOpen].visible);
    form->cmdKeepOpen_Click();
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_EQ(ReadFileBytes(folder + "report.doc"), "report");
    EXPECT_FALSE(fs::exists(folder + "report.doc.QRVN"));
    EXPECT_EQ(form->Summary(), "1 file decrypted, kept readable");
    EXPECT_EQ(form->NotProcessed(), std::vector<std::string>{"report.doc stays readable"});
}

// LOCK AGAIN gives back the file that was opened: its name, cipher and compression, with
// the edits inside; a file gone meanwhile is not locked, and a taken name is not replaced.
TEST_F(BatchRun, OpenedFilesAreLockedAgain) {
    struct Case {
        int cipher;
        bool zip;
        std::string then;  // "edit", "rename", "take"
    };
    for (const Case& c : {Case{1, false, "edit"}, Case{2, true, "edit"}, Case{2, false, "rename"},
                          Case{1, true, "take"}}) {
        SCOPED_TRACE(c.then);
        qrvn::test::TempDir data;
        WriteFileBytes(data / "notes.txt", "first draft");
        Run({"-e", data / "notes.txt"}, {"secret1", "secret1", c.cipher, c.zip});
        fs::rename(data / "notes.txt.QRVN", data / "masked.QRVN");
        Start({"-f", data / "masked.QRVN"}, {"secret1"});
        platform->StartTimer().Fire();
        ASSERT_FALSE(platform->ended);
        ASSERT_EQ(form->OpenedFiles().size(), 1u);
        if (c.then == "edit") WriteFileBytes(data / "notes.txt", "second draft");
        if (c.then == "rename") fs::rename(data / "notes.txt", data / "renamed.txt");
        if (c.then == "take") WriteFileBytes(data / "masked.QRVN", "someone else's");
        form->cmdLockAgain_Click();
        ASSERT_TRUE(platform->ended);
        const OpenedFile& f = form->OpenedFiles()[0];
        EXPECT_FALSE(HasWorkFolder(data.path()));
        if (c.then == "rename") {
            EXPECT_EQ(f.state, OpenedFile::State::Gone);
            EXPECT_EQ(ReadFileBytes(data / "renamed.txt"), "first draft");
            EXPECT_EQ(platform->exitCode, 1);
            continue;
        }
        EXPECT_EQ(f.state, OpenedFile::State::Locked);
        const std::string locked = c.then == "take" ? "masked (2).QRVN" : "masked.QRVN";
        if (c.then == "take") {
            EXPECT_EQ(ReadFileBytes(data / "masked.QRVN"), "someone else's");
        }
        EXPECT_FALSE(fs::exists(data / "notes.txt"));
        EXPECT_EQ(platform->exitCode, c.then == "take" ? 1 : 0);
        cFile engine;
        engine.FileCheckSum(data.path(), locked, "secret1");
        EXPECT_EQ(engine.EncType(), c.cipher);
        EXPECT_EQ(engine.IsZip(), c.zip);
        Run({"-d", data / locked}, {"secret1"});
        EXPECT_EQ(ReadFileBytes(data / "notes.txt"),
                  c.then == "edit" ? "second draft" : "first draft");
    }
}

// Users who want the one-way trip keep it: the setting is stored, read at the next start,
// and "-f" then ends as soon as the file is open.
TEST_F(BatchRun, KeepDecryptedSettingEndsOnceTheFileIsOpen) {
    WriteFileBytes(dir / "a.txt", "a");
    Run({"-e", dir / "a.txt"}, {"secret1", "secret1"});
    EXPECT_TRUE(mVars::gbAskLockAgain);
    Start({"-e"}, {});
    view->onShowOptions = [] { mVars::gbAskLockAgain = false; };
    form->cmdOpt_Click();
    MemoryKeyStore stored = platform->store;
    mVars::gbAskLockAgain = true;

    form.reset();
    platform = std::make_unique<FakePlatform>();
    platform->store = stored;
    platform->args = {"-f", dir / "a.txt.QRVN"};
    view = std::make_unique<RecordingView>();
    form = std::make_unique<f1>(*view, *platform);
    platform->onWait = [this] {
        view->Type(Ctl::txtPwd, "secret1");
        form->cmdOk_Click();
    };
    form->Form_Load();
    EXPECT_FALSE(mVars::gbAskLockAgain);
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "a");
}

// Closing the window while files are open asks whether to lock them first.
TEST_F(BatchRun, ClosingTheOpenViewAsksToLockEveryOpenFile) {
    WriteFileBytes(dir / "a.txt", "a");
    WriteFileBytes(dir / "b.txt", "b");
    Run({"-e", dir / "a.txt", dir / "b.txt"}, {"secret1", "secret1"});
    Start({"-f", dir / "a.txt.QRVN"}, {"secret1"});
    form->Form_LinkExecute(dir / "b.txt.QRVN");
    platform->StartTimer().Fire();
    ASSERT_EQ(form->OpenedFiles().size(), 2u);
    EXPECT_TRUE(view->controls[Ctl::cmdLockAll].visible);
    boxes.answers = {true};
    form->cmdClose_Click();
    EXPECT_EQ(boxes.questions.back(), "Lock 2 open files again before closing?");
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "a.txt.QRVN"));
    EXPECT_TRUE(fs::exists(dir / "b.txt.QRVN"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

// Named paths that are not plain files with one name are refused, and named at the end:
// none of them is dropped without a word or ends with status 0.
TEST_F(BatchRun, LinksSpecialFilesAndMissingPathsAreRefusedAndNamed) {
    WriteFileBytes(dir / "target", "target");
    fs::create_symlink(dir / "target", dir / "link");
    WriteFileBytes(dir / "multi", "multi");
    ASSERT_EQ(::link((dir / "multi").c_str(), (dir / "multi2").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    Run({"-e", dir / "link", dir / "multi", dir / "fifo", dir / "missing"}, {"secret1", "secret1"});
    EXPECT_EQ(platform->exitCode, 1);
    ASSERT_EQ(form->Results().size(), 4u);
    for (const auto& r : form->Results()) EXPECT_EQ(r.kind, FileResult::Kind::Failed) << r.path;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "multi"), "multi");
    EXPECT_FALSE(fs::exists(dir / "link.QRVN"));
    EXPECT_FALSE(fs::exists(dir / "multi.QRVN"));
    const std::string log = RunLog();
    EXPECT_NE(log.find("NOT PROCESSED, SYMBOLIC LINK: " + dir / "link"), std::string::npos) << log;
    EXPECT_NE(log.find("NOT PROCESSED, MORE THAN ONE LINK: " + dir / "multi"), std::string::npos);
    EXPECT_NE(log.find("NOT PROCESSED, NOT A REGULAR FILE: " + dir / "fifo"), std::string::npos);
    EXPECT_NE(log.find("NOT PROCESSED, NOT FOUND: " + dir / "missing"), std::string::npos);
}

// Work folders of other runs are never used, and their files are never inputs: a live
// copy's is not touched at all; a killed run's is emptied where the person sees it.
TEST_F(BatchRun, OtherRunsWorkFoldersAreNeitherUsedNorEnumerated) {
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
TEST_F(BatchRun, ResultsNeverReplaceExistingFiles) {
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

// The header keeps 150 bytes of a name. A longer one comes back whole when the encrypted
// file's name (or the archive) still carries it; one that only a masked name stands for
// comes back cut, which encryption names as a warning and decryption as another name.
TEST_F(BatchRun, LongNamesComeBackWholeOrAreNamed) {
    const std::string longName = std::string(195, 'n') + ".docx";
    const std::string cut = longName.substr(0, 150);
    struct Case {
        bool masking, zip, whole;
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, true},
                          Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(std::string(c.masking ? "masked" : "plain") + (c.zip ? " zip" : ""));
        qrvn::test::TempDir data;
        WriteFileBytes(data / longName, "long");
        mVars::MaskingSettings = {};
        if (c.masking) {
            auto& m = mVars::MaskingSettings;
            m.MaskingEnabled = m.FileMasking = m.FileNameIndexed = true;
            m.ManualFileName = "M";
            m.ExtMasking = m.ExtKeep = m.AddQrvnExt = true;
        }
        Run({"-e", data.path()}, {"secret1", "secret1", 1, c.zip});
        mVars::MaskingSettings = {};
        EXPECT_EQ(platform->exitCode, 0);
        const auto warned =
            c.whole ? std::vector<std::string>{}
                    : std::vector<std::string>{"NAME KEPT ONLY IN PART: " + data / longName};
        EXPECT_EQ(form->Notes(), warned);
        const std::string encrypted = c.masking ? "M1.docx.QRVN" : longName + ".QRVN";
        ASSERT_TRUE(fs::exists(data / encrypted));
        Run({"-d", data.path()}, {"secret1"});
        EXPECT_EQ(platform->exitCode, 0);
        const std::string back = c.whole ? longName : cut;
        EXPECT_EQ(ReadFileBytes(data / back), "long");
        EXPECT_EQ(Snapshot(data.path()).size(), 1u);
        const auto renamed = c.masking ? std::vector<std::string>{data / encrypted + " -> " + back}
                                       : std::vector<std::string>{};
        EXPECT_EQ(form->Notes(), renamed);
    }
    // Two names that share their first 150 bytes are stored alike; both come back whole.
    WriteFileBytes(dir / (cut + "-one"), "one");
    WriteFileBytes(dir / (cut + "-two"), "two");
    Run({"-e", dir.path()}, {"secret1", "secret1"});
    Run({"-d", dir.path()}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / (cut + "-one")), "one");
    EXPECT_EQ(ReadFileBytes(dir / (cut + "-two")), "two");
    EXPECT_EQ(platform->exitCode, 0);
}

// A hidden file from an encrypted file whose own name does not announce it is asked about
// first; a refusal keeps the encrypted file and names it.
TEST_F(BatchRun, AHiddenStoredNameIsAskedAboutAndAnotherNameIsNamed) {
    WriteFileBytes(dir / ".bash_login", "echo planted");
    Run({"-e", dir / ".bash_login"}, {"secret1", "secret1"});
    const std::string sent = dir / "holiday-photos.QRVN";
    fs::rename(dir / ".bash_login.QRVN", sent);
    const std::string question =
        "holiday-photos.QRVN holds a hidden file, \".bash_login\". Decrypt it under that name?";

    boxes.answers = {false, false};
    Run({"-d", sent}, {"secret1"});
    EXPECT_FALSE(fs::exists(dir / ".bash_login"));
    EXPECT_TRUE(fs::exists(sent));
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    EXPECT_EQ(boxes.questions.at(0), question);
    EXPECT_EQ(form->NotProcessed(),
              std::vector<std::string>{"NOT DECRYPTED, HIDDEN NAME REFUSED: " + sent +
                                       " -> .bash_login"});
    EXPECT_EQ(platform->exitCode, 1);

    boxes.questions.clear();
    Run({"-d", sent}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / ".bash_login"), "echo planted");
    EXPECT_FALSE(fs::exists(sent));
    EXPECT_EQ(boxes.questions, std::vector<std::string>{question}) << "a note is no error";
    EXPECT_EQ(form->Notes(), std::vector<std::string>{sent + " -> .bash_login"});
    EXPECT_NE(RunLog().find(sent + " -> .bash_login"), std::string::npos) << RunLog();
    EXPECT_EQ(platform->exitCode, 0);

    // Its own name announces it: nothing to ask or to say.
    Run({"-e", dir / ".bash_login"}, {"secret1", "secret1"});
    boxes.questions.clear();
    Run({"-d", dir / ".bash_login.QRVN"}, {"secret1"});
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(form->Notes().empty());
    EXPECT_EQ(platform->exitCode, 0);
}

// A file written to while it is encrypted is kept as it now is, and nothing else is made.
TEST_F(BatchRun, AFileChangedInWorkIsKept) {
    for (bool zip : {false, true}) {
        qrvn::test::TempDir data;
        WriteFileBytes(data / "log", std::string(10 << 20, 'l'));
        bool appended = false;
        Start({"-e", data / "log"}, {"secret1", "secret1", 2, zip});
        platform->onDoEvents = [&] {
            if (form->bRunning() && !appended) {
                appended = true;
                FILE* f = std::fopen((data / "log").c_str(), "a");
                std::fputs("appended while in work", f);
                std::fclose(f);
            }
        };
        platform->StartTimer().Fire();
        ASSERT_TRUE(appended);
        EXPECT_EQ(ReadFileBytes(data / "log"),
                  std::string(10 << 20, 'l') + "appended while in work");
        EXPECT_EQ(Snapshot(data.path()).size(), 1u) << "zip " << zip;
        EXPECT_FALSE(HasWorkFolder(data.path()));
        EXPECT_NE(RunLog().find("FILE CHANGED WHILE IN WORK, NOT PROCESSED: "), std::string::npos);
        EXPECT_EQ(platform->exitCode, 1);
    }
}

// A compressed decryption that fails after it unpacked leaves no plain text behind: the
// encrypted file still holds the data.
TEST_F(BatchRun, AFailedCompressedDecryptionLeavesNoPlainText) {
    WriteFileBytes(dir / "secret.txt", std::string(3 << 20, 's'));
    Run({"-e", dir / "secret.txt"}, {"secret1", "secret1", 1, true});
    ASSERT_EQ(platform->exitCode, 0);
    bool touched = false;
    Start({"-d", dir / "secret.txt.QRVN"}, {"secret1"});
    platform->onDoEvents = [&] {
        if (form->bRunning() && !touched && HasWorkFolder(dir.path())) {
            touched = true;
            FILE* f = std::fopen((dir / "secret.txt.QRVN").c_str(), "a");
            std::fputs("x", f);
            std::fclose(f);
        }
    };
    platform->StartTimer().Fire();
    ASSERT_TRUE(touched);
    EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "secret.txt"));
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    EXPECT_EQ(platform->exitCode, 1);
}

// A compressed file is made by whoever knows the password: what its archive names cannot
// decide where anything is written.
TEST_F(BatchRun, CraftedArchivesWriteNothingOutsideAndAreRefused) {
    const std::vector<std::vector<std::string>> archives = {
        {".ssh/authorized_keys"},
        {"docs/planted.sh"},
        {"innocent.txt", "second.txt"},
    };
    int i = 0;
    for (const auto& entries : archives) {
        const std::string name = "crafted" + std::to_string(++i) + ".QRVN";
        qrvn::test::TempDir work;
        cZipArchive zip;
        for (const std::string& entry : entries) {
            WriteFileBytes(work / "payload", "planted by " + entry);
            ASSERT_TRUE(zip.AddFile(work / "payload", entry, {}, "secret1" + KeySuffix()));
        }
        ASSERT_TRUE(zip.CompressArchive(work / "innocent.txt"));
        cFile engine;
        engine.FileCheckSum(work.path(), "innocent.txt", "secret1");
        ASSERT_EQ(engine.FileEncrypt(work.path(), "innocent.txt", dir.path(), name, "secret1", true,
                                     encAES),
                  name);
    }
    fs::create_directory(dir / "docs");
    const auto before = Snapshot(dir.path());
    Run({"-d", dir.path()}, {"secret1"});
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir / ".ssh"));
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    const std::string log = RunLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_NE(log.find("FILE_UNZIP_ERR: " + dir / "crafted1.QRVN"), std::string::npos);
    EXPECT_EQ(platform->exitCode, 1);
}

// Names that are no text, or hold a backslash, come back byte for byte through the ZIP
// step; and while a password is held the process leaves no core dump.
TEST_F(BatchRun, CompressedNamesComeBackAsTheyWere) {
    const std::string names[] = {"back\\slash.txt", "latin1-\xe9t\xe9.txt", "tab\there"};
    for (const auto& n : names) WriteFileBytes(dir / n, "content of " + n);
    const auto before = Snapshot(dir.path());
    Run({"-e", dir.path()}, {"secret1", "secret1", 2, true});
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    EXPECT_EQ(platform->exitCode, 0) << RunLog();
    Run({"-d", dir.path()}, {"secret1"});
    EXPECT_EQ(Snapshot(dir.path()), before) << RunLog();
    EXPECT_EQ(platform->exitCode, 0);
}

TEST_F(BatchRun, NoFreeMaskedNameLeavesTheInputAndSaysSo) {
    WriteFileBytes(dir / "a.txt", "a");
    WriteFileBytes(dir / "FIXED1.txt.QRVN", "taken");
    auto& m = mVars::MaskingSettings;
    m.MaskingEnabled = m.FileMasking = m.FileNameIndexed = true;
    m.ManualFileName = "FIXED";
    m.ExtMasking = m.ExtKeep = m.AddQrvnExt = true;
    Run({"-e", dir / "a.txt"}, {"secret1", "secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "a");
    EXPECT_EQ(ReadFileBytes(dir / "FIXED1.txt.QRVN"), "taken");
    EXPECT_NE(RunLog().find("NO FREE NAME FOR: " + dir / "a.txt"), std::string::npos) << RunLog();
    EXPECT_EQ(platform->exitCode, 1);
}

TEST_F(BatchRun, AFileRenamedToItsStoredNameIsReplacedNotRemoved) {
    WriteFileBytes(dir / "doc.txt", "content");
    Run({"-e", dir / "doc.txt"}, {"secret1", "secret1"});
    fs::rename(dir / "doc.txt.QRVN", dir / "doc.txt");
    Run({"-d", dir / "doc.txt"}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "doc.txt"), "content");
    EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
}

TEST_F(BatchRun, NoArgumentsShowsTheInstallationViewAndInstalls) {
    Start({}, {});
    EXPECT_TRUE(view->controls[Ctl::picWaiting].visible);
    platform->StartTimer().Fire();
    EXPECT_TRUE(view->controls[Ctl::picInstall].visible);
    EXPECT_FALSE(view->controls[Ctl::picWaiting].visible);
    EXPECT_FALSE(view->controls[Ctl::chkAssocia].checked);
    EXPECT_FALSE(platform->ended);
    view->SetChecked(Ctl::chkAssocia, true);
    form->chkAssocia_Click();
    EXPECT_EQ(boxes.infos, std::vector<std::string>{"Quorvane Encryptor, Successfully installed!"});
    EXPECT_TRUE(view->closed);
    EXPECT_TRUE(platform->ended);

    // Unticked at a later start: the message says when Thunar shows it.
    boxes.infos.clear();
    form.reset();
    platform->ended = false;
    platform->timers.clear();
    form = std::make_unique<f1>(*view, *platform);
    form->Form_Load();
    platform->StartTimer().Fire();
    EXPECT_TRUE(view->controls[Ctl::chkAssocia].checked);
    view->SetChecked(Ctl::chkAssocia, false);
    form->chkAssocia_Click();
    EXPECT_EQ(boxes.infos,
              std::vector<std::string>{"Quorvane Encryptor Successfully uninstalled! A "
                                       "running Thunar shows the change after it "
                                       "restarts."});
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::ClassesRoot, ".QRVN"));
}

TEST_F(BatchRun, AFailedInstallationIsShownAndTakesBackItsKeys) {
    // The keys are written, but the file-manager files cannot be.
    struct FailingExporter : IDesktopExporter {
        bool Publish(const IKeyStore&, ShellChange) override { return false; }
        std::string LastError() const override { return "Not a folder: /home/u/.local/share"; }
    } exporter;
    form.reset();
    platform = std::make_unique<FakePlatform>();
    platform->exporter = &exporter;
    view = std::make_unique<RecordingView>();
    form = std::make_unique<f1>(*view, *platform);
    form->Form_Load();
    platform->StartTimer().Fire();
    view->SetChecked(Ctl::chkAssocia, true);
    form->chkAssocia_Click();
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_NE(boxes.warnings[0].find("could not be installed"), std::string::npos);
    EXPECT_NE(boxes.warnings[0].find("/home/u/.local/share"), std::string::npos)
        << boxes.warnings[0];
    EXPECT_TRUE(boxes.infos.empty());
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 1);
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::ClassesRoot, ".QRVN"));
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::CurrentUser, cReg::kMenuBase + "ENCRYPT"));

    // A removal that cannot be published is not reported as done either.
    KeyHandle key = 0;
    platform->store.CreateKey(RegRoot::ClassesRoot, ".QRVN", key);
    platform->store.CloseKey(key);
    boxes.warnings.clear();
    form.reset();
    platform->ended = false;
    platform->timers.clear();
    form = std::make_unique<f1>(*view, *platform);
    form->Form_Load();
    platform->StartTimer().Fire();
    view->SetChecked(Ctl::chkAssocia, false);
    form->chkAssocia_Click();
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_NE(boxes.warnings[0].find("could not be uninstalled"), std::string::npos);
    EXPECT_EQ(platform->exitCode, 1);
}

TEST_F(BatchRun, PathsFromAnotherCopyAreTakenOnlyWhileThisRunWouldStillProcessThem) {
    auto refusal = [this](const std::string& mode) { return form->LinkRefusal(mode); };
    Start({}, {});
    EXPECT_NE(refusal("-e").find("installation view"), std::string::npos);
    Start({"-f", dir / "x.QRVN"}, {});
    EXPECT_NE(refusal("-d"), "");
    EXPECT_EQ(refusal("-f"), "") << "a second file opened joins the run";

    WriteFileBytes(dir / "a.txt", "a");
    WriteFileBytes(dir / "b.txt", "b");
    Start({"-e", dir / "a.txt", dir / "b.txt"}, {"secret1", "secret1"});
    // The password is asked at once; until the run begins, the same mode only is taken,
    // whether the password was given yet or not.
    EXPECT_TRUE(view->controls[Ctl::picPassword].visible);
    EXPECT_EQ(refusal("-e"), "");
    EXPECT_NE(refusal("-d").find("it encrypts"), std::string::npos);
    std::vector<std::string> inRun;
    platform->onDoEvents = [&] { inRun.push_back(refusal("-e")); };
    std::string atEnd;
    boxes.answers = {false};
    boxes.onQuestion = [&](const std::string&) { atEnd = refusal("-e"); };
    // A link is refused: an error, so the end question is asked.
    std::filesystem::create_symlink(dir / "b.txt", dir / "link.txt");
    form->Form_LinkExecute(dir / "link.txt");
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    ASSERT_FALSE(inRun.empty());
    EXPECT_EQ(inRun.front(), "");  // a file still to come
    EXPECT_NE(atEnd.find("past its last file"), std::string::npos) << atEnd;
    EXPECT_EQ(boxes.questions.size(), 1u);
}

TEST_F(BatchRun, StartUpRules) {
    Start({"-e"}, {});
    EXPECT_EQ(platform->priorityLowered, 1);
    EXPECT_EQ(view->caption.rfind("Quorvane Encryptor v.", 0), 0u);
    EXPECT_TRUE(view->controls[Ctl::cmdOpt].visible);
    EXPECT_FALSE(platform->StartTimer().running);  // no paths: the waiting view stays
    EXPECT_TRUE(view->controls[Ctl::picWaiting].visible);

    // A second copy ends at once and touches nothing.
    form.reset();
    platform = std::make_unique<FakePlatform>();
    platform->prevInstance = true;
    view = std::make_unique<RecordingView>();
    form = std::make_unique<f1>(*view, *platform);
    platform->args = {"-f", dir / "x.QRVN"};
    form->Form_Load();
    EXPECT_TRUE(platform->ended);
    EXPECT_TRUE(form->colFiles().empty());
}

}  // namespace
}  // namespace qrvn::app::test
