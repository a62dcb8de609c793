/*
 * Builds the --list view of encrypted files. ListInputsNamed expands the given paths into files as
 * a run would, ListOne reads each file's stored information through a StoredInfoReader, and
 * ListLine, ListFailure and ListFailed turn the result into text and an exit decision.
 * DecryptPaths maps rows chosen in a list back to absolute paths for a decryption run.
 */
#include "app/FileList.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "engine/EncHeader.h"
#include "shell/cQueryFolder.h"

namespace qrvn::app {

std::vector<std::string> ListInputs(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    // Drops the named flag and keeps the order.
    for (ListInput& in : ListInputsNamed(paths)) files.push_back(std::move(in.path));
    return files;
}

// A listed file never fails; an unlisted one found in a folder fails unless it is simply not
// encrypted.
bool ListFailed(const ListedFile& f, bool named) {
    if (f.Listed()) return false;
    return named || f.info.status != StoredInfo::Status::NotEncrypted;
}

std::vector<ListInput> ListInputsNamed(const std::vector<std::string>& paths) {
    std::vector<ListInput> files;
    cQueryFolder query;
    for (const std::string& given : paths) {
        // Empty paths are skipped without a line.
        if (given.empty()) continue;
        std::string p = given;
        std::vector<std::string> found = query.QueryPath(p);
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder; a folder with no files
        // yields no entry at all.
        const bool folder = ::stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // Nothing found and no folder: the path itself, so that it is named as not found.
        if (found.empty() && !folder) found.push_back(given);
        // named is true for every entry of a path that is not a folder, the not-found placeholder
        // included.
        for (std::string& f : found) files.push_back({std::move(f), !folder});
    }
    return files;
}

ListedFile ListOne(StoredInfoReader& reader, const std::string& path) {
    ListedFile f;
    f.path = path;
    f.info = reader.Read(path);
    if (f.Listed())
        f.restoredName =
            RestoredName(f.info.storedName, mFunctions::GetFileName(path), f.info.entryName);
    return f;
}

std::string CipherText(int32_t encType) {
    return encType == encAES ? "AES" : encType == encRC4 ? "RC4" : "";
}

std::string ListFailure(const ListedFile& f) {
    using S = StoredInfo::Status;
    switch (f.info.status) {
        case S::Listed:
            return {};
        case S::NotEncrypted:
            return ListText::kNotEncrypted;
        case S::WrongPassword:
            return ListText::kWrongPassword;
        case S::Damaged:
            return ListText::kDamaged + f.info.why;
        case S::Missing:
            return ListText::kNotFound;
        case S::Unreadable:
            break;
    }
    // Reached for Unreadable and for any status value outside the cases above.
    return ListText::kUnreadable + f.info.why;
}

std::vector<std::string> DecryptPaths(const std::vector<ListedFile>& files,
                                      const std::vector<size_t>& rows) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (size_t row : rows) {
        // Rows out of range or not listed are skipped, so a selected failed row adds no path.
        if (row >= files.size() || !files[row].Listed()) continue;
        const std::filesystem::path p = std::filesystem::absolute(files[row].path, ec);
        // A path absolute fails on is dropped; lexically_normal removes "." and ".." parts without
        // touching the disk.
        if (!ec) paths.push_back(p.lexically_normal().string());
    }
    return paths;
}

std::string ListLine(const ListedFile& f) {
    const std::string head = text::Printable(f.path) + ": ";
    if (!f.Listed()) return head + ListFailure(f);
    return head + text::Printable(f.restoredName) + " (" + CipherText(f.info.encType) +
           (f.info.zip ? ", ZIP" : "") + ", " + std::to_string(f.info.size) + " bytes)";
}

}  // namespace qrvn::app
