#pragma once
// A periodic timer with a switch and an interval in milliseconds; ticks arrive on the
// thread's event loop through a platform timer.
#include <cstdint>
#include <functional>
#include <memory>

namespace qrvn::app {

// The platform's periodic timer (QTimer in the program, a hand-fired one in tests).
class ITimerBackend {
  public:
    virtual ~ITimerBackend() = default;
    // Calls onTick with a monotonic time in milliseconds every intervalMs until Stop.
    virtual void Start(int32_t intervalMs, std::function<void(int64_t nowMs)> onTick) = 0;
    virtual void Stop() = 0;
};

class cTimer {
  public:
    explicit cTimer(std::unique_ptr<ITimerBackend> backend);
    ~cTimer();
    cTimer(const cTimer&) = delete;
    cTimer& operator=(const cTimer&) = delete;

    bool Enabled() const { return m_enabled; }
    // Writing true to a running timer restarts its period.
    void Enabled(bool value);
    int32_t Interval() const { return m_interval; }
    // 0 stops it; a negative value changes nothing.
    void Interval(int32_t value);

    // Seconds since the first tick after the interval was last set.
    std::function<void(double seconds)> Timer;

  private:
    void Start();
    void Stop();
    void Tick(int64_t nowMs);

    std::unique_ptr<ITimerBackend> m_backend;
    bool m_enabled = true;
    int32_t m_interval = 0;
    bool m_running = false;
    double m_startTime = 0;
};

}  // namespace qrvn::app
