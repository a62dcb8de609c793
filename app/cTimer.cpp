/*
 * Wraps a platform timer: the backend runs only while enabled with a nonzero interval, and each
 * tick gives the handler the seconds since the first tick after the interval was last set.
 */
#include "app/cTimer.h"

namespace qrvn::app {

cTimer::cTimer(std::unique_ptr<ITimerBackend> backend) : m_backend(std::move(backend)) {}

cTimer::~cTimer() {
    Stop();
}

void cTimer::Enabled(bool value) {
    m_enabled = value;
    // Stop then Start restarts a running timer's period; with false, Start does nothing.
    Stop();
    Start();
}

void cTimer::Interval(int32_t value) {
    m_startTime = 0;
    if (value >= 1) {
        Stop();
        m_interval = value;
        Start();
    } else if (value == 0) {
        Stop();
        m_interval = 0;
    }
}

void cTimer::Start() {
    if (m_running || !m_enabled || m_interval == 0 || !m_backend) return;
    m_running = true;
    m_backend->Start(m_interval, [this](int64_t nowMs) { Tick(nowMs); });
}

void cTimer::Stop() {
    if (!m_running) return;
    m_running = false;
    m_backend->Stop();
}

void cTimer::Tick(int64_t nowMs) {
    const double now = static_cast<double>(nowMs) / 1000.0;
    double seconds = 0;
    // A first tick at 2500 ms reports 0; a later one at 3500 ms reports 1.0.
    if (m_startTime <= 0)
        m_startTime = now;
    else
        seconds = now - m_startTime;
    // The handler may release this timer; it must not run from storage that goes with it.
    auto handler = Timer;
    if (handler) handler(seconds);
}

}  // namespace qrvn::app
