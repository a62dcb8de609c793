/*
 * Implements the platform interface with Qt and Linux calls: events are pumped through
 * QCoreApplication, timers wrap a QTimer, and folders are looked up through std::filesystem and
 * /proc. Each timer tick passes a shared millisecond clock to its callback, so every tick comes
 * with a time stamp.
 */
#include "app/QtPlatform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "engine/mFunctions.h"
#include "shell/cReg.h"

namespace qrvn::app {
namespace {

class QtTimerBackend final : public ITimerBackend {
  public:
    ~QtTimerBackend() override {
        // The timer may be released from inside its own tick: let Qt delete it later.
        m_timer->stop();
        m_timer.release()->deleteLater();
    }
    void Start(int32_t intervalMs, std::function<void(int64_t)> onTick) override {
        // Dropping earlier connections first keeps a repeated Start from firing several callbacks
        // per tick.
        m_timer->disconnect();
        m_onTick = std::move(onTick);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            // The copy keeps the callback alive if it calls Stop or Start, which replace m_onTick
            // during the call.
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
    // One clock for all timers, started at its first use; the +1 makes every reading at least 1.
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

}  // namespace

// Niceness 10 for the whole calling process (who 0 is the caller itself).
void QtPlatform::LowerPriority() {
    ::setpriority(PRIO_PROCESS, 0, 10);
}

// Linux has no short form: this returns the path itself when the file exists, else empty.
std::string QtPlatform::GetShortPath(const std::string& path) {
    return mFunctions::FileExists(path) ? path : std::string();
}

std::string QtPlatform::AppFolder() {
    std::error_code ec;
    // The executable's folder through /proc/self/exe; when that link can't be read, the current
    // folder instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
}

std::string QtPlatform::WorkingFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

void QtPlatform::DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPlatform::WaitEvents() {
    // Blocks until at least one event arrives, then handles what is pending.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtPlatform::EndProgram(int exitCode) {
    // At once: no further window events, and no teardown of objects that are mid-call.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

std::unique_ptr<ITimerBackend> QtPlatform::NewTimer() {
    return std::make_unique<QtTimerBackend>();
}

std::unique_ptr<cReg> QtPlatform::NewRegistry() {
    return std::make_unique<cReg>();
}

}  // namespace qrvn::app
