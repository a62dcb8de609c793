#include "app/StartUp.h"

#include "app/f1.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/fOptLogic.h"

namespace qrvn::app {

namespace {

// The options dialog's OK with these settings; true when they are in force.
bool ApplyMaskingSettings(const MaskingSettingsRecord& settings) {
    using masking::OptCtl;
    // The options dialog itself, filled in as a user would click through it, so that its
    // checks, messages and stored record are the ones the window gives.
    masking::fOptState box;
    masking::fOpt dialog(box);
    dialog.Form_Load();
    // Only controls that take input can be clicked; one already ticked stays so.
    auto click = [&](OptCtl c) {
        if (!box.Usable(c)) return false;
        if (!box.Checked(c) || !masking::IsCheckBox(c)) dialog.Click(c);
        return true;
    };
    bool ok = true;
    if (settings.FileMasking) ok &= click(OptCtl::chkFileMasking);
    if (settings.ExtMasking) ok &= click(OptCtl::chkExtMasking);
    if (settings.FileMasking) {
        const int name = settings.FileNameRandom ? 1 : settings.FileNameIndexed ? 2 : 0;
        ok &= click(masking::OptFileName(name));
        box.SetText(OptCtl::txtManualFileName, settings.ManualFileName);
    }
    if (settings.ExtMasking) {
        const int ext = settings.ExtRemove   ? 1
                        : settings.ExtRandom ? 2
                        : settings.ExtManual ? 3
                                             : 0;
        ok &= click(masking::OptExtensionFile(ext));
        box.SetText(OptCtl::txtManualExtName, settings.ManualExtName);
    }
    box.SetChecked(OptCtl::chkAddQrvnExt, settings.AddQrvnExt);
    if (!ok) {
        // The switches asked for a choice that the dialog does not offer.
        mFunctions::MsgWarning("These masking settings cannot be chosen together");
        return false;
    }
    dialog.cmdOk_Click();
    return box.closed && mVars::MaskingSettings.MaskingEnabled;
}

}  // namespace

ScopedMessageBoxes::ScopedMessageBoxes(IMessageBoxes& boxes) {
    mFunctions::SetMessageBoxes(&boxes);
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    mFunctions::SetMessageBoxes(nullptr);
}

bool ApplyMaskingSwitches(const Options& o) {
    if (!o.masking || ModeOf(o.rest) != "-e") return true;
    return ApplyMaskingSettings(*o.masking);
}

void PresetChoices(IMainView& view, f1& form, const Options& o) {
    // The cipher buttons and the compression box exist for encryption only.
    if (ModeOf(o.rest) != "-e") return;
    view.SetChecked(Ctl::optEnc0, !o.aes);
    view.SetChecked(Ctl::optEnc1, o.aes);
    form.optEnc_Click(o.aes ? 1 : 0);
    view.SetChecked(Ctl::chkZip, o.zip);
}

void StartForm(IMainView& view, f1& form, const Options& o) {
    form.SetOpenFiles(!o.noOpen);
    form.Form_Load();
    PresetChoices(view, form, o);
}

}  // namespace qrvn::app
