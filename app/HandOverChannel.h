#pragma once
// The running copy's request channel (a per-user local socket) and the single-instance
// rule built on it: the copy that holds the lock beside the socket serves; any later
// copy hands its paths over and ends.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qrvn::app {

// $XDG_RUNTIME_DIR, else a private folder in /tmp; empty when no safe folder exists.
std::string RuntimeFolder();
// Built from the service and topic that the registration writes, and the user id.
std::string ChannelSocketPath();

class HandOverServer : public QObject {
  public:
    HandOverServer();
    ~HandOverServer() override;
    // Replaces a stale socket left by a copy that died.
    bool Listen(const std::string& socketPath);
    void SetHandlers(std::function<void(const std::string&)> onExecute,
                     std::function<void()> onClose);

    static constexpr size_t kMaxConversations = 64;
    static constexpr int kIdleMs = 10000;

  private:
    void Accept();
    void Execute(const std::string& path);

    std::unique_ptr<QLocalServer> m_server;
    std::function<void(const std::string&)> m_onExecute;
    std::function<void()> m_onClose;
    // Open conversations, oldest first.
    std::deque<QPointer<QLocalSocket>> m_open;
};

// One conversation: each path as one request, then the end. False when no copy answered.
bool SendConversation(const std::string& socketPath, const std::vector<std::string>& paths,
                      int timeoutMs = 5000);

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

}  // namespace qrvn::app
