// The home view's choosers through the desktop portal: a FileChooser of the test's own on
// a private session bus (the test runs under dbus-run-session) answers, and the run takes
// the files it gave; without a portal, Qt's dialog is shown.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFileDialog>
#include <QUrl>
#include <filesystem>

#include "UiTestSupport.h"
#include "support/RunFixture.h"
#include "ui/MainWindow.h"

namespace qrvn::ui::test {
namespace {

using app::Ctl;

// The well-known portal name; once the test's own connection owns it, the program sends its
// chooser calls to the fake.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");

// Answers OpenFile as xdg-desktop-portal does: the request's handle, then its Response on
// that handle, with the files the test chose.
class FakePortal : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    // Anything other than FileChooser.OpenFile returns false, so the bus treats that call as
    // unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.FileChooser") ||
            message.member() != QStringLiteral("OpenFile"))
            return false;
        calls.push_back(message.arguments());
        // A unique name such as ":1.42" becomes "1_42", the form the portal puts into request
        // paths, so the client sees Response on the path it expects.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // OpenFile's arguments are the parent window, the title and an options map; the
        // handle_token the client chose is read from that map.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(2));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                               QLatin1Char('/') +
                               options.value(QStringLiteral("handle_token")).toString();
        // The handle is sent as the reply before the Response signal goes out on it.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        QDBusMessage response = QDBusMessage::createSignal(
            handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        QVariantMap results;
        results.insert(QStringLiteral("uris"), uris);
        // Response carries the code (0 chosen, 1 cancelled) and a map whose uris lists what was
        // picked.
        response << code << results;
        connection.send(response);
        return true;
    }
    // The arguments of each OpenFile call, in order, so a test can count calls and inspect the
    // title and options.
    std::vector<QList<QVariant>> calls;
    uint code = 0;  // 0 chosen, 1 cancelled
    QStringList uris;
};

class Portal : public app::test::RunFixtureOf<MainWindow> {
  protected:
    // Everything here needs a private session bus, so the test stops at once without one.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run under dbus-run-session";
    }
    // Releases the name, so no later test finds this fake on the bus.
    void TearDown() override { Unserve(); }

    // The object is put in place before the name is claimed, so a call that arrives right after
    // the claim finds the handler.
    void Serve() {
        ASSERT_TRUE(
            own.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        ASSERT_TRUE(own.registerService(kService));
    }
    void Unserve() {
        own.unregisterService(kService);
        own.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    // The home view, as a start without files shows it.
    void Home() {
        // Starts with no files; firing the start timer brings up the home view, which shows
        // picInstall.
        Make({});
        view->Attach(form.get());
        form->Form_Load();
        view->show();
        platform->StartTimer().Fire();
        ASSERT_TRUE(view->Control(Ctl::picInstall)->isVisible());
    }

    FakePortal portal;
    // A connection of its own, apart from the program's session bus connection, so the fake owns
    // the portal name as a separate client.
    QDBusConnection own =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
};

TEST_F(Portal, TheFilesItGivesAreTheJob) {
    // The space in "b c.txt" checks that the escaped file URL is turned back into the path.
    const std::string a = dir / "a.txt", b = dir / "b c.txt";
    qrvn::test::WriteFileBytes(a, "alpha");
    qrvn::test::WriteFileBytes(b, "beta");
    Serve();
    portal.uris = {QUrl::fromLocalFile(QString::fromStdString(a)).toString(),
                   QUrl::fromLocalFile(QString::fromStdString(b)).toString()};
    Home();
    Click(view->Control(Ctl::cmdEncryptFiles));
    // Exactly one portal call: the portal's answer is used, and no second chooser is opened.
    ASSERT_EQ(portal.calls.size(), 1u);
    const QList<QVariant>& call = portal.calls[0];
    EXPECT_EQ(call.value(1).toString(), QStringLiteral("Encrypt files"));
    const QVariantMap options = qdbus_cast<QVariantMap>(call.value(2));
    EXPECT_TRUE(options.value(QStringLiteral("multiple")).toBool());
    EXPECT_FALSE(options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("modal")).toBool());

    ASSERT_TRUE(view->Control(Ctl::picPassword)->isVisible()) << "the files were not taken";
    // With dir at /tmp/x/y the title would read "ENCRYPT 2 files in x", the name of the folder
    // above dir.
    EXPECT_EQ(view->Text(Ctl::lblTitle),
              "ENCRYPT 2 files in " +
                  std::filesystem::path(dir.path()).parent_path().filename().string());
    // Runs when the job waits for the password: both boxes get the same password, then OK.
    platform->onWait = [this] {
        Type(view->Control(Ctl::txtPwd), QStringLiteral("secret1"));
        Type(view->Control(Ctl::txtPwd2), QStringLiteral("secret1"));
        Click(view->Control(Ctl::cmdOk));
    };
    platform->StartTimer().Fire();
    // Encryption writes each chosen file with .QRVN added and removes the original.
    EXPECT_TRUE(std::filesystem::exists(a + ".QRVN"));
    EXPECT_TRUE(std::filesystem::exists(b + ".QRVN"));
    EXPECT_FALSE(std::filesystem::exists(a));
}

// Cancelled in the portal's dialog: home stays, and no second dialog follows.
TEST_F(Portal, ACancelKeepsTheHomeView) {
    Serve();
    // The portal answers "cancelled" with no uris.
    portal.code = 1;
    Home();
    Click(view->Control(Ctl::cmdDecryptFolder));
    ASSERT_EQ(portal.calls.size(), 1u);
    EXPECT_TRUE(qdbus_cast<QVariantMap>(portal.calls[0].value(2))
                    .value(QStringLiteral("directory"))
                    .toBool());
    // No modal widget is left, so the cancel did not fall back to Qt's dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(view->Control(Ctl::picInstall)->isVisible());
    EXPECT_FALSE(platform->ended);
}

// No portal on the bus: Qt's own dialog.
TEST_F(Portal, WithoutOneQtsDialogIsShown) {
    // Serve is never called, so the portal name has no owner on the bus.
    Home();
    bool dialog = false;
    // Notes whether the next modal window is a QFileDialog, then closes it as a cancel.
    OnNextModal([&](QWidget* modal) {
        dialog = qobject_cast<QFileDialog*>(modal) != nullptr;
        modal->close();
    });
    Click(view->Control(Ctl::cmdEncryptFiles));
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(view->Control(Ctl::picInstall)->isVisible());
}

}  // namespace
}  // namespace qrvn::ui::test
