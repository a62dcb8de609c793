/*
 * Runs the advanced options dialog through an IfOptView. Form_Load first resets every control to
 * its defaults, then replays the confirmed record through Select, so each stored choice gets the
 * same reaction a click would give. Click and Select both pass to Clicked, which sends the two
 * masking check boxes and the two option groups to their handlers. cmdOk_Click checks the typed
 * texts, writes every choice into mVars::MaskingSettings and then tries the masking rule on a
 * sample name. When the rule leaves that name unchanged, it turns MaskingEnabled off again and the
 * dialog stays open. fOptState keeps the controls in memory, clears option groups and limits texts
 * by character count.
 */
#include "masking/fOptLogic.h"

#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/MaskingSettings.h"
#include "masking/mFileMasking.h"

namespace qrvn::masking {

using mFunctions::LogProcError;

namespace {

// A made-up folder and name for checkSettings. Only whether the masking rule changes their joined
// path matters.
constexpr const char* kSampleFolder = "x:/xxxxx/";
constexpr const char* kSampleName = "filename.ext";

// Trims only the space character, not tabs. "  .a " becomes ".a", and a text of spaces only
// becomes "".
std::string TrimSpaces(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// The lock-again and show-names boxes are outside masking, so they are read from the process-wide
// flags on every opening, even when masking is off.
void fOpt::Form_Load() {
    RefreshControls();
    if (mVars::MaskingSettings.MaskingEnabled) LoadSettings();
    m_view.SetChecked(OptCtl::chkLockAgain, mVars::gbAskLockAgain);
    m_view.SetChecked(OptCtl::chkShowNames, mVars::gbShowNamesAction);
}

// SetChecked does not start reactions, so the defaults are set directly. The two EnablePicture
// calls also grey out both manual text boxes, and the last two lines repeat that explicitly.
void fOpt::RefreshControls() {
    try {
        m_view.SetChecked(OptCtl::chkFileMasking, false);
        m_view.SetChecked(OptCtl::chkExtMasking, false);
        m_view.SetChecked(OptCtl::chkAddQrvnExt, true);
        m_view.SetChecked(OptCtl::optFileName0, true);
        m_view.SetChecked(OptCtl::optExtensionFile0, true);
        // Removing the extension is not offered while "keep the name" is the selected file-name
        // option, as in optFileName_Click case 0.
        m_view.SetControlStyle(OptCtl::optExtensionFile1, false);
        EnablePicture(OptCtl::picExtensionName, false);
        EnablePicture(OptCtl::picFileName, false);
        m_view.SetText(OptCtl::txtManualFileName, fOptText::kManualFileName);
        m_view.SetText(OptCtl::txtManualExtName, fOptText::kManualExtName);
        m_view.SetControlStyle(OptCtl::txtManualFileName, false);
        m_view.SetControlStyle(OptCtl::txtManualExtName, false);
    } catch (...) {
        LogProcError("fOpt.RefreshControls()");
    }
}

// A check box toggles. An option button is always set to true, so clicking the button that is
// already selected runs its reaction again.
void fOpt::Click(OptCtl c) {
    m_view.SetChecked(c, IsCheckBox(c) ? !m_view.Checked(c) : true);
    Clicked(c);
}

// Unticking a check box still reacts, because it disables a panel. Clearing an option button is
// not a click and runs nothing.
void fOpt::Select(OptCtl c, bool checked) {
    m_view.SetChecked(c, checked);
    if (checked || IsCheckBox(c)) Clicked(c);
}

// The handler gets the index relative to its group's first button. For example optExtensionFile2
// (enum value 10) minus optExtensionFile0 (8) gives 2. chkAddQrvnExt and the two check boxes
// outside masking have no reaction.
void fOpt::Clicked(OptCtl c) {
    const int i = static_cast<int>(c);
    if (c == OptCtl::chkFileMasking)
        chkFileMasking_Click();
    else if (c == OptCtl::chkExtMasking)
        chkExtMasking_Click();
    else if (c >= OptCtl::optFileName0 && c <= OptCtl::optFileName2)
        optFileName_Click(i - static_cast<int>(OptCtl::optFileName0));
    else if (c >= OptCtl::optExtensionFile0 && c <= OptCtl::optExtensionFile3)
        optExtensionFile_Click(i - static_cast<int>(OptCtl::optExtensionFile0));
}

void fOpt::LoadSettings() {
    try {
        const MaskingSettingsRecord s = mVars::MaskingSettings;
        Select(OptCtl::chkFileMasking, s.FileMasking);
        Select(OptCtl::chkExtMasking, s.ExtMasking);
        // The .QRVN box has no reaction, so it is set directly.
        m_view.SetChecked(OptCtl::chkAddQrvnExt, s.AddQrvnExt);
        Select(OptCtl::optFileName0, s.FileNameKeep);
        Select(OptCtl::optFileName1, s.FileNameRandom);
        Select(OptCtl::optFileName2, s.FileNameIndexed);
        m_view.SetText(OptCtl::txtManualFileName, s.ManualFileName);
        Select(OptCtl::optExtensionFile0, s.ExtKeep);
        Select(OptCtl::optExtensionFile1, s.ExtRemove);
        Select(OptCtl::optExtensionFile2, s.ExtRandom);
        Select(OptCtl::optExtensionFile3, s.ExtManual);
        m_view.SetText(OptCtl::txtManualExtName, s.ManualExtName);
        // The option reactions above can enable a manual text box even inside a disabled panel.
        // These two calls apply the stored panel states last and settle each text box to "panel
        // enabled and its fixed option selected".
        EnablePicture(OptCtl::picFileName, s.FileNamePanelEnabled);
        EnablePicture(OptCtl::picExtensionName, s.ExtNamePanelEnabled);
    } catch (...) {
        LogProcError("fOpt.LoadSettings()");
    }
}

void fOpt::chkFileMasking_Click() {
    EnablePicture(OptCtl::picFileName, m_view.Checked(OptCtl::chkFileMasking));
}

void fOpt::chkExtMasking_Click() {
    EnablePicture(OptCtl::picExtensionName, m_view.Checked(OptCtl::chkExtMasking));
}

// The index is 0, 1 or 2 for keep, random and fixed-with-index. Any other value does nothing.
void fOpt::optFileName_Click(int index) {
    try {
        switch (index) {
            case 0:
                // Keeping the name and removing the extension would leave names unchanged.
                m_view.SetControlStyle(OptCtl::txtManualFileName, false);
                // When the remove-extension option is selected while the name is kept, the
                // selection moves to "keep the extension", which runs that group's reaction.
                m_view.SetControlStyle(OptCtl::optExtensionFile1, false);
                if (m_view.Checked(OptCtl::optExtensionFile1))
                    Select(OptCtl::optExtensionFile0, true);
                break;
            case 1:
                m_view.SetControlStyle(OptCtl::txtManualFileName, false);
                // With a random or fixed name, removing the extension is offered only while
                // extension masking is ticked.
                m_view.SetControlStyle(OptCtl::optExtensionFile1,
                                       m_view.Checked(OptCtl::chkExtMasking));
                break;
            case 2:
                m_view.SetControlStyle(OptCtl::txtManualFileName, true);
                m_view.SetControlStyle(OptCtl::optExtensionFile1,
                                       m_view.Checked(OptCtl::chkExtMasking));
                break;
            default:
                break;
        }
    } catch (...) {
        LogProcError("fOpt.optFileName_Click()");
    }
}

void fOpt::optExtensionFile_Click(int index) {
    try {
        // The manual extension box is enabled for the fixed-extension option (index 3) only. This
        // does not look at whether its panel is enabled.
        m_view.SetControlStyle(OptCtl::txtManualExtName, index == 3);
    } catch (...) {
        LogProcError("fOpt.optExtensionFile_Click()");
    }
}

// Besides the panel's own enabled state and background, this recolours each option button in the
// panel. It enables the panel's manual text box only when the panel is enabled and that panel's
// fixed option is selected.
void fOpt::EnablePicture(OptCtl panel, bool enabled) {
    try {
        const uint32_t back = enabled ? kEnabledBack : kDisabledBack;
        m_view.SetEnabled(panel, enabled);
        m_view.SetBackground(panel, back);
        if (panel == OptCtl::picFileName) {
            for (int i = 0; i < 3; ++i) m_view.SetBackground(OptFileName(i), back);
            m_view.SetControlStyle(OptCtl::txtManualFileName,
                                   enabled && m_view.Checked(OptCtl::optFileName2));
        } else if (panel == OptCtl::picExtensionName) {
            for (int i = 0; i < 4; ++i) m_view.SetBackground(OptExtensionFile(i), back);
            m_view.SetControlStyle(OptCtl::txtManualExtName,
                                   enabled && m_view.Checked(OptCtl::optExtensionFile3));
        }
    } catch (...) {
        LogProcError("fOpt.EnablePicture()");
    }
}

// Only texts whose option is actually in force are checked. The extension is checked in this
// order: empty, then "/", then missing dot. The user may accept a missing dot, in which case the
// extension is joined straight onto the name, for example "ABC1ext". For the file name only "/" is
// refused.
bool fOpt::vrfSettings() {
    try {
        const bool fixedExt =
            m_view.Checked(OptCtl::chkExtMasking) && m_view.Checked(OptCtl::optExtensionFile3);
        const bool fixedName =
            m_view.Checked(OptCtl::chkFileMasking) && m_view.Checked(OptCtl::optFileName2);
        if (fixedExt) {
            const std::string ext = m_view.Text(OptCtl::txtManualExtName);
            // A text of spaces only counts as empty. The untrimmed text is what cmdOk_Click
            // stores.
            if (TrimSpaces(ext).empty()) {
                mFunctions::MsgWarning(fOptText::kEmptyExt);
                m_view.SetFocus(OptCtl::txtManualExtName);
                return false;
            }
            // A "/" cannot stand in a Linux file name: the run would find no name at all.
            if (ext.find('/') != std::string::npos) {
                mFunctions::MsgWarning("The extension cannot contain the character \"/\"!");
                m_view.SetFocus(OptCtl::txtManualExtName);
                return false;
            }
            if (ext.find('.') == std::string::npos) {
                mFunctions::MsgWarning(fOptText::kNoDot);
                if (!mFunctions::MsgQuestion(fOptText::kNoDotQuestion)) {
                    m_view.SetFocus(OptCtl::txtManualExtName);
                    return false;
                }
            }
        }
        if (fixedName && m_view.Text(OptCtl::txtManualFileName).find('/') != std::string::npos) {
            mFunctions::MsgWarning("The file name cannot contain the character \"/\"!");
            m_view.SetFocus(OptCtl::txtManualFileName);
            return false;
        }
        return true;
    } catch (...) {
        LogProcError("fOpt.vrfSettings()");
        return false;
    }
}

// Runs the rule on the stored settings, with index 1, and compares whole paths. An empty result
// also counts as different from the sample.
bool fOpt::checkSettings() {
    try {
        const std::string sample = std::string(kSampleFolder) + kSampleName;
        return mFileMasking::GetDestMaskFileName(kSampleFolder, kSampleName, 1) != sample;
    } catch (...) {
        LogProcError("fOpt.checkSettings()");
        return false;
    }
}

void fOpt::cmdOk_Click() {
    try {
        if (!vrfSettings()) return;
        MaskingSettingsRecord& s = mVars::MaskingSettings;
        // Must be true before checkSettings runs, because GetDestMaskFileName returns an empty
        // string while masking is off.
        s.MaskingEnabled = true;
        s.FileMasking = m_view.Checked(OptCtl::chkFileMasking);
        s.ExtMasking = m_view.Checked(OptCtl::chkExtMasking);
        s.AddQrvnExt = m_view.Checked(OptCtl::chkAddQrvnExt);
        s.FileNameKeep = m_view.Checked(OptCtl::optFileName0);
        s.FileNameRandom = m_view.Checked(OptCtl::optFileName1);
        s.FileNameIndexed = m_view.Checked(OptCtl::optFileName2);
        s.ManualFileName = m_view.Text(OptCtl::txtManualFileName);
        s.ExtKeep = m_view.Checked(OptCtl::optExtensionFile0);
        s.ExtRemove = m_view.Checked(OptCtl::optExtensionFile1);
        s.ExtRandom = m_view.Checked(OptCtl::optExtensionFile2);
        s.ExtManual = m_view.Checked(OptCtl::optExtensionFile3);
        s.ManualExtName = m_view.Text(OptCtl::txtManualExtName);
        // These copies are read only by LoadSettings, to restore the panels.
        s.FileNamePanelEnabled = s.FileMasking;
        s.ExtNamePanelEnabled = s.ExtMasking;
        // The two check boxes outside masking are saved only when OK succeeds.
        if (checkSettings()) {
            mVars::gbAskLockAgain = m_view.Checked(OptCtl::chkLockAgain);
            mVars::gbShowNamesAction = m_view.Checked(OptCtl::chkShowNames);
            m_view.Close();
            return;
        }
        mFunctions::MsgWarning(fOptText::kSameName);
        mFunctions::MsgInfo(fOptText::kSelectOther);
        // The other fields keep the values just written. With MaskingEnabled false, the next
        // Form_Load shows the defaults instead of those values.
        s.MaskingEnabled = false;
    } catch (...) {
        LogProcError("fOpt.cmdOk_Click()");
    }
}

// ---- fOptState

fOptState::fOptState() {
    // chkShowNames is the last enumerator, so every OptCtl gets an entry. Later at() calls
    // therefore find every control, each starting unchecked, empty, enabled and white.
    for (int i = 0; i <= static_cast<int>(OptCtl::chkShowNames); ++i)
        m_controls[static_cast<OptCtl>(i)] = Control{};
}

// Selecting an option button first unchecks every member of its group. For example,
// optExtensionFile2 (10) lies in [8, 12), so 8 to 11 are cleared and then 10 is set. clearGroup
// returns at once for controls outside the group. Unchecking touches nothing else.
void fOptState::SetChecked(OptCtl c, bool checked) {
    if (checked) {
        auto clearGroup = [&](OptCtl first, int count) {
            const int f = static_cast<int>(first);
            if (static_cast<int>(c) < f || static_cast<int>(c) >= f + count) return;
            for (int i = 0; i < count; ++i) m_controls[static_cast<OptCtl>(f + i)].checked = false;
        };
        clearGroup(OptCtl::optFileName0, 3);
        clearGroup(OptCtl::optExtensionFile0, 4);
    }
    m_controls[c].checked = checked;
}

// Texts other than the two manual boxes get npos as their limit, which the count never reaches.
void fOptState::SetText(OptCtl c, const std::string& text) {
    const size_t max = c == OptCtl::txtManualFileName  ? fOptText::kManualFileNameMax
                       : c == OptCtl::txtManualExtName ? fOptText::kManualExtNameMax
                                                       : std::string::npos;
    // The limits count characters, not bytes.
    size_t chars = 0, cut = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut always falls on the
        // first byte of a character and never splits one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut is made at the byte that starts character number max+1. For a 52-character ASCII
        // extension with a limit of 50, this happens at i = 50, so 50 characters are kept.
        if (chars++ == max) {
            cut = i;
            break;
        }
    }
    m_controls[c].text = text.substr(0, cut);
}

void fOptState::SetControlStyle(OptCtl c, bool enabled) {
    Control& k = m_controls[c];
    k.enabled = enabled;
    k.background = enabled ? kEnabledBack : kDisabledBack;
}

// Relies on the enum order. Values 2 to 5 are the controls inside picFileName and 8 to 12 those
// inside picExtensionName. The panels themselves and the check boxes depend only on their own
// flag.
bool fOptState::Usable(OptCtl c) const {
    if (!m_controls.at(c).enabled) return false;
    if (c >= OptCtl::optFileName0 && c <= OptCtl::txtManualFileName)
        return m_controls.at(OptCtl::picFileName).enabled;
    if (c >= OptCtl::optExtensionFile0 && c <= OptCtl::txtManualExtName)
        return m_controls.at(OptCtl::picExtensionName).enabled;
    return true;
}

}  // namespace qrvn::masking
