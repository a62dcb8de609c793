#pragma once
// Files that "-f" left readable, kept across starts until they are locked again: an opened
// file goes in before its plain text is placed and out once it is encrypted again, so a
// kill, a logout or KEEP OPEN leaves a line that the next start finds.
#include <string>
#include <vector>

namespace qrvn::app::OpenedRecord {

struct Entry {
    std::string plain;      // the decrypted file
    std::string encrypted;  // the encrypted file it came from
};

// The record's file in the log folder.
std::string Path();
// Adds (or refreshes) the entry, durably. False when it could not be written.
bool Add(const Entry& entry);
// Takes the entry of this plain file out.
void Remove(const std::string& plain);
// The recorded files that are still there as plain files (or set aside by a locking that
// was killed), oldest first. Entries whose plain file is gone are dropped from the record.
std::vector<Entry> StillReadable();

}  // namespace qrvn::app::OpenedRecord
