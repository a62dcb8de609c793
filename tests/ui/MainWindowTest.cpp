#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "UiTestSupport.h"
#include "app/OpenedRecord.h"
#include "app/RunText.h"
#include "app/StartUp.h"
#include "app/Version.h"
#include "app/f1.h"
#include "base/mFunctions.h"
#include "engine/cFile.h"
#include "masking/MaskingSettings.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/RunFixture.h"
#include "support/TempDir.h"
#include "ui/AdvProgressBar.h"
#include "ui/ChameleonButton.h"
#include "ui/InfoDialog.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/OptionsDialog.h"
#include "ui/PasswordBox.h"
#include "ui/RunLogView.h"

namespace qrvn::ui::test {
namespace {

using app::Ctl;
using app::test::FakePlatform;
using app::test::RecordingLauncher;
using app::test::ScriptedBoxes;

const std::set<Ctl> kTitleStrip = {Ctl::lblTitle, Ctl::cmdInfo, Ctl::cmdMinimize, Ctl::cmdClose};

std::set<Ctl> With(std::set<Ctl> a, std::initializer_list<Ctl> more) {
    a.insert(more);
    return a;
}

const char* const kLength = "The password length must be between 5 and 10 characters";
const char* const kSpaces = "The password cannot contain empty spaces";
const char* const kDifferent = "The confirmation password is different";

// One start of the program per Load(): the real window over the logic, with timers and
// the event pump driven by the test and message boxes recorded.
class Window : public app::test::RunFixtureOf<MainWindow> {
  protected:
    void Load(const std::vector<std::string>& args) {
        Make(args);
        window->Attach(form.get());
        form->Form_Load();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Starts the run; script runs once while the password view waits and must end the
    // wait (a valid OK, or Exit).
    void AtPassword(std::function<void()> script) {
        bool ran = false;
        platform->onWait = [this, &ran, script] {
            if (ran) {
                ADD_FAILURE() << "the password view is still waiting";
                form->cmdCancel_Click();
                return;
            }
            ran = true;
            script();
        };
        platform->StartTimer().Fire();
        EXPECT_TRUE(ran);
    }

    // An encrypted name.QRVN in dir holding content, as "-f" finds it: the plain file is
    // gone. Its path.
    std::string MakeEncrypted(const std::string& name, const std::string& content) {
        const std::string plain = dir / name;
        qrvn::test::WriteFileBytes(plain, content);
        cFile engine;
        engine.FileCheckSum(dir.path(), name, "secret1");
        EXPECT_EQ(engine.FileEncrypt(dir.path(), name, dir.path(), name + ".QRVN", "secret1"),
                  name + ".QRVN");
        std::filesystem::remove(plain);
        return plain;
    }

    QWidget* W(Ctl c) const { return window->Control(c); }
    QLineEdit* Box(Ctl c) const { return static_cast<QLineEdit*>(W(c)); }

    void ExpectShown(const std::set<Ctl>& shown, const char* view) {
        for (int i = 0; i < static_cast<int>(Ctl::Count); ++i) {
            const Ctl c = static_cast<Ctl>(i);
            EXPECT_EQ(W(c)->isVisible(), shown.count(c) == 1) << view << ": control " << i;
        }
    }

    std::unique_ptr<MainWindow>& window = view;
};

TEST_F(Window, EachViewShowsExactlyItsControls) {
    const std::string file = dir / "a.txt";
    qrvn::test::WriteFileBytes(file, "plain");

    // Until the start timer's tick, the waiting view.
    Load({"-e"});
    ExpectShown(With(kTitleStrip, {Ctl::picWaiting, Ctl::Label2}), "waiting");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowTitle().toStdString(), mVars::GetVersionCaption());
    EXPECT_EQ(window->Text(Ctl::lblTitle), mVars::GetVersionCaption());
    // With paths, the password is asked at once, while the start timer still gathers.
    Load({"-e", file});
    const std::set<Ctl> encryptionPassword =
        With(kTitleStrip, {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::txtPwd2, Ctl::optEnc0,
                           Ctl::optEnc1, Ctl::chkZip, Ctl::cmdOk, Ctl::cmdCancel, Ctl::cmdOpt});
    ExpectShown(encryptionPassword, "password at once");
    // The job is named where the window is told apart from others: its strip and caption.
    EXPECT_EQ(window->Text(Ctl::lblTitle), "ENCRYPT a.txt");
    EXPECT_EQ(window->windowTitle().toStdString(), "ENCRYPT a.txt \u2014 Quorvane Encryptor");
    Type(W(Ctl::txtPwd), "sec");
    AtPassword([&] {
        EXPECT_EQ(Box(Ctl::txtPwd)->text().toStdString(), "sec") << "the run emptied the box";
        ExpectShown(With(kTitleStrip,
                         {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::txtPwd2, Ctl::optEnc0,
                          Ctl::optEnc1, Ctl::chkZip, Ctl::cmdOk, Ctl::cmdCancel, Ctl::cmdOpt}),
                    "encryption password");
        // All panels lie at one place.
        for (Ctl p : {Ctl::picStatus, Ctl::picInstall, Ctl::picWaiting})
            EXPECT_EQ(W(p)->geometry(), W(Ctl::picPassword)->geometry());
        form->cmdCancel_Click();
    });

    for (const char* mode : {"-d", "-f"}) {
        const std::string encrypted = MakeEncrypted("b.txt", "plain") + ".QRVN";
        Load({mode, encrypted});
        // The run's end, rather than the view of opened files.
        mVars::gbAskLockAgain = false;
        AtPassword([&] {
            ExpectShown(With(kTitleStrip, {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::cmdOk,
                                           Ctl::cmdCancel}),
                        mode);
            // A valid password is accepted at once: no confirmation in decryption.
            Type(W(Ctl::txtPwd), "secret1");
            Click(W(Ctl::cmdOk));
            EXPECT_TRUE(boxes.warnings.empty());
            ExpectShown(With(kTitleStrip, {Ctl::picStatus, Ctl::lblFile, Ctl::pgbTotal,
                                           Ctl::pgbPartial, Ctl::chkShowStat, Ctl::lblSpeed}),
                        "status");
            EXPECT_EQ(window->Text(Ctl::lblFile), "PLEASE WAIT.....");
            // Clearing the statistics box hides both bars at once; ticking shows them.
            Click(W(Ctl::chkShowStat));
            EXPECT_FALSE(W(Ctl::pgbTotal)->isVisible());
            EXPECT_FALSE(W(Ctl::pgbPartial)->isVisible());
            EXPECT_FALSE(W(Ctl::lblSpeed)->isVisible());
            Click(W(Ctl::chkShowStat));
            EXPECT_TRUE(W(Ctl::pgbTotal)->isVisible());
            EXPECT_TRUE(W(Ctl::pgbPartial)->isVisible());
        });
        // Every file done: the end of the run goes at its time or at a click on it (a
        // failure keeps it: below).
        EXPECT_FALSE(platform->ended);
        Click(W(Ctl::lblFile));
        EXPECT_TRUE(platform->ended);
    }

    // Started without arguments: the home view; its box installs and ends.
    Load({});
    platform->StartTimer().Fire();
    ExpectShown(With(kTitleStrip, {Ctl::picInstall, Ctl::cmdEncryptFiles, Ctl::cmdEncryptFolder,
                                   Ctl::cmdDecryptFiles, Ctl::cmdDecryptFolder, Ctl::lblHomeDrop,
                                   Ctl::chkAssocia, Ctl::lblAssocia}),
                "home");
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_FALSE(window->Checked(Ctl::chkAssocia));
    Click(W(Ctl::chkAssocia));
    EXPECT_EQ(boxes.infos, std::vector<std::string>{app::RunText::kInstalled});
    EXPECT_TRUE(platform->ended);
    EXPECT_FALSE(window->isVisible());
}

// Files dropped on the home view become its job; only local files are taken, and only there.
TEST_F(Window, FilesDroppedAtHomeBecomeTheJob) {
    const std::string file = dir / "report.odt";
    qrvn::test::WriteFileBytes(file, "plain");
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint middle = window->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        QCoreApplication::processEvents();
        return true;
    };
    Load({});
    EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(file))}))
        << "taken before the home view is there";
    platform->StartTimer().Fire();
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/report.odt"))}));
    EXPECT_TRUE(W(Ctl::picInstall)->isVisible());
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(file))}));
    EXPECT_TRUE(W(Ctl::picPassword)->isVisible());
    EXPECT_TRUE(W(Ctl::txtPwd2)->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "ENCRYPT report.odt \u2014 Quorvane Encryptor");
}

// The open view shows what "-f" opened, follows the file on disk, and its button locks
// the file again.
TEST_F(Window, OpenViewFollowsTheFileAndLocksItAgain) {
    const std::string plain = MakeEncrypted("a.txt", "plain");
    cFile engine;

    Load({"-f", dir / "a.txt.QRVN"});
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Click(W(Ctl::cmdOk));
    });
    ASSERT_FALSE(platform->ended);
    ExpectShown(With(kTitleStrip, {Ctl::picOpen, Ctl::cmdLockAgain, Ctl::cmdKeepOpen}), "open");
    auto* list = W(Ctl::picOpen)->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "a.txt  -  open");
    qrvn::test::WriteFileBytes(plain, "edited");
    QTRY_VERIFY(list->item(0)->text().contains(QStringLiteral("Changed at ")));
    Click(W(Ctl::cmdLockAgain));
    EXPECT_FALSE(std::filesystem::exists(plain));
    engine.FileCheckSum(dir.path(), "a.txt.QRVN", "secret1");
    EXPECT_TRUE(engine.IsPwdChecked());
    // The view stays and watches the name: an editor that saves once more is seen, and
    // the file can be locked again; the person ends the view.
    ASSERT_FALSE(platform->ended);
    EXPECT_EQ(list->item(0)->text().toStdString(),
              "Locked as a.txt.QRVN. Close a.txt in your editor without saving.");
    EXPECT_EQ(static_cast<QAbstractButton*>(W(Ctl::cmdKeepOpen))->text().toStdString(), "CLOSE");
    qrvn::test::WriteFileBytes(plain, "saved again");
    QTRY_VERIFY(list->item(0)->text().contains(QStringLiteral("written again in plain text at")));
    EXPECT_EQ(static_cast<QAbstractButton*>(W(Ctl::cmdKeepOpen))->text().toStdString(),
              "KEEP OPEN");
    Click(W(Ctl::cmdLockAgain));
    EXPECT_FALSE(std::filesystem::exists(plain));
    Click(W(Ctl::cmdKeepOpen));
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
}

// A close from outside is the exit button whoever sends it, also when Qt does not mark
// it spontaneous (the Wayland plugin's close from the compositor, a quit at a session's
// end): at the password view the program ends, during a run the interrupt question, at
// the open view the question to lock again.
TEST_F(Window, EveryCloseFromOutsideIsTheExitButton) {
    const auto closeFromOutside = [this] { window->windowHandle()->close(); };
    const char* const interrupt =
        "Interrupting processes, some files won't be encrypted/decrypted! Proceed anyway?";
    const std::string big = dir / "big.bin";
    qrvn::test::WriteFileBytes(big, qrvn::test::RandomBytes(24 << 20, 9));

    Load({"-e", big});
    AtPassword(closeFromOutside);
    EXPECT_TRUE(platform->ended);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(big + ".QRVN"));

    // During a run: No lets it finish; a second close while the question is up asks
    // nothing more.
    for (const bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "Yes" : "No");
        std::filesystem::remove(big + ".QRVN");
        qrvn::test::WriteFileBytes(big, qrvn::test::RandomBytes(24 << 20, 9));
        boxes.questions.clear();
        boxes.answers = {proceed};
        boxes.onQuestion = [&](const std::string&) { closeFromOutside(); };
        Load({"-e", big});
        window->SetRunEndTime(10);
        bool closed = false;
        platform->onDoEvents = [&] {
            if (closed || !W(Ctl::picStatus)->isVisible()) return;
            closed = true;
            closeFromOutside();
        };
        AtPassword([&] {
            Type(W(Ctl::txtPwd), "secret1");
            Type(W(Ctl::txtPwd2), "secret1");
            Click(W(Ctl::cmdOk));
        });
        if (proceed) {
            // Stopped: the end says so and stays; a close from outside ends it.
            QTRY_VERIFY_WITH_TIMEOUT(W(Ctl::cmdEndClose)->isVisible(), 10000);
            EXPECT_FALSE(platform->ended);
            closeFromOutside();
            EXPECT_EQ(platform->exitCode, 2);
        }
        QTRY_VERIFY_WITH_TIMEOUT(platform->ended, 10000);
        EXPECT_EQ(boxes.questions, std::vector<std::string>{interrupt});
        EXPECT_EQ(std::filesystem::exists(big + ".QRVN"), !proceed);
        EXPECT_EQ(std::filesystem::exists(big), proceed);
        boxes.onQuestion = nullptr;
    }

    // The open view: the question to lock again; Yes locks.
    boxes.questions.clear();
    const std::string plain = MakeEncrypted("a.txt", "plain");
    Load({"-f", dir / "a.txt.QRVN"});
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Click(W(Ctl::cmdOk));
    });
    ASSERT_TRUE(std::filesystem::exists(plain));
    closeFromOutside();
    EXPECT_EQ(boxes.questions, std::vector<std::string>{"Lock 1 open file again before closing?"});
    EXPECT_FALSE(std::filesystem::exists(plain));
    EXPECT_TRUE(std::filesystem::exists(plain + ".QRVN"));
}

// A session manager that lets the program ask gets the exit button's question, and a
// person who chooses to stay cancels the logout; without leave to ask nothing is asked.
// Yes lets the logout go on: the stopped run's end, which nobody will read, goes by itself.
TEST_F(Window, SessionEndAsksLikeTheExitButton) {
    const std::string big = dir / "big.bin";
    for (const bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "Yes" : "No");
        std::filesystem::remove(big + ".QRVN");
        qrvn::test::WriteFileBytes(big, qrvn::test::RandomBytes(24 << 20, 9));
        boxes.questions.clear();
        Load({"-e", big});
        window->SetRunEndTime(proceed ? 60000 : 10);
        bool asked = false;
        platform->onDoEvents = [&] {
            if (asked || !W(Ctl::picStatus)->isVisible()) return;
            asked = true;
            EXPECT_FALSE(window->SessionEnding(false));
            EXPECT_TRUE(boxes.questions.empty());
            boxes.answers = {proceed};
            EXPECT_EQ(window->SessionEnding(true), !proceed)
                << "only No to the interrupt may cancel the logout";
            EXPECT_EQ(boxes.questions.size(), 1u);
        };
        AtPassword([&] {
            Type(W(Ctl::txtPwd), "secret1");
            Type(W(Ctl::txtPwd2), "secret1");
            Click(W(Ctl::cmdOk));
        });
        QTRY_VERIFY_WITH_TIMEOUT(platform->ended, 10000);
        EXPECT_TRUE(asked);
        EXPECT_EQ(platform->exitCode, proceed ? 2 : 0);
        EXPECT_EQ(std::filesystem::exists(big + ".QRVN"), !proceed);
    }
}

// KEEP OPEN reminds: the end names the file left readable, and so does a notification
// even to someone looking at the window.
TEST_F(Window, KeepOpenNamesTheFileLeftReadable) {
    const std::string plain = MakeEncrypted("plan.txt", "plans");
    app::test::RecordingNotifier notifier;
    Load({"-f", dir / "plan.txt.QRVN"});
    window->SetNotifier(&notifier);
    window->SetRunEndTime(60000);
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Click(W(Ctl::cmdOk));
    });
    Click(W(Ctl::cmdKeepOpen));
    EXPECT_FALSE(std::filesystem::exists(dir / "plan.txt.QRVN"));
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), "plans");
    EXPECT_EQ(window->Text(Ctl::lblFile), "1 file decrypted, kept readable");
    // The end alone: the open view's buttons gone, its summary and CLOSE there.
    ExpectShown(With(kTitleStrip, {Ctl::picStatus, Ctl::lblFile, Ctl::cmdEndClose}), "end");
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, "1 file decrypted, kept readable\nplan.txt stays readable");
    // A file left readable: the end stays until it is closed.
    EXPECT_FALSE(platform->ended);
    Click(W(Ctl::lblFile));
    EXPECT_FALSE(platform->ended);
    Click(W(Ctl::cmdEndClose));
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
}

// What an encrypted file holds, decrypted elsewhere; empty when the password does not open it.
std::string Decrypted(const std::string& folder, const std::string& name, const std::string& pwd,
                      int32_t* type = nullptr) {
    qrvn::test::TempDir out;
    cFile engine;
    engine.FileCheckSum(folder, name, pwd);
    if (!engine.IsPwdChecked()) return {};
    if (type) *type = engine.EncType();
    const std::string r = engine.FileDecrypt(folder, name, out.path(), {}, pwd);
    return r.empty() ? std::string() : qrvn::test::ReadFileBytes(out / r);
}

std::string ButtonText(QWidget* w) {
    return static_cast<QAbstractButton*>(w)->text().toStdString();
}

// A later start with a job runs the job first (what is typed goes to it, never to the
// reminder), and offers at its end the file an interrupted opening left readable beside its
// encrypted file: the password is asked once and checked on the encrypted file before
// anything is written. Closing the reminder then ends the program.
TEST_F(Window, AFileLeftReadableIsOfferedAfterTheJob) {
    const std::string plain = MakeEncrypted("plan.txt", "plans");
    qrvn::test::WriteFileBytes(plain, "edited");
    ASSERT_TRUE(app::OpenedRecord::Add({plain, plain + ".QRVN"}));
    const std::string encrypted = qrvn::test::ReadFileBytes(plain + ".QRVN");
    const std::string other = dir / "other.txt";
    qrvn::test::WriteFileBytes(other, "other");

    Load({"-e", other});
    window->SetRunEndTime(60000);
    AtPassword([&] {
        ExpectShown(With(kTitleStrip,
                         {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::txtPwd2, Ctl::optEnc0,
                          Ctl::optEnc1, Ctl::chkZip, Ctl::cmdOk, Ctl::cmdCancel, Ctl::cmdOpt}),
                    "the job's password first");
        EXPECT_EQ(window->Text(Ctl::lblTitle), "ENCRYPT other.txt");
        Type(W(Ctl::txtPwd), "secret2");
        Type(W(Ctl::txtPwd2), "secret2");
        Click(W(Ctl::cmdOk));
    });
    EXPECT_EQ(Decrypted(dir.path(), "other.txt.QRVN", "secret2"), "other");
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), "edited");
    Click(W(Ctl::cmdEndClose));
    ASSERT_FALSE(platform->ended);

    ExpectShown(With(kTitleStrip, {Ctl::picOpen, Ctl::cmdLockAgain, Ctl::cmdKeepOpen}), "offer");
    auto* list = W(Ctl::picOpen)->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(),
              "plan.txt  -  left readable beside plan.txt.QRVN");
    EXPECT_EQ(ButtonText(W(Ctl::cmdKeepOpen)), "LATER");

    Click(W(Ctl::cmdLockAgain));
    ExpectShown(
        With(kTitleStrip, {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::cmdOk, Ctl::cmdCancel}),
        "its password, once");
    EXPECT_EQ(window->Text(Ctl::lblTitle), "LOCK AGAIN: plan.txt");
    EXPECT_EQ(window->Text(Ctl::Label1), "PASSWORD OF plan.txt.QRVN");
    Type(W(Ctl::txtPwd), "wrong12");
    Click(W(Ctl::cmdOk));
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{
                                  "The password does not open plan.txt.QRVN: nothing was locked"});
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain + ".QRVN"), encrypted);
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), "edited");
    EXPECT_TRUE(W(Ctl::picPassword)->isVisible());

    Type(W(Ctl::txtPwd), "secret1");
    Click(W(Ctl::cmdOk));
    EXPECT_FALSE(std::filesystem::exists(plain));
    EXPECT_EQ(Decrypted(dir.path(), "plan.txt.QRVN", "secret1"), "edited");
    EXPECT_TRUE(app::OpenedRecord::StillReadable().empty());
    // The view watches as after any LOCK AGAIN; CLOSE ends the program.
    EXPECT_EQ(list->item(0)->text().toStdString(),
              "Locked as plan.txt.QRVN. Close plan.txt in your editor without saving.");
    EXPECT_EQ(ButtonText(W(Ctl::cmdKeepOpen)), "CLOSE");
    Click(W(Ctl::cmdKeepOpen));
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
}

// LOCK ALL with both kinds: the file whose encrypted file is beside it gets that file's own
// password, asked first and once; the file kept readable (no encrypted file left) a new one
// typed twice. The view says which it asks for.
TEST_F(Window, LockAllAsksEachKindWhatItNeeds) {
    const std::string beside = MakeEncrypted("plan.txt", "plans");
    qrvn::test::WriteFileBytes(beside, "edited");
    const std::string kept = dir / "todo.txt";
    qrvn::test::WriteFileBytes(kept, "todo");
    ASSERT_TRUE(app::OpenedRecord::Add({beside, beside + ".QRVN"}));
    ASSERT_TRUE(app::OpenedRecord::Add({kept, kept + ".QRVN"}));

    Load({});
    ASSERT_TRUE(W(Ctl::cmdLockAll)->isVisible());
    Click(W(Ctl::cmdLockAll));
    ExpectShown(
        With(kTitleStrip, {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::cmdOk, Ctl::cmdCancel}),
        "the encrypted file's password, once");
    EXPECT_EQ(window->Text(Ctl::Label1), "PASSWORD OF plan.txt.QRVN");
    Type(W(Ctl::txtPwd), "secret1");
    Click(W(Ctl::cmdOk));
    EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
    EXPECT_EQ(Decrypted(dir.path(), "plan.txt.QRVN", "secret1"), "edited");
    EXPECT_TRUE(std::filesystem::exists(kept));

    ExpectShown(
        With(kTitleStrip, {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::txtPwd2, Ctl::optEnc0,
                           Ctl::optEnc1, Ctl::chkZip, Ctl::cmdOk, Ctl::cmdCancel}),
        "a new password, twice");
    EXPECT_EQ(window->Text(Ctl::Label1), "NEW PASSWORD (5-10), NO .QRVN LEFT");
    EXPECT_EQ(window->Text(Ctl::lblTitle), "LOCK AGAIN: todo.txt");
    Type(W(Ctl::txtPwd), "secret2");
    Type(W(Ctl::txtPwd2), "secret2");
    Click(W(Ctl::cmdOk));
    EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(Decrypted(dir.path(), "todo.txt.QRVN", "secret2"), "todo");
    EXPECT_TRUE(app::OpenedRecord::StillReadable().empty());
    EXPECT_TRUE(W(Ctl::picOpen)->isVisible());
    EXPECT_EQ(window->Text(Ctl::Label1), "PASSWORD (5-10)");
}

// Opening the encrypted file of a recorded one is the way to lock it: that start opens the
// plain file left readable (with its edits), and offers it nowhere else.
TEST_F(Window, OpeningARecordedFileIsNotOfferedTwice) {
    const std::string plain = MakeEncrypted("plan.txt", "plans");
    qrvn::test::WriteFileBytes(plain, "edited");
    ASSERT_TRUE(app::OpenedRecord::Add({plain, plain + ".QRVN"}));
    Load({"-f", plain + ".QRVN"});
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Click(W(Ctl::cmdOk));
    });
    auto* list = W(Ctl::picOpen)->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "plan.txt  -  open");
    Click(W(Ctl::cmdLockAgain));
    EXPECT_EQ(Decrypted(dir.path(), "plan.txt.QRVN", "secret1"), "edited");
    Click(W(Ctl::cmdKeepOpen));  // CLOSE
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
}

// LATER at the job's end leaves the file as it is and recorded, and ends the program; so do
// an interrupt at the job's end, and Escape and No on the reminder of a start without a job.
TEST_F(Window, LaterOrNoLeavesTheFileAndEnds) {
    const std::string plain = dir / "plan.txt";
    qrvn::test::WriteFileBytes(plain, "plans");
    ASSERT_TRUE(app::OpenedRecord::Add({plain, plain + ".QRVN"}));
    const std::string other = dir / "other.txt";
    qrvn::test::WriteFileBytes(other, "other");

    Load({"-e", other});
    window->SetRunEndTime(60000);
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Type(W(Ctl::txtPwd2), "secret1");
        Click(W(Ctl::cmdOk));
    });
    EXPECT_EQ(Decrypted(dir.path(), "other.txt.QRVN", "secret1"), "other");
    Click(W(Ctl::cmdEndClose));
    auto* list = W(Ctl::picOpen)->findChild<QListWidget*>();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "plan.txt  -  kept readable; no encrypted copy");
    Click(W(Ctl::cmdKeepOpen));  // LATER
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), "plans");
    EXPECT_FALSE(std::filesystem::exists(plain + ".QRVN"));
    ASSERT_EQ(app::OpenedRecord::StillReadable().size(), 1u);

    // An interrupt at the job's end (a logout) ends there: nobody is there to answer.
    const std::string third = dir / "third.txt";
    qrvn::test::WriteFileBytes(third, "third");
    Load({"-e", third});
    window->SetRunEndTime(60000);
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Type(W(Ctl::txtPwd2), "secret1");
        Click(W(Ctl::cmdOk));
    });
    ASSERT_TRUE(W(Ctl::cmdEndClose)->isVisible());
    form->Interrupt();
    EXPECT_TRUE(platform->ended);
    EXPECT_FALSE(W(Ctl::picOpen)->isVisible());

    // No job: Escape asks, and No ends there rather than going on to the home view.
    boxes.answers = {false};
    Load({});
    ASSERT_TRUE(W(Ctl::picOpen)->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(boxes.questions.back(), "Lock 1 open file again before closing?");
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), "plans");
    ASSERT_EQ(app::OpenedRecord::StillReadable().size(), 1u);
}

// A file kept readable has no encrypted file any more: locking it is a new encryption,
// the password typed twice with the cipher of the view, under the recorded name only when
// that name is free. The close question's Yes leads there too, and the program ends once
// the file is locked.
TEST_F(Window, AFileKeptReadableIsLockedWithANewPasswordTypedTwice) {
    struct Case {
        bool nameTaken;
        bool fromCloseQuestion;
        const char* lockedAs;
    };
    for (const Case& c :
         {Case{false, false, "plan.txt.QRVN"}, Case{true, true, "plan.txt (2).QRVN"}}) {
        SCOPED_TRACE(c.lockedAs);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(e.path());
        const std::string plain = dir / "plan.txt";
        qrvn::test::WriteFileBytes(plain, "plans");
        if (c.nameTaken) qrvn::test::WriteFileBytes(plain + ".QRVN", "someone's file");
        ASSERT_TRUE(app::OpenedRecord::Add({plain, plain + ".QRVN"}));
        boxes.warnings.clear();

        Load({});
        if (c.fromCloseQuestion)
            form->cmdClose_Click();
        else
            Click(W(Ctl::cmdLockAgain));
        ExpectShown(With(kTitleStrip,
                         {Ctl::picPassword, Ctl::Label1, Ctl::txtPwd, Ctl::txtPwd2, Ctl::optEnc0,
                          Ctl::optEnc1, Ctl::chkZip, Ctl::cmdOk, Ctl::cmdCancel}),
                    "a new password");
        EXPECT_EQ(ButtonText(W(Ctl::cmdCancel)), "BACK");
        Type(W(Ctl::txtPwd), "secret2");
        Type(W(Ctl::txtPwd2), "secret3");
        Click(W(Ctl::cmdOk));
        EXPECT_EQ(boxes.warnings, std::vector<std::string>{kDifferent});
        EXPECT_TRUE(std::filesystem::exists(plain));
        Type(W(Ctl::txtPwd), "secret2");
        Type(W(Ctl::txtPwd2), "secret2");
        Click(W(Ctl::optEnc1));
        Click(W(Ctl::cmdOk));
        EXPECT_FALSE(std::filesystem::exists(plain));
        int32_t type = 0;
        EXPECT_EQ(Decrypted(dir.path(), c.lockedAs, "secret2", &type), "plans");
        EXPECT_EQ(type, encAES);
        if (c.nameTaken) {
            EXPECT_EQ(qrvn::test::ReadFileBytes(plain + ".QRVN"), "someone's file");
        }
        if (c.fromCloseQuestion) {
            // Asked on the way out: once locked, the program ends.
            EXPECT_TRUE(platform->ended);
            continue;
        }
        Click(W(Ctl::cmdKeepOpen));  // CLOSE
        // The start's own view follows, with the choices it had.
        EXPECT_TRUE(W(Ctl::picWaiting)->isVisible());
        platform->StartTimer().Fire();
        EXPECT_TRUE(W(Ctl::picInstall)->isVisible());
        EXPECT_TRUE(window->Checked(Ctl::optEnc0));
        EXPECT_EQ(form->lEncTP(), encRC4);
    }
}

// Notes on files that were processed (here a name that differs from the encrypted file's)
// follow what was left, set apart from it.
TEST_F(Window, TheEndListsNotesBelowWhatWasLeft) {
    qrvn::test::WriteFileBytes(dir / "notes.txt", "notes");
    qrvn::test::WriteFileBytes(dir / "plain.txt", "plain");
    cFile engine;
    engine.FileCheckSum(dir.path(), "notes.txt", "secret1");
    ASSERT_EQ(engine.FileEncrypt(dir.path(), "notes.txt", dir.path(), "masked.QRVN", "secret1"),
              "masked.QRVN");
    std::filesystem::remove(dir / "notes.txt");
    Load({"-d", dir / "plain.txt", dir / "masked.QRVN"});
    window->SetRunEndTime(60000);
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Click(W(Ctl::cmdOk));
    });
    ASSERT_FALSE(platform->ended);
    auto* left = W(Ctl::picStatus)->findChild<QListWidget*>();
    ASSERT_TRUE(left && left->isVisible());
    ASSERT_EQ(left->count(), 2);
    EXPECT_EQ(left->item(0)->text().toStdString(), "NOT ENCRYPTED: " + dir / "plain.txt");
    EXPECT_FALSE(left->item(0)->font().italic());
    EXPECT_EQ(left->item(1)->text().toStdString(), dir / "masked.QRVN" + " -> notes.txt");
    EXPECT_TRUE(left->item(1)->font().italic());
    form->RunEndClosed();
    EXPECT_EQ(platform->exitCode, 1);
}

// The end with the longest reasons and a long folder: every word can be read. Lines wrap
// rather than being cut (the reason whole, the path whole), each carries its whole text as
// tooltip and accessible description, the summary is never clipped, and the window grows
// so that nothing needs scrolling here.
TEST_F(Window, TheEndShowsEveryWordOfLongReasons) {
    namespace fs = std::filesystem;
    const std::string folder =
        dir / "Scans of every paper we were asked for at the town hall/Holiday plans";
    fs::create_directories(folder);
    const std::string target = folder + "/passport-scan.txt";
    qrvn::test::WriteFileBytes(target, "scan");
    std::vector<std::string> args = {"-e", target};
    for (const char* name : {"passport-scan (2).txt", "passport-scan (3).txt"}) {
        fs::create_symlink(target, folder + "/" + name);
        args.push_back(folder + "/" + name);
    }
    Load(args);
    const int before = window->height();
    window->SetRunEndTime(60000);
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Type(W(Ctl::txtPwd2), "secret1");
        Click(W(Ctl::cmdOk));
    });
    ASSERT_FALSE(platform->ended);
    auto* left = W(Ctl::picStatus)->findChild<QListWidget*>();
    ASSERT_TRUE(left && left->isVisible());
    ASSERT_EQ(left->count(), 2);
    const QFontMetrics fm(left->font());
    for (int i = 0; i < left->count(); ++i) {
        const QListWidgetItem* item = left->item(i);
        const QString line = item->text();
        EXPECT_TRUE(line.startsWith(QStringLiteral("NOT PROCESSED, SYMBOLIC LINK: /"))) << i;
        EXPECT_TRUE(line.endsWith(QStringLiteral(").txt"))) << i;
        EXPECT_EQ(item->toolTip(), line);
        EXPECT_EQ(item->data(Qt::AccessibleDescriptionRole).toString(), line);
        // Wrapped over several lines, within the list's width, all of it on screen.
        const QRect rect = left->visualItemRect(item);
        EXPECT_GE(rect.height(), 3 * fm.height()) << i;
        EXPECT_LE(rect.right(), left->viewport()->width()) << i;
        EXPECT_LE(rect.bottom(), left->viewport()->height()) << i;
    }
    auto* summary = static_cast<QLabel*>(W(Ctl::lblFile));
    EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));
    EXPECT_LE(summary->geometry().bottom(), left->geometry().top());
    EXPECT_GT(window->height(), before);
    for (Ctl c : {Ctl::cmdEndClose, Ctl::cmdRunLog}) {
        EXPECT_GE(W(c)->geometry().top(), left->geometry().bottom()) << static_cast<int>(c);
        EXPECT_LE(W(c)->mapTo(window.get(), QPoint(0, W(c)->height())).y(), window->height());
    }
    Click(W(Ctl::cmdEndClose));
    EXPECT_EQ(platform->exitCode, 1);
}

// The job stays named from the password to the end, with the file in work during the
// run; the file line keeps the file's name and its folder's last part.
TEST_F(Window, TheJobStaysNamedAndTheFileLineKeepsItsFolder) {
    const std::string folder =
        dir /
        "a folder with a rather long name to begin with/and another one inside it/Holiday plans";
    std::filesystem::create_directories(folder);
    std::vector<std::string> args = {"-e"};
    for (const char* name : {"a.txt", "b.txt", "passport-scan.txt"}) {
        qrvn::test::WriteFileBytes(folder + "/" + name, std::string(3000, 'x'));
        args.push_back(folder + "/" + name);
    }
    Load(args);
    window->SetRunEndTime(60000);
    const std::string job = "ENCRYPT 3 files in Holiday plans";
    std::set<std::string> titles;
    QString fileLine;
    platform->onDoEvents = [&] {
        if (!W(Ctl::picStatus)->isVisible()) return;
        titles.insert(window->Text(Ctl::lblTitle));
        EXPECT_EQ(window->windowTitle().toStdString(),
                  window->Text(Ctl::lblTitle) + " \u2014 Quorvane Encryptor");
        const QString shown = static_cast<QLabel*>(W(Ctl::lblFile))->text();
        if (shown.contains(QStringLiteral("passport"))) fileLine = shown;
    };
    AtPassword([&] {
        EXPECT_EQ(window->Text(Ctl::lblTitle), job);
        Type(W(Ctl::txtPwd), "secret1");
        Type(W(Ctl::txtPwd2), "secret1");
        Click(W(Ctl::cmdOk));
    });
    EXPECT_TRUE(titles.count(job + " \u2014 1 of 3")) << ::testing::PrintToString(titles);
    EXPECT_TRUE(titles.count(job + " \u2014 3 of 3")) << ::testing::PrintToString(titles);
    for (const std::string& t : titles) EXPECT_EQ(t.rfind(job, 0), 0u) << t;
    EXPECT_TRUE(fileLine.endsWith(QStringLiteral("Holiday plans/passport-scan.txt")))
        << fileLine.toStdString();
    // The end names the job without a count.
    EXPECT_EQ(window->Text(Ctl::lblTitle), job);
    EXPECT_EQ(window->windowTitle().toStdString(), job + " \u2014 Quorvane Encryptor");
}

// The end of a mixed run: the summary with what was left below it, this run's lines of
// the run log at hand, a desktop notification when the user looks elsewhere. It stays
// until the person closes it (Escape, Enter), however short the end's time.
TEST_F(Window, TheEndOfARunSaysWhatItDidAndStays) {
    namespace fs = std::filesystem;
    qrvn::test::WriteFileBytes(dir / "done.txt", std::string(3000, 'd'));
    qrvn::test::WriteFileBytes(dir / "skipped", "s");
    cFile engine;
    engine.FileCheckSum(dir.path(), "skipped", "secret1");
    ASSERT_EQ(engine.FileEncrypt(dir.path(), "skipped", dir.path(), "skipped.QRVN", "secret1"),
              "skipped.QRVN");
    fs::create_symlink(dir / "done.txt", dir / "link.txt");
    app::test::RecordingNotifier notifier;

    for (const bool elsewhere : {false, true}) {
        if (fs::exists(dir / "done.txt.QRVN")) fs::remove(dir / "done.txt.QRVN");
        qrvn::test::WriteFileBytes(dir / "done.txt", std::string(3000, 'd'));
        notifier.shown.clear();
        Load({"-e", dir / "done.txt", dir / "skipped.QRVN", dir / "link.txt"});
        // Another copy's line in the same day's log.
        mFunctions::WriteRunLog("PASSWORD_ERROR: another copy's file");
        window->SetNotifier(&notifier);
        window->SetRunEndTime(0);
        QWidget other;
        AtPassword([&] {
            Type(W(Ctl::txtPwd), "secret1");
            Type(W(Ctl::txtPwd2), "secret1");
            if (elsewhere) {
                other.show();
                other.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            }
            Click(W(Ctl::cmdOk));
        });
        // An end that went by itself would be gone by now.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_FALSE(platform->ended);
        const std::string summary =
            "1 file encrypted, 1 skipped (already encrypted), 1 link skipped, 0 errors - 2.9 KiB "
            "in 0.0 s";
        EXPECT_EQ(window->Text(Ctl::lblFile), summary);
        EXPECT_TRUE(boxes.questions.empty()) << "the run log is a button here";
        ExpectShown(
            With(kTitleStrip, {Ctl::picStatus, Ctl::lblFile, Ctl::cmdRunLog, Ctl::cmdEndClose}),
            "end");
        auto* left = W(Ctl::picStatus)->findChild<QListWidget*>();
        ASSERT_TRUE(left && left->isVisible());
        ASSERT_EQ(left->count(), 2);
        EXPECT_EQ(left->item(1)->text().toStdString(),
                  "NOT PROCESSED, SYMBOLIC LINK: " + dir / "link.txt");
        if (!elsewhere) {
            EXPECT_TRUE(notifier.shown.empty());
            launcher.calls.clear();
            Click(W(Ctl::cmdRunLog));
            EXPECT_TRUE(launcher.calls.empty()) << "the day's log was opened";
            ASSERT_NE(window->RunLog(), nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window->RunLog()));
            EXPECT_EQ(window->RunLog()->Lines()->toPlainText().toStdString(),
                      "NOT PROCESSED, SYMBOLIC LINK: " + dir / "link.txt" + "\n");
            EXPECT_TRUE(window->RunLog()->Lines()->isReadOnly());
            QTest::keyClick(window->RunLog(), Qt::Key_Escape);
            QTRY_COMPARE(window->RunLog(), nullptr);
            EXPECT_FALSE(platform->ended) << "reading the log ended the view";
            window->activateWindow();
            QTest::keyClick(W(Ctl::cmdEndClose), Qt::Key_Escape);
        } else {
            ASSERT_EQ(notifier.shown.size(), 1u);
            EXPECT_EQ(notifier.shown[0], std::make_pair(std::string("Quorvane"), summary));
            // The list has the focus after a look at it: Enter still ends the view.
            left->setFocus();
            QTest::keyClick(left, Qt::Key_Return);
        }
        EXPECT_TRUE(platform->ended);
        EXPECT_EQ(platform->exitCode, 1);
    }
}

// Only a run that did everything ends by itself. A stop (EXIT, Yes) ends in the same end:
// what was done, what was left, named; closed, the program ends with 2.
TEST_F(Window, TheEndGoesByItselfOnlyWhenEverythingWasDone) {
    const std::string big = dir / "big.bin", small = dir / "small.txt";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "all done");
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(e.path());
        qrvn::test::WriteFileBytes(big, qrvn::test::RandomBytes(20 << 20, 3));
        qrvn::test::WriteFileBytes(small, "small");
        boxes.questions.clear();
        Load({"-e", big, small});
        window->SetRunEndTime(0);
        bool stopped = false;
        platform->onDoEvents = [&] {
            if (!stop || stopped || !W(Ctl::picStatus)->isVisible()) return;
            stopped = true;
            Click(W(Ctl::cmdClose));  // answered Yes
        };
        AtPassword([&] {
            Type(W(Ctl::txtPwd), "secret1");
            Type(W(Ctl::txtPwd2), "secret1");
            Click(W(Ctl::cmdOk));
        });
        if (!stop) {
            QTRY_VERIFY(platform->ended);
            EXPECT_EQ(platform->exitCode, 0);
            continue;
        }
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_FALSE(platform->ended);
        EXPECT_TRUE(window->isVisible()) << "a stop hid the window";
        EXPECT_EQ(window->Text(Ctl::lblFile), "stopped: 0 of 2 files done");
        auto* left = W(Ctl::picStatus)->findChild<QListWidget*>();
        ASSERT_EQ(left->count(), 2);
        EXPECT_EQ(left->item(0)->text().toStdString(), "STOPPED BEFORE IT WAS PROCESSED: " + big);
        EXPECT_EQ(left->item(1)->text().toStdString(), "STOPPED BEFORE IT WAS PROCESSED: " + small);
        EXPECT_TRUE(std::filesystem::exists(big) && std::filesystem::exists(small));
        Click(W(Ctl::cmdEndClose));
        EXPECT_TRUE(platform->ended);
        EXPECT_EQ(platform->exitCode, 2);
        EXPECT_EQ(boxes.questions.size(), 1u);
    }
}

TEST_F(Window, ControlsCarryTheirCaptionsAndTooltips) {
    Load({"-e"});
    struct Expect {
        Ctl c;
        const char* caption;
        const char* tip;
    };
    for (const Expect& e : std::vector<Expect>{
             {Ctl::cmdInfo, "", "About"},
             {Ctl::cmdMinimize, "", "Minimize"},
             {Ctl::cmdClose, "", "Exit"},
             {Ctl::Label1, "PASSWORD (5-10)", ""},
             {Ctl::txtPwd, "PWD", ""},
             {Ctl::txtPwd2, "PWD CONF", ""},
             {Ctl::optEnc0, "RC4", "Fast encryption"},
             {Ctl::optEnc1, "AES", "More safely encryption"},
             {Ctl::chkZip, "ZIP", "Deflating (reduce file size)"},
             {Ctl::cmdOk, "", "Encrypt / Decrypt files"},
             {Ctl::cmdCancel, "EXIT", "Exit"},
             {Ctl::cmdOpt, "", "Advanced options"},
             {Ctl::Label2, "Wait...", ""},
             {Ctl::lblFile, "PLEASE WAIT.....", "PLEASE WAIT....."},
             {Ctl::chkShowStat, "Details", "Show statistics (little slow)"},
             {Ctl::chkAssocia, "Install the \"QRVN\" extension", ""},
             {Ctl::cmdEncryptFiles, "ENCRYPT FILES...", "Choose files to encrypt"},
             {Ctl::cmdDecryptFiles, "DECRYPT FILES...", "Choose encrypted files to decrypt"},
             {Ctl::cmdEncryptFolder, "FOLDER...", "Choose a folder: every file in it is encrypted"},
         }) {
        EXPECT_EQ(window->Text(e.c), e.caption) << static_cast<int>(e.c);
        EXPECT_EQ(W(e.c)->toolTip().toStdString(), e.tip) << static_cast<int>(e.c);
    }
    for (Ctl pictured : {Ctl::cmdOk, Ctl::cmdOpt, Ctl::cmdInfo, Ctl::cmdClose, Ctl::cmdMinimize})
        EXPECT_TRUE(static_cast<chameleonButton*>(W(pictured))->HasPicture());
    EXPECT_TRUE(window->Checked(Ctl::optEnc0));
    EXPECT_FALSE(window->Checked(Ctl::optEnc1));
    EXPECT_FALSE(window->Checked(Ctl::chkZip));
    EXPECT_TRUE(window->Checked(Ctl::chkShowStat));
    for (Ctl box : {Ctl::txtPwd, Ctl::txtPwd2}) {
        EXPECT_EQ(Box(box)->palette().color(QPalette::Text), QColor(128, 128, 128));
        EXPECT_EQ(Background(W(box)), QColor(0xE0, 0xE0, 0xE0));
    }
}

TEST_F(Window, PasswordBoxesFollowTheFocusRule) {
    qrvn::test::WriteFileBytes(dir / "a.txt", "plain");
    Load({"-e", dir.path()});
    AtPassword([&] {
        // The view gives the first box the focus: emptied, asterisks, focused look.
        EXPECT_EQ(window->Text(Ctl::txtPwd), "");
        EXPECT_EQ(Box(Ctl::txtPwd)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Background(W(Ctl::txtPwd)), QColor(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(window->Text(Ctl::txtPwd2), "PWD CONF");  // never entered yet
        EXPECT_EQ(Box(Ctl::txtPwd2)->echoMode(), QLineEdit::Normal);

        // At most 10 characters; a full box says so under it, and says louder that what
        // was typed beyond was not taken. A longer paste is refused whole, never cut.
        auto* pwd = static_cast<PasswordBox*>(W(Ctl::txtPwd));
        QTest::keyClicks(pwd, "abcdefghi");
        EXPECT_FALSE(pwd->FullNote()->isVisible());
        QTest::keyClicks(pwd, "j");
        EXPECT_TRUE(pwd->FullNote()->isVisible());
        EXPECT_EQ(pwd->FullNote()->text(), "10 characters at most");
        EXPECT_GE(pwd->FullNote()->y(), pwd->geometry().bottom());
        QTest::keyClicks(pwd, "kl");
        EXPECT_EQ(window->Text(Ctl::txtPwd), "abcdefghij");
        EXPECT_EQ(pwd->displayText(), "**********");
        EXPECT_EQ(pwd->FullNote()->text(), "10 at most: more not taken");
        EXPECT_TRUE(pwd->FullNote()->font().bold());
        QTest::keyClick(pwd, Qt::Key_Backspace);
        EXPECT_FALSE(pwd->FullNote()->isVisible());
        pwd->clear();
        QApplication::clipboard()->setText(QStringLiteral("123456789012"));
        QTest::keyClick(pwd, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window->Text(Ctl::txtPwd), "");
        EXPECT_TRUE(pwd->FullNote()->isVisible());
        EXPECT_EQ(pwd->FullNote()->text(), "10 at most: more not taken");
        QApplication::clipboard()->setText(QStringLiteral("1234567890"));
        QTest::keyClick(pwd, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window->Text(Ctl::txtPwd), "1234567890");
        EXPECT_EQ(pwd->FullNote()->text(), "10 characters at most");
        pwd->clear();
        QTest::keyClicks(pwd, "abcdefghij");

        Type(W(Ctl::txtPwd2), "abc");
        EXPECT_EQ(Background(W(Ctl::txtPwd)), QColor(0xE0, 0xE0, 0xE0));
        EXPECT_EQ(Background(W(Ctl::txtPwd2)), QColor(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(Box(Ctl::txtPwd2)->displayText(), "***");

        // Every return to a box starts its entry afresh.
        Click(W(Ctl::txtPwd));
        EXPECT_EQ(window->Text(Ctl::txtPwd), "");
        EXPECT_FALSE(pwd->FullNote()->isVisible());
        form->cmdCancel_Click();
    });
}

// Which password gets which warning is the logic's (tests/app); here, what the window does
// with each kind: a refused password is typed again from an empty, focused box, a
// different confirmation keeps it, and an accepted one leads to the status view.
TEST_F(Window, PasswordWarningsCarryTheirTexts) {
    struct Case {
        const char* pwd;
        const char* confirm;  // nullptr: the box is never entered
        const char* warning;  // nullptr: accepted
        bool pwdEmptied;
    };
    const std::vector<Case> cases = {
        {"abcd", "abcd", kLength, true},           {"ab cdef", "ab cdef", kSpaces, true},
        {"Secret1", "secret1", kDifferent, false}, {"secret1", nullptr, kDifferent, false},
        {"abcde", "abcde", nullptr, false},
    };
    for (const Case& c : cases) {
        boxes.warnings.clear();
        qrvn::test::WriteFileBytes(dir / "a.txt", "plain");
        Load({"-e", dir.path()});
        AtPassword([&] {
            QTest::keyClicks(W(Ctl::txtPwd), c.pwd);
            if (c.confirm) Type(W(Ctl::txtPwd2), c.confirm);
            Click(W(Ctl::cmdOk));
            if (!c.warning) {
                EXPECT_TRUE(boxes.warnings.empty()) << c.pwd;
                EXPECT_TRUE(W(Ctl::picStatus)->isVisible()) << c.pwd;
                form->cmdCancel_Click();  // stops the run before its first file
                return;
            }
            EXPECT_EQ(boxes.warnings, std::vector<std::string>{c.warning}) << c.pwd;
            EXPECT_TRUE(W(Ctl::picPassword)->isVisible());
            EXPECT_EQ(window->Text(Ctl::txtPwd).empty(), c.pwdEmptied) << c.pwd;
            if (c.pwdEmptied) {
                EXPECT_TRUE(W(Ctl::txtPwd)->hasFocus()) << c.pwd;
            }
            form->cmdCancel_Click();
        });
    }
}

TEST_F(Window, CipherChoiceReachesTheLogicOnlyFromClicks) {
    qrvn::test::WriteFileBytes(dir / "a.txt", "plain");
    Load({"-e", dir.path()});
    AtPassword([&] {
        Click(W(Ctl::optEnc1));
        EXPECT_EQ(form->lEncTP(), 2);
        Click(W(Ctl::optEnc0));
        EXPECT_EQ(form->lEncTP(), 1);
        // Set by the logic: no click, so the cipher stays.
        window->SetChecked(Ctl::optEnc0, false);
        window->SetChecked(Ctl::optEnc1, true);
        EXPECT_EQ(form->lEncTP(), 1);
        EXPECT_FALSE(window->Checked(Ctl::optEnc0));
        form->cmdCancel_Click();
    });
}

TEST_F(Window, EncryptionSwitchesPresetTheChoicesThatTheUserMayChange) {
    const std::string file = dir / "a.txt";
    qrvn::test::WriteFileBytes(file, "plain");
    const auto parsed = app::ParseCommandLine({"-e", "--aes", file, "--zip"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    Load(parsed.options.rest);
    app::PresetChoices(*window, *form, parsed.options);
    AtPassword([&] {
        EXPECT_TRUE(window->Checked(Ctl::optEnc1));
        EXPECT_FALSE(window->Checked(Ctl::optEnc0));
        EXPECT_TRUE(window->Checked(Ctl::chkZip));
        EXPECT_EQ(form->lEncTP(), encAES);
        Click(W(Ctl::optEnc0));
        EXPECT_EQ(form->lEncTP(), encRC4);
        form->cmdCancel_Click();
    });
}

TEST_F(Window, TitleButtonsOpenTheAboutWindowAndTheOptions) {
    qrvn::test::WriteFileBytes(dir / "a.txt", "plain");
    Load({"-e", dir.path()});
    AtPassword([&] {
        bool seen = false;
        OnNextModal([&](QWidget* modal) {
            auto* options = dynamic_cast<OptionsDialog*>(modal);
            ASSERT_NE(options, nullptr);
            seen = true;
            EXPECT_EQ(options->windowTitle(), "Advanced Options (Filename masking)");
            EXPECT_EQ(options->windowHandle()->transientParent(), window->windowHandle());
            Click(options->CancelButton());
        });
        Click(W(Ctl::cmdOpt));
        EXPECT_TRUE(seen);

        Click(W(Ctl::cmdInfo));
        InfoDialog* about = window->About();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->isVisible());
        EXPECT_TRUE(about->isModal());
        EXPECT_EQ(about->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(about->windowTitle(), "Info");
        EXPECT_EQ(about->lblinfo()->text().toStdString(),
                  "Welcome to " + mVars::GetVersionCaption());
        EXPECT_NE(about->cmdAuthor()->text().indexOf("Quorvane team"), -1);
        Click(about->chkHowTo());
        // The browser takes its time: the pointer says so until About goes (or the
        // browser's window takes over).
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        Click(about->cmdLicense());
        Click(about->cmdBWeb());
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_FALSE(about->isVisible());
        QTRY_VERIFY(window->About() == nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ASSERT_EQ(launcher.calls.size(), 3u)
            << (launcher.calls.empty() ? "" : launcher.calls[0].back());
        const auto endsWith = [](const std::string& s, const std::string& tail) {
            return s.size() >= tail.size() &&
                   s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
        };
        EXPECT_TRUE(endsWith(launcher.calls[0].back(), "/docs/help/user-guide.html"))
            << launcher.calls[0].back();
        EXPECT_TRUE(endsWith(launcher.calls[1].back(), "/LICENSE"));
        EXPECT_TRUE(endsWith(launcher.calls[2].back(), "/README.md"));
        EXPECT_EQ(launcher.calls[0].front(), "xdg-open");

        Click(W(Ctl::cmdMinimize));
        EXPECT_TRUE(window->isMinimized());
        window->showNormal();
        // The title's exit button is the EXIT button: no run yet, so no question.
        Click(W(Ctl::cmdClose));
        EXPECT_TRUE(boxes.questions.empty());
        EXPECT_FALSE(window->isVisible());
    });
}

// The keyboard alone: Tab in reading order, arrows for the cipher, Space for ZIP, Enter
// on a choice is OK; Escape is EXIT (asking during a run) and ends the end of a run.
TEST_F(Window, TheKeyboardAloneDoesThePasswordViewAndTheRun) {
    const std::string big = dir / "big.bin";
    qrvn::test::WriteFileBytes(big, qrvn::test::RandomBytes(24 << 20, 3));
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sent where the keyboard's focus is, as the window system does.
        QTest::keyClick(static_cast<QWidget*>(nullptr), k, mods);
    };
    const auto focused = [] { return QApplication::focusWidget(); };

    Load({"-e", big});
    window->SetRunEndTime(60000);
    bool asked = false;
    boxes.answers = {false};
    platform->onDoEvents = [&] {
        if (asked || !W(Ctl::picStatus)->isVisible()) return;
        asked = true;
        key(Qt::Key_Escape);  // a question, answered No: the run goes on
    };
    AtPassword([&] {
        ASSERT_EQ(focused(), W(Ctl::txtPwd));
        QTest::keyClicks(nullptr, "secret1");
        const std::vector<Ctl> order = {Ctl::txtPwd2, Ctl::optEnc0,     Ctl::chkZip,
                                        Ctl::cmdOk,   Ctl::cmdCancel,   Ctl::cmdOpt,
                                        Ctl::cmdInfo, Ctl::cmdMinimize, Ctl::cmdClose};
        key(Qt::Key_Tab);
        EXPECT_EQ(focused(), W(Ctl::txtPwd2));
        QTest::keyClicks(nullptr, "secret1");
        for (size_t i = 1; i < order.size(); ++i) {
            key(Qt::Key_Tab);
            EXPECT_EQ(focused(), W(order[i])) << "Tab " << i;
        }
        for (size_t i = order.size() - 1; i-- > 1;) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(focused(), W(order[i])) << "Shift+Tab " << i;
        }
        // The confirmation kept what was typed: Shift+Tab stopped before it.
        EXPECT_EQ(window->Text(Ctl::txtPwd2), "secret1");
        ASSERT_EQ(focused(), W(Ctl::optEnc0));
        key(Qt::Key_Down);
        EXPECT_TRUE(window->Checked(Ctl::optEnc1));
        EXPECT_EQ(form->lEncTP(), encAES);
        key(Qt::Key_Tab);
        ASSERT_EQ(focused(), W(Ctl::chkZip));
        key(Qt::Key_Space);
        EXPECT_TRUE(window->Checked(Ctl::chkZip));
        key(Qt::Key_Return);  // OK, from the ZIP box
    });
    EXPECT_TRUE(asked);
    const std::string interrupt =
        "Interrupting processes, some files won't be encrypted/decrypted! Proceed anyway?";
    EXPECT_EQ(boxes.questions, std::vector<std::string>{interrupt});
    ASSERT_FALSE(platform->ended);
    EXPECT_TRUE(W(Ctl::lblFile)->isVisible());
    EXPECT_TRUE(std::filesystem::exists(big + ".QRVN"));
    key(Qt::Key_Escape);  // ends the end of the run
    EXPECT_TRUE(platform->ended);
    EXPECT_EQ(platform->exitCode, 0);

    // At the password view Escape is EXIT: nothing was started, nothing is asked.
    boxes.questions.clear();
    std::filesystem::remove(big + ".QRVN");
    qrvn::test::WriteFileBytes(big, "plain");
    Load({"-e", big});
    AtPassword([&] { key(Qt::Key_Escape); });
    EXPECT_TRUE(platform->ended);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(big + ".QRVN"));
}

// What a screen reader is told of the owner-drawn controls.
TEST_F(Window, OwnerDrawnControlsHaveAccessibleNamesAndRoles) {
    Load({"-e"});
    for (const auto& [c, name] :
         std::vector<std::pair<Ctl, const char*>>{{Ctl::cmdOk, "Encrypt / Decrypt files"},
                                                  {Ctl::cmdOpt, "Advanced options"},
                                                  {Ctl::cmdInfo, "About"},
                                                  {Ctl::cmdMinimize, "Minimize"},
                                                  {Ctl::cmdClose, "Exit"},
                                                  {Ctl::cmdCancel, "EXIT"},
                                                  {Ctl::txtPwd, "Password"},
                                                  {Ctl::txtPwd2, "Confirm password"}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(W(c));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(W(Ctl::cmdOk))->role(), QAccessible::Button);

    auto* bar = static_cast<AdvProgressBar*>(W(Ctl::pgbTotal));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "All files");
    QAccessibleValueInterface* value = a->valueInterface();
    ASSERT_NE(value, nullptr);
    bar->SetValue(42);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(a->text(QAccessible::Value).toStdString(), "42%");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(W(Ctl::pgbPartial))
                  ->text(QAccessible::Name)
                  .toStdString(),
              "Current file");
}

// About is opened from the run's own event pumping; the run must go on to its end while
// About stays open.
TEST_F(Window, RunGoesOnWhileAboutIsOpen) {
    const std::string file = dir / "big.bin";
    qrvn::test::WriteFileBytes(file, qrvn::test::RandomBytes(20 << 20, 5));
    Load({"-e", file});
    window->SetRunEndTime(10);
    bool clicked = false;
    platform->onDoEvents = [&] {
        if (clicked || !W(Ctl::picStatus)->isVisible()) return;
        clicked = true;
        // Were About waited for, the run would stand still here: close it after a while
        // so that the failure shows instead of a hang.
        QTimer::singleShot(5000, [this] {
            if (window->About()) window->About()->close();
        });
        Click(W(Ctl::cmdInfo));
        ASSERT_NE(window->About(), nullptr);
    };
    AtPassword([&] {
        Type(W(Ctl::txtPwd), "secret1");
        Type(W(Ctl::txtPwd2), "secret1");
        Click(W(Ctl::cmdOk));
    });
    EXPECT_TRUE(clicked);
    // The end view stays for its (short) time; About is still open after it.
    QTRY_VERIFY_WITH_TIMEOUT(platform->ended, 4000);
    EXPECT_EQ(platform->exitCode, 0);
    ASSERT_NE(window->About(), nullptr) << "About was closed before the run ended";
    EXPECT_TRUE(window->About()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(file + ".QRVN"));
    window->About()->close();
}

// The frame is the outermost device pixels of each window at scale 1 and 2: no light
// line of the background shows outside its right and bottom edges.
TEST(Controls, FrameIsTheOutermostPixelsAtEveryScale) {
    MainWindow window;
    InfoDialog about;
    OptionsDialog options;
    MessageBox box(MessageBox::Kind::Information, QStringLiteral("Done"), nullptr);
    for (const auto& [name, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"main window", &window}, {"About", &about}, {"options", &options}, {"box", &box}}) {
        w->adjustSize();
        for (const qreal scale : {1.0, 2.0}) {
            QImage image((QSizeF(w->size()) * scale).toSize(), QImage::Format_RGB32);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::magenta);
            w->render(&image);
            const QRgb frame = colors::kTitleStrip.rgb();
            std::vector<QPoint> edge;
            for (int x = 0; x < image.width(); ++x)
                edge.insert(edge.end(), {QPoint(x, 0), QPoint(x, image.height() - 1)});
            for (int y = 0; y < image.height(); ++y)
                edge.insert(edge.end(), {QPoint(0, y), QPoint(image.width() - 1, y)});
            int off = 0;
            QPoint first;
            for (const QPoint& p : edge)
                if (image.pixel(p) != frame && off++ == 0) first = p;
            EXPECT_EQ(off, 0) << name << " at scale " << scale << ": " << off
                              << " edge pixels off the frame, the first at " << first.x() << ","
                              << first.y() << " of " << image.width() << "x" << image.height();
        }
    }
}

TEST(Controls, ProgressBarClampsAndShowsItsShare) {
    AdvProgressBar bar;
    bar.SetValue(42);
    EXPECT_EQ(bar.PercentText(), "42%");
    bar.SetValue(150);
    EXPECT_EQ(bar.Value(), 100);
    bar.SetValue(-3);
    EXPECT_EQ(bar.Value(), 0);
    bar.SetMax(8);
    bar.SetValue(2);
    EXPECT_EQ(bar.PercentText(), "25%");
    bar.SetMax(0);  // never a division by zero
    EXPECT_EQ(bar.Max(), 1);
    bar.resize(120, 14);
    bar.SetShowPercent(true);
    EXPECT_FALSE(bar.grab().isNull());
}

TEST(Controls, ButtonShowsCaptionOrPictureAndClicks) {
    chameleonButton button;
    button.resize(60, 30);
    button.setText("EXIT");
    EXPECT_FALSE(button.HasPicture());
    button.SetPicture(Icon("ok"));
    EXPECT_TRUE(button.HasPicture());
    button.SetPicture(":/icons/missing.svg");
    EXPECT_FALSE(button.HasPicture());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace qrvn::ui::test
