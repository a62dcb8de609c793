// The program's start: its views before a run, the installation, a second copy, and the
// paths other copies hand over.
#include <filesystem>

#include "RunFiles.h"
#include "RunFixture.h"
#include "app/RunText.h"
#include "shell/cReg.h"

namespace qrvn::app::test {
namespace {

struct StartUp : RunFixture {
    // A later start of the program on the same settings, past its start timer.
    void StartAgain() {
        form.reset();
        platform->ended = false;
        platform->timers.clear();
        form = std::make_unique<f1>(*view, *platform);
        form->Form_Load();
        platform->StartTimer().Fire();
    }
};

TEST_F(StartUp, StopWithoutARunEndsAtTheStopTimersFirstTick) {
    Start({"-e"}, {});
    form->cmdCancel_Click();
    EXPECT_TRUE(view->hidden);
    EXPECT_FALSE(platform->ended);
    platform->StopTimer().Fire();
    EXPECT_TRUE(platform->ended);
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(StartUp, NoArgumentsShowsTheInstallationViewAndInstalls) {
    Start({}, {});
    EXPECT_TRUE(view->controls[Ctl::picWaiting].visible);
    platform->StartTimer().Fire();
    EXPECT_TRUE(view->controls[Ctl::picInstall].visible);
    EXPECT_FALSE(view->controls[Ctl::picWaiting].visible);
    EXPECT_FALSE(view->controls[Ctl::chkAssocia].checked);
    EXPECT_FALSE(platform->ended);
    view->SetChecked(Ctl::chkAssocia, true);
    form->chkAssocia_Click();
    EXPECT_EQ(boxes.infos, std::vector<std::string>{RunText::kInstalled});
    EXPECT_TRUE(view->closed);
    EXPECT_TRUE(platform->ended);

    // Unticked at a later start: the message says when Thunar shows it.
    boxes.infos.clear();
    StartAgain();
    EXPECT_TRUE(view->controls[Ctl::chkAssocia].checked);
    view->SetChecked(Ctl::chkAssocia, false);
    form->chkAssocia_Click();
    EXPECT_EQ(boxes.infos,
              std::vector<std::string>{"Quorvane Encryptor Successfully uninstalled! A "
                                       "running Thunar shows the change after it "
                                       "restarts."});
    EXPECT_FALSE(platform->store.KeyExists(RegRoot::ClassesRoot, ".QRVN"));
}

TEST_F(StartUp, AFailedInstallationIsShownAndTakesBackItsKeys) {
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
    StartAgain();
    view->SetChecked(Ctl::chkAssocia, false);
    form->chkAssocia_Click();
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_NE(boxes.warnings[0].find("could not be uninstalled"), std::string::npos);
    EXPECT_EQ(platform->exitCode, 1);
}

TEST_F(StartUp, PathsFromAnotherCopyAreTakenOnlyWhileThisRunWouldStillProcessThem) {
    auto refusal = [this](const std::string& mode) { return form->LinkRefusal(mode); };
    Start({}, {});
    EXPECT_NE(refusal("-e").find("started without files"), std::string::npos);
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
    // A missing file is an error, so the end question is asked.
    form->Form_LinkExecute(dir / "gone.txt");
    platform->StartTimer().Fire();
    ASSERT_TRUE(platform->ended);
    ASSERT_FALSE(inRun.empty());
    EXPECT_EQ(inRun.front(), "");  // a file still to come
    EXPECT_NE(atEnd.find("past its last file"), std::string::npos) << atEnd;
    EXPECT_EQ(boxes.questions.size(), 1u);
}

TEST_F(StartUp, StartUpRules) {
    Make({"-e", dir / "a.txt"});
    form->Form_Load();
    EXPECT_EQ(platform->priorityLowered, 1);
    EXPECT_EQ(view->titles.front().rfind("Quorvane Encryptor v.", 0), 0u);
    EXPECT_TRUE(view->controls[Ctl::cmdOpt].visible);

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
