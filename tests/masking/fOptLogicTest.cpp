/*
 * Drives the masking options dialog logic fOpt through its view state fOptState, the way a user
 * would. Open builds a fresh view and runs Form_Load; Click refuses any control the view marks
 * unusable, and Type writes text through the view. The message boxes shown are recorded in
 * ScriptedBoxes as a kind letter and the text ("W:", "I:", "Q:"), and answers to questions are
 * taken from boxes.answers. OK validates and stores into mVars::MaskingSettings and other mVars
 * flags, then marks the view closed; Cancel closes without storing.
 */
#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <vector>

#include "base/mFunctions.h"
#include "masking/MaskingSettings.h"
#include "masking/fOptLogic.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"

namespace qrvn::masking {
namespace {

// The expected box texts, compared character for character, including the "\r\n" inside the
// question.
const char* const kEmptyExt = "The extension name cannot be empty!";
const char* const kNoDot =
    "The correct format for the file extension must include the dot (ex:'.ext') at the "
    "beginning of the string!";
const char* const kNoDotQuestion =
    "If you omit the dot, the extension will become part of the filename "
    "(ex:'FILENAMEEXTENSION').\r\nDo you still want to proceed?";
const char* const kSameName =
    "Incorrect parameters! The original file name cannot be the same as the destination file "
    "name!";
const char* const kSelectOther =
    "Select different parameters or press cancel to discard the changes.";

using Boxes = app::test::ScriptedBoxes;

// One opening of the dialog, driven the way a user drives it: only controls that take
// input can be clicked.
class OptDialog : public ::testing::Test {
  protected:
    // A new view per opening keeps state from the earlier opening out of the new one; Form_Load
    // then fills the view from the stored settings.
    void Open() {
        view = fOptState();
        logic.Form_Load();
    }
    // The ASSERT leaves only this helper; the test body goes on, with the failure recorded.
    void Click(OptCtl c) {
        ASSERT_TRUE(view.Usable(c)) << "control " << static_cast<int>(c) << " takes no input";
        logic.Click(c);
    }
    // Text goes through view.SetText, so the view's length limits apply exactly as for typed
    // input.
    void Type(OptCtl box, const std::string& text) {
        ASSERT_TRUE(view.Usable(box));
        view.SetText(box, text);
    }

    test::ScopedLogDir logs;
    // Declared before state, so the pointer handed to ScopedProcessState refers to an object that
    // is already built.
    Boxes boxes;
    // Installed for the test, restored after the objects below are gone.
    qrvn::test::ScopedProcessState state{&boxes};
    fOptState view;
    // view is declared before logic, so it exists when logic is given it.
    fOpt logic{view};
};

// The defaults show the file and extension masking switches off, the QRVN suffix on, and the keep
// options selected. The seven listed controls are unusable and grey. OK with these defaults shows
// no box, closes the dialog and switches masking on with nothing but the suffix.
TEST_F(OptDialog, OpensWithTheDefaultsAndOkWithThemSwitchesMaskingOn) {
    Open();
    EXPECT_FALSE(view.Checked(OptCtl::chkFileMasking));
    EXPECT_FALSE(view.Checked(OptCtl::chkExtMasking));
    EXPECT_TRUE(view.Checked(OptCtl::chkAddQrvnExt));
    EXPECT_TRUE(view.Checked(OptCtl::optFileName0));
    EXPECT_TRUE(view.Checked(OptCtl::optExtensionFile0));
    EXPECT_EQ(view.Text(OptCtl::txtManualFileName), "FILE_NAME_EXAMPLE_");
    EXPECT_EQ(view.Text(OptCtl::txtManualExtName), ".EXT_EXAMPLE");
    for (OptCtl c : {OptCtl::picFileName, OptCtl::picExtensionName, OptCtl::optFileName1,
                     OptCtl::optExtensionFile2, OptCtl::txtManualFileName, OptCtl::txtManualExtName,
                     OptCtl::optExtensionFile1}) {
        EXPECT_FALSE(view.Usable(c)) << static_cast<int>(c);
        EXPECT_EQ(view.Get(c).background, kDisabledBack) << static_cast<int>(c);
    }

    logic.cmdOk_Click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(view.closed);
    const auto& s = mVars::MaskingSettings;
    EXPECT_TRUE(s.MaskingEnabled);
    EXPECT_TRUE(s.AddQrvnExt && s.FileNameKeep && s.ExtKeep);
    EXPECT_FALSE(s.FileMasking || s.ExtMasking || s.FileNamePanelEnabled || s.ExtNamePanelEnabled);
    EXPECT_EQ(s.ManualFileName, "FILE_NAME_EXAMPLE_");
}

// The lock-again and SHOW NAMES choices show what is in force and change only with OK.
TEST_F(OptDialog, StoredChoicesAreKeptOnlyByOk) {
    // For each stored flag: Cancel after a click keeps the value, OK after a click flips it, and
    // reopening shows the flipped value. The value is reset at the end so the next pass starts
    // from its initial state.
    for (auto [box, value, initial] :
         {std::tuple{OptCtl::chkLockAgain, &mVars::gbAskLockAgain, true},
          {OptCtl::chkShowNames, &mVars::gbShowNamesAction, false}}) {
        *value = initial;
        Open();
        EXPECT_EQ(view.Checked(box), initial);
        Click(box);
        logic.cmdCancel_Click();
        EXPECT_EQ(*value, initial);
        Open();
        Click(box);
        logic.cmdOk_Click();
        EXPECT_EQ(*value, !initial);
        Open();
        EXPECT_EQ(view.Checked(box), !initial);
        *value = initial;
    }
}

// Cancel after changes closes the dialog and stores none of them, so masking confirmed earlier
// stays on.
TEST_F(OptDialog, CancelLeavesTheSettingsAsTheyWere) {
    mVars::MaskingSettings.MaskingEnabled = true;
    mVars::MaskingSettings.FileNameKeep = mVars::MaskingSettings.ExtKeep = true;
    mVars::MaskingSettings.AddQrvnExt = true;
    const MaskingSettingsRecord before = mVars::MaskingSettings;
    Open();
    Click(OptCtl::chkAddQrvnExt);
    Click(OptCtl::chkFileMasking);
    logic.cmdCancel_Click();
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(mVars::MaskingSettings.AddQrvnExt, before.AddQrvnExt);
    EXPECT_EQ(mVars::MaskingSettings.FileMasking, before.FileMasking);
    EXPECT_TRUE(mVars::MaskingSettings.MaskingEnabled);
}

// Both cases must show the warning, then the information box, keep the dialog open and turn
// masking off, while the unticked suffix is still stored as false.
TEST_F(OptDialog, RefusesSettingsThatLeaveTheSampleNameUnchanged) {
    struct Case {
        const char* what;
        std::vector<OptCtl> clicks;
        std::string ext;
    };
    const std::vector<Case> cases = {
        {"nothing ticked", {OptCtl::chkAddQrvnExt}, ""},
        {"keep name, fixed extension .ext",
         {OptCtl::chkAddQrvnExt, OptCtl::chkFileMasking, OptCtl::chkExtMasking,
          OptCtl::optExtensionFile3},
         ".ext"},
    };
    for (const Case& c : cases) {
        // Refusal also switches off masking confirmed earlier.
        mVars::MaskingSettings = {};
        // Masking confirmed earlier with the defaults, so the test can see the refusal switch it
        // off.
        mVars::MaskingSettings.MaskingEnabled = true;
        mVars::MaskingSettings.FileNameKeep = mVars::MaskingSettings.ExtKeep = true;
        mVars::MaskingSettings.AddQrvnExt = true;
        boxes.shown.clear();
        Open();
        for (OptCtl k : c.clicks) Click(k);
        if (!c.ext.empty()) Type(OptCtl::txtManualExtName, c.ext);
        logic.cmdOk_Click();
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{std::string("W:") + kSameName,
                                                         std::string("I:") + kSelectOther}))
            << c.what;
        EXPECT_FALSE(view.closed) << c.what;
        EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled) << c.what;
        EXPECT_FALSE(mVars::MaskingSettings.AddQrvnExt) << c.what;  // stored all the same
    }
}

// Text of only spaces counts as empty. The warning moves focus to the box, and nothing is stored,
// not even the extension masking switch.
TEST_F(OptDialog, ChecksTheFixedExtensionOnlyWhenItApplies) {
    // Blank: refused before anything is stored.
    Open();
    Click(OptCtl::chkExtMasking);
    Click(OptCtl::optExtensionFile3);
    EXPECT_TRUE(view.Usable(OptCtl::txtManualExtName));
    Type(OptCtl::txtManualExtName, "   ");
    logic.cmdOk_Click();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string("W:") + kEmptyExt});
    EXPECT_EQ(view.focus, OptCtl::txtManualExtName);
    EXPECT_FALSE(view.closed);
    EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled);
    EXPECT_FALSE(mVars::MaskingSettings.ExtMasking);

    // No dot, answered No: the dialog stays open with the focus in the box.
    boxes.shown.clear();
    Type(OptCtl::txtManualExtName, "EXT");
    // Focus is moved away first, so that the No answer can be seen bringing it back to the box.
    view.focus = OptCtl::chkFileMasking;
    // The queued false is the No answer to the question box.
    boxes.answers = {false};
    logic.cmdOk_Click();
    const std::vector<std::string> noDot = {std::string("W:") + kNoDot,
                                            std::string("Q:") + kNoDotQuestion};
    EXPECT_EQ(boxes.shown, noDot);
    EXPECT_EQ(view.focus, OptCtl::txtManualExtName);
    EXPECT_FALSE(view.closed);
    EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled);

    // Answered Yes: stored as typed.
    boxes.shown.clear();
    boxes.answers = {true};
    logic.cmdOk_Click();
    EXPECT_EQ(boxes.shown, noDot);
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(mVars::MaskingSettings.MaskingEnabled);
    EXPECT_TRUE(mVars::MaskingSettings.ExtManual);
    EXPECT_EQ(mVars::MaskingSettings.ManualExtName, "EXT");

    // Extension masking off: the text is not looked at.
    mVars::MaskingSettings = {};
    boxes.shown.clear();
    Open();
    Click(OptCtl::chkExtMasking);
    Click(OptCtl::optExtensionFile3);
    Type(OptCtl::txtManualExtName, "");
    Click(OptCtl::chkExtMasking);
    logic.cmdOk_Click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(mVars::MaskingSettings.ExtManual);
    EXPECT_FALSE(mVars::MaskingSettings.ExtMasking);
}

// A slash in either fixed box gives a single box naming the character and moves focus to that box;
// the dialog stays open and masking stays off.
TEST_F(OptDialog, RefusesASlashInTheFixedNameOrExtension) {
    for (bool inName : {true, false}) {
        mVars::MaskingSettings = {};
        boxes.shown.clear();
        Open();
        const OptCtl box = inName ? OptCtl::txtManualFileName : OptCtl::txtManualExtName;
        if (inName) {
            Click(OptCtl::chkFileMasking);
            Click(OptCtl::optFileName2);
        } else {
            Click(OptCtl::chkExtMasking);
            Click(OptCtl::optExtensionFile3);
        }
        Type(box, inName ? "../x" : "/a.txt");
        logic.cmdOk_Click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].find("cannot contain the character \"/\""), std::string::npos);
        EXPECT_EQ(view.focus, box);
        EXPECT_FALSE(view.closed);
        EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled);
    }
}

// Remove extension becomes usable only once extension masking is on and a name option other than
// Keep is clicked. Picking that option before switching extension masking on does not enable it
// until it is clicked again.
TEST_F(OptDialog, RemoveExtensionIsOfferedOnlyThroughAFileNameOption) {
    Open();
    Click(OptCtl::chkFileMasking);
    Click(OptCtl::optFileName1);  // extension masking still off
    Click(OptCtl::chkExtMasking);
    EXPECT_FALSE(view.Usable(OptCtl::optExtensionFile1));
    Click(OptCtl::optFileName1);
    EXPECT_TRUE(view.Usable(OptCtl::optExtensionFile1));
    Click(OptCtl::optExtensionFile1);

    // Keeping the name takes the option away and falls back to keeping the extension.
    Click(OptCtl::optFileName0);
    EXPECT_FALSE(view.Usable(OptCtl::optExtensionFile1));
    EXPECT_FALSE(view.Checked(OptCtl::optExtensionFile1));
    EXPECT_TRUE(view.Checked(OptCtl::optExtensionFile0));

    // The indexed name enables its text box; the panel switch greys all of it.
    Click(OptCtl::optFileName2);
    EXPECT_TRUE(view.Usable(OptCtl::txtManualFileName));
    EXPECT_TRUE(view.Usable(OptCtl::optExtensionFile1));
    Click(OptCtl::chkFileMasking);
    EXPECT_FALSE(view.Usable(OptCtl::txtManualFileName));
    EXPECT_EQ(view.Get(OptCtl::optFileName2).background, kDisabledBack);
    Click(OptCtl::chkFileMasking);
    EXPECT_TRUE(view.Usable(OptCtl::txtManualFileName));
    EXPECT_EQ(view.Get(OptCtl::txtManualFileName).background, kEnabledBack);
}

// Each case confirms a set of choices with OK, reopens, and compares every control up to
// chkAddQrvnExt with the confirmed view. OK again must store the same values.
TEST_F(OptDialog, ReopeningShowsTheConfirmedValues) {
    struct Case {
        std::vector<OptCtl> clicks;
        std::string name, ext;
    };
    const std::vector<Case> cases = {
        {{OptCtl::chkFileMasking, OptCtl::chkExtMasking, OptCtl::optFileName1,
          OptCtl::optExtensionFile1},
         "",
         ""},
        {{OptCtl::chkFileMasking, OptCtl::optFileName2, OptCtl::chkExtMasking,
          OptCtl::optExtensionFile3, OptCtl::chkAddQrvnExt},
         "BOX_",
         ".bin"},
        {{OptCtl::chkExtMasking, OptCtl::optExtensionFile2}, "", ""},
    };
    for (const Case& c : cases) {
        mVars::MaskingSettings = {};
        Open();
        for (OptCtl k : c.clicks) Click(k);
        if (!c.name.empty()) Type(OptCtl::txtManualFileName, c.name);
        if (!c.ext.empty()) Type(OptCtl::txtManualExtName, c.ext);
        // A copy of the view taken before OK, to compare with the view that reopening builds.
        const fOptState confirmed = view;
        logic.cmdOk_Click();
        ASSERT_TRUE(view.closed);
        const MaskingSettingsRecord stored = mVars::MaskingSettings;

        Open();
        // Covers the controls whose enum values run from 0 up to chkAddQrvnExt.
        for (int i = 0; i <= static_cast<int>(OptCtl::chkAddQrvnExt); ++i) {
            const auto k = static_cast<OptCtl>(i);
            EXPECT_EQ(view.Checked(k), confirmed.Checked(k)) << i;
            EXPECT_EQ(view.Text(k), confirmed.Text(k)) << i;
            // "Remove" may have been left disabled by the order of the clicks; reopening
            // derives it from the stored choices.
            if (k == OptCtl::optExtensionFile1) continue;
            EXPECT_EQ(view.Usable(k), confirmed.Usable(k)) << i;
            EXPECT_EQ(view.Get(k).background, confirmed.Get(k).background) << i;
        }
        // After reopening, Remove is usable exactly when extension masking is on and the name is
        // not kept.
        EXPECT_EQ(view.Usable(OptCtl::optExtensionFile1),
                  stored.ExtMasking && !stored.FileNameKeep);
        // OK again stores the same.
        logic.cmdOk_Click();
        EXPECT_EQ(mVars::MaskingSettings.ManualExtName, stored.ManualExtName);
        EXPECT_EQ(mVars::MaskingSettings.ExtRemove, stored.ExtRemove);
        EXPECT_EQ(mVars::MaskingSettings.FileNameIndexed, stored.FileNameIndexed);
        EXPECT_EQ(mVars::MaskingSettings.AddQrvnExt, stored.AddQrvnExt);
    }
}

// 60 ASCII characters are cut to 50. 120 two-byte characters are cut to 200 bytes, that is 100
// characters, so the limits count characters and not bytes.
TEST(OptState, TextLimitsCountCharacters) {
    fOptState v;
    v.SetText(OptCtl::txtManualExtName, std::string(60, 'e'));
    EXPECT_EQ(v.Text(OptCtl::txtManualExtName).size(), 50u);
    std::string umlauts;
    for (int i = 0; i < 120; ++i) umlauts += "\xC3\xA4";
    v.SetText(OptCtl::txtManualFileName, umlauts);
    EXPECT_EQ(v.Text(OptCtl::txtManualFileName).size(), 200u);
}

}  // namespace
}  // namespace qrvn::masking
