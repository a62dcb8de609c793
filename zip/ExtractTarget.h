#pragma once
// Where an extracted entry's bytes may land. The caller's target folder is trusted; below
// it the path is walked one folder at a time without following a link, so whatever name
// an archive or an event handler gives, the file ends up inside that folder or nowhere.
#include <string>

#include "base/FileIo.h"

namespace qrvn::zipfmt {

struct ExtractTarget {
    FileHandle Folder;  // open; holds the entry
    std::string Leaf;   // the entry's name in Folder; empty when the entry is a folder
    // On failure: the errno, the path to name in the message, the call that failed.
    int Error = 0;
    std::string FailedPath;
    const char* Call = "";
};

// folder: the target folder ("" or ending in "/"). outPath: the entry's output path; when
// it does not start with folder (a handler chose another), its own parent is the root.
// Missing folders are made on the way; "." and empty parts are passed over, and "..", a
// link or a file in the way, or a NUL byte anywhere is refused.
ExtractTarget OpenExtractTarget(const std::string& folder, const std::string& outPath);

}  // namespace qrvn::zipfmt
