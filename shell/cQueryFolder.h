#pragma once
// Expands one path handed over by the file manager into the files to process: a folder
// yields every file below it, a file yields itself.
#include <cstdint>
#include <string>
#include <vector>

namespace qrvn {

class cQueryFolder {
  public:
    // The listing filter's bits. Linux has no read-only, system or volume-label
    // attribute that a listing could filter on: read-only files are always listed (as
    // they are with that bit), and the system and volume-label bits have no effect.
    // Hidden means a name starting with "."; without that bit such entries are left
    // out. Without the directory bit sub-folders are not entered. Sockets, FIFOs and
    // devices are never listed: they are not files that can be encrypted.
    static constexpr uint16_t kReadOnly = 1;
    static constexpr uint16_t kHidden = 2;
    static constexpr uint16_t kSystem = 4;
    static constexpr uint16_t kVolume = 8;
    static constexpr uint16_t kDirectory = 16;
    static constexpr uint16_t kQueryMask = kReadOnly | kHidden | kSystem | kDirectory;  // 23

    // The files of sPath in order: a folder's own files first (names sorted byte-wise),
    // then each sub-folder's whole subtree, depth first. A path naming a file (or a link
    // to one) yields itself; a missing path yields nothing. sPath gets a trailing "/"
    // when it names a folder.
    std::vector<std::string> QueryPath(std::string& sPath);

    // Appends the files of path to result, as QueryPath does with the given mask.
    void QueryFiles(std::string& path, uint16_t mask, std::vector<std::string>& result);
};

}  // namespace qrvn
