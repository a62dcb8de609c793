#pragma once
// One start of the program per Make(): a fresh View and the window logic over a fake
// platform, with the log folder, a temporary folder, message boxes and the launcher of
// the test. The logic's tests use the recording view, the window's tests the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/f1.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"

namespace qrvn::app::test {

template <class View>
class RunFixtureOf : public ::testing::Test {
  protected:
    // The logic over a new view and platform, given args; not loaded yet.
    void Make(const std::vector<std::string>& args) {
        form.reset();
        view = std::make_unique<View>();
        platform = std::make_unique<FakePlatform>();
        platform->args = args;
        platform->cwd = cwd;
        form = std::make_unique<f1>(*view, *platform);
    }

    std::string RunLog() const { return logs.RunLog(); }

    std::string cwd = "/";
    qrvn::test::ScopedLogDir logs;
    qrvn::test::TempDir dir;
    ScriptedBoxes boxes;
    RecordingLauncher launcher;
    // Installed for the test, restored after the objects below are gone.
    qrvn::test::ScopedProcessState state{&boxes, &launcher};
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<View> view;
    std::unique_ptr<f1> form;
};

}  // namespace qrvn::app::test
