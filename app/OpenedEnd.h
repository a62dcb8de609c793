#pragma once
// What the end of "-f" says about the files it opened: one line for all of them, and a
// line for each one that is not locked again.
#include <string>
#include <vector>

#include "app/OpenedFile.h"

namespace qrvn::app {

// "1 file decrypted and locked again", "1 file decrypted, kept readable",
// "2 files decrypted: 1 locked again, 1 kept readable".
std::string OpenedSummary(const std::vector<OpenedFile>& files);
// The note of each file that is still readable or was not locked, in order.
std::vector<std::string> OpenedNotes(const std::vector<OpenedFile>& files);

}  // namespace qrvn::app
