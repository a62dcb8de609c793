// The program's window on a real X server (run under xvfb-run): a file is encrypted and
// decrypted again by typing into the real widgets, with Qt's own timers and event loop.
#include <QTimer>

#include "UiTestSupport.h"
#include "app/f1.h"
#include "base/mFunctions.h"
#include "qtplatform/QtPlatform.h"
#include "shell/KeyStore.h"
#include "shell/cReg.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/QtMessageBoxes.h"

namespace qrvn::ui::test {
namespace {

using app::Ctl;

// The program's platform, except that ending leaves the event loop instead of the
// process, and the desktop integration is looked up in a store of its own.
class EndingPlatform : public qtplatform::QtPlatform {
  public:
    using QtPlatform::QtPlatform;
    void EndProgram(int exitCode) override {
        ended = true;
        QCoreApplication::exit(exitCode);
    }
    std::unique_ptr<cReg> NewRegistry() override { return std::make_unique<cReg>(store, nullptr); }
    bool ended = false;
    MemoryKeyStore store;
};

struct Entry {
    QString pwd, confirm;  // confirm empty: decryption
    bool aes = false;
};

// One start of the program with args; the user answers the password view with entry.
int RunProgram(const std::vector<std::string>& args, const Entry& entry,
               std::vector<std::string>& messages) {
    MainWindow window;
    EndingPlatform platform(args);
    app::f1 form(window, platform);
    window.Attach(&form);
    QtMessageBoxes boxes(&window);
    boxes.onShow = [&](MessageBox& box) {
        messages.push_back(box.Text().toStdString());
        QTimer::singleShot(0, &box, [&box] { box.reject(); });
    };
    mFunctions::SetMessageBoxes(&boxes);
    form.Form_Load();
    window.show();

    bool typed = false;
    int activationTries = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (typed || !window.Control(Ctl::picPassword)->isVisible()) return;
        // Focus makes the boxes start afresh; without a window manager activation can lag.
        if (!window.isActiveWindow()) {
            window.activateWindow();
            if (++activationTries < 40) return;
            QApplication::setActiveWindow(&window);
        }
        typed = true;
        QTest::keyClicks(window.Control(Ctl::txtPwd), entry.pwd);
        if (!entry.confirm.isEmpty()) Type(window.Control(Ctl::txtPwd2), entry.confirm);
        if (entry.aes) Click(window.Control(Ctl::optEnc1));
        Click(window.Control(Ctl::cmdOk));
    });
    user.start(50);
    QTimer::singleShot(30000, [] {
        ADD_FAILURE() << "the run did not end within 30 s";
        QCoreApplication::exit(99);
    });
    const int code = QApplication::exec();
    mFunctions::SetMessageBoxes(nullptr);
    EXPECT_TRUE(typed) << "the password view never showed";
    EXPECT_TRUE(platform.ended);
    return code;
}

TEST(RealDisplay, EncryptsAndDecryptsAFileThroughTheWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb")
        << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    qrvn::test::ScopedLogDir logs;
    qrvn::test::TempDir dir;
    const std::string plain = dir / "notes.txt";
    const std::string content = qrvn::test::RandomBytes(200000, 3);
    qrvn::test::WriteFileBytes(plain, content);

    std::vector<std::string> messages;
    EXPECT_EQ(RunProgram({"-e", plain}, {"secret1", "secret1", true}, messages), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(mFunctions::FileExists(plain + ".QRVN"));
    EXPECT_FALSE(mFunctions::FileExists(plain));
    EXPECT_NE(qrvn::test::ReadFileBytes(plain + ".QRVN").find("notes.txt"), 0u);

    EXPECT_EQ(RunProgram({"-d", plain + ".QRVN"}, {"secret1", "", false}, messages), 0);
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(mFunctions::FileExists(plain));
    EXPECT_FALSE(mFunctions::FileExists(plain + ".QRVN"));
    EXPECT_EQ(qrvn::test::ReadFileBytes(plain), content);
}

}  // namespace
}  // namespace qrvn::ui::test
