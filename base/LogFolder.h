#pragma once
#include <string>

namespace qrvn {

// The per-user folder of the three logs, without a trailing "/": $QUORVANE_LOG_DIR,
// else $XDG_STATE_HOME/quorvane, else ~/.local/state/quorvane. Created when missing.
std::string LogFolder();

}  // namespace qrvn
