#pragma once
// A stop for tests that must act while the program is at a given point (the password view,
// the middle of a file): QUORVANE_TEST_STOP_AT names the points, separated by commas. The
// program stops itself there once with SIGSTOP; the test sees it stopped, acts, and lets it
// go on with SIGCONT. Without the variable nothing happens.
#include <functional>

namespace qrvn::app {

// The points, by the names the variable takes (the README's Tests section lists them).
namespace stop {
inline constexpr char kPasswordView[] = "password-view";  // the password is asked
inline constexpr char kFirstStatus[] = "first-status";    // a file is in work
inline constexpr char kInputChecked[] = "input-checked";  // an input checked, not yet opened
inline constexpr char kLocking[] = "locking";             // an opened file is locked again
inline constexpr char kRunEnd[] = "run-end";              // the window shows the run's end
inline constexpr char kHomeView[] = "home-view";          // the home view is shown
inline constexpr char kOpenView[] = "open-view";          // the open files' view is shown
inline constexpr char kAboutShown[] = "about-shown";      // About is open
inline constexpr char kWindowMove[] = "window-move";      // the window manager moves a window
inline constexpr char kGroupWritten[] = "group-written";  // a group's results are in work
inline constexpr char kGroupPlaced[] = "group-placed";    // ... placed, its inputs still there
inline constexpr char kInputRemoval[] = "input-removal";  // a placed result's input is to go
inline constexpr const char* kAll[] = {kPasswordView, kFirstStatus,  kInputChecked, kLocking,
                                       kRunEnd,       kHomeView,     kOpenView,     kAboutShown,
                                       kWindowMove,   kGroupWritten, kGroupPlaced,  kInputRemoval};
}  // namespace stop

// prepare runs just before the stop, and only then.
void PauseForTests(const char* point, const std::function<void()>& prepare = {});

// Tests that drive the run in their own process act at the points themselves: while a
// handler is set it runs at every point, every time, in place of the stop.
void SetPauseHandler(std::function<void(const char* point)> handler);

}  // namespace qrvn::app
