/*
 * Lets a copy started while another runs hand its paths to that one over a local socket.
 * SingleInstance takes a lock file beside the socket path. The copy holding it calls
 * HandOverServer::Listen and receives paths through the handler given to SetHandlers, while
 * another copy calls SendConversation. Both ends find the socket through ChannelSocketPath, in a
 * folder only the current user can reach. The server accepts only peers of the same user and
 * limits how many conversations stay open and how long each may idle.
 */
#include "app/HandOverChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdlib>

#include "app/HandOverProtocol.h"
#include "engine/mFunctions.h"
#include "engine/mVars.h"

namespace qrvn::app {
namespace {

constexpr const char* kTopic = "MyTopic";

// lstat does not follow links, so a symbolic link to a folder is refused; the folder must belong
// to this user and give group and others no access.
bool PrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// SO_PEERCRED gives the credentials of the process on the other end of the Unix socket.
bool SameUser(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::getuid();
}

}  // namespace

std::string RuntimeFolder() {
    // XDG_RUNTIME_DIR is used only when it is an absolute path to such a private folder.
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/' && PrivateFolder(r))
        return r;
    const std::string folder = "/tmp/quorvane-" + std::to_string(::getuid());
    // EEXIST is accepted so an earlier run's folder is reused, after the check below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else's folder here could intercept the paths: never use it.
    return PrivateFolder(folder) ? folder : std::string();
}

std::string ChannelSocketPath() {
    const std::string folder = RuntimeFolder();
    // An empty folder means no usable place, and then no socket path is given either.
    if (folder.empty()) return {};
    return folder + "/" + mVars::gsAppTitle + "-" + kTopic + "-" + std::to_string(::getuid());
}

HandOverServer::HandOverServer() : m_server(std::make_unique<QLocalServer>()) {
    // UserAccessOption limits the socket file to its owner; Accept checks each peer's user again.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::Listen(const std::string& socketPath) {
    // Only the lock holder gets here, so an existing socket is a dead copy's.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    return m_server->listen(QString::fromStdString(socketPath));
}

void HandOverServer::SetHandlers(std::function<void(const std::string&)> onExecute,
                                 std::function<void()> onClose) {
    m_onExecute = std::move(onExecute);
    m_onClose = std::move(onClose);
}

void HandOverServer::Execute(const std::string& path) {
    if (m_onExecute) m_onExecute(path);
}

void HandOverServer::Accept() {
    // Drains every pending connection, since one signal can stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Parenting to the server ties the socket's lifetime to it.
        socket->setParent(this);
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A crowd of idle conversations must not lock out the file manager: the oldest
        // one makes room.
        while (m_open.size() >= kMaxConversations) {
            QPointer<QLocalSocket> oldest = m_open.front();
            m_open.pop_front();
            if (oldest) oldest->abort();
        }
        m_open.push_back(socket);
        // Each conversation has its own parser, shared by its lambdas, so a request split over
        // several reads is completed across readyRead calls.
        auto parser = std::make_shared<HandOverParser>();
        auto idle = new QTimer(socket);
        idle->setSingleShot(true);
        // Restarted on every read, so only kIdleMs without data aborts the conversation.
        idle->start(kIdleMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, parser, idle] {
            idle->start(kIdleMs);
            parser->Feed(socket->readAll().toStdString());
            for (const auto& path : parser->Take()) Execute(path);
            // Paths completed before the parse failure are still executed; then the conversation
            // is cut.
            if (parser->Failed()) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            std::erase(m_open, socket);
            socket->deleteLater();
            if (m_onClose) m_onClose();
        });
    }
}

bool SendConversation(const std::string& socketPath, const std::vector<std::string>& paths,
                      int timeoutMs) {
    QLocalSocket socket;
    // The serving copy may have taken the lock a moment ago and not be listening yet.
    for (int waited = 0;; waited += 50) {
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(timeoutMs)) break;
        if (waited >= timeoutMs) return false;
        QThread::msleep(50);
    }
    QByteArray data;
    // All paths go into one buffer, each encoded by EncodeRequest.
    for (const auto& p : paths) data.append(QByteArray::fromStdString(EncodeRequest(p)));
    socket.write(data);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    // True means the data was flushed and the connection closed; no reply is awaited.
    return true;
}

// The lock file is the socket path plus ".lock", so every copy finds it from the same
// ChannelSocketPath.
SingleInstance::SingleInstance(const std::string& socketPath)
    : m_lock(std::make_unique<QLockFile>(QString::fromStdString(socketPath + ".lock"))) {
    // Only a lock whose owner died is stale, however long a run takes.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
    // tryLock(0) does not wait: false means another copy holds the lock.
    return m_lock->tryLock(0);
}

}  // namespace qrvn::app
