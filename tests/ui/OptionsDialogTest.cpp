/*
 * Tests for the options dialog, driven through its controls the way a user would use them. Each
 * test builds a fresh dialog with Open and reaches its widgets through the dialog's Control lookup
 * by OptCtl. A dialog only reads and writes the process-wide mVars::MaskingSettings, so one test's
 * saved values show up when the next dialog opens. The scripted boxes record every warning and
 * question the dialog raises and hand back queued answers.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "UiTestSupport.h"
#include "base/mFunctions.h"
#include "masking/MaskingSettings.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"
#include "ui/OptionsDialog.h"

namespace qrvn::ui::test {
namespace {

using masking::OptCtl;

class Options : public ::testing::Test {
  protected:
    // Replaces any earlier dialog, so the next one reads the settings as they are stored now; it
    // waits until the dialog is active so keys and focus reach it.
    void Open() {
        dialog = std::make_unique<OptionsDialog>();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QWidget* W(OptCtl c) const { return dialog->Control(c); }
    // Casts without checking, so pass it only check boxes and radio buttons.
    bool On(OptCtl c) const { return static_cast<QAbstractButton*>(W(c))->isChecked(); }
    QString TextOf(OptCtl c) const { return static_cast<QLineEdit*>(W(c))->text(); }
    void Retype(OptCtl c, const QString& text) {
        // Clicking first gives the box the focus, then the old text is cleared and the new text
        // typed key by key, so the box's length limit applies as it would for a user.
        Click(W(c));
        static_cast<QLineEdit*>(W(c))->selectAll();
        QTest::keyClick(W(c), Qt::Key_Delete);
        QTest::keyClicks(W(c), text);
    }

    qrvn::test::ScopedLogDir logs;
    // Declared before state, which holds its address: members are destroyed in reverse order, so
    // dialog goes first, then state, and boxes only after that.
    app::test::ScriptedBoxes boxes;
    // Installed for the test, restored after the objects below are gone.
    qrvn::test::ScopedProcessState state{&boxes};
    std::unique_ptr<OptionsDialog> dialog;
};

TEST_F(Options, OpensWithTheDefaultsAndOkStoresThem) {
    Open();
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(On(OptCtl::chkFileMasking));
    EXPECT_FALSE(On(OptCtl::chkExtMasking));
    EXPECT_TRUE(On(OptCtl::chkAddQrvnExt));
    EXPECT_TRUE(On(OptCtl::optFileName0));
    EXPECT_TRUE(On(OptCtl::optExtensionFile0));
    EXPECT_EQ(TextOf(OptCtl::txtManualFileName), masking::fOptText::kManualFileName);
    EXPECT_EQ(TextOf(OptCtl::txtManualExtName), masking::fOptText::kManualExtName);
    // Each of these starts disabled and painted grey (224,224,224); the refusal and reopening
    // tests expect white once they are enabled.
    for (OptCtl c :
         {OptCtl::picFileName, OptCtl::picExtensionName, OptCtl::optFileName1,
          OptCtl::txtManualFileName, OptCtl::optExtensionFile1, OptCtl::txtManualExtName}) {
        EXPECT_FALSE(W(c)->isEnabled()) << static_cast<int>(c);
        EXPECT_EQ(Background(W(c)), QColor(224, 224, 224)) << static_cast<int>(c);
    }
    EXPECT_EQ(static_cast<QLineEdit*>(W(OptCtl::txtManualFileName))->maxLength(),
              masking::fOptText::kManualFileNameMax);
    EXPECT_EQ(static_cast<QLineEdit*>(W(OptCtl::txtManualExtName))->maxLength(),
              masking::fOptText::kManualExtNameMax);
    EXPECT_EQ(W(OptCtl::optExtensionFile1)->toolTip(),
              "The encrypted file will be without extension (The output filename must be "
              "different from orignal)");
    EXPECT_EQ(dialog->OkButton()->toolTip(), "Save options and close this window");
    EXPECT_EQ(dialog->CancelButton()->toolTip(), "Cancel (close window without saving)");
    EXPECT_EQ(dialog->CloseButton()->toolTip(), "Close advanced options");

    // OK with the untouched defaults raises no warning, closes the dialog and stores
    // MaskingEnabled and AddQrvnExt as true.
    Click(dialog->OkButton());
    EXPECT_TRUE(boxes.warnings.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(mVars::MaskingSettings.MaskingEnabled);
    EXPECT_TRUE(mVars::MaskingSettings.AddQrvnExt);
}

TEST_F(Options, CancelAndCloseStoreNothing) {
    // Cancel, the title strip's close, and a close asked by the window manager or Esc.
    for (int way : {0, 1, 2, 3}) {
        // Cleared each round, so a store by an earlier way cannot make a later one pass.
        mVars::MaskingSettings = {};
        Open();
        Click(W(OptCtl::chkAddQrvnExt));
        // If this change were stored, FileMasking would read true below.
        Click(W(OptCtl::chkFileMasking));
        if (way == 0) Click(dialog->CancelButton());
        if (way == 1) Click(dialog->CloseButton());
        if (way == 2) dialog->close();
        if (way == 3) QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled);
        EXPECT_FALSE(mVars::MaskingSettings.FileMasking);
    }
}

// A refusal leaves the dialog up with the focus in the box to correct; what was typed
// reaches the logic.
TEST_F(Options, RefusalKeepsTheDialogOpenWithTheFocusInTheBox) {
    Open();
    Click(W(OptCtl::chkExtMasking));
    // Picking this extension option enables the manual extension box and turns it white.
    Click(W(OptCtl::optExtensionFile3));
    EXPECT_TRUE(W(OptCtl::txtManualExtName)->isEnabled());
    EXPECT_EQ(Background(W(OptCtl::txtManualExtName)), QColor(255, 255, 255));
    Retype(OptCtl::txtManualExtName, "EXT");

    // The scripted answer to the question below is No: the dialog must stay up, put the focus in
    // the box and store nothing.
    boxes.answers = {false};
    Click(dialog->OkButton());
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{masking::fOptText::kNoDot});
    EXPECT_EQ(boxes.questions, std::vector<std::string>{masking::fOptText::kNoDotQuestion});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(W(OptCtl::txtManualExtName)->hasFocus());
    EXPECT_FALSE(mVars::MaskingSettings.MaskingEnabled);

    // With Yes, the text without a dot is accepted as typed and stored.
    boxes.answers = {true};
    Click(dialog->OkButton());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(mVars::MaskingSettings.MaskingEnabled);
    EXPECT_EQ(mVars::MaskingSettings.ManualExtName, "EXT");
}

TEST_F(Options, ReopeningShowsTheStoredValues) {
    Open();
    Click(W(OptCtl::chkFileMasking));
    Click(W(OptCtl::optFileName2));
    Retype(OptCtl::txtManualFileName, "BOX_");
    Click(W(OptCtl::chkExtMasking));
    Click(W(OptCtl::optExtensionFile2));
    Click(dialog->OkButton());
    ASSERT_FALSE(dialog->isVisible());

    // A new dialog reads the stored settings: file option 2 enables the manual file name box,
    // while extension option 2 leaves the manual extension box disabled.
    Open();
    EXPECT_TRUE(On(OptCtl::chkFileMasking));
    EXPECT_TRUE(On(OptCtl::chkExtMasking));
    EXPECT_TRUE(On(OptCtl::chkAddQrvnExt));
    EXPECT_TRUE(On(OptCtl::optFileName2));
    EXPECT_TRUE(On(OptCtl::optExtensionFile2));
    EXPECT_EQ(TextOf(OptCtl::txtManualFileName), "BOX_");
    EXPECT_TRUE(W(OptCtl::picFileName)->isEnabled());
    EXPECT_TRUE(W(OptCtl::txtManualFileName)->isEnabled());
    EXPECT_FALSE(W(OptCtl::txtManualExtName)->isEnabled());
    EXPECT_EQ(Background(W(OptCtl::optFileName1)), QColor(255, 255, 255));
}

}  // namespace
}  // namespace qrvn::ui::test
