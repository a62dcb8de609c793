/*
 * Pause points for tests. A handler set in the process runs at every point. Without one, the
 * comma-separated list in QUORVANE_TEST_STOP_AT makes the process raise SIGSTOP at each named
 * point, the first time that point is reached.
 */
#include "app/TestPause.h"

#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace qrvn::app {

namespace {
std::function<void(const char*)>& Handler() {
    static std::function<void(const char*)> handler;
    return handler;
}
}  // namespace

void SetPauseHandler(std::function<void(const char* point)> handler) {
    Handler() = std::move(handler);
}

void PauseForTests(const char* point, const std::function<void()>& prepare) {
    if (Handler()) {
        Handler()(point);
        return;
    }
    const char* wanted = std::getenv("QUORVANE_TEST_STOP_AT");
    if (!wanted || !*wanted) return;
    static std::set<std::string> passed;
    std::stringstream list(wanted);
    for (std::string p; std::getline(list, p, ',');) {
        // passed limits each point to one stop per process.
        if (p != point || !passed.insert(p).second) continue;
        if (prepare) prepare();
        std::raise(SIGSTOP);
        return;
    }
}

}  // namespace qrvn::app
