#include "qtplatform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include "base/mVars.h"

namespace qrvn::qtplatform {

using namespace app;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// Without an address the bus library may start a bus of its own for the display: a
// session without one gets no notification rather than a new daemon.
bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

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
    hints.insert(QStringLiteral("desktop-entry"), id);
    call << QString::fromStdString(mVars::gsAppTitle) << 0u << id << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList{} << hints << -1;
    return bus.send(call);
}

}  // namespace qrvn::qtplatform
