// Files "-f" opened: in place, then locked again or kept as the person chooses.
#include <filesystem>

#include "RunFiles.h"
#include "RunFixture.h"
#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "engine/cFile.h"

namespace qrvn::app::test {
namespace {

using OpenView = RunFixture;

TEST_F(OpenView, OpeningAFileDecryptsItInPlaceAndOpensTheResult) {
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
// A plain name that now holds an encrypted file is not locked either, and the exit says so.
TEST_F(OpenView, OpenedFilesAreLockedAgain) {
    struct Case {
        int cipher;
        bool zip;
        std::string then;  // "edit", "rename", "take", "encrypted"
    };
    for (const Case& c : {Case{1, false, "edit"}, Case{2, true, "edit"}, Case{2, false, "rename"},
                          Case{1, true, "take"}, Case{1, false, "encrypted"}}) {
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
        if (c.then == "encrypted")
            fs::copy_file(data / "masked.QRVN", data / "notes.txt",
                          fs::copy_options::overwrite_existing);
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
        if (c.then == "encrypted") {
            EXPECT_EQ(f.state, OpenedFile::State::Failed);
            EXPECT_EQ(f.note, "not locked: ALREADY ENCRYOPTED: " + data / "notes.txt");
            EXPECT_EQ(ReadFileBytes(data / "notes.txt"), ReadFileBytes(data / "masked.QRVN"));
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

// --no-open holds for whichever face starts the logic: the file is decrypted and offered
// to lock again, and no program is started on it.
TEST_F(OpenView, NoOpenDecryptsWithoutOpening) {
    WriteFileBytes(dir / "a.txt", "a");
    Run({"-e", dir / "a.txt"}, {"secret1", "secret1"});
    launcher.calls.clear();
    const std::vector<std::string> args{"--no-open", "-f", dir / "a.txt.QRVN"};
    const ParsedCommandLine parsed = ParseCommandLine(args);
    ASSERT_EQ(parsed.error, "");
    Make(parsed.options.rest);
    platform->onWait = [this] {
        view->Type(Ctl::txtPwd, "secret1");
        form->cmdOk_Click();
    };
    StartForm(*view, *form, parsed.options);
    platform->StartTimer().Fire();
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "a");
    EXPECT_TRUE(launcher.calls.empty());
    ASSERT_EQ(form->OpenedFiles().size(), 1u);
}

// Users who want the one-way trip keep it: the setting is stored, read at the next start,
// and "-f" then ends as soon as the file is open.
TEST_F(OpenView, KeepDecryptedSettingEndsOnceTheFileIsOpen) {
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

// The SHOW NAMES menu action follows the advanced options: stored, read at the next start,
// and added to or taken from installed menus at once, with the installed program.
TEST_F(OpenView, ShowNamesSettingChangesInstalledMenusAtOnce) {
    const std::string verb = cReg::kMenuBase + "SHOW NAMES";
    Start({"-e"}, {});
    {
        cReg reg(platform->store, nullptr);
        ASSERT_TRUE(reg.CreateContextMenu("QRVN", "/opt/q/", "Quorvane", "Quorvane Encryptor"));
    }
    EXPECT_FALSE(mVars::gbShowNamesAction);
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::CurrentUser, verb));
    view->onShowOptions = [] { mVars::gbShowNamesAction = true; };
    form->cmdOpt_Click();
    std::string command;
    ASSERT_EQ(platform->store.QueryValue(RegRoot::CurrentUser, verb + "\\command", "", command),
              regerr::kSuccess);
    EXPECT_EQ(command, "/opt/q/Quorvane --list");
    EXPECT_TRUE(boxes.warnings.empty());

    MemoryKeyStore stored = platform->store;
    mVars::gbShowNamesAction = false;
    form.reset();
    Make({"-e"});
    platform->store = stored;
    form->Form_Load();
    EXPECT_TRUE(mVars::gbShowNamesAction);
    view->onShowOptions = [] { mVars::gbShowNamesAction = false; };
    form->cmdOpt_Click();
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::CurrentUser, verb));
    EXPECT_TRUE(platform->store.KeyExists(RegRoot::CurrentUser, cReg::kMenuBase + "ENCRYPT"));
}

// Closing the window while files are open asks whether to lock them first.
TEST_F(OpenView, ClosingTheOpenViewAsksToLockEveryOpenFile) {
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

}  // namespace
}  // namespace qrvn::app::test
