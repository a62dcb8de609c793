#pragma once
// The output-name masking choices. They live for the process only and are never saved,
// so every start begins with masking off. Only the advanced options dialog writes them;
// the masking rules and the batch run read them.
#include <string>

namespace qrvn {

struct MaskingSettingsRecord {
    bool MaskingEnabled = false;  // the options were confirmed; masking is in force
    bool FileMasking = false;     // the file-name rule applies
    bool ExtMasking = false;      // the extension rule applies
    bool AddQrvnExt = false;      // ".QRVN" follows the extension
    bool FileNameKeep = false;
    bool FileNameRandom = false;
    bool FileNameIndexed = false;  // ManualFileName followed by the caller's index
    std::string ManualFileName;    // used exactly as typed
    bool ExtKeep = false;
    bool ExtRemove = false;
    bool ExtRandom = false;
    bool ExtManual = false;
    std::string ManualExtName;  // used exactly as typed: no dot is added
    // Copies of FileMasking and ExtMasking, kept only to restore the dialog.
    bool FileNamePanelEnabled = false;
    bool ExtNamePanelEnabled = false;
};

namespace mVars {
// Process-wide, like the other shared values (base/mVars.h); single-threaded use only.
inline MaskingSettingsRecord MaskingSettings;
}  // namespace mVars

}  // namespace qrvn
