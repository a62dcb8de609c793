#pragma once
// What an encrypted file says of itself to the right password: the stored name, the
// cipher, the compression flag and the original size. Only the header is decrypted, and
// for a compressed file the archive's directory at the end of the payload; nothing is
// written.
#include <cstdint>
#include <string>

#include "base/Secrets.h"
#include "crypto/KeyMaterialCache.h"
#include "crypto/cRC4.h"
#include "engine/cFile.h"

namespace qrvn {

struct StoredInfo {
    enum class Status {
        Listed,
        NotEncrypted,
        WrongPassword,
        Missing,
        Unreadable,  // could not be opened or read, or is no regular file: `why`
        Damaged,     // ours and opened by the password, but not whole: `why`
    };
    Status status = Status::Unreadable;
    std::string storedName;  // the header's name field, its own bytes
    std::string entryName;   // compressed: the archive entry's name, decoded as extraction does
    int32_t encType = encNone;
    bool zip = false;
    int64_t size = -1;  // the original file's size in bytes
    std::string why;
};

class StoredInfoReader {
  public:
    // The password is kept (wiped with the reader) for every file read.
    explicit StoredInfoReader(const std::string& password);
    ~StoredInfoReader();
    StoredInfoReader(const StoredInfoReader&) = delete;
    StoredInfoReader& operator=(const StoredInfoReader&) = delete;

    StoredInfo Read(const std::string& path);

  private:
    // Decrypts `n` bytes of the payload from `offset` into out. Every chunk restarts the
    // keystream, so each part is taken at its offset inside its chunk.
    bool ReadPayload(int fd, int64_t payloadSize, int32_t type, uint64_t offset, size_t n,
                     std::string& out);

    cFile m_engine;
    crypto::KeyMaterialCache m_keys;
    crypto::cRC4 m_rc4;
    // The engine's header check takes a plain text: wiped with the reader.
    std::string m_password;
    SecretString m_keyText;
};

}  // namespace qrvn
