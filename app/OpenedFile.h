#pragma once
// A file that "-f" decrypted and opened, until it is locked again or kept as it is.
#include <cstdint>
#include <string>

#include "base/FileIo.h"

namespace qrvn::app {

struct OpenedFile {
    enum class State {
        Open,    // decrypted, waiting to be locked again (or written again after locking)
        Locked,  // encrypted back under the name it was opened from (or beside it)
        Kept,    // left decrypted by the user's choice
        Gone,    // renamed, moved or deleted meanwhile: nothing was locked
        Failed,  // locking failed or was stopped: the decrypted file is as it was
    };
    std::string encrypted;  // the encrypted file that was opened (after locking: the new one)
    std::string plain;      // where its decrypted content was placed
    int32_t type = 0;       // the cipher and the compression flag it was made with
    bool zip = false;
    State state = State::Open;
    std::string note;  // what the user is told about it
    // The encrypted file as this run last left it: only that file is ever replaced or
    // removed under its name.
    FileState encryptedStat;
    // When the plain name was written again after locking ("HH:MM"), else empty.
    std::string writtenAgainAt;
    // Left readable by an earlier run, and offered again at this start.
    bool recorded = false;
};

}  // namespace qrvn::app
