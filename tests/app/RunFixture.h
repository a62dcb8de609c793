#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/f1.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/MaskingSettings.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/RunFixture.h"
#include "support/TempDir.h"

namespace qrvn::app::test {

// One start of the program per Start(): a fresh window logic over a fake platform.
class RunFixture : public RunFixtureOf<RecordingView> {
  protected:
    struct Answer {
        std::string pwd = {};
        std::string confirm = {};  // empty: the box is never entered
        int cipher = 1;
        bool zip = false;
    };

    // Loads the program with args; the password view gets `answer` when it waits.
    void Start(const std::vector<std::string>& args, const Answer& answer) {
        Make(args);
        platform->onWait = [this, answer] {
            view->Type(Ctl::txtPwd, answer.pwd);
            if (!answer.confirm.empty()) view->Type(Ctl::txtPwd2, answer.confirm);
            if (answer.cipher == 2) {
                view->SetChecked(Ctl::optEnc0, false);
                view->SetChecked(Ctl::optEnc1, true);
                form->optEnc_Click(1);
            }
            view->SetChecked(Ctl::chkZip, answer.zip);
            form->cmdOk_Click();
        };
        form->Form_Load();
    }

    // A whole run: load, the start timer's tick, the run to its end.
    void Run(const std::vector<std::string>& args, const Answer& answer) {
        Start(args, answer);
        platform->StartTimer().Fire();
        ASSERT_TRUE(platform->ended) << "the run did not end the program";
    }
};

}  // namespace qrvn::app::test
