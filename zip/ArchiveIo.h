#pragma once
// Where an archive's bytes go while it is written, and where they come from while it is
// read: a file of its own, or a stream that something else carries (the file engine
// encrypts them on their way into its own file, and decrypts them on the way back).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qrvn {

class IArchiveSink {
  public:
    virtual ~IArchiveSink() = default;
    // Writes n bytes at `at`: at the end of what was written, or over bytes written before
    // (a local header once its sizes are known, a stored entry over its deflated form).
    // False with errno set when it failed.
    virtual bool WriteAt(uint64_t at, const uint8_t* data, size_t n) = 0;
    // The archive is complete and `size` bytes long; anything written past that goes.
    virtual bool Finish(uint64_t size) = 0;
};

class IArchiveSource {
  public:
    virtual ~IArchiveSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to n bytes from `at`: fewer only where the archive ends; -1 with errno set when it
    // could not be read. Calls come from one thread at a time.
    virtual ssize_t ReadAt(uint64_t at, uint8_t* data, size_t n) = 0;
};

// An archive file read through its descriptor, which stays the caller's.
class FileArchiveSource : public IArchiveSource {
  public:
    FileArchiveSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    ssize_t ReadAt(uint64_t at, uint8_t* data, size_t n) override;

  private:
    int m_fd;
    uint64_t m_size;
};

// Reads exactly n bytes from `at`; false when the archive is shorter or a read failed.
bool ReadExactly(IArchiveSource& source, uint64_t at, uint8_t* data, size_t n);

}  // namespace qrvn
