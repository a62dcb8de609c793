#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "RunFixture.h"
#include "engine/cFile.h"
#include "support/FullDisk.h"

namespace qrvn::app::test {
namespace {

namespace fs = std::filesystem;
using qrvn::test::RandomBytes;
using qrvn::test::ReadFileBytes;
using qrvn::test::WriteFileBytes;

// Every regular file below root with its content, by path relative to root.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path());
    }
    return files;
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
        EXPECT_FALSE(fs::exists(a + "__TMP_QRVN"));

        mVars::MaskingSettings = {};
        Run({"-d", a, b}, {"secret1"});
        EXPECT_EQ(Snapshot(root.path()), before) << "cipher " << cfg.cipher;
        EXPECT_FALSE(fs::exists(a + "__TMP_QRVN"));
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
    EXPECT_FALSE(fs::exists(dir / "__TMP_QRVN"));
    EXPECT_NE(platform->exitCode, 0);
}

// A full disk gives no engine event; the run must still not look like a success.
TEST_F(BatchRun, FailuresWithoutAnEngineEventAreReported) {
    for (bool zip : {false, true}) {
        qrvn::test::TempDir data;
        WriteFileBytes(data / "big", RandomBytes(3 << 20, 5));
        const auto before = Snapshot(data.path());
        const int status = qrvn::test::RunWithFileSizeLimit(1 << 20, [&] {
            Run({"-e", data / "big"}, {"secret1", "secret1", 1, zip});
            return platform->exitCode;
        });
        EXPECT_EQ(status, 1) << "zip " << zip;
        EXPECT_EQ(Snapshot(data.path()), before) << "zip " << zip;
        const std::string expected = (zip ? "FILE_ZIP_ERR: " : "NOT PROCESSED: ") + data / "big";
        EXPECT_NE(RunLog().find(expected), std::string::npos) << RunLog();
    }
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
    EXPECT_EQ(form->colFiles().front(), folder + "report.doc.QRVN");
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(ReadFileBytes(folder + "report.doc"), "report");
    EXPECT_FALSE(fs::exists(folder + "report.doc.QRVN"));
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0], (std::vector<std::string>{"xdg-open", folder + "report.doc"}));
    // Decryption hides what only encryption needs.
    EXPECT_FALSE(view->controls[Ctl::txtPwd2].visible);
    EXPECT_FALSE(view->controls[Ctl::optEnc0].visible);
    EXPECT_FALSE(view->controls[Ctl::cmdOpt].visible);
}

TEST_F(BatchRun, LinksAndForeignWorkFoldersAreRefused) {
    WriteFileBytes(dir / "target", "target");
    fs::create_symlink(dir / "target", dir / "link");
    WriteFileBytes(dir / "multi", "multi");
    ASSERT_EQ(::link((dir / "multi").c_str(), (dir / "multi2").c_str()), 0);
    Run({"-e", dir / "link", dir / "multi"}, {"secret1", "secret1"});
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "multi"), "multi");
    EXPECT_FALSE(fs::exists(dir / "link.QRVN"));
    EXPECT_FALSE(fs::exists(dir / "multi.QRVN"));
    const std::string log = RunLog();
    EXPECT_NE(log.find("NOT PROCESSED, SYMBOLIC LINK: " + dir / "link"), std::string::npos) << log;
    EXPECT_NE(log.find("NOT PROCESSED, MORE THAN ONE LINK: " + dir / "multi"), std::string::npos);

    // A work folder that is a link to elsewhere is never used.
    qrvn::test::TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), dir / "__TMP_QRVN");
    WriteFileBytes(dir / "plain", "plain");
    boxes.warnings.clear();
    Run({"-e", dir / "plain"}, {"secret1", "secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "plain"), "plain");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_NE(boxes.warnings[0].find("cannot be used"), std::string::npos);
}

TEST_F(BatchRun, WorkFolderWithLeftoversIsKeptAndReported) {
    WriteFileBytes(dir / "x", "x");
    fs::create_directory(dir / "__TMP_QRVN");
    WriteFileBytes(dir / "__TMP_QRVN/earlier", "only copy");
    Run({"-e", dir / "x"}, {"secret1", "secret1"});
    EXPECT_TRUE(fs::exists(dir / "x.QRVN"));
    EXPECT_EQ(ReadFileBytes(dir / "__TMP_QRVN/earlier"), "only copy");
    EXPECT_NE(RunLog().find("The work folder still holds files and was left in place: " +
                            dir / "__TMP_QRVN"),
              std::string::npos);
    EXPECT_EQ(boxes.questions.size(), 1u);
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

    WriteFileBytes(dir / "a.txt", "a");
    WriteFileBytes(dir / "b.txt", "b");
    Start({"-e", dir / "a.txt", dir / "b.txt"}, {"secret1", "secret1"});
    // Waiting for the start timer, then for the password: the same mode only.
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
