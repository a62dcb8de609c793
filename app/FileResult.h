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
        // The result is in place, but the input could not be removed (or its removal made
        // durable): both stay, and the input is not processed as asked.
        NotRemoved,
    };
    std::string path;  // the input as it was queued
    Kind kind = Kind::Failed;
    // Not processed: why, as the run log and the faces say it. Done: a note worth reading
    // (the result's name differs from what the input's name promises), or empty.
    std::string reason;
};

inline bool Processed(const FileResult& r) {
    return r.kind == FileResult::Kind::Done;
}

}  // namespace qrvn::app
