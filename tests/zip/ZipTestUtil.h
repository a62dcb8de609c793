/*
 * Helpers shared by the ZIP tests. CountingRandom implements the crypto provider with only
 * RandomBytes working and hands out 0, 1, 2 and so on, so the same inputs give byte-identical
 * archives. PackOne writes a one-entry archive through cZipArchive. The remaining helpers read
 * header fields at an offset, set file times, build local times, make text of an exact length and
 * check whether a path exists.
 */
#pragma once
// Shared pieces of the ZIP tests: a predictable random source, file helpers and
// little-endian field access on archive bytes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "crypto/CryptoProvider.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn::test {

// Random bytes 0, 1, 2, ...: archives become byte-exact.
class CountingRandom : public crypto::ICryptoProvider {
  public:
    // Key derivation, AES and HMAC all answer kUnsupported through this provider.
    crypto::Status Pbkdf2HmacSha512(std::span<const uint8_t>, std::span<const uint8_t>, uint64_t,
                                    std::span<uint8_t>) override {
        return crypto::kUnsupported;
    }
    crypto::Status NewAesEcb(std::span<const uint8_t>, std::unique_ptr<crypto::IAesEcb>&) override {
        return crypto::kUnsupported;
    }
    crypto::Status NewHmacSha256(std::span<const uint8_t>,
                                 std::unique_ptr<crypto::IHmac>&) override {
        return crypto::kUnsupported;
    }
    crypto::Status RandomBytes(std::span<uint8_t> out) override {
        // The count carries on across calls and wraps from 255 to 0 as a uint8_t.
        for (auto& b : out) b = m_next++;
        return crypto::kOk;
    }

  private:
    uint8_t m_next = 0;
};

inline uint16_t U16(const std::string& s, size_t at) {
    return zipfmt::Get16(s, at);
}
inline uint32_t U32(const std::string& s, size_t at) {
    return zipfmt::Get32(s, at);
}
inline uint64_t U64(const std::string& s, size_t at) {
    return zipfmt::Get64(s, at);
}

inline void SetMtime(const std::string& path, std::time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A local time as time_t.
inline std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies, so the fields are read as wall-clock
    // time; LocalTime(2024, 5, 6, ...) sets tm_year 124 and tm_mon 4.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline std::string TextData(size_t n) {
    std::string s;
    // Appends numbered lines until there are at least n bytes, then cuts to exactly n; n = 0 gives
    // an empty string.
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    s.resize(n);
    return s;
}

// Packs one file into an archive; true on success.
inline bool PackOne(const std::string& file, const std::string& archive,
                    const std::string& password, int level = 6, int useUtf8 = -2, int useZip64 = -2,
                    const std::string& name = {}, crypto::ICryptoProvider* provider = nullptr) {
    // Falls back to the default provider when none is given; CompressArchive runs only if AddFile
    // succeeded.
    cZipArchive zip(provider ? *provider : crypto::DefaultCryptoProvider());
    return zip.AddFile(file, name, {}, password, 0, -1) &&
           zip.CompressArchive(archive, {}, level, useUtf8, useZip64);
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace qrvn::test
