/*
 * Inspects one encrypted file for listing without writing it out decrypted. Read opens it without
 * following links and lets the engine check the header and password. It then rereads the header to
 * match its sizes against the file's length. For a compressed file it reads the archive's single
 * entry through ReadPayload, which decrypts only the ranges asked for. The result is a status,
 * with a reason when the file cannot be listed.
 */
#include "engine/StoredInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "base/FileIo.h"
#include "engine/EncHeader.h"
#include "engine/EngineLog.h"
#include "zip/ZipDirectory.h"

namespace qrvn {

// The key text is built once here and reused by every read; it and the password are wiped when the
// reader goes.
StoredInfoReader::StoredInfoReader(const std::string& password) {
    m_password = password;
    MakeKeyText(password, m_keyText);
}

StoredInfoReader::~StoredInfoReader() {
    WipeSecret(m_password);
    WipeSecret(m_keyText);
}

bool StoredInfoReader::ReadPayload(int fd, int64_t payloadSize, int32_t type, uint64_t offset,
                                   size_t n, std::string& out) {
    // Payload offsets count from the end of the 201-byte header.
    out.assign(n, '\0');
    if (!ReadAt(fd, out.data(), n, EncHeader::kSize + offset)) return false;
    // The keystream restarts every `chunk` bytes, a length cFile::CalcBuffSz derives from the
    // payload size, so each piece is decrypted from its offset within its chunk.
    const auto chunk = static_cast<uint64_t>(cFile::CalcBuffSz(payloadSize));
    // With no chunk length, only an empty read can succeed.
    if (chunk == 0) return n == 0;
    for (size_t done = 0; done < n;) {
        const uint64_t at = offset + done;
        const uint64_t within = at % chunk;
        // With an 8 MiB chunk, offset 8388600 and n 20: 8 bytes at within 8388600, then 12 at
        // within 0.
        const size_t len = static_cast<size_t>(std::min<uint64_t>(n - done, chunk - within));
        std::span<uint8_t> part(reinterpret_cast<uint8_t*>(out.data()) + done, len);
        if (type == encAES)
            m_keys.CryptAt(m_keyText, within, part);
        else
            m_rc4.CryptAt(part, within, m_keyText);
        done += len;
    }
    return true;
}

StoredInfo StoredInfoReader::Read(const std::string& path) {
    StoredInfo info;
    try {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open of a
        // FIFO from blocking before fstat can show it is not a regular file.
        FileHandle in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in && errno == ENOENT) {
            info.status = StoredInfo::Status::Missing;
            return info;
        }
        if (!in) {
            info.why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
            return info;
        }
        FileState state;
        state.exists = ::fstat(in.get(), &state.st) == 0;
        if (!state.IsRegular()) {
            info.why = "not a regular file";
            return info;
        }
        // The header is checked by the engine itself, on this very file.
        m_engine.ExpectInput(path, state);
        std::string engineError;
        // Any error the engine traces during the checksum is taken as the file changing under the
        // read.
        m_engine.ErrorTracer = [&engineError](int32_t, const std::string& text) {
            engineError = text;
        };
        m_engine.FileCheckSum({}, path, m_password);
        m_engine.ErrorTracer = nullptr;
        if (!engineError.empty()) {
            info.why = "it changed while it was read";
            return info;
        }
        if (!m_engine.IsEncrypted()) {
            info.status = StoredInfo::Status::NotEncrypted;
            return info;
        }
        if (!m_engine.IsPwdChecked()) {
            info.status = StoredInfo::Status::WrongPassword;
            return info;
        }
        // From here any early return reports Damaged, with the name, cipher and zip flag already
        // filled in.
        info.status = StoredInfo::Status::Damaged;
        info.storedName = m_engine.EncFileName();
        info.encType = m_engine.EncType();
        info.zip = m_engine.IsZip();

        EncHeader h;
        if (!ReadAt(in.get(), h.bytes.data(), h.bytes.size(), 0)) {
            info.why = "its header cannot be read";
            return info;
        }
        const int64_t dataSize = HeaderDataSize(h);
        // The header must put the payload right after itself and state exactly the bytes that
        // follow. A 1201-byte file must state 1000 bytes, stored as 10000000.
        if (HeaderDataOffset(h) != static_cast<int64_t>(EncHeader::kSize) || dataSize < 0 ||
            dataSize != state.st.st_size - static_cast<int64_t>(EncHeader::kSize)) {
            info.why = "its length is not the one its header gives";
            return info;
        }
        if (info.encType != encRC4 && info.encType != encAES) {
            info.why = "an unknown cipher";
            return info;
        }
        // A file that is not compressed is listed with its payload size.
        if (!info.zip) {
            info.size = dataSize;
            info.status = StoredInfo::Status::Listed;
            return info;
        }
        zipfmt::OnlyEntry entry;
        const int fd = in.get();
        const int32_t type = info.encType;
        // The archive's directory is read through the lambda, which decrypts only the ranges that
        // are asked for.
        const bool found = zipfmt::ReadOnlyEntry(
            static_cast<uint64_t>(dataSize),
            [&](uint64_t offset, size_t n, std::string& out) {
                return ReadPayload(fd, dataSize, type, offset, n, out);
            },
            entry);
        if (!found) {
            info.why = "its archive has no readable directory";
            return info;
        }
        info.entryName = entry.name;
        info.size = static_cast<int64_t>(entry.size);
        info.status = StoredInfo::Status::Listed;
    } catch (...) {
        LogEngineFailure("StoredInfoReader.Read()");
        info.status = StoredInfo::Status::Unreadable;
        info.why = "it could not be read";
    }
    return info;
}

}  // namespace qrvn
