/*
 * Sends a desktop notification by calling Notify on the freedesktop notification service over the
 * session bus. It first checks that the bus is known and connected, and that the service is
 * running or can be started. It returns false when any of these checks fails.
 */
#include "qtplatform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "base/mVars.h"
#include "qtplatform/SessionBus.h"

namespace qrvn::qtplatform {

using namespace app;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

bool DesktopNotifier::Notify(const std::string& title, const std::string& body) {
    if (!SessionBusKnown()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return false;
    // A service may be started by the bus on the first call, and so not be running yet.
    if (!names->isServiceRegistered(kService).value() &&
        !names->activatableServiceNames().value().contains(kService))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kService, QStringLiteral("Notify"));
    const QString id = QString::fromStdString(mVars::gsDesktopId);
    QVariantMap hints;
    // The desktop-entry hint names the app's desktop file, so the server can tie the notification
    // to it.
    hints.insert(QStringLiteral("desktop-entry"), id);
    // Arguments in the spec's order: replaces_id 0 asks for a new notification, an empty actions
    // list, and expire_timeout -1 leaves the display time to the server.
    call << QString::fromStdString(mVars::gsAppTitle) << 0u << id << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList{} << hints << -1;
    return bus.send(call);
}

}  // namespace qrvn::qtplatform
