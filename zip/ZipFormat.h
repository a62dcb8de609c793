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
