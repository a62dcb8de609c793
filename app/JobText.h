#pragma once
// What a run will do, in a few words, for the window's title and its task-bar entry:
// "ENCRYPT 7 files in Holiday plans", "DECRYPT plan.txt.QRVN".
#include <string>
#include <vector>

namespace qrvn::app {

enum class JobKind { Encrypt, Decrypt, Open };

// files: the full paths of the job's files (folders already expanded). One file is named;
// several are counted, with the folder that holds them all unless that is the root.
std::string JobText(JobKind kind, const std::vector<std::string>& files);

}  // namespace qrvn::app
