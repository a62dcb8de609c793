#pragma once
// What became of one input of a run: the faces list the inputs that were not processed,
// and a copy that took paths from another tells it what became of each.
#include <cstdint>
#include <string>

namespace qrvn::app {

// One entry of the batch list. The same path may stand in it more than once (the copy's
// own and one handed over, or two senders with the same file): what is said of an entry
// goes by its id, never by its path.
struct QueuedFile {
    std::string path;
    uint64_t id = 0;  // from 1, in the order of queueing
};

struct FileResult {
    enum class Kind {
        Done,     // processed and in place under its own name
        Renamed,  // processed, but its name was taken: placed beside it under another name
        Skipped,  // left as it was: already encrypted, not encrypted, or a symbolic link
        Kept,     // left as it was at the person's word (asked, and answered No)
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
    // The entry it is the outcome of (QueuedFile::id). In the answers a sender receives:
    // which of the paths it handed over (from 1) the entry came from.
    uint64_t id = 0;
};

inline bool Processed(const FileResult& r) {
    return r.kind == FileResult::Kind::Done;
}

}  // namespace qrvn::app
