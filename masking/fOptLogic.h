#pragma once
// The advanced options (file-name masking) dialog without its window: defaults, the
// stored settings, the reactions that keep the two option groups consistent, and the
// checks before mVars::MaskingSettings is written. Any face (a Qt dialog, a terminal
// form) supplies an IfOptView; fOptState is a ready-made one kept in memory.
#include <cstdint>
#include <map>
#include <string>

namespace qrvn::masking {

enum class OptCtl {
    chkFileMasking,
    picFileName,
    optFileName0,  // keep the name
    optFileName1,  // random name
    optFileName2,  // fixed name with index
    txtManualFileName,
    chkExtMasking,
    picExtensionName,
    optExtensionFile0,  // keep the extension
    optExtensionFile1,  // remove it
    optExtensionFile2,  // random extension
    optExtensionFile3,  // fixed extension
    txtManualExtName,
    chkAddQrvnExt,
    chkLockAgain,  // after opening an encrypted file, ask to lock it again
    chkShowNames,  // the file managers' menus offer SHOW NAMES
};

inline OptCtl OptFileName(int index) {
    return static_cast<OptCtl>(static_cast<int>(OptCtl::optFileName0) + index);
}
inline OptCtl OptExtensionFile(int index) {
    return static_cast<OptCtl>(static_cast<int>(OptCtl::optExtensionFile0) + index);
}
// A click toggles a check box; it selects an option button.
inline bool IsCheckBox(OptCtl c) {
    return c == OptCtl::chkFileMasking || c == OptCtl::chkExtMasking ||
           c == OptCtl::chkAddQrvnExt || c == OptCtl::chkLockAgain || c == OptCtl::chkShowNames;
}

// Backgrounds of the enabled and the disabled look.
constexpr uint32_t kEnabledBack = 0xFFFFFF;
constexpr uint32_t kDisabledBack = 0xE0E0E0;

// Fixed texts of the dialog, shared by every face.
namespace fOptText {
inline constexpr const char* kTitle = "Advanced Options (Filename masking)";
inline constexpr const char* kManualFileName = "FILE_NAME_EXAMPLE_";
inline constexpr const char* kManualExtName = ".EXT_EXAMPLE";
inline constexpr int kManualFileNameMax = 100;
inline constexpr int kManualExtNameMax = 50;
// What OK says when it refuses.
inline constexpr const char* kEmptyExt = "The extension name cannot be empty!";
inline constexpr const char* kNoDot =
    "The correct format for the file extension must include the dot (ex:'.ext') at the "
    "beginning of the string!";
inline constexpr const char* kNoDotQuestion =
    "If you omit the dot, the extension will become part of the filename "
    "(ex:'FILENAMEEXTENSION').\r\nDo you still want to proceed?";
inline constexpr const char* kSameName =
    "Incorrect parameters! The original file name cannot be the same as the destination file "
    "name!";
inline constexpr const char* kSelectOther =
    "Select different parameters or press cancel to discard the changes.";
}  // namespace fOptText

class IfOptView {
  public:
    virtual ~IfOptView() = default;
    // A check box ticked, or an option button selected.
    virtual bool Checked(OptCtl c) const = 0;
    // Without counting as the user's click; selecting an option button clears the others
    // of its group.
    virtual void SetChecked(OptCtl c, bool checked) = 0;
    virtual std::string Text(OptCtl c) const = 0;
    virtual void SetText(OptCtl c, const std::string& text) = 0;
    // The enabled state and its look together (white, or grey with grey text).
    virtual void SetControlStyle(OptCtl c, bool enabled) = 0;
    // The enabled state alone; a disabled panel takes no input in any of its controls.
    virtual void SetEnabled(OptCtl c, bool enabled) = 0;
    virtual void SetBackground(OptCtl c, uint32_t rgb) = 0;
    virtual void SetFocus(OptCtl c) = 0;
    // Closes the dialog.
    virtual void Close() = 0;
};

class fOpt {
  public:
    explicit fOpt(IfOptView& view) : m_view(view) {}

    // Opening: the defaults, then the confirmed settings when masking is on.
    void Form_Load();
    void RefreshControls();
    void LoadSettings();
    // True when the fixed extension (and, on Linux, the fixed name) can be used.
    bool vrfSettings();
    // True when the stored settings change the sample name.
    bool checkSettings();
    // picFileName or picExtensionName; any other control only gets the state and look.
    void EnablePicture(OptCtl panel, bool enabled);

    void cmdOk_Click();
    void cmdCancel_Click() { m_view.Close(); }
    void cmdClose_Click() { m_view.Close(); }
    void chkFileMasking_Click();
    void chkExtMasking_Click();
    void optFileName_Click(int index);
    void optExtensionFile_Click(int index);

    // A click on a check box or an option button as a user gives it: the box toggled or
    // the button selected, then the dialog's reaction. Whether the control takes input is
    // the caller's to know (fOptState::Usable).
    void Click(OptCtl c);

  private:
    // Sets a check box or an option button with the reaction a click would have; clearing
    // an option button is no click.
    void Select(OptCtl c, bool checked);
    // The dialog's reaction to a click on c.
    void Clicked(OptCtl c);

    IfOptView& m_view;
};

// An IfOptView held in memory: for faces that draw the dialog themselves, and tests.
class fOptState : public IfOptView {
  public:
    struct Control {
        bool checked = false;
        std::string text;
        bool enabled = true;
        uint32_t background = kEnabledBack;
    };

    fOptState();
    bool Checked(OptCtl c) const override { return m_controls.at(c).checked; }
    void SetChecked(OptCtl c, bool checked) override;
    std::string Text(OptCtl c) const override { return m_controls.at(c).text; }
    void SetText(OptCtl c, const std::string& text) override;
    void SetControlStyle(OptCtl c, bool enabled) override;
    void SetEnabled(OptCtl c, bool enabled) override { m_controls[c].enabled = enabled; }
    void SetBackground(OptCtl c, uint32_t rgb) override { m_controls[c].background = rgb; }
    void SetFocus(OptCtl c) override { focus = c; }
    void Close() override { closed = true; }

    // Takes input: enabled itself and, inside a panel, the panel enabled too.
    bool Usable(OptCtl c) const;
    const Control& Get(OptCtl c) const { return m_controls.at(c); }

    OptCtl focus = OptCtl::chkFileMasking;
    bool closed = false;

  private:
    std::map<OptCtl, Control> m_controls;
};

}  // namespace qrvn::masking
