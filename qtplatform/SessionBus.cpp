/*
 * Reports a session bus as known when its address is set, or a "bus" socket exists in the runtime
 * folder.
 */
#include "qtplatform/SessionBus.h"

#include <QFileInfo>
#include <QString>

namespace qrvn::qtplatform {

bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // An unset or empty runtime folder counts as no bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

}  // namespace qrvn::qtplatform
