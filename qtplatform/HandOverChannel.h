#pragma once
// The running copy's request channel (a per-user local socket) and the single-instance
// rule built on it: the copy that holds the lock beside the socket serves; any later
// copy hands its paths over and ends.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/FileResult.h"
#include "app/HandOverProtocol.h"
#include "app/Platform.h"

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qrvn::qtplatform {

// $XDG_RUNTIME_DIR, else a private folder in /tmp; empty when no safe folder exists.
std::string RuntimeFolder();
// Built from the service and topic that the registration writes, and the user id.
std::string ChannelSocketPath();

// Serves conversations: each one is refused as a whole or accepted as a whole, and an
// accepted sender is told what became of each of its files.
class HandOverServer : public QObject {
  public:
    HandOverServer();
    ~HandOverServer() override;
    // Replaces a stale socket left by a copy that died.
    bool Listen(const std::string& socketPath);
    // Without handlers every conversation is refused.
    void SetHandlers(app::LinkHandlers handlers);
    // One entry of the run is finished: its sender, if any, is told (by result.id).
    void FileDone(const app::FileResult& result);
    // The program ends: files still owed to a sender are reported as not processed.
    void Finish(const std::string& reason);

    static constexpr size_t kMaxConversations = 64;
    static constexpr int kIdleMs = 10000;

  private:
    struct Conversation {
        QPointer<QLocalSocket> socket;
        app::HandOverParser parser;
        size_t pending = 0;
    };
    using ConversationPtr = std::shared_ptr<Conversation>;
    void Accept();
    void Received(const ConversationPtr& c);
    void Refuse(const ConversationPtr& c, const std::string& reason);
    void Send(const ConversationPtr& c, const std::string& bytes);
    void Answered(const ConversationPtr& c, const app::FileResult& result);
    void Close(const ConversationPtr& c);

    std::unique_ptr<QLocalServer> m_server;
    app::LinkHandlers m_handlers;
    // Conversations still sending their paths, oldest first.
    std::list<ConversationPtr> m_waiting;
    // The queued entries of accepted conversations, in the order they were queued.
    struct Owed {
        app::QueuedFile entry;
        uint32_t request;  // the number of the sender's path it came from
        ConversationPtr conversation;
    };
    std::deque<Owed> m_owed;
};

// What became of a conversation, seen from the sender.
struct HandOverReply {
    enum class Kind {
        NoServer,  // no copy listened
        Refused,   // nothing was queued
        Finished,  // every file's outcome arrived
        Dropped,   // the connection ended before the last outcome
    };
    Kind kind = Kind::NoServer;
    bool accepted = false;
    std::string reason;                    // Refused
    std::vector<app::FileResult> results;  // the outcomes that arrived
};

// One conversation in mode ("-e" or "-d") over the paths; waits for its answers as long as
// the receiver lives. onSent runs once the paths are on their way, onAnswer for each answer
// as it arrives.
HandOverReply SendConversation(const std::string& socketPath, const std::string& mode,
                               const std::vector<std::string>& paths,
                               const std::function<void(const app::HandOverAnswer&)>& onAnswer = {},
                               int connectTimeoutMs = 5000,
                               const std::function<void()>& onSent = {});

// The single-instance rule. Acquire() is true for the copy that may serve; the lock is
// held for the life of the object.
class SingleInstance {
  public:
    explicit SingleInstance(const std::string& socketPath);
    ~SingleInstance();
    bool Acquire();

  private:
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace qrvn::qtplatform
