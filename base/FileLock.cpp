/*
 * Opens the lock file with O_NOFOLLOW and takes a non-blocking exclusive flock, mapping the
 * outcome to a State. A failed lock closes the descriptor, so only an Acquired lock keeps one.
 */
#include "base/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace qrvn {
namespace {

FileLock::State Lock(FileHandle& fd) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return FileLock::State::Acquired;
    const int err = errno;
    fd.Close();
    errno = err;
    // EWOULDBLOCK from LOCK_NB means another open file holds the lock.
    return err == EWOULDBLOCK ? FileLock::State::Held : FileLock::State::Failed;
}

}  // namespace

FileLock FileLock::Create(const std::string& path) {
    FileLock lock;
    lock.m_fd =
        FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.m_fd) {
        // O_EXCL makes an existing file fail with EEXIST, so Missing here means a folder on the
        // path is missing.
        lock.m_state = errno == ENOENT ? State::Missing : State::Failed;
        return lock;
    }
    lock.m_state = Lock(lock.m_fd);
    return lock;
}

FileLock FileLock::TryExisting(const std::string& path) {
    FileLock lock;
    lock.m_fd = FileHandle(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock.m_fd) {
        lock.m_state = errno == ENOENT ? State::Missing : State::Failed;
        return lock;
    }
    struct stat st {};
    // A folder or other non-regular file is refused with EINVAL; m_state keeps its default,
    // Failed.
    if (::fstat(lock.m_fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lock.m_fd.Close();
        errno = EINVAL;
        return lock;
    }
    lock.m_state = Lock(lock.m_fd);
    return lock;
}

}  // namespace qrvn
