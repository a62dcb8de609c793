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
inline constexpr const char* kAll[] = {kPasswordView, kFirstStatus, kInputChecked,
                                       kLocking,      kRunEnd,      kHomeView,
                                       kOpenView,     kAboutShown,  kWindowMove};
}  // namespace stop

// prepare runs just before the stop, and only then.
void PauseForTests(const char* point, const std::function<void()>& prepare = {});

}  // namespace qrvn::app
