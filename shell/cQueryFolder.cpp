#include "shell/cQueryFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/mFunctions.h"

namespace qrvn {
namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Lists one folder and then the subtrees of its sub-folders. Only the named path itself
// may be a link to a folder (the user chose it); links met inside are never entered, so
// a cycle of links cannot trap the walk.
void ListFolder(std::string& path, uint16_t mask, std::vector<std::string>& result, bool named) {
    std::vector<std::string> folders;
    try {
        path = mFunctions::fixPath(path, false);
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (named ? 0 : O_NOFOLLOW);
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) {
            if (named && errno == ENOTDIR) {
                // The path names a file: it yields itself, if it is one that can be encrypted.
                path = mFunctions::fixPath(path, true);
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) result.push_back(path);
                return;
            }
            // A missing path yields nothing; so does an entry that vanished or was replaced
            // by a link since its folder was listed.
            if (errno == ENOENT || (!named && (errno == ENOTDIR || errno == ELOOP))) return;
            ThrowErrno("cannot open folder " + path);
        }
        DirPtr dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            ThrowErrno("cannot list folder " + path);
        }

        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (!e) {
                if (errno != 0) ThrowErrno("cannot list folder " + path);
                break;
            }
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (name[0] == '.' && !(mask & cQueryFolder::kHidden)) continue;
            names.push_back(name);
        }
        // Byte-wise, so the order does not depend on the file system or the locale.
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                ThrowErrno("cannot read " + path + name);
            }
            if (S_ISDIR(st.st_mode)) {
                // A run's work folder holds its files in work, never inputs.
                if ((mask & cQueryFolder::kDirectory) && !mFunctions::IsWorkFolderName(name))
                    folders.push_back(path + name + "/");
            } else if (S_ISREG(st.st_mode)) {
                result.push_back(path + name);
            } else if (S_ISLNK(st.st_mode)) {
                // A link to a file is that file; links to folders, dangling links and
                // links to special files are left out.
                if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
                    result.push_back(path + name);
            }
            // Sockets, FIFOs and devices are not files to encrypt.
        }
    } catch (...) {
        // The files found so far stay in the result; an unreadable folder is logged so
        // that its absence from the batch is not silent.
        mFunctions::LogProcError("cQueryFolder.QueryFiles()");
        return;
    }
    // Each sub-folder after the folder's own files, each one's failure ending only its walk.
    for (std::string& folder : folders) ListFolder(folder, mask, result, false);
}

}  // namespace

std::vector<std::string> cQueryFolder::QueryPath(std::string& sPath) {
    std::vector<std::string> result;
    QueryFiles(sPath, kQueryMask, result);
    return result;
}

void cQueryFolder::QueryFiles(std::string& path, uint16_t mask, std::vector<std::string>& result) {
    ListFolder(path, mask, result, true);
}

}  // namespace qrvn
