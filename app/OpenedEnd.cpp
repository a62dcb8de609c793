/*
 * Counts the opened files as locked, kept or left, where left is every other state, and words the
 * end of "-f" from those counts. A note is gathered for each file that is not locked and has one.
 */
#include "app/OpenedEnd.h"

namespace qrvn::app {

std::string OpenedSummary(const std::vector<OpenedFile>& files) {
    using State = OpenedFile::State;
    size_t locked = 0, kept = 0, left = 0;
    for (const OpenedFile& f : files) {
        locked += f.state == State::Locked;
        kept += f.state == State::Kept;
        left += f.state != State::Locked && f.state != State::Kept;
    }
    const size_t n = files.size();
    std::string line = std::to_string(n) + (n == 1 ? " file" : " files") + " decrypted";
    if (locked == n) return line + " and locked again";
    if (kept == n) return line + ", kept readable";
    if (left == n) return line + ", not locked again";
    // Mixed states list only the non-zero counts: 2 locked and 1 gone gives "3 files decrypted: 2
    // locked again, 1 not locked again".
    std::string parts;
    auto add = [&](size_t count, const char* what) {
        if (count) parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(locked, "locked again");
    add(kept, "kept readable");
    add(left, "not locked again");
    return line + ": " + parts;
}

std::vector<std::string> OpenedNotes(const std::vector<OpenedFile>& files) {
    std::vector<std::string> notes;
    for (const OpenedFile& f : files)
        if (f.state != OpenedFile::State::Locked && !f.note.empty()) notes.push_back(f.note);
    return notes;
}

}  // namespace qrvn::app
