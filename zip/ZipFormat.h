#pragma once
// Little-endian record fields, DOS times, the traditional PKWARE cipher and the code
// pages behind cZipArchive.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "zip/cZipArchive.h"

namespace qrvn::zipfmt {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrong = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr size_t kBlock = 65536;

inline void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}
inline void Put64(std::string& s, uint64_t v) {
    Put32(s, static_cast<uint32_t>(v & 0xFFFFFFFF));
    Put32(s, static_cast<uint32_t>(v >> 32));
}
inline uint16_t Get16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                                 (static_cast<uint8_t>(s[at + 1]) << 8));
}
inline uint32_t Get32(std::string_view s, size_t at) {
    return Get16(s, at) | (static_cast<uint32_t>(Get16(s, at + 2)) << 16);
}
inline uint64_t Get64(std::string_view s, size_t at) {
    return Get32(s, at) | (static_cast<uint64_t>(Get32(s, at + 4)) << 32);
}

// The fields of one record in their order. Reading past the end gives zeros and marks the
// reader failed, so a short record is caught once, after its last field.
class RecordReader {
  public:
    explicit RecordReader(std::string_view bytes) : m_bytes(bytes) {}
    uint16_t U16() { return Take(2) ? Get16(m_bytes, m_pos - 2) : 0; }
    uint32_t U32() { return Take(4) ? Get32(m_bytes, m_pos - 4) : 0; }
    uint64_t U64() { return Take(8) ? Get64(m_bytes, m_pos - 8) : 0; }
    std::string_view Bytes(size_t n) { return Take(n) ? m_bytes.substr(m_pos - n, n) : ""; }
    void Skip(size_t n) { Take(n); }
    size_t Remaining() const { return m_ok ? m_bytes.size() - m_pos : 0; }
    bool Ok() const { return m_ok; }

  private:
    bool Take(size_t n) {
        if (!m_ok || n > m_bytes.size() - m_pos) return m_ok = false;
        m_pos += n;
        return true;
    }
    std::string_view m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The fixed part of each record as read; Read is false when the bytes are short or the
// signature is another record's.
struct LocalRecord {
    static constexpr size_t kSize = 30;
    uint16_t NameLength = 0, ExtraLength = 0;
    bool Read(std::string_view bytes);
};
struct CentralRecord {
    static constexpr size_t kSize = 46;
    uint16_t Flags = 0, Method = 0, DosTime = 0, DosDate = 0;
    uint32_t Crc32 = 0;
    uint64_t CompressedSize = 0, Size = 0;  // 32-bit here, widened by the Zip64 extra
    uint16_t NameLength = 0, ExtraLength = 0, CommentLength = 0;
    uint32_t Attributes = 0;
    uint64_t Offset = 0;
    bool Read(std::string_view bytes);
    // Takes the 8-byte values of a Zip64 extra field for the fields that hold 0xFFFFFFFF.
    void ApplyZip64(std::string_view extra);
};
struct EndRecord {
    static constexpr size_t kSize = 22;
    uint16_t Disk = 0, Entries = 0, CommentLength = 0;
    uint32_t DirectorySize = 0, DirectoryOffset = 0;
    bool Read(std::string_view bytes);
};
struct Zip64Locator {
    static constexpr size_t kSize = 20;
    uint32_t Disk = 0;
    uint64_t EndOffset = 0;
    bool Read(std::string_view bytes);
};
struct Zip64EndRecord {
    static constexpr size_t kSize = 56;
    uint64_t Entries = 0, DirectoryOffset = 0;
    bool Read(std::string_view bytes);
};

// The traditional PKWARE stream cipher (three 32-bit keys driven by CRC-32).
class PkwareCipher {
  public:
    explicit PkwareCipher(std::string_view password);
    void Encrypt(uint8_t* p, size_t n);
    void Decrypt(uint8_t* p, size_t n);

  private:
    uint32_t m_k0 = 0x12345678, m_k1 = 0x23456789, m_k2 = 0x34567890;
};

// Local time to DOS date and time: seconds halved (odd ones round down), years clamped
// to what the format holds.
void ToDosDateTime(std::time_t t, uint16_t& date, uint16_t& time, ZipDateTime& local);
ZipDateTime FromDosDateTime(uint16_t date, uint16_t time);

// Single-byte text of the code page (UTF-8 code pages pass text through).
std::string EncodeCodePage(const std::string& utf8, int32_t codePage);
std::string DecodeCodePage(const std::string& bytes, int32_t codePage);
// The most an entry's data can take: `size` bytes stored, or deflated in blocks of
// `blockSize` that each end on a flush (0: one stream), behind the encryption header when
// encrypted. Zip64 is chosen from this, not from the size: incompressible data grows.
uint64_t EntryDataAtMost(uint64_t size, bool deflated, bool encrypted, uint64_t blockSize);

// An entry's name or comment as the reader gives it: with the UTF-8 flag the bytes made
// valid UTF-8, without it decoded from the code page.
std::string DecodeEntryText(const std::string& bytes, bool utf8, int32_t codePage);
bool FitsCodePage(const std::string& utf8, int32_t codePage);

// An entry name made safe to extract under a target folder: "\" and "/" separate
// folders, control characters become "_", and empty, "." and ".." parts or a drive
// prefix can no longer lead outside the folder. A trailing separator is kept.
std::string SanitizeEntryName(const std::string& name);

}  // namespace qrvn::zipfmt

namespace qrvn {

// Ends an archive operation; the description goes to LastError and the Error event.
class cZipArchive::Abort {
  public:
    Abort(std::string description, std::string detail, bool reported = false)
        : Description(std::move(description)), Detail(std::move(detail)), Reported(reported) {}
    std::string Description;
    std::string Detail;  // the call that failed underneath, if any
    bool Reported;       // already raised through the Error event
};

namespace zipfmt {
// The platform's text for errno, " &H" and the code, then " (" path ")".
std::string FileErrorText(int err, const std::string& path);
}  // namespace zipfmt

}  // namespace qrvn
