// What the inputs' headers say before anything runs: a password that opens none of the
// encrypted inputs is typed again, and a batch with nothing to process is said before a
// password is asked. Either way nothing on the disk changes.
#include <filesystem>

#include "RunFiles.h"
#include "RunFixture.h"
#include "app/RunText.h"
#include "engine/cFile.h"

namespace qrvn::app::test {
namespace {

class PasswordCheck : public RunFixture {
  protected:
    // Encrypted files of each kind the engine makes, under two passwords, and files that
    // are not ours, in `made`; each case copies what it needs into a folder of its own.
    void SetUp() override {
        WriteFileBytes(made / "rc4.txt", "rc4");
        WriteFileBytes(made / "aes.txt", "aes");
        WriteFileBytes(made / "zip.txt", std::string(5000, 'z'));
        WriteFileBytes(made / "other.txt", "other");
        Run({"-e", made / "rc4.txt"}, {"secret1", "secret1", 1});
        Run({"-e", made / "aes.txt"}, {"secret1", "secret1", 2});
        Run({"-e", made / "zip.txt"}, {"secret1", "secret1", 2, true});
        Run({"-e", made / "other.txt"}, {"other12", "other12", 1});
        // A masked name: nothing in it says that it is encrypted.
        WriteFileBytes(made / "notes.txt", "notes");
        cFile engine;
        engine.FileCheckSum(made.path(), "notes.txt", "secret1");
        ASSERT_EQ(engine.FileEncrypt(made.path(), "notes.txt", made.path(), "IMG_0042", "secret1",
                                     false, encRC4),
                  "IMG_0042");
        fs::remove(made / "notes.txt");
        WriteFileBytes(made / "plain.txt", "plain");
        // Named as ours, but random bytes.
        WriteFileBytes(made / "fake.txt.QRVN", RandomBytes(400, 3));
    }

    // A fresh folder holding copies of the named files of `made`; "missing" stays missing,
    // "link" is a link to a copy of rc4.txt.QRVN.
    std::vector<std::string> Inputs(qrvn::test::TempDir& folder,
                                    const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& n : names) {
            if (n == "link") {
                fs::copy_file(made / "rc4.txt.QRVN", folder / "target.QRVN");
                fs::create_symlink(folder / "target.QRVN", folder / "link");
            } else if (n != "missing") {
                fs::copy_file(made / n, folder / n);
            }
            paths.push_back(folder / n);
        }
        return paths;
    }

    qrvn::test::TempDir made;
};

// Each case types one password; a refused one is followed by EXIT.
TEST_F(PasswordCheck, APasswordThatOpensNoInputIsTypedAgainWithNothingWritten) {
    struct Case {
        std::vector<std::string> files;
        std::string pwd;
        bool refused;
    };
    const std::string rc4 = "rc4.txt.QRVN", aes = "aes.txt.QRVN", zip = "zip.txt.QRVN",
                      other = "other.txt.QRVN", masked = "IMG_0042";
    const Case cases[] = {
        {{rc4}, "secret1", false},
        {{rc4}, "Secret1", true},
        {{aes}, "secret2", true},
        {{zip}, "secret1", false},
        {{zip}, "secret12", true},
        {{masked}, "secret1", false},
        {{masked}, "other12", true},
        // A batch: a password that opens one file runs; the others end as before.
        {{rc4, other, "plain.txt"}, "other12", false},
        {{other, aes, zip}, "secret1", false},
        {{rc4, aes, zip, masked, "plain.txt", "fake.txt.QRVN"}, "wrong12", true},
        // Only files the run would open count: a link's target is not tried.
        {{"link", other}, "secret1", true},
        {{"missing", other}, "other12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.files) + " " + c.pwd);
        qrvn::test::TempDir folder;
        std::vector<std::string> args = Inputs(folder, c.files);
        const auto before = Snapshot(folder.path());
        const std::string logBefore = RunLog();
        args.insert(args.begin(), "-d");
        Start(args, {c.pwd});
        int asked = 0;
        platform->onWait = [&] {
            if (++asked > 1) return form->cmdCancel_Click();
            view->Type(Ctl::txtPwd, c.pwd);
            form->cmdOk_Click();
        };
        platform->StartTimer().Fire();
        ASSERT_TRUE(platform->ended);
        if (c.refused) {
            EXPECT_EQ(view->passwordNotes, std::vector<std::string>{"Wrong password"});
            EXPECT_EQ(view->passwordNote, "Wrong password");
            // Asked again in place: the box emptied, with the focus, the run not begun.
            EXPECT_EQ(asked, 2);
            EXPECT_EQ(view->focus, Ctl::txtPwd);
            EXPECT_EQ(view->controls[Ctl::txtPwd].text, "");
            EXPECT_TRUE(view->controls[Ctl::picPassword].visible);
            EXPECT_TRUE(form->Results().empty());
            EXPECT_EQ(Snapshot(folder.path()), before);
            EXPECT_EQ(RunLog(), logBefore);
            EXPECT_TRUE(boxes.warnings.empty());
            EXPECT_EQ(platform->exitCode, 2);
        } else {
            EXPECT_TRUE(view->passwordNotes.empty());
            EXPECT_EQ(asked, 1);
            EXPECT_NE(Snapshot(folder.path()), before);
            EXPECT_EQ(form->Results().size(), c.files.size());
        }
    }
}

// A wrong password, then the right one: the run goes on from the same password view, and
// a file another password opens ends as before, named.
TEST_F(PasswordCheck, TheRightPasswordAfterAWrongOneRuns) {
    qrvn::test::TempDir folder;
    std::vector<std::string> args = Inputs(folder, {"rc4.txt.QRVN", "other.txt.QRVN"});
    args.insert(args.begin(), "-d");
    Start(args, {});
    const std::vector<std::string> typed{"wrong12", "Secret1", "secret1"};
    size_t asked = 0;
    platform->onWait = [&] {
        ASSERT_LT(asked, typed.size());
        view->Type(Ctl::txtPwd, typed[asked++]);
        form->cmdOk_Click();
    };
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(view->passwordNotes, (std::vector<std::string>{"Wrong password", "Wrong password"}));
    EXPECT_EQ(view->passwordNote, "") << "the note stayed after the password was taken";
    EXPECT_EQ(ReadFileBytes(folder / "rc4.txt"), "rc4");
    EXPECT_TRUE(fs::exists(folder / "other.txt.QRVN"));
    // In words for the person; the run log keeps the code.
    EXPECT_EQ(form->NotProcessed(), std::vector<std::string>{"NOT PROCESSED, WRONG PASSWORD: " +
                                                             folder / "other.txt.QRVN"});
    EXPECT_NE(RunLog().find("PASSWORD_ERROR: " + folder / "other.txt.QRVN"), std::string::npos);
    EXPECT_EQ(platform->exitCode, 1);
}

// An opened file ("-f") is checked as a decryption is.
TEST_F(PasswordCheck, AnOpenedFileWithAWrongPasswordIsAskedAgain) {
    qrvn::test::TempDir folder;
    const std::vector<std::string> paths = Inputs(folder, {"aes.txt.QRVN"});
    Make({"-f", paths[0]});
    form->SetOpenFiles(false);
    const std::vector<std::string> typed{"wrong12", "secret1"};
    size_t asked = 0;
    platform->onWait = [&] {
        ASSERT_LT(asked, typed.size());
        view->Type(Ctl::txtPwd, typed[asked++]);
        form->cmdOk_Click();
        if (asked == 1) {
            EXPECT_TRUE(fs::exists(paths[0]));
        }
    };
    form->Form_Load();
    platform->StartTimer().Fire();
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(view->passwordNotes, std::vector<std::string>{"Wrong password"});
    EXPECT_EQ(ReadFileBytes(folder / "aes.txt"), "aes");
}

// Nothing the run could process: said before any password is asked, the program ends
// with 1 and nothing changes. One input that can be processed is enough to ask.
TEST_F(PasswordCheck, NothingToProcessIsSaidBeforeThePassword) {
    struct Case {
        std::string mode;
        std::vector<std::string> files;
        std::vector<std::string> said;  // empty: the password is asked
    };
    const Case cases[] = {
        {"-d", {"missing"}, {RunText::kNothingToDecrypt, "NOT PROCESSED, NOT FOUND: missing"}},
        {"-d",
         {"plain.txt", "fake.txt.QRVN", "link"},
         {RunText::kNothingToDecrypt, "NOT ENCRYPTED: plain.txt", "NOT ENCRYPTED: fake.txt.QRVN",
          "NOT PROCESSED, SYMBOLIC LINK: link"}},
        {"-f", {"plain.txt"}, {RunText::kNothingToDecrypt, "NOT ENCRYPTED: plain.txt"}},
        {"-e",
         {"rc4.txt.QRVN", "IMG_0042", "missing"},
         {RunText::kNothingToEncrypt, "ALREADY ENCRYOPTED: rc4.txt.QRVN",
          "ALREADY ENCRYOPTED: IMG_0042", "NOT PROCESSED, NOT FOUND: missing"}},
        {"-d", {"plain.txt", "missing", "IMG_0042"}, {}},
        {"-e", {"rc4.txt.QRVN", "plain.txt"}, {}},
        {"-e", {"fake.txt.QRVN"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + ::testing::PrintToString(c.files));
        qrvn::test::TempDir folder;
        std::vector<std::string> args = Inputs(folder, c.files);
        const auto before = Snapshot(folder.path());
        const std::string logBefore = RunLog();
        if (c.mode == "-f") {
            args = {"-f", args[0]};
        } else {
            args.insert(args.begin(), c.mode);
        }
        boxes.warnings.clear();
        Make(args);
        bool asked = false;
        platform->onWait = [&] {
            asked = true;
            form->cmdCancel_Click();
        };
        // A message box runs the events while it waits: the start timer among them.
        boxes.onWarning = [&](const std::string&) { platform->StartTimer().Fire(); };
        form->Form_Load();
        if (!platform->ended) platform->StartTimer().Fire();
        ASSERT_TRUE(platform->ended);
        EXPECT_EQ(Snapshot(folder.path()), before);
        if (c.said.empty()) {
            EXPECT_TRUE(asked);
            EXPECT_TRUE(boxes.warnings.empty());
            continue;
        }
        EXPECT_FALSE(asked);
        EXPECT_FALSE(view->controls[Ctl::picPassword].visible);
        std::string expected = c.said[0];
        for (size_t i = 1; i < c.said.size(); ++i) {
            const std::string& line = c.said[i];
            const size_t colon = line.rfind(": ");
            expected += "\n" + line.substr(0, colon + 2) + folder / line.substr(colon + 2);
        }
        EXPECT_EQ(boxes.warnings, std::vector<std::string>{expected});
        EXPECT_EQ(platform->exitCode, 1);
        EXPECT_EQ(RunLog(), logBefore);
    }
}

// A long list is named in part; an empty folder says that there is nothing in it.
TEST_F(PasswordCheck, TheMessageNamesTheFirstInputsAndCountsTheRest) {
    qrvn::test::TempDir folder;
    for (int i = 0; i < 12; ++i)
        WriteFileBytes(folder / ("p" + std::to_string(i / 10) + std::to_string(i % 10)), "x");
    Make({"-d", folder.path()});
    form->Form_Load();
    ASSERT_TRUE(platform->ended);
    ASSERT_EQ(boxes.warnings.size(), 1u);
    const std::string& text = boxes.warnings[0];
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
    EXPECT_TRUE(text.ends_with("\n... and 2 more")) << text;

    boxes.warnings.clear();
    fs::create_directory(folder / "empty");
    Make({"-e", folder / "empty"});
    form->Form_Load();
    // The folder that held nothing is named.
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{"No file found in the paths given.\n"
                                                       "NO FILE IN THE FOLDER: " +
                                                       folder / "empty"});
    EXPECT_EQ(platform->exitCode, 1);
}

}  // namespace
}  // namespace qrvn::app::test
