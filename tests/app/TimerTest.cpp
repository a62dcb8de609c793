/*
 * Checks cTimer over a ManualTimer backend that the test fires by hand: the timer runs only while
 * enabled with a positive interval, restarts its period when enabled again, ignores negative
 * intervals, and stops ticking once released.
 */
#include <gtest/gtest.h>

#include "app/cTimer.h"
#include "support/Fakes.h"

namespace qrvn::app {
namespace {

struct TimerFixture {
    // Shared so the test can still fire and inspect the backend after the cTimer holding its
    // handle is gone.
    std::shared_ptr<test::ManualTimer> backend = std::make_shared<test::ManualTimer>();
    std::unique_ptr<cTimer> timer =
        std::make_unique<cTimer>(std::make_unique<test::TimerHandle>(backend));
    std::vector<double> ticks;
    TimerFixture() {
        timer->Timer = [this](double s) { ticks.push_back(s); };
    }
};

TEST(Timer, EnabledWithoutIntervalStartsNothing) {
    TimerFixture f;
    EXPECT_TRUE(f.timer->Enabled());
    // Enabled by default, but with no interval yet the backend stays stopped.
    f.timer->Enabled(true);
    EXPECT_FALSE(f.backend->running);
    f.timer->Interval(500);
    EXPECT_TRUE(f.backend->running);
    EXPECT_EQ(f.backend->interval, 500);
    f.backend->Fire(2000);
    f.backend->Fire(2500);
    // Backend fires at 2000 and 2500 ms reach the handler as 0.0 and 0.5 s.
    EXPECT_EQ(f.ticks, (std::vector<double>{0.0, 0.5}));
}

TEST(Timer, ReEnablingRestartsThePeriodAndZeroStops) {
    TimerFixture f;
    f.timer->Interval(500);
    const int starts = f.backend->starts;
    f.timer->Enabled(true);
    EXPECT_EQ(f.backend->starts, starts + 1);  // stopped and started again
    f.timer->Enabled(false);
    EXPECT_FALSE(f.backend->running);
    f.timer->Enabled(true);
    f.timer->Interval(0);
    EXPECT_FALSE(f.backend->running);
    EXPECT_EQ(f.timer->Interval(), 0);
}

TEST(Timer, NegativeIntervalChangesNothing) {
    TimerFixture f;
    f.timer->Interval(1000);
    const int starts = f.backend->starts;
    f.timer->Interval(-5);
    EXPECT_TRUE(f.backend->running);
    EXPECT_EQ(f.timer->Interval(), 1000);
    EXPECT_EQ(f.backend->starts, starts);
}

TEST(Timer, ReleasedTimerNeverTicks) {
    TimerFixture f;
    f.timer->Interval(100);
    f.timer.reset();
    EXPECT_TRUE(f.backend->released);
    f.backend->Fire();
    EXPECT_TRUE(f.ticks.empty());
}

TEST(Timer, HandlerMayReleaseItsOwnTimer) {
    TimerFixture f;
    f.timer->Interval(100);
    // The timer is destroyed while its own callback is still running.
    f.timer->Timer = [&](double) { f.timer.reset(); };
    f.backend->Fire();
    EXPECT_EQ(f.timer, nullptr);
}

}  // namespace
}  // namespace qrvn::app
