#include "qtplatform/HandOverChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "app/HandOverProtocol.h"
#include "base/mFunctions.h"
#include "base/mVars.h"

namespace qrvn::qtplatform {

using namespace app;
namespace {

constexpr const char* kTopic = "MyTopic";

bool PrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

bool SameUser(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::getuid();
}

}  // namespace

std::string RuntimeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/' && PrivateFolder(r))
        return r;
    const std::string folder = "/tmp/quorvane-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else's folder here could intercept the paths: never use it.
    return PrivateFolder(folder) ? folder : std::string();
}

std::string ChannelSocketPath() {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return {};
    return folder + "/" + mVars::gsAppTitle + "-" + kTopic + "-" + std::to_string(::getuid());
}

HandOverServer::HandOverServer() : m_server(std::make_unique<QLocalServer>()) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::Listen(const std::string& socketPath) {
    // Only the lock holder gets here, so an existing socket is a dead copy's.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    return m_server->listen(QString::fromStdString(socketPath));
}

void HandOverServer::SetHandlers(LinkHandlers handlers) {
    m_handlers = std::move(handlers);
}

void HandOverServer::Send(const ConversationPtr& c, const std::string& bytes) {
    if (c->socket) c->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void HandOverServer::Close(const ConversationPtr& c) {
    if (!c->socket) return;
    c->socket->flush();
    c->socket->disconnectFromServer();
}

void HandOverServer::Refuse(const ConversationPtr& c, const std::string& reason) {
    std::erase(m_waiting, c);
    Send(c, EncodeRefusal(reason));
    Close(c);
}

void HandOverServer::Accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A crowd of idle conversations must not lock out the file manager: the oldest
        // one makes room. Nothing of a conversation is queued before it is whole.
        while (m_waiting.size() >= kMaxConversations) {
            ConversationPtr oldest = m_waiting.front();
            m_waiting.pop_front();
            if (oldest->socket) oldest->socket->abort();
        }
        auto c = std::make_shared<Conversation>();
        c->socket = socket;
        m_waiting.push_back(c);
        auto idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(kIdleMs);
        connect(idle, &QTimer::timeout, socket, [this, c] {
            // Only a conversation still sending its paths times out; an accepted sender
            // waits for its outcomes as long as the run takes.
            if (std::find(m_waiting.begin(), m_waiting.end(), c) == m_waiting.end()) return;
            std::erase(m_waiting, c);
            if (c->socket) c->socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, socket, [this, c, idle] {
            if (std::find(m_waiting.begin(), m_waiting.end(), c) == m_waiting.end()) {
                if (c->socket) c->socket->readAll();  // nothing is expected any more
                return;
            }
            idle->start(kIdleMs);
            Received(c);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, c, socket] {
            std::erase(m_waiting, c);
            socket->deleteLater();
        });
    }
}

void HandOverServer::Received(const ConversationPtr& c) {
    c->parser.Feed(c->socket->readAll().toStdString());
    if (c->parser.Failed()) return Refuse(c, c->parser.Error());
    if (!c->parser.Complete()) return;
    const std::string& mode = c->parser.Mode();
    std::string why;
    if (!m_handlers.execute)
        why = "it takes no paths";
    else if (mode != "-e" && mode != "-d" && mode != "-f")
        why = "\"" + mode + "\" is not a mode that takes paths";
    // A path's own answer first: a file open here already is told so, whatever the run.
    for (size_t i = 0; why.empty() && m_handlers.pathRefusal && i < c->parser.Paths().size(); ++i)
        why = m_handlers.pathRefusal(mode, c->parser.Paths()[i]);
    if (why.empty() && m_handlers.execute && m_handlers.refusal) why = m_handlers.refusal(mode);
    if (!why.empty()) return Refuse(c, why);
    std::erase(m_waiting, c);
    uint32_t request = 0;
    for (const auto& path : c->parser.Paths()) {
        ++request;
        for (auto& entry : m_handlers.execute(path)) {
            m_owed.push_back({std::move(entry), request, c});
            ++c->pending;
        }
    }
    Send(c, EncodeAccepted());
    if (c->pending == 0) {
        Send(c, EncodeFinished());
        Close(c);
    } else if (c->socket) {
        c->socket->flush();
    }
    if (m_handlers.close) m_handlers.close();
}

void HandOverServer::Answered(const ConversationPtr& c, const FileResult& result) {
    Send(c, EncodeOutcome(result));
    if (c->pending > 0 && --c->pending == 0) {
        Send(c, EncodeFinished());
        Close(c);
    } else if (c->socket) {
        c->socket->flush();
    }
}

void HandOverServer::FileDone(const FileResult& result) {
    // By the entry, not the path: this copy's own entry, or another sender's, may be the
    // same file, and each is told what became of its own.
    auto it = std::find_if(m_owed.begin(), m_owed.end(),
                           [&](const Owed& o) { return o.entry.id == result.id; });
    if (it == m_owed.end()) return;  // one of this copy's own entries
    const Owed owed = std::move(*it);
    m_owed.erase(it);
    FileResult told = result;
    told.id = owed.request;
    Answered(owed.conversation, told);
}

void HandOverServer::Finish(const std::string& reason) {
    std::vector<ConversationPtr> told;
    while (!m_owed.empty()) {
        const Owed owed = std::move(m_owed.front());
        m_owed.pop_front();
        Answered(owed.conversation,
                 FileResult{owed.entry.path, FileResult::Kind::Failed, reason, owed.request});
        told.push_back(owed.conversation);
    }
    // The process ends right after: the answers must have left it.
    for (const auto& c : told)
        if (c->socket && c->socket->bytesToWrite() > 0) c->socket->waitForBytesWritten(2000);
}

HandOverReply SendConversation(const std::string& socketPath, const std::string& mode,
                               const std::vector<std::string>& paths,
                               const std::function<void(const HandOverAnswer&)>& onAnswer,
                               int connectTimeoutMs, const std::function<void()>& onSent) {
    HandOverReply reply;
    QLocalSocket socket;
    // The serving copy may have taken the lock a moment ago and not be listening yet.
    for (int waited = 0;; waited += 50) {
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(connectTimeoutMs)) break;
        if (waited >= connectTimeoutMs) return reply;
        QThread::msleep(50);
    }
    reply.kind = HandOverReply::Kind::Dropped;
    const std::string conversation = EncodeConversation(mode, paths);
    socket.write(conversation.data(), static_cast<qint64>(conversation.size()));
    // A refusal may come before everything was written; it is read below all the same.
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
        if (!socket.waitForBytesWritten(-1)) break;
    if (onSent) onSent();
    FrameReader reader(kMaxAnswerBytes);
    for (;;) {
        while (auto frame = reader.Next()) {
            const auto answer = DecodeAnswer(*frame);
            if (!answer) return reply;
            if (onAnswer) onAnswer(*answer);
            switch (answer->kind) {
                case HandOverAnswer::Kind::Refused:
                    if (reply.accepted) return reply;
                    reply.kind = HandOverReply::Kind::Refused;
                    reply.reason = answer->reason;
                    return reply;
                case HandOverAnswer::Kind::Accepted:
                    reply.accepted = true;
                    break;
                case HandOverAnswer::Kind::Outcome:
                    // An outcome must name one of the paths sent.
                    if (!reply.accepted || answer->result.id == 0 ||
                        answer->result.id > paths.size())
                        return reply;
                    reply.results.push_back(answer->result);
                    break;
                case HandOverAnswer::Kind::Finished:
                    if (reply.accepted) reply.kind = HandOverReply::Kind::Finished;
                    return reply;
            }
        }
        if (reader.Failed()) return reply;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(-1)) {
            // Whatever came with the end of the connection still counts.
            if (socket.bytesAvailable() == 0) return reply;
        }
        reader.Feed(socket.readAll().toStdString());
    }
}

SingleInstance::SingleInstance(const std::string& socketPath)
    : m_lock(std::make_unique<QLockFile>(QString::fromStdString(socketPath + ".lock"))) {
    // Only a lock whose owner died is stale, however long a run takes.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
    return m_lock->tryLock(0);
}

}  // namespace qrvn::qtplatform
