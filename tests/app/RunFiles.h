#pragma once
// What the run tests make and look at on the disk.
#include <filesystem>
#include <map>
#include <string>

#include "base/mFunctions.h"
#include "support/TempDir.h"

namespace qrvn::app::test {

namespace fs = std::filesystem;
using qrvn::test::RandomBytes;
using qrvn::test::ReadFileBytes;
using qrvn::test::WriteFileBytes;

// Whether a run's work folder is still in the folder.
inline bool HasWorkFolder(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (mFunctions::IsWorkFolderName(e.path().filename().string())) return true;
    return false;
}

// Every regular file below root with its content, by path relative to root.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path());
    }
    return files;
}

}  // namespace qrvn::app::test
