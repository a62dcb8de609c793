#pragma once
// A stop for tests that must act while the program is at a given point (the password view,
// the middle of a file): QUORVANE_TEST_STOP_AT names the points, separated by commas. The
// program stops itself there once with SIGSTOP; the test sees it stopped, acts, and lets it
// go on with SIGCONT. Without the variable nothing happens.
#include <functional>

namespace qrvn::app {

// prepare runs just before the stop, and only then.
void PauseForTests(const char* point, const std::function<void()>& prepare = {});

}  // namespace qrvn::app
