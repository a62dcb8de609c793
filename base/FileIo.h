#pragma once
// File I/O that the engine and the file services share: an owned file descriptor, the
// checked read and write loops, whole-file reads, durable replacement, folders made and
// flushed, renames that never replace, and copies of contents and ownership.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qrvn {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    FileHandle& operator=(FileHandle&& o) noexcept {
        if (this != &o) {
            Close();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // False when the close reported an error (data may not have reached the disk).
    bool Close();

  private:
    int m_fd = -1;
};

// Writes all n bytes, retrying short writes and EINTR.
bool WriteAll(int fd, const void* data, size_t n);
// Reads up to n bytes, stopping early only at the end of the file; -1 on error.
ssize_t ReadFull(int fd, void* data, size_t n);
// Reads or writes exactly n bytes at an offset, retrying short transfers and EINTR. A read
// that meets the end of the file first fails with errno 0.
bool ReadAt(int fd, void* data, size_t n, uint64_t offset);
bool WriteAt(int fd, const void* data, size_t n, uint64_t offset);
// The whole content of a file. False with errno set (ENOENT: there is none).
bool ReadWholeFile(const std::string& path, std::string& content);
// Creates a folder and its missing parents with `mode`; false with errno set, ENOTDIR
// when something that is not a folder holds one of the names.
bool MakeFolders(const std::string& folder, mode_t mode = 0700);
// Replaces path's content whole or not at all: a temporary sibling written, flushed and
// renamed over it, then the folder flushed. A link is replaced where it points (dotfile
// managers link files). False with errno set; no temporary file is left.
bool ReplaceDurably(const std::string& path, const std::string& content, mode_t mode);
// What a file was when looked at (links not followed): a later look that differs means
// someone changed, replaced or moved it meanwhile.
struct FileState {
    bool exists = false;
    struct stat st {};
    static FileState Of(const std::string& path);
    // Same file (device and inode) with the same size, modification and change times.
    bool Unchanged(const FileState& later) const;
    bool SameFile(const FileState& other) const;
    bool IsLink() const { return exists && S_ISLNK(st.st_mode); }
    bool IsRegular() const { return exists && S_ISREG(st.st_mode); }
};
// A new folder prefix + six random characters that no one else holds (mkdtemp); its path
// without a trailing "/", or empty with errno set.
std::string MakeUniqueFolder(const std::string& prefix);
// Removes a folder only when it is empty.
bool RemoveEmptyFolder(const std::string& folder);
// Copies the rest of in to out.
bool CopyAll(int in, int out);
// Makes a rename or unlink in the path's folder durable.
bool SyncFolderOf(const std::string& path);
// Makes a file's data durable (links not followed); false with errno set.
bool SyncFileData(const std::string& path);

// A rename that never replaces what is at `to` (a file, a folder or a link); fails with
// EEXIST then. On file systems without RENAME_NOREPLACE, a hard link and an unlink.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Gives fd the owner, group and permission bits of `from` where the system allows. A group
// that cannot be kept takes the group and other bits with it, so the file never becomes
// readable by a group the owner did not choose. False when the bits could not be set.
bool CopyOwnership(int fd, const struct stat& from);

}  // namespace qrvn
