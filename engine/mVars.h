#pragma once
// The process-wide values that every part shares.
#include <string>

namespace qrvn::mVars {

inline const std::string gsAbbrev = "QRVN";
inline const std::string gsAppTitle = "Quorvane";
// The program's folder, with a trailing "/"; set at start-up.
inline std::string gsAppPath;
// The run log's path; set at start-up.
inline std::string gsRunLog;

}  // namespace qrvn::mVars
