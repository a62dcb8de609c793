// Renders every view of the main window, the About window, the options dialog and the
// message boxes to PNG files, driving the real window logic over the test fakes.
// Usage: qrvn_screenshots OUTPUT_FOLDER
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <tuple>
#include <utility>

#include "app/OpenedRecord.h"
#include "app/RunText.h"
#include "app/f1.h"
#include "base/mFunctions.h"
#include "engine/cFile.h"
#include "masking/MaskingSettings.h"
#include "shell/KeyStore.h"
#include "shell/cReg.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/QtApplication.h"
#include "ui/ChameleonButton.h"
#include "ui/InfoDialog.h"
#include "ui/ListWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/OptionsDialog.h"
#include "ui/PasswordBox.h"
#include "ui/QtMessageBoxes.h"
#include "ui/RunLogView.h"

using namespace qrvn;
using app::Ctl;

namespace {

// A scene that waits for what never comes fails the tool instead of holding it for ever
// (the fake platform stops a wait that nothing ends; this stops everything else).
constexpr unsigned kGuardSeconds = 120;

void GuardTripped(int) {
    static const char text[] = "screenshots: a scene did not end in time\n";
    [[maybe_unused]] const ssize_t n = ::write(2, text, sizeof text - 1);
    ::_exit(1);
}

// Timers fire only when told; the window's events are let in when the logic asks.
struct ScriptedPlatform : app::test::FakePlatform {
    ScriptedPlatform() {
        onDoEvents = [] { QCoreApplication::processEvents(); };
    }
    void FireStart() { StartTimer().Fire(); }
};

QString g_out;
int g_failures = 0;

void Save(QWidget& w, const char* name) {
    QCoreApplication::processEvents();
    const QString path = g_out + "/" + name + ".png";
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        ++g_failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// One start of the program: load with args, then run script while the password waits,
// and atEnd once the run has done what it does.
void Start(const std::vector<std::string>& args, const std::function<void(ui::MainWindow&)>& atLoad,
           const std::function<void(ui::MainWindow&, app::f1&)>& atPassword,
           const std::function<void(ui::MainWindow&, app::f1&)>& atEnd = {}) {
    ui::MainWindow window;
    ScriptedPlatform platform;
    platform.args = args;
    app::f1 form(window, platform);
    window.Attach(&form);
    form.Form_Load();
    window.show();
    if (atLoad) atLoad(window);
    if (!atPassword) return;
    // The script runs at the first wait only.
    platform.onWait = [&, first = true]() mutable {
        if (std::exchange(first, false)) atPassword(window, form);
    };
    platform.FireStart();
    if (atEnd) atEnd(window, form);
}

// One start whose run goes through with the password "secret1" (twice when encrypting);
// the window as the run leaves it, then `after` ends the program.
void RunToItsEnd(const std::vector<std::string>& args, const char* name,
                 const std::function<void(app::f1&)>& after) {
    const auto typePassword = [](ui::MainWindow& w, app::f1& f) {
        for (Ctl box : {Ctl::txtPwd, Ctl::txtPwd2}) {
            if (!w.Control(box)->isVisibleTo(&w)) continue;
            w.SetFocus(box);
            QTest::keyClicks(w.Control(box), "secret1");
        }
        f.cmdOk_Click();
    };
    Start(args, nullptr, typePassword, [&](ui::MainWindow& w, app::f1& f) {
        Save(w, name);
        after(f);
    });
}

// Every scene, each saved under its name.
void Scenes(IMessageBoxes& boxes) {
    QTemporaryDir files;
    const std::string sample = files.path().toStdString() + "/report.odt";
    std::ofstream(sample) << std::string(300000, 'x');

    // Waiting, then the encryption password view.
    Start(
        {"-e", sample}, [](ui::MainWindow& w) { Save(w, "main-waiting"); },
        [](ui::MainWindow& w, app::f1& f) {
            QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
            w.SetFocus(Ctl::txtPwd2);
            QTest::keyClicks(w.Control(Ctl::txtPwd2), "secret1");
            Save(w, "main-password-encrypt");
            // A full box says that more is not taken.
            w.SetFocus(Ctl::txtPwd);
            QTest::keyClicks(w.Control(Ctl::txtPwd), "secret12345");
            w.SetFocus(Ctl::txtPwd2);
            Save(w, "main-password-full");
            f.cmdCancel_Click();
        });
    // Decryption asks for the password alone; one that opens none of the files is refused
    // in place.
    {
        const std::string folder = files.path().toStdString() + "/";
        std::ofstream(folder + "letter.txt") << "a letter";
        cFile engine;
        engine.FileCheckSum(folder, "letter.txt", "secret1");
        engine.FileEncrypt(folder, "letter.txt", folder, "letter.txt.QRVN", "secret1");
        std::remove((folder + "letter.txt").c_str());
        Start({"-d", folder + "letter.txt.QRVN"}, nullptr, [](ui::MainWindow& w, app::f1& f) {
            Save(w, "main-password-decrypt");
            QTest::keyClicks(w.Control(Ctl::txtPwd), "secret2");
            f.cmdOk_Click();
            Save(w, "main-password-wrong");
            f.cmdCancel_Click();
        });
    }
    // The status view in the middle of a run.
    Start({"-e", sample}, nullptr, [](ui::MainWindow& w, app::f1& f) {
        w.SetFocus(Ctl::txtPwd);
        QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
        w.SetFocus(Ctl::txtPwd2);
        QTest::keyClicks(w.Control(Ctl::txtPwd2), "secret1");
        f.cmdOk_Click();
        // The job stays named; the file line keeps the name and its folder's last part.
        w.SetText(Ctl::lblTitle, "ENCRYPT 7 files in Holiday plans \u2014 3 of 7");
        w.SetText(Ctl::lblFile,
                  "/home/user/Documents/Family/Papers for the town hall/Holiday plans/"
                  "passport-scan (2).txt");
        w.SetValue(Ctl::pgbTotal, 40);
        w.SetValue(Ctl::pgbPartial, 65);
        w.SetText(Ctl::lblSpeed, "48.5 MiB/s, 1 min 05 s left");
        Save(w, "main-status");
        f.cmdCancel_Click();
    });
    // An opened file waiting to be locked again.
    {
        const std::string notes = files.path().toStdString() + "/notes.txt";
        std::ofstream(notes) << "meeting notes";
        cFile engine;
        engine.FileCheckSum(files.path().toStdString() + "/", "notes.txt", "secret1");
        engine.FileEncrypt(files.path().toStdString() + "/", "notes.txt",
                           files.path().toStdString() + "/", "notes.txt.QRVN", "secret1");
        std::remove(notes.c_str());
        RunToItsEnd({"-f", notes + ".QRVN"}, "main-open",
                    [](app::f1& f) { f.cmdKeepOpen_Click(); });
        std::remove(app::OpenedRecord::Path().c_str());
        engine.FileCheckSum(files.path().toStdString() + "/", "notes.txt", "secret1");
        engine.FileEncrypt(files.path().toStdString() + "/", "notes.txt",
                           files.path().toStdString() + "/", "notes.txt.QRVN", "secret1");
        std::remove(notes.c_str());
        // KEEP OPEN ends in the end of the run alone, which names the file kept readable.
        Start(
            {"-f", notes + ".QRVN"}, nullptr,
            [](ui::MainWindow& w, app::f1& f) {
                w.SetFocus(Ctl::txtPwd);
                QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
                f.cmdOk_Click();
            },
            [](ui::MainWindow& w, app::f1& f) {
                f.cmdKeepOpen_Click();
                Save(w, "main-kept-open-end");
                f.RunEndClosed();
            });
        // Kept readable, it would be offered at every later start here.
        std::remove(app::OpenedRecord::Path().c_str());
    }
    // After LOCK AGAIN the view stays and watches the name; an editor writes it back.
    {
        const std::string dir = files.path().toStdString() + "/";
        const std::string plan = dir + "plan.txt";
        std::ofstream(plan) << "plans";
        cFile engine;
        engine.FileCheckSum(dir, "plan.txt", "secret1");
        engine.FileEncrypt(dir, "plan.txt", dir, "plan.txt.QRVN", "secret1");
        std::remove(plan.c_str());
        const auto typePassword = [](ui::MainWindow& w, app::f1& f) {
            w.SetFocus(Ctl::txtPwd);
            QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
            f.cmdOk_Click();
        };
        Start({"-f", plan + ".QRVN"}, nullptr, typePassword, [&](ui::MainWindow& w, app::f1& f) {
            f.cmdLockAgain_Click();
            Save(w, "main-open-locked");
            std::ofstream(plan) << "plans, saved again";
            // What the watcher reports once the editor has written.
            f.PlainWritten(plan);
            Save(w, "main-open-written-again");
            f.cmdLockAgain_Click();
            f.cmdKeepOpen_Click();
        });
    }
    // A later start offers what earlier ones left readable, before its own job: one file
    // beside its encrypted file (a kill, a logout), one kept readable.
    {
        const std::string dir = files.path().toStdString() + "/";
        const std::string draft = dir + "draft.txt", budget = dir + "budget.txt";
        std::ofstream(draft) << "draft";
        std::ofstream(budget) << "budget";
        cFile engine;
        engine.FileCheckSum(dir, "draft.txt", "secret1");
        engine.FileEncrypt(dir, "draft.txt", dir, "draft.txt.QRVN", "secret1");
        app::OpenedRecord::Add({draft, draft + ".QRVN"});
        app::OpenedRecord::Add({budget, budget + ".QRVN"});
        // LOCK ALL asks each kind what it needs: the encrypted file's own password first,
        // then a new one typed twice for the file without one.
        Start(
            {},
            [](ui::MainWindow& w) {
                Save(w, "main-open-offered");
                w.Control(Ctl::cmdLockAll)->setFocus();
                static_cast<QAbstractButton*>(w.Control(Ctl::cmdLockAll))->click();
                QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
                Save(w, "main-lock-all-own-password");
                static_cast<QAbstractButton*>(w.Control(Ctl::cmdOk))->click();
                QTest::keyClicks(w.Control(Ctl::txtPwd), "secret2");
                w.SetFocus(Ctl::txtPwd2);
                QTest::keyClicks(w.Control(Ctl::txtPwd2), "secret2");
                Save(w, "main-lock-all-new-password");
            },
            nullptr);
        std::remove(app::OpenedRecord::Path().c_str());
    }
    // Closing the window during a run asks before it stops anything.
    Start({"-e", sample}, nullptr, [](ui::MainWindow& w, app::f1& f) {
        static ui::QtMessageBoxes real(&w);
        real.onShow = [](ui::MessageBox& box) {
            QTimer::singleShot(0, &box, [&box] {
                Save(box, "main-interrupt-question");
                box.NoButton()->click();
            });
        };
        mFunctions::SetMessageBoxes(&real);
        w.SetFocus(Ctl::txtPwd);
        QTest::keyClicks(w.Control(Ctl::txtPwd), "secret1");
        w.SetFocus(Ctl::txtPwd2);
        QTest::keyClicks(w.Control(Ctl::txtPwd2), "secret1");
        // The window manager's close, as the run lets window events in.
        QTimer::singleShot(0, [&f] { f.cmdClose_Click(); });
        f.cmdOk_Click();
    });
    mFunctions::SetMessageBoxes(&boxes);
    // The end of a run: what it did, and the file it left as it was.
    {
        QTemporaryDir run;
        const std::string folder = run.path().toStdString() + "/";
        std::ofstream(folder + "report.odt") << std::string(300000, 'x');
        std::ofstream(folder + "photo.jpg") << std::string(5000, 'p');
        cFile engine;
        engine.FileCheckSum(folder, "photo.jpg", "secret1");
        engine.FileEncrypt(folder, "photo.jpg", folder, "photo.jpg.QRVN", "secret1");
        std::remove((folder + "photo.jpg").c_str());
        RunToItsEnd({"-e", folder + "report.odt", folder + "photo.jpg.QRVN"}, "main-run-end",
                    [](app::f1& f) { f.RunEndClosed(); });
    }
    // The end with the longest reasons, in a deep folder: every word wraps into view.
    {
        QTemporaryDir run;
        const std::string folder =
            run.path().toStdString() + "/Papers for the town hall/Holiday plans/";
        QDir().mkpath(QString::fromStdString(folder));
        std::ofstream(folder + "passport-scan.txt") << "scan";
        ::symlink((folder + "passport-scan.txt").c_str(),
                  (folder + "passport-scan (2).txt").c_str());
        ::mkfifo((folder + "visa-form.pipe").c_str(), 0600);
        RunToItsEnd({"-e", folder + "passport-scan.txt", folder + "passport-scan (2).txt",
                     folder + "visa-form.pipe", folder + "insurance-letter.pdf"},
                    "main-run-end-long", [](app::f1& f) { f.RunEndClosed(); });
    }
    // A run stopped in its first file: what was done and what was left, until closed.
    {
        QTemporaryDir run;
        const std::string folder = run.path().toStdString() + "/";
        std::ofstream(folder + "holiday.mkv") << std::string(20 << 20, 'v');
        std::ofstream(folder + "notes.txt") << "notes";
        std::ofstream(folder + "budget.ods") << std::string(40000, 'b');
        ui::MainWindow window;
        ScriptedPlatform platform;
        platform.args = {"-e", folder};
        app::f1 form(window, platform);
        window.Attach(&form);
        form.Form_Load();
        window.show();
        // EXIT once the first file is done, answered Yes.
        platform.onDoEvents = [&, asked = false]() mutable {
            QCoreApplication::processEvents();
            if (form.bRunning() && !form.Results().empty() && !std::exchange(asked, true))
                form.cmdClose_Click();
        };
        platform.onWait = [&, first = true]() mutable {
            if (!std::exchange(first, false)) return;
            for (Ctl box : {Ctl::txtPwd, Ctl::txtPwd2}) {
                window.SetFocus(box);
                QTest::keyClicks(window.Control(box), "secret1");
            }
            form.cmdOk_Click();
        };
        platform.FireStart();
        Save(window, "main-run-stopped");
        // This run's lines of the run log, over the end.
        form.cmdRunLog_Click();
        if (window.RunLog()) Save(*window.RunLog(), "run-log");
        form.RunEndClosed();
    }
    // Started without files: the home view.
    {
        ui::MainWindow window;
        ScriptedPlatform platform;
        app::f1 form(window, platform);
        window.Attach(&form);
        form.Form_Load();
        window.show();
        platform.FireStart();
        Save(window, "main-home");
    }

    {
        ui::InfoDialog about;
        about.show();
        Save(about, "about");
    }
    // The other message boxes, as the password check and the installation show them.
    for (const auto& [kind, text, name] :
         {std::tuple{ui::MessageBox::Kind::Warning,
                     "The password length must be between 5 and 10 characters", "message-warning"},
          std::tuple{ui::MessageBox::Kind::Information, app::RunText::kInstalled, "message-info"},
          std::tuple{ui::MessageBox::Kind::CautiousQuestion,
                     "holiday-photos.QRVN holds a hidden file, \".bash_login\": a hidden file can "
                     "be run by the system or hide from you. Decrypt it under that name?",
                     "message-hidden-name"}}) {
        ui::MessageBox box(kind, QString::fromLatin1(text), nullptr);
        box.show();
        Save(box, name);
    }
    {
        mVars::MaskingSettings = {};
        ui::OptionsDialog options;
        options.show();
        Save(options, "options-default");
    }
    {
        auto& m = mVars::MaskingSettings;
        m = {};
        m.MaskingEnabled = m.FileMasking = m.FileNamePanelEnabled = m.FileNameIndexed = true;
        m.ManualFileName = "ARCHIVE_";
        m.ExtMasking = m.ExtNamePanelEnabled = m.ExtRandom = true;
        m.ManualExtName = ".EXT_EXAMPLE";
        m.AddQrvnExt = true;
        ui::OptionsDialog options;
        options.show();
        Save(options, "options-masking");
        m = {};
    }
    // --list: what masked encrypted files hold, two lines chosen for DECRYPT.
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        const std::string work = folder + ".w/";
        QDir().mkpath(QString::fromStdString(work));
        std::ofstream(folder + "report.odt") << std::string(48213, 'r');
        std::ofstream(folder + "holiday.jpg") << std::string(2400000, 'h');
        std::ofstream(folder + "notes.txt") << "plain words";
        std::ofstream(folder + "old.txt") << "another password";
        cFile engine;
        engine.ZipFile(folder, "report.odt", work, "report.odt", "secret1");
        engine.FileCheckSum(work, "report.odt", "secret1");
        engine.FileEncrypt(work, "report.odt", folder, "k3f9q.QRVN", "secret1", true, encAES);
        engine.FileCheckSum(folder, "holiday.jpg", "secret1");
        engine.FileEncrypt(folder, "holiday.jpg", folder, "File 12.xyz", "secret1");
        engine.FileCheckSum(folder, "old.txt", "secret1");
        engine.FileEncrypt(folder, "old.txt", folder, "old.txt.QRVN", "other12");
        for (const char* plain : {"report.odt", "holiday.jpg", "old.txt"})
            std::remove((folder + plain).c_str());
        std::remove((work + "report.odt").c_str());
        QDir().rmdir(QString::fromStdString(work));
        ui::ListWindow list({folder});
        list.show();
        Save(list, "list-password");
        // A password that opens none: said by the box, nothing to DECRYPT.
        list.PasswordField()->setFocus();
        QTest::keyClicks(list.PasswordField(), "wrong12");
        list.ShowList();
        Save(list, "list-wrong-password");
        list.PasswordField()->setFocus();
        QTest::keyClicks(list.PasswordField(), "secret1");
        list.ShowList();
        list.List()->topLevelItem(0)->setSelected(true);
        list.List()->topLevelItem(1)->setSelected(true);
        Save(list, "list");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::signal(SIGALRM, GuardTripped);
    ::alarm(kGuardSeconds);
    QTemporaryDir logs;
    qputenv("QUORVANE_LOG_DIR", logs.path().toLocal8Bit());
    const auto app = qrvn::test::MakeApplication<QApplication>(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    app::test::ScriptedBoxes boxes;
    app::test::RecordingLauncher launcher;
    qrvn::test::ScopedProcessState state(&boxes, &launcher);
    try {
        Scenes(boxes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screenshots: %s\n", e.what());
        return 1;
    }
    return g_failures ? 1 : 0;
}
