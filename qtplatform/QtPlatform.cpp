#include "qtplatform/QtPlatform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/HomeStart.h"
#include "app/RunText.h"
#include "base/Say.h"
#include "base/mFunctions.h"
#include "shell/cReg.h"

namespace qrvn::qtplatform {

using namespace app;
namespace {

class QtTimerBackend final : public ITimerBackend {
  public:
    ~QtTimerBackend() override {
        // The timer may be released from inside its own tick: let Qt delete it later.
        m_timer->stop();
        m_timer.release()->deleteLater();
    }
    void Start(int32_t intervalMs, std::function<void(int64_t)> onTick) override {
        m_timer->disconnect();
        m_onTick = std::move(onTick);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            auto tick = m_onTick;
            if (tick) tick(Clock());
        });
        m_timer->start(intervalMs);
    }
    void Stop() override {
        m_timer->stop();
        m_timer->disconnect();
        m_onTick = nullptr;
    }

  private:
    static int64_t Clock() {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed() + 1;
    }
    std::unique_ptr<QTimer> m_timer = std::make_unique<QTimer>();
    std::function<void(int64_t)> m_onTick;
};

// The running executable; empty when /proc is not there to say.
std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

}  // namespace

QtPlatform::QtPlatform(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

QtPlatform::~QtPlatform() = default;

bool QtPlatform::PrevInstance() {
    const std::string socketPath = ChannelSocketPath();
    if (socketPath.empty()) {
        Say("no private runtime folder for the request channel");
        return false;  // serve this run alone rather than lose it
    }
    m_instance = std::make_unique<SingleInstance>(socketPath);
    if (m_instance->Acquire()) {
        m_server = std::make_unique<HandOverServer>();
        if (!m_server->Listen(socketPath)) Say("the request channel could not be opened");
        return false;
    }
    m_instance.reset();
    if (m_homeBesideOthers && app::StartsAtHome(m_arguments)) return false;
    const std::string mode = m_arguments.empty() ? std::string() : m_arguments[0].substr(0, 2);
    // Opening an encrypted file: one path, given as the rest of the command line (the
    // window logic reads it the same way). A copy that opens files takes it into its run,
    // so two files opened together are both opened and both offered to lock again.
    if (mode == "-f") {
        std::string path;
        for (size_t i = 1; i < m_arguments.size(); ++i)
            path += (path.empty() ? "" : " ") + m_arguments[i];
        if (path.empty()) return false;
        if (path[0] != '/') path = WorkingFolder() + "/" + path;
        const HandOverReply reply = SendConversation(
            socketPath, mode, {path}, [this](const HandOverAnswer& a) { HandOverAnswered(a); },
            5000, [this] { HandOverSent(); });
        // The file is open in that copy's view: it is locked again there.
        if (reply.kind == HandOverReply::Kind::Refused && reply.reason == app::RunText::kOpenHere) {
            Say(path + " is open in another copy already; lock it again there");
            m_openHandedOver = true;
            return true;
        }
        // Refused, or the other copy is gone before it answered: this copy opens it, and
        // says why it asks for a password of its own.
        if (reply.kind == HandOverReply::Kind::Refused) {
            Say((reply.reason == app::RunText::kNotItsPassword
                     ? std::string("the running copy's password does not open it")
                     : "the running copy did not take it (" + reply.reason + ")") +
                "; this copy opens " + path + " itself");
            return false;
        }
        if (reply.kind != HandOverReply::Kind::Finished) {
            if (reply.kind == HandOverReply::Kind::Dropped)
                Say("the other copy ended before it reported; this copy opens " + path + " itself");
            return false;
        }
        const bool done = !reply.results.empty() && Processed(reply.results.front());
        m_openHandedOver = true;
        if (!done) EndProgram(1);
        return true;
    }
    // The file manager's part: "-e"/"-d" paths go to the running copy as one conversation.
    if ((mode != "-e" && mode != "-d") || m_arguments.size() < 2) return true;
    std::vector<std::string> paths;
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        std::string& a = m_arguments[i];
        if (a.empty() || a[0] != '/') a = WorkingFolder() + "/" + a;
        paths.push_back(a);
    }
    const HandOverReply reply = SendConversation(
        socketPath, mode, paths, [this](const HandOverAnswer& a) { HandOverAnswered(a); }, 5000,
        [this] { HandOverSent(); });
    int exitCode = 0;
    if (!AfterHandOver(reply, exitCode)) return false;
    if (exitCode != 0) EndProgram(exitCode);
    return true;
}

void QtPlatform::KeepUndone(const HandOverReply& reply) {
    std::vector<std::string> kept{m_arguments.front()};
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        // Path number i was sent; a file given twice is done only where its own entry was.
        const bool done = std::any_of(reply.results.begin(), reply.results.end(), [&](auto& r) {
            return r.id == i && r.path == m_arguments[i] && Processed(r);
        });
        if (!done) kept.push_back(m_arguments[i]);
    }
    m_arguments = std::move(kept);
}

bool QtPlatform::AfterHandOver(const HandOverReply& reply, int& exitCode) {
    using Kind = HandOverReply::Kind;
    if (reply.kind == Kind::Finished) {
        const bool allDone =
            !reply.results.empty() && std::all_of(reply.results.begin(), reply.results.end(),
                                                  [](auto& r) { return Processed(r); });
        exitCode = allDone ? 0 : 1;
        return true;
    }
    // Refused, or the other copy is gone: the files must not be left undone.
    KeepUndone(reply);
    if (m_arguments.size() < 2) {
        exitCode = 0;
        return true;
    }
    return false;
}

void QtPlatform::ServeLinks(LinkHandlers handlers) {
    if (m_server) m_server->SetHandlers(std::move(handlers));
}

void QtPlatform::LinkFileDone(const FileResult& result) {
    if (m_server) m_server->FileDone(result);
}

void QtPlatform::LowerPriority() {
    ::setpriority(PRIO_PROCESS, 0, 10);
}

std::string QtPlatform::GetShortPath(const std::string& path) {
    return mFunctions::FileExists(path) ? path : std::string();
}

std::string QtPlatform::AppFolder() {
    const auto exe = ExecutablePath();
    std::error_code ec;
    return exe.empty() ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
}

std::string QtPlatform::WorkingFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

void QtPlatform::DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPlatform::WaitEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtPlatform::EndProgram(int exitCode) {
    if (m_server) m_server->Finish("NOT PROCESSED: the copy that took it ended before reaching it");
    // At once: no further window events, and no teardown of objects that are mid-call.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

int64_t QtPlatform::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<ITimerBackend> QtPlatform::NewTimer() {
    return std::make_unique<QtTimerBackend>();
}

std::unique_ptr<cReg> QtPlatform::NewRegistry() {
    auto reg = std::make_unique<cReg>();
    // The integration runs this very file: build/main/Quorvane, or the installed quorvane.
    if (const auto exe = ExecutablePath(); !exe.empty()) reg->SetProgramFile(exe.filename());
    return reg;
}

}  // namespace qrvn::qtplatform
