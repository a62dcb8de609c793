#pragma once
// An archive carried as the payload of an encrypted file, with no file of its own: the
// archive's bytes are encrypted on their way into the file and decrypted on their way back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/PayloadCipher.h"
#include "zip/ArchiveIo.h"

namespace qrvn {

// Archive bytes into the file behind its header, whose position is at the payload's start.
// Appends gather in the buffer and go out as it fills; a write over earlier bytes goes
// where they are.
class EncryptingSink : public IArchiveSink {
  public:
    EncryptingSink(int fd, uint64_t payloadStart, PayloadCipher& cipher,
                   std::vector<uint8_t>& buffer);
    bool WriteAt(uint64_t at, const uint8_t* data, size_t n) override;
    // Everything is in the file (not yet durable), `size` bytes of payload.
    bool Finish(uint64_t size) override;

  private:
    bool Append(const uint8_t* data, size_t n);
    bool Flush();
    bool Overwrite(uint64_t at, const uint8_t* data, size_t n);

    int m_fd;
    uint64_t m_start;
    PayloadCipher& m_cipher;
    std::vector<uint8_t>& m_buf;
    uint64_t m_bufAt = 0;  // the payload position of the buffer's first byte
    size_t m_bufLen = 0;
};

// Archive bytes out of the file behind its header.
class DecryptingSource : public IArchiveSource {
  public:
    DecryptingSource(int fd, uint64_t payloadStart, uint64_t size, PayloadCipher& cipher)
        : m_fd(fd), m_start(payloadStart), m_size(size), m_cipher(cipher) {}
    uint64_t Size() const override { return m_size; }
    ssize_t ReadAt(uint64_t at, uint8_t* data, size_t n) override;

  private:
    int m_fd;
    uint64_t m_start, m_size;
    PayloadCipher& m_cipher;
};

}  // namespace qrvn
