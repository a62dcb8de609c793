#pragma once
// What one input becomes on its way through a run, from its checks to its result in place.
// Made afresh for each input (and for each opened file locked again) and handed from step
// to step, so that nothing of one input is left over for the next.
#include <cstdint>
#include <string>

#include "base/FileIo.h"
#include "engine/cFile.h"

namespace qrvn::app {

struct InputInWork {
    // The input as it was queued; shown in place of the work folder's files.
    std::string entry;
    // Its errors are counted with its result; an opened file locked again has no result of
    // its own, and its errors are the run's.
    bool errorsCountWithResult = false;
    // Encrypted (not decrypted).
    bool encrypting = false;

    // Left by encryption or decryption for the placing: the input to remove once the result
    // is in place, the name to place it under, where a set-aside input goes back if that
    // fails, and the input as it was checked.
    std::string removeAfterPlace;
    std::string placeName;
    std::string restoreFrom, restoreTo;
    FileState inputStat;
    // The encrypted file that locking again may replace in one step with its new
    // encryption, as the run last saw it.
    std::string replaceName;
    FileState replaceStat;
    // The cipher and compression of a decrypted input.
    int32_t type = encNone;
    bool zip = false;

    // What became of it so far: skipped, the first line logged for it, what to report when
    // it failed without a word, the name it was placed under.
    bool skipped = false;
    bool kept = false;  // at the person's word
    bool accounted = false;
    std::string reason;
    std::string failureText;
    std::string placedAs;
    // What of the input's ACL and user attributes its result could not keep (the engine's
    // write, or a move across file systems); empty when all was kept.
    std::string rightsLost;
    // The result is in place but the input is still there; what is worth knowing about it
    // though it was processed.
    bool notRemoved = false;
    // The result is in place, and someone else had removed the input already.
    bool removedMeanwhile = false;
    std::string note;

    // An error logged for it: the first one is why it was not processed.
    void Fail(const std::string& line) {
        accounted = true;
        if (reason.empty()) reason = line;
    }
};

}  // namespace qrvn::app
