#include "qtplatform/PortalChooser.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QUrl>
#include <QVariantMap>
#include <atomic>

#include "qtplatform/SessionBus.h"

namespace qrvn::qtplatform::portal {

// The portal's filter: a name and its rules, (0, glob) each.
struct Rule {
    uint kind = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<Rule> rules;
};

QDBusArgument& operator<<(QDBusArgument& a, const Rule& r) {
    a.beginStructure();
    a << r.kind << r.pattern;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Rule& r) {
    a.beginStructure();
    a >> r.kind >> r.pattern;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Filter& f) {
    a.beginStructure();
    a << f.name << f.rules;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Filter& f) {
    a.beginStructure();
    a >> f.name >> f.rules;
    a.endStructure();
    return a;
}

// The request's answer, waited for in an event loop of its own.
class Request : public QObject {
    Q_OBJECT
  public:
    std::optional<uint> response;
    QVariantMap results;
    bool failed = false;
    QEventLoop loop;

    void Fail() {
        failed = true;
        loop.quit();
    }

  public slots:
    void Response(uint code, const QVariantMap& answer) {
        response = code;
        results = answer;
        loop.quit();
    }
};

}  // namespace qrvn::qtplatform::portal

Q_DECLARE_METATYPE(qrvn::qtplatform::portal::Rule)
Q_DECLARE_METATYPE(qrvn::qtplatform::portal::Filter)

namespace qrvn::qtplatform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// The call only starts the dialog; a portal that is started for it may take a while.
constexpr int kCallTimeoutMs = 25000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QVariantMap Options(const PortalChoice& c, const QString& token) {
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), c.multiple);
    options.insert(QStringLiteral("directory"), c.folder);
    if (!c.acceptLabel.empty()) options.insert(QStringLiteral("accept_label"), Q(c.acceptLabel));
    if (!c.filters.empty()) {
        QList<portal::Filter> filters;
        for (const auto& [name, patterns] : c.filters) {
            portal::Filter f{Q(name), {}};
            for (const std::string& p : patterns) f.rules.push_back({0, Q(p)});
            filters.push_back(f);
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.front()));
    }
    // A path of bytes, ended by a NUL, as the portal reads it.
    if (!c.currentFolder.empty())
        options.insert(QStringLiteral("current_folder"),
                       QByteArray(c.currentFolder.c_str(),
                                  static_cast<qsizetype>(c.currentFolder.size() + 1)));
    return options;
}

}  // namespace

std::optional<std::vector<std::string>> PortalOpenFile(const PortalChoice& choice) {
    if (!SessionBusKnown()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return std::nullopt;
    // The portal is started by the bus on the first call, and so need not run yet.
    QDBusConnectionInterface* names = bus.interface();
    if (!names->isServiceRegistered(kService).value() &&
        !names->activatableServiceNames().value().contains(kService))
        return std::nullopt;
    qDBusRegisterMetaType<portal::Rule>();
    qDBusRegisterMetaType<portal::Filter>();
    qDBusRegisterMetaType<QList<portal::Rule>>();
    qDBusRegisterMetaType<QList<portal::Filter>>();

    // The answer comes as a signal on a request object whose path the caller can know
    // before the call, so that it is listened for before it can be sent.
    static std::atomic<unsigned> serial{0};
    const QString token = QStringLiteral("quorvane%1_%2").arg(::getpid()).arg(++serial);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString path = kObject + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    portal::Request request;
    const char* slot = SLOT(Response(uint, QVariantMap));
    bus.connect(kService, path, kRequest, QStringLiteral("Response"), &request, slot);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kObject, kChooser, QStringLiteral("OpenFile"));
    call << Q(choice.parentWindow) << Q(choice.title) << Options(choice, token);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(
        &watcher, &QDBusPendingCallWatcher::finished, &request, [&](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            // No portal after all, or one without a file chooser.
            if (reply.isError()) return request.Fail();
            const QString handle = reply.value().path();
            if (handle == path) return;
            // An older portal names the request itself.
            bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &request, slot);
            path = handle;
            bus.connect(kService, path, kRequest, QStringLiteral("Response"), &request, slot);
        });
    // A portal that goes away never answers.
    QDBusServiceWatcher gone(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &request,
                     [&] { request.Fail(); });
    if (!request.response && !request.failed) request.loop.exec();
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &request, slot);

    // 1: cancelled; 2: ended some other way (no dialog could be shown): ours then.
    if (request.failed || !request.response || *request.response == 2) return std::nullopt;
    std::vector<std::string> paths;
    if (*request.response != 0) return paths;
    for (const QString& uri : request.results.value(QStringLiteral("uris")).toStringList()) {
        // Only local files can be worked on in place.
        const QUrl url(uri);
        if (!url.isLocalFile()) continue;
        const QByteArray bytes = QFile::encodeName(QDir::cleanPath(url.toLocalFile()));
        paths.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return paths;
}

}  // namespace qrvn::qtplatform

#include "PortalChooser.moc"
