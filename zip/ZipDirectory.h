#pragma once
// The one entry of an archive as its central directory records it, read through a
// function that gives bytes at an offset: the archive may be inside another file, and
// only the parts read need to be made readable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qrvn::zipfmt {

// Gives `n` bytes of the archive at `offset` in `out`; false when it cannot.
using ArchiveReader = std::function<bool(uint64_t offset, size_t n, std::string& out)>;

struct OnlyEntry {
    // Decoded as cZipArchive decodes it by default (IBM PC without the UTF-8 flag), so
    // that what is said of the entry is the name extraction gives it.
    std::string name;
    uint64_t size = 0;  // uncompressed
};

// False when the end records cannot be found where the archive reader looks for them,
// when the directory holds other than one entry, or when its record is damaged.
bool ReadOnlyEntry(uint64_t archiveSize, const ArchiveReader& read, OnlyEntry& entry);

}  // namespace qrvn::zipfmt
