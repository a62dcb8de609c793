#pragma once
// What `--list` shows of encrypted files, for both faces: the files the paths stand for,
// walked as a run walks them, and for each its stored name, cipher, compression and
// original size, read with one password. Nothing is written: no work folder, no log of
// the run, no settling of what earlier runs left.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/StoredInfo.h"

namespace qrvn::app {

namespace ListText {
inline constexpr const char* kWrongPassword = "wrong password";
inline constexpr const char* kNotEncrypted = "not encrypted";
inline constexpr const char* kNotFound = "not found";
inline constexpr const char* kDamaged = "damaged: ";
inline constexpr const char* kUnreadable = "cannot be read: ";
inline constexpr const char* kNoFile = "no file found in the paths given";
}  // namespace ListText

// The files of the paths in order, as a run would queue them: a folder's files (work
// folders left out), a file itself, and a path that is neither, as it is, to be named as
// not found. Paths keep the form given; relative ones are read against the working folder.
std::vector<std::string> ListInputs(const std::vector<std::string>& paths);

// The same, each with whether it was named itself rather than found in a folder.
struct ListInput {
    std::string path;
    bool named = false;
};
std::vector<ListInput> ListInputsNamed(const std::vector<std::string>& paths);

struct ListedFile {
    std::string path;  // as ListInputs gave it
    StoredInfo info;
    std::string restoredName;  // Listed only
    bool Listed() const { return info.status == StoredInfo::Status::Listed; }
};

ListedFile ListOne(StoredInfoReader& reader, const std::string& path);

// "RC4" or "AES".
std::string CipherText(int32_t encType);
// What the listing says of a file that was not listed ("wrong password", "not encrypted",
// ...), or empty.
std::string ListFailure(const ListedFile& f);
// The files of the rows selected that were listed, as absolute paths for a decryption run.
std::vector<std::string> DecryptPaths(const std::vector<ListedFile>& files,
                                      const std::vector<size_t>& rows);

// Whether the listing failed for the file: it could not be read, or a file named itself
// is not encrypted. A plain file found in a folder is only named: a folder of documents
// and encrypted files is listed whole.
bool ListFailed(const ListedFile& f, bool named);

// One line, names escaped for a terminal: "dir/k3f9q.QRVN: report.odt (AES, ZIP, 48213
// bytes)", or "notes.txt: not encrypted".
std::string ListLine(const ListedFile& f);

}  // namespace qrvn::app
