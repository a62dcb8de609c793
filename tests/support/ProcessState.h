#pragma once
// The process-wide things a test of the logic or the windows replaces: the message
// boxes, who starts helper programs, and the options. Restored on destruction.
#include "base/MessageBoxes.h"
#include "base/ProcessLauncher.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/MaskingSettings.h"

namespace qrvn::test {

class ScopedProcessState {
  public:
    explicit ScopedProcessState(IMessageBoxes* boxes, IProcessLauncher* launcher = nullptr) {
        mFunctions::SetMessageBoxes(boxes);
        if (launcher) mFunctions::SetProcessLauncher(launcher);
        mVars::MaskingSettings = {};
        mVars::gbAskLockAgain = true;
        mVars::gbShowNamesAction = false;
    }
    ~ScopedProcessState() {
        mFunctions::SetMessageBoxes(nullptr);
        mFunctions::SetProcessLauncher(nullptr);
        mVars::MaskingSettings = {};
        mVars::gbAskLockAgain = true;
        mVars::gbShowNamesAction = false;
    }
    ScopedProcessState(const ScopedProcessState&) = delete;
    ScopedProcessState& operator=(const ScopedProcessState&) = delete;
};

}  // namespace qrvn::test
