// A start without files: the home view, its choosers and drops leading to the same run
// as the file manager's paths, and the job named in the title and the caption.
#include "RunFiles.h"
#include "RunFixture.h"
#include "app/HomeStart.h"
#include "app/JobText.h"
#include "engine/cFile.h"

namespace qrvn::app::test {
namespace {

TEST(JobText, NamesOneFileAndCountsSeveralInTheFolderThatHoldsThem) {
    struct Case {
        JobKind kind;
        std::vector<std::string> files;
        std::string text;
    } cases[] = {
        {JobKind::Decrypt, {"/home/u/plan.txt.QRVN"}, "DECRYPT plan.txt.QRVN"},
        {JobKind::Open, {"/home/u/plan.txt.QRVN"}, "OPEN plan.txt.QRVN"},
        {JobKind::Encrypt,
         {"/h/Holiday plans/a.jpg", "/h/Holiday plans/b.jpg", "/h/Holiday plans/c.jpg"},
         "ENCRYPT 3 files in Holiday plans"},
        // Subfolders: the chosen folder holds them all.
        {JobKind::Encrypt,
         {"/h/Holiday plans/a.jpg", "/h/Holiday plans/day 2/b.jpg", "/h/Holiday plans/x/c"},
         "ENCRYPT 3 files in Holiday plans"},
        // A common beginning of two names is no folder.
        {JobKind::Encrypt, {"/h/notes/a", "/h/notes2/b"}, "ENCRYPT 2 files in h"},
        // Nothing in common but the root: the count alone.
        {JobKind::Decrypt, {"/a/x.QRVN", "/b/y.QRVN"}, "DECRYPT 2 files"},
        {JobKind::Encrypt, {}, "ENCRYPT"},
    };
    for (const Case& c : cases) EXPECT_EQ(JobText(c.kind, c.files), c.text) << c.text;
}

TEST(HomeStart, AModeWithoutPathsStartsAtHome) {
    const std::tuple<std::vector<std::string>, bool, std::string> cases[] = {
        {{}, true, ""},
        // The menu entry "-f %f" without a file.
        {{"-f"}, true, ""},
        {{"-f", ""}, true, ""},
        // Its "Encrypt files" action, nothing selected.
        {{"-e"}, true, "-e"},
        {{"-d", ""}, true, "-d"},
        // Paths, or a mode of no file manager: no home.
        {{"-e", "a"}, false, ""},
        {{"-f", "a.QRVN"}, false, ""},
        {{"-x"}, false, ""},
    };
    for (const auto& [rest, home, chooser] : cases) {
        EXPECT_EQ(StartsAtHome(rest), home) << ::testing::PrintToString(rest);
        EXPECT_EQ(HomeChooser(rest), chooser) << ::testing::PrintToString(rest);
    }
}

struct Home : RunFixture {
    // Loaded with args and past the start timer's tick.
    void StartHome(const std::vector<std::string>& args) {
        Start(args, {"secret1", "secret1"});
        platform->StartTimer().Fire();
    }
    bool Shown(Ctl c) { return view->controls[c].visible; }
};

TEST_F(Home, FilesChosenThereAreEncryptedAsTheFileManagersWouldBe) {
    const std::string folder = dir / "Holiday plans";
    fs::create_directories(folder + "/day 2");
    WriteFileBytes(folder + "/a.txt", "a");
    WriteFileBytes(folder + "/day 2/b.txt", "b");
    StartHome({});
    ASSERT_TRUE(Shown(Ctl::picInstall));
    EXPECT_FALSE(Shown(Ctl::cmdOpt));
    EXPECT_FALSE(platform->ended);
    EXPECT_TRUE(view->choosers.empty());
    EXPECT_EQ(form->LinkRefusal("-e"), "it was started without files");

    view->choices = {{folder}};
    form->cmdEncryptFolder_Click();
    EXPECT_EQ(view->choosers, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_TRUE(Shown(Ctl::picPassword));
    EXPECT_FALSE(Shown(Ctl::picInstall));
    EXPECT_TRUE(Shown(Ctl::txtPwd2));
    EXPECT_TRUE(Shown(Ctl::cmdOpt));
    EXPECT_TRUE(view->controls[Ctl::chkZip].enabled) << "left disabled by the home view";
    EXPECT_EQ(view->controls[Ctl::lblTitle].text, "ENCRYPT 2 files in Holiday plans");
    EXPECT_EQ(view->caption, "ENCRYPT 2 files in Holiday plans \u2014 Quorvane Encryptor");
    // The job takes what other copies hand over now, and its name follows.
    EXPECT_EQ(form->LinkRefusal("-e"), "");
    WriteFileBytes(dir / "c.txt", "c");
    form->Form_LinkExecute(dir / "c.txt");
    form->Form_LinkClose();
    EXPECT_EQ(view->controls[Ctl::lblTitle].text,
              "ENCRYPT 3 files in " + fs::path(dir.path()).parent_path().filename().string());

    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    const auto files = Snapshot(dir.path());
    for (const char* name :
         {"Holiday plans/a.txt.QRVN", "Holiday plans/day 2/b.txt.QRVN", "c.txt.QRVN"})
        EXPECT_EQ(files.count(name), 1u) << name;
    EXPECT_EQ(files.size(), 3u);
    // The caption keeps the job through the run, so the task bar still tells it apart.
    EXPECT_EQ(view->caption.rfind("ENCRYPT 3 files", 0), 0u) << view->caption;
}

// Closing before a run asked nothing of the program when the start gave it no job: 0.
// With a job given (by the file manager, or another copy's paths), closing leaves it
// undone: 2.
TEST_F(Home, ClosingBeforeARunFailsOnlyAJobThatWasGiven) {
    WriteFileBytes(dir / "a.txt", "a");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool chooseFirst;  // files chosen at home, then closed at the password view
        int status;
    };
    const Case cases[] = {
        {"home", {}, false, 0},
        {"home with the chooser asked for", {"-e"}, false, 0},
        {"a job chosen at home", {}, true, 0},
        {"a job given", {"-e", dir / "a.txt"}, false, 2},
    };
    for (const Case& c : cases) {
        Start(c.args, {});
        // The password view waits: closed there, as at home.
        platform->onWait = [this] { form->cmdClose_Click(); };
        platform->StartTimer().Fire();
        if (c.chooseFirst) {
            view->choices = {{dir / "a.txt"}};
            form->cmdEncryptFiles_Click();
            ASSERT_TRUE(Shown(Ctl::picPassword)) << c.what;
            form->cmdClose_Click();
        } else if (!platform->ended) {
            ASSERT_TRUE(Shown(Ctl::picInstall)) << c.what;
            form->cmdClose_Click();
        }
        if (!platform->ended) platform->StopTimer().Fire();
        ASSERT_TRUE(platform->ended) << c.what;
        EXPECT_EQ(platform->exitCode, c.status) << c.what;
        EXPECT_TRUE(fs::exists(dir / "a.txt")) << c.what;
    }
}

TEST_F(Home, AStartWithAModeButNoPathsAsksForFilesAndNothingElse) {
    // "-e" alone (the menu's "Encrypt files"): the chooser at once; cancelled, home stays.
    StartHome({"-e"});
    EXPECT_EQ(view->choosers, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_TRUE(Shown(Ctl::picInstall));
    EXPECT_FALSE(Shown(Ctl::picPassword));
    EXPECT_FALSE(platform->ended);

    // "-f" without its file: home, with no password asked for nothing.
    StartHome({"-f"});
    EXPECT_TRUE(view->choosers.empty());
    EXPECT_TRUE(Shown(Ctl::picInstall));
    EXPECT_FALSE(Shown(Ctl::picPassword));
    EXPECT_TRUE(form->colFiles().size() <= 1);

    // A folder with nothing in it is said, and home stays for another choice.
    fs::create_directories(dir / "empty");
    view->choices = {{dir / "empty"}};
    form->cmdDecryptFolder_Click();
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_NE(boxes.warnings[0].find("no file to decrypt"), std::string::npos) << boxes.warnings[0];
    EXPECT_TRUE(Shown(Ctl::picInstall));
    EXPECT_TRUE(form->AtHome());
    EXPECT_FALSE(platform->ended);
}

TEST_F(Home, ADropDecryptsWhatIsAllEncryptedAndAsksWhenBothAreThere) {
    WriteFileBytes(dir / "plain.txt", "plain");
    WriteFileBytes(dir / "secret.txt", "secret");
    {
        cFile engine;
        ASSERT_FALSE(
            engine.FileEncrypt(dir.path(), "secret.txt", dir.path(), "secret.txt.QRVN", "secret1")
                .empty());
        fs::remove(dir / "secret.txt");
    }
    // Only encrypted files: DECRYPT, without a question.
    StartHome({});
    form->FilesDropped({dir / "secret.txt.QRVN"});
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(Shown(Ctl::picPassword));
    EXPECT_FALSE(Shown(Ctl::txtPwd2));
    EXPECT_EQ(view->controls[Ctl::lblTitle].text, "DECRYPT secret.txt.QRVN");

    // A folder with both: asked; No encrypts.
    StartHome({});
    boxes.answers = {false};
    form->FilesDropped({dir.path()});
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_TRUE(Shown(Ctl::txtPwd2));
    EXPECT_EQ(view->controls[Ctl::lblTitle].text.rfind("ENCRYPT 2 files", 0), 0u);
    // Past home, a drop does nothing.
    form->FilesDropped({dir / "plain.txt"});
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(form->colFiles().size(), 2u);
}

}  // namespace
}  // namespace qrvn::app::test
