#pragma once
// What became of one input of a run: the faces list the inputs that were not processed,
// and a copy that took paths from another tells it what became of each.
#include <string>

namespace qrvn::app {

struct FileResult {
    enum class Kind {
        Done,     // processed and in place under its own name
        Renamed,  // processed, but its name was taken: placed beside it under another name
        Skipped,  // left as it was: already encrypted, or not encrypted
        Failed,   // left as it was: refused, failed, or not reached because of a stop
    };
    std::string path;  // the input as it was queued
    Kind kind = Kind::Failed;
    std::string reason;  // empty when done; else what the run log or the face says
};

inline bool Processed(const FileResult& r) {
    return r.kind == FileResult::Kind::Done;
}

}  // namespace qrvn::app
