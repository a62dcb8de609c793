#pragma once
// The process-wide values that every part shares. Two more stand beside what they need,
// in the same namespace: mVars::MaskingSettings (masking/MaskingSettings.h) and
// mVars::GetVersionCaption() (app/Version.h).
#include <string>

namespace qrvn::mVars {

inline const std::string gsAbbrev = "QRVN";
inline const std::string gsAppTitle = "Quorvane";
// The menu entry's name: the window, its icon and its notifications are known by it.
inline const std::string gsDesktopId = "org.quorvane.Quorvane";
// The program's folder, with a trailing "/"; set at start-up.
inline std::string gsAppPath;
// The run log's path; set at start-up.
inline std::string gsRunLog;
// After "-f" opened a file: offer to lock it again (true), or end at once leaving it
// decrypted. Kept in the key store from one start to the next.
inline bool gbAskLockAgain = true;
// The file managers' menus offer SHOW NAMES (the stored names of encrypted files). Kept in
// the key store; off unless the person asks for it.
inline bool gbShowNamesAction = false;

}  // namespace qrvn::mVars
