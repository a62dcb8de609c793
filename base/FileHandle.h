#pragma once
// An owned file descriptor and the checked I/O loops that the engine and the file
// services share.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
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
// Copies the rest of in to out.
bool CopyAll(int in, int out);
// Makes a rename or unlink in the path's folder durable.
bool SyncFolderOf(const std::string& path);

// A rename that never replaces what is at `to` (a file, a folder or a link); fails with
// EEXIST then. On file systems without RENAME_NOREPLACE, a hard link and an unlink.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Gives fd the owner, group and permission bits of `from` where the system allows. A group
// that cannot be kept takes the group and other bits with it, so the file never becomes
// readable by a group the owner did not choose. False when the bits could not be set.
bool CopyOwnership(int fd, const struct stat& from);

}  // namespace qrvn
