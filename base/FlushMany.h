#pragma once
// Many files made durable at once: one flush each, issued side by side, so that the file
// system can write them in one go instead of one after another.
#include <string>
#include <vector>

namespace qrvn {

// Flushes the data of each file (links not followed); the errno of each flush that failed,
// 0 for each that worked, in the order given.
std::vector<int> SyncFilesData(const std::vector<std::string>& paths);

}  // namespace qrvn
