// The run over its inputs: each encrypted or decrypted, refused, skipped or stopped, and
// what the end says of it.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "RunFiles.h"
#include "RunFixture.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/FullDisk.h"
#include "zip/cZipArchive.h"

namespace qrvn::app::test {
namespace {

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
        // The job named while the password is asked, then the count found.
        EXPECT_EQ(view->titles.at(1).rfind("ENCRYPT 3 files in ", 0), 0u) << view->titles.at(1);
        EXPECT_EQ(view->titles.at(2), "FOUND 3 files");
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
        // Everything done: the view of the end may go by itself, unless it names files
        // whose names differ from their encrypted files' (masked), which stay to be read.
        ASSERT_FALSE(view->runEnds.empty());
        EXPECT_EQ(view->runEnds.back().closesByItself, !cfg.masking) << RunLog();
    }
}

TEST_F(BatchRun, SkipsWhatIsAlreadyDoneWithoutLogging) {
    WriteFileBytes(dir / "plain.txt", "plain");
    WriteFileBytes(dir / "x.dat", "data");
    Run({"-e", dir / "x.dat"}, {"secret1", "secret1"});
    ASSERT_TRUE(fs::exists(dir / "x.dat.QRVN"));
    WriteFileBytes(dir / "y.dat", "data");
    Run({"-e", dir / "y.dat"}, {"secret1", "secret1"});

    // Beside a file the run does process: one that needs nothing is skipped, and named.
    WriteFileBytes(dir / "z.dat", "data");
    Run({"-e", dir / "x.dat.QRVN", dir / "z.dat"}, {"secret1", "secret1"});
    EXPECT_EQ(view->fileLabels.front(), "ALREADY ENCRYOPTED: x.dat.QRVN");
    Run({"-d", dir / "plain.txt", dir / "y.dat.QRVN"}, {"secret1"});
    EXPECT_EQ(view->fileLabels.front(), "NOT ENCRYPTED: plain.txt");
    EXPECT_EQ(RunLog(), "");
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(ReadFileBytes(dir / "plain.txt"), "plain");
    EXPECT_TRUE(fs::exists(dir / "x.dat.QRVN"));
    // Not processed is not a success, though nothing went wrong.
    EXPECT_EQ(platform->exitCode, 1);
    ASSERT_EQ(form->Results().size(), 2u);
    EXPECT_EQ(form->Results()[0].kind, FileResult::Kind::Skipped);
    EXPECT_EQ(form->Results()[0].reason, "NOT ENCRYPTED: " + dir / "plain.txt");
}

TEST_F(BatchRun, WrongPasswordKeepsTheFileLogsOnceAndAsksOnce) {
    // The password opens the other file: this one is tried, and ends with its error.
    WriteFileBytes(dir / "x.dat", "data");
    WriteFileBytes(dir / "y.dat", "other");
    Run({"-e", dir / "x.dat"}, {"secret1", "secret1"});
    Run({"-e", dir / "y.dat"}, {"wrong12", "wrong12"});
    const std::string enc = ReadFileBytes(dir / "x.dat.QRVN");
    Run({"-d", dir / "x.dat.QRVN", dir / "y.dat.QRVN"}, {"wrong12"});
    EXPECT_EQ(ReadFileBytes(dir / "x.dat.QRVN"), enc);
    EXPECT_EQ(ReadFileBytes(dir / "y.dat"), "other");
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

// A stop loses nothing. A view that shows the run's end shows the stopped run there (what
// was done, what was left) and ends the program when it is closed; one that does not is
// hidden at once and the program ends after the run.
TEST_F(BatchRun, StopDuringTheSecondChunkLosesNothing) {
    for (const bool endView : {false, true}) {
        SCOPED_TRACE(endView ? "end view" : "hidden");
        qrvn::test::TempDir data;
        WriteFileBytes(data / "big", std::string(20000000, 'b'));
        WriteFileBytes(data / "small", "small");
        const auto before = Snapshot(data.path());
        boxes.questions.clear();
        int events = 0;
        Start({"-e", data / "big", data / "small"}, {"secret1", "secret1", 2});
        view->showsRunEnd = endView;
        platform->onDoEvents = [&] {
            if (!form->bRunning() || ++events != 2) return;
            form->cmdCancel_Click();  // answered Yes
            // A second close while the run ends asks nothing more.
            form->cmdCancel_Click();
        };
        platform->StartTimer().Fire();
        EXPECT_EQ(view->hidden, !endView);
        EXPECT_EQ(boxes.questions,
                  std::vector<std::string>{"Interrupting processes, some files won't be "
                                           "encrypted/decrypted! Proceed anyway?"});
        EXPECT_EQ(Snapshot(data.path()), before);  // nothing else left, the rest not processed
        EXPECT_FALSE(HasWorkFolder(data.path()));
        ASSERT_EQ(form->Results().size(), 2u);
        EXPECT_EQ(form->Results()[1].kind, FileResult::Kind::Failed);
        // The run log and the summary name the inputs, not the abandoned work file, and the
        // user who stopped is asked nothing more.
        EXPECT_EQ(form->Summary(), "stopped: 0 of 2 files done");
        for (const std::string name : {"big", "small"}) {
            EXPECT_NE(RunLog().find(": PROC_STOPPED: " + data / name + "\r\n"), std::string::npos)
                << RunLog();
        }
        if (endView) {
            ASSERT_FALSE(platform->ended) << "the stopped run's end was not shown";
            ASSERT_EQ(view->runEnds.size(), 1u);
            const RunEnd& end = view->runEnds[0];
            EXPECT_TRUE(end.stopped);
            EXPECT_FALSE(end.closesByItself);
            EXPECT_EQ(end.summary, "stopped: 0 of 2 files done");
            EXPECT_EQ(end.notProcessed, (std::vector<std::string>{
                                            "STOPPED BEFORE IT WAS PROCESSED: " + data / "big",
                                            "STOPPED BEFORE IT WAS PROCESSED: " + data / "small"}));
            // The stop timer does not end what the person reads.
            platform->StopTimer().Fire();
            EXPECT_FALSE(platform->ended);
            form->cmdClose_Click();
        }
        ASSERT_TRUE(platform->ended);
        EXPECT_EQ(platform->exitCode, 2);
        EXPECT_EQ(boxes.questions.size(), 1u);
    }
}

// A stop names in words the inputs it kept the run from, and only those: a plain file in
// a decryption is named as not encrypted, as a whole run would have, and the run log has
// no stop for it.
TEST_F(BatchRun, AStopNamesOnlyWhatTheRunWouldHaveProcessed) {
    WriteFileBytes(dir / "big", std::string(20000000, 'b'));
    WriteFileBytes(dir / "small", "small");
    Run({"-e", dir / "big", dir / "small"}, {"secret1", "secret1"});
    WriteFileBytes(dir / "plain.txt", "plain");
    int events = 0;
    Start({"-d", dir / "big.QRVN", dir / "plain.txt", dir / "small.QRVN"}, {"secret1"});
    view->showsRunEnd = true;
    platform->onDoEvents = [&] {
        if (form->bRunning() && ++events == 2) form->cmdCancel_Click();  // answered Yes
    };
    platform->StartTimer().Fire();
    ASSERT_EQ(view->runEnds.size(), 1u);
    EXPECT_EQ(view->runEnds[0].notProcessed,
              (std::vector<std::string>{"STOPPED BEFORE IT WAS PROCESSED: " + dir / "big.QRVN",
                                        "NOT ENCRYPTED: " + dir / "plain.txt",
                                        "STOPPED BEFORE IT WAS PROCESSED: " + dir / "small.QRVN"}));
    EXPECT_EQ(RunLog().find("plain.txt"), std::string::npos) << RunLog();
    EXPECT_NE(RunLog().find(": PROC_STOPPED: " + dir / "small.QRVN"), std::string::npos);
    form->cmdClose_Click();
    EXPECT_EQ(platform->exitCode, 2);
}

// Small files are worked on in groups and placed together: the bar never goes back
// between them.
TEST_F(BatchRun, TheOverallBarNeverGoesBackOverAGroup) {
    for (const char* name : {"a", "b", "c", "d"})
        WriteFileBytes(dir / name, std::string(1000, 'x'));
    Run({"-e", dir / "a", dir / "b", dir / "c", dir / "d"}, {"secret1", "secret1"});
    ASSERT_FALSE(view->totals.empty());
    EXPECT_TRUE(std::is_sorted(view->totals.begin(), view->totals.end()))
        << ::testing::PrintToString(view->totals);
    EXPECT_EQ(view->totals.back(), 100);
}

// The overall bar goes by bytes: a large first file moves it during its chunks, and the
// small one after it adds little. Speed and time left come once the run has settled.
TEST_F(BatchRun, TheOverallBarGoesByBytes) {
    WriteFileBytes(dir / "big", std::string(20000000, 'b'));
    WriteFileBytes(dir / "small", "small");
    Start({"-e", dir / "big", dir / "small"}, {"secret1", "secret1"});
    // Every chunk takes a second.
    platform->onDoEvents = [&] {
        if (form->bRunning()) platform->nowMs += 1000;
    };
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    // By files it was 0, 0, 0, 50.
    EXPECT_EQ(view->totals, (std::vector<int>{42, 84, 100, 100}));
    ASSERT_EQ(view->speeds.size(), 4u);
    EXPECT_EQ(view->speeds.front(), "") << "said before the run settled";
    EXPECT_NE(view->speeds.back().find(" MiB/s"), std::string::npos) << view->speeds.back();
    EXPECT_EQ(platform->exitCode, 0);
}

TEST_F(BatchRun, TheEndSaysWhatEveryInputBecame) {
    WriteFileBytes(dir / "done.txt", std::string(3000, 'd'));
    WriteFileBytes(dir / "skipped.dat", "s");
    Run({"-e", dir / "skipped.dat"}, {"secret1", "secret1"});
    fs::create_symlink(dir / "done.txt", dir / "link.txt");

    Start({"-e", dir / "done.txt", dir / "skipped.dat.QRVN", dir / "link.txt"},
          {"secret1", "secret1"});
    // Another copy's line in the same day's log.
    mFunctions::WriteRunLog("PASSWORD_ERROR: another copy's file");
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
              "1 file encrypted, 1 skipped (already encrypted), 1 link skipped, 0 errors - 2.9 KiB "
              "in 4.2 s");
    EXPECT_EQ(end.notProcessed,
              (std::vector<std::string>{"ALREADY ENCRYOPTED: " + dir / "skipped.dat.QRVN",
                                        "NOT PROCESSED, SYMBOLIC LINK: " + dir / "link.txt"}));
    EXPECT_TRUE(end.errors);
    EXPECT_FALSE(end.closesByItself) << "what was left must stay until it is read";
    // RUN LOG shows this run's lines, not the day's log that other runs wrote to.
    view->showsRunLog = true;
    form->cmdRunLog_Click();
    ASSERT_EQ(view->runLogsShown.size(), 1u);
    EXPECT_EQ(view->runLogsShown[0],
              std::vector<std::string>{"NOT PROCESSED, SYMBOLIC LINK: " + dir / "link.txt"});
    EXPECT_NE(RunLog().find("another copy's file"), std::string::npos) << RunLog();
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

// Decrypting, the compressed path says the same as the plain one: the archive's writer
// thread hits the limit, and its errno is the reason given.
TEST_F(BatchRun, DecryptionWriteFailuresSayWhy) {
    for (bool zip : {false, true}) {
        qrvn::test::TempDir data;
        WriteFileBytes(data / "big", RandomBytes(3 << 20, 5));
        Run({"-e", data / "big"}, {"secret1", "secret1", 1, zip});
        ASSERT_TRUE(fs::exists(data / "big.QRVN"));
        const std::string expected =
            "NOT PROCESSED, FILE TOO LARGE FOR THE SIZE LIMIT: " + data / "big.QRVN" + "\n";
        const int status = qrvn::test::RunWithFileSizeLimit(1 << 20, [&] {
            Run({"-d", data / "big.QRVN"}, {"secret1"});
            std::string said;
            for (const std::string& r : form->NotProcessed()) said += r + "\n";
            return platform->exitCode == 1 && said == expected ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "zip " << zip << "\n" << RunLog();
        EXPECT_TRUE(fs::exists(data / "big.QRVN"));
        EXPECT_FALSE(fs::exists(data / "big"));
        EXPECT_FALSE(HasWorkFolder(data.path()));
    }
}

// An archive whose entry names a file longer than the file system takes: "name too long",
// as the plain path says it, not a failed ZIP step.
TEST_F(BatchRun, CompressedDecryptionOfANameTooLongSaysSo) {
    qrvn::test::TempDir data;
    const std::string whole(300, 'n');
    const std::string stored = whole.substr(0, EncHeader::kOrigNameSize);
    WriteFileBytes(data / "plain", "what the long name holds");
    SecretString keyText;
    MakeKeyText("secret1", keyText);
    {
        cZipArchive zip;
        ASSERT_TRUE(zip.AddFile(data / "plain", whole, {}, keyText));
        ASSERT_TRUE(zip.CompressArchive(data / stored));
    }
    cFile engine;
    engine.FileCheckSum(data.path(), stored, "secret1");
    ASSERT_EQ(
        engine.FileEncrypt(data.path(), stored, data.path(), "m.QRVN", "secret1", true, encRC4),
        "m.QRVN");
    Run({"-d", data / "m.QRVN"}, {"secret1"});
    EXPECT_EQ(form->NotProcessed(),
              std::vector<std::string>{"NOT PROCESSED, NAME TOO LONG: " + data / "m.QRVN"})
        << RunLog();
    EXPECT_EQ(platform->exitCode, 1);
    EXPECT_TRUE(fs::exists(data / "m.QRVN"));
    EXPECT_FALSE(HasWorkFolder(data.path()));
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

// Named paths that are not plain files with one name are refused, and named at the end:
// none of them is dropped without a word or ends with status 0.
TEST_F(BatchRun, LinksSpecialFilesAndMissingPathsAreRefusedAndNamed) {
    WriteFileBytes(dir / "target", "target");
    fs::create_symlink(dir / "target", dir / "link");
    WriteFileBytes(dir / "multi", "multi");
    ASSERT_EQ(::link((dir / "multi").c_str(), (dir / "multi2").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFileBytes(dir / "plain", "plain");
    Run({"-e", dir / "link", dir / "multi", dir / "fifo", dir / "missing", dir / "plain"},
        {"secret1", "secret1"});
    EXPECT_EQ(platform->exitCode, 1);
    ASSERT_EQ(form->Results().size(), 5u);
    // A link is left alone as every link is; the others could not be processed.
    EXPECT_EQ(form->Results()[0].kind, FileResult::Kind::Skipped);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(form->Results()[i].kind, FileResult::Kind::Failed) << form->Results()[i].path;
    EXPECT_EQ(form->ErrorCount(), 3u);
    EXPECT_TRUE(fs::exists(dir / "plain.QRVN"));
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
// first, saying why, with No as the safe answer; a refusal keeps the encrypted file and
// names it, counted as the person's word rather than an error (yet not everything was
// processed).
TEST_F(BatchRun, AHiddenStoredNameIsAskedAboutAndAnotherNameIsNamed) {
    WriteFileBytes(dir / ".bash_login", "echo planted");
    Run({"-e", dir / ".bash_login"}, {"secret1", "secret1"});
    const std::string sent = dir / "holiday-photos.QRVN";
    fs::rename(dir / ".bash_login.QRVN", sent);
    const std::string question =
        "holiday-photos.QRVN holds a hidden file, \".bash_login\": a hidden file can be run by "
        "the system or hide from you. Decrypt it under that name?";

    boxes.answers = {false};
    Run({"-d", sent}, {"secret1"});
    EXPECT_FALSE(fs::exists(dir / ".bash_login"));
    EXPECT_TRUE(fs::exists(sent));
    EXPECT_FALSE(HasWorkFolder(dir.path()));
    EXPECT_EQ(boxes.questions, std::vector<std::string>{question}) << "no log question";
    EXPECT_EQ(boxes.cautious, std::vector<std::string>{question});
    EXPECT_EQ(form->NotProcessed(),
              std::vector<std::string>{"NOT DECRYPTED, HIDDEN NAME REFUSED: " + sent +
                                       " -> .bash_login"});
    EXPECT_EQ(form->Summary().substr(0, form->Summary().find(" - ")),
              "0 files decrypted, 1 kept at your word, 0 errors");
    EXPECT_NE(RunLog().find("HIDDEN NAME REFUSED: " + sent), std::string::npos) << RunLog();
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

}  // namespace
}  // namespace qrvn::app::test
