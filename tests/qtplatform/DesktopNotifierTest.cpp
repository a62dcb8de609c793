// Desktop notifications over a real session bus (the test runs under dbus-run-session),
// with a notification service of its own that records what it is sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantMap>

#include "qtplatform/DesktopNotifier.h"
#include "support/QtApplication.h"
#include "support/TempDir.h"

namespace qrvn::qtplatform {
namespace {

using namespace app;

// Answers Notify as a notification daemon does, and keeps its arguments.
class FakeNotifications : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify")) return false;
        calls.push_back(message.arguments());
        connection.send(message.createReply(QVariant::fromValue(7u)));
        return true;
    }
    std::vector<QList<QVariant>> calls;
};

TEST(DesktopNotifier, ReachesTheNotificationServiceAndNothingWithoutOne) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        << "run under dbus-run-session";
    DesktopNotifier notifier;
    {
        // No bus at all: nothing is started to find one.
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qrvn::test::TempDir runtime;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qrvn::test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_FALSE(notifier.Notify("Quorvane", "no bus"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    // A bus, but no service on it.
    EXPECT_FALSE(notifier.Notify("Quorvane", "no service"));

    FakeNotifications service;
    QDBusConnection own =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
    ASSERT_TRUE(
        own.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(own.registerService(QStringLiteral("org.freedesktop.Notifications")));

    const std::string summary =
        "3 files encrypted, 1 skipped (already encrypted), 0 errors - 1.2 GiB in 4.1 s";
    ASSERT_TRUE(notifier.Notify("Quorvane", summary));
    QDeadlineTimer deadline(10000);
    while (service.calls.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(service.calls.size(), 1u);
    const QList<QVariant>& a = service.calls[0];
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Quorvane"));  // app_name
    EXPECT_EQ(a[1].toUInt(), 0u);                            // replaces nothing
    EXPECT_EQ(a[3].toString(), QStringLiteral("Quorvane"));  // summary: the title
    EXPECT_EQ(a[4].toString().toStdString(), summary);       // body
    EXPECT_EQ(a[7].toInt(), -1);                             // the server's own timeout
    own.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

}  // namespace
}  // namespace qrvn::qtplatform

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qrvn::test::QtApplication<QCoreApplication>);
    return RUN_ALL_TESTS();
}
