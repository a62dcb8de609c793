/*
 * Finds the end record in the archive's last bytes and follows it to the central directory,
 * through the Zip64 locator when a field is saturated. It accepts only a directory of exactly one
 * entry, then reads and decodes that entry's record. Every read goes through the caller's
 * function, and its range is checked against the archive size first.
 */
#include "zip/ZipDirectory.h"

#include <algorithm>
#include <string_view>

#include "zip/ZipFormat.h"

namespace qrvn::zipfmt {

bool ReadOnlyEntry(uint64_t archiveSize, const ArchiveReader& read, OnlyEntry& entry) {
    if (archiveSize < EndRecord::kSize) return false;
    // As far back as cZipArchive looks for the end record and its comment: an archive it
    // would not open is not described either.
    const size_t tailLen =
        static_cast<size_t>(std::min<uint64_t>(archiveSize, EndRecord::kSize + 10000));
    std::string tail;
    if (!read(archiveSize - tailLen, tailLen, tail) || tail.size() != tailLen) return false;
    EndRecord end;
    size_t at = std::string::npos;
    // k is the comment length being tried, and the record must claim exactly k bytes of comment so
    // that it ends at the archive's end. For example, a 5-byte comment matches at k = 5, p =
    // tailLen - kSize - 5. Small k is tried first, so the record nearest the end wins.
    for (size_t k = 0; k <= tailLen - EndRecord::kSize; ++k) {
        const size_t p = tailLen - EndRecord::kSize - k;
        if (end.Read(std::string_view(tail).substr(p)) && end.CommentLength == k) {
            at = p;
            break;
        }
    }
    if (at == std::string::npos) return false;
    const uint64_t endPos = archiveSize - tailLen + at;
    uint64_t count = end.Entries, cdOffset = end.DirectoryOffset;
    // Only a saturated offset makes Zip64 required. A saturated count without Zip64 stays 0xFFFF
    // and fails the count test below, and a saturated directory size is checked but never used.
    if (cdOffset == kMax32 || count == 0xFFFF || end.DirectorySize == kMax32) {
        std::string bytes;
        Zip64Locator loc;
        Zip64EndRecord z64;
        if (endPos >= Zip64Locator::kSize + Zip64EndRecord::kSize &&
            read(endPos - Zip64Locator::kSize, Zip64Locator::kSize, bytes) && loc.Read(bytes) &&
            loc.Disk == end.Disk && loc.EndOffset <= archiveSize - Zip64EndRecord::kSize &&
            read(loc.EndOffset, Zip64EndRecord::kSize, bytes) && z64.Read(bytes)) {
            count = z64.Entries;
            cdOffset = z64.DirectoryOffset;
        } else if (cdOffset == kMax32) {
            return false;
        }
    }
    if (count != 1 || cdOffset > archiveSize || archiveSize - cdOffset < CentralRecord::kSize)
        return false;
    std::string fixed;
    CentralRecord c;
    if (!read(cdOffset, CentralRecord::kSize, fixed) || !c.Read(fixed)) return false;
    const uint64_t varStart = cdOffset + CentralRecord::kSize;
    const size_t varLen = size_t{c.NameLength} + c.ExtraLength;
    std::string var;
    // The name and extra are read, but the comment is not. The length is checked before the read,
    // so a damaged length never asks for more than the archive holds.
    if (varLen > archiveSize - varStart || !read(varStart, varLen, var) || var.size() != varLen)
        return false;
    // Size may still be the saturated 32-bit value if no Zip64 block replaces it.
    c.ApplyZip64(std::string_view(var).substr(c.NameLength));
    if (c.Size > static_cast<uint64_t>(INT64_MAX)) return false;
    entry.name = DecodeEntryText(var.substr(0, c.NameLength), (c.Flags & kFlagUtf8) != 0, 437);
    entry.size = c.Size;
    return true;
}

}  // namespace qrvn::zipfmt
