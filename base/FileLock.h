#pragma once
// An exclusive flock(2) held on a file for as long as the object lives. A run holds one on
// a file in its work folder, so that another run can tell a live folder from one whose
// run was killed: the kernel drops the lock with the process, whatever ends it.
#include <string>

#include "base/FileIo.h"

namespace qrvn {

class FileLock {
  public:
    enum class State {
        Acquired,  // the lock is ours now
        Held,      // a live process holds it
        Missing,   // no file of that name (errno ENOENT)
        Failed,    // anything else, errno set
    };

    FileLock() = default;
    // Creates the file, which must not exist (never through a link), and locks it.
    static FileLock Create(const std::string& path);
    // Locks an existing regular file (never through a link) without waiting.
    static FileLock TryExisting(const std::string& path);

    State state() const { return m_state; }
    bool Acquired() const { return m_state == State::Acquired; }
    // The locked file, open for reading and writing while it is ours.
    int fd() const { return m_fd.get(); }
    // Releases the lock (closing the file).
    void Release() { m_fd.Close(); }

  private:
    FileHandle m_fd;
    State m_state = State::Failed;
};

}  // namespace qrvn
