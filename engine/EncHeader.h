#pragma once
// The 201-byte header at the start of every encrypted file.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Secrets.h"

namespace qrvn {

namespace crypto {
class cRC4;
class KeyMaterialCache;
}  // namespace crypto

struct EncHeader {
    static constexpr size_t kSize = 201;
    static constexpr size_t kKeyCheckOffset = 0, kKeyCheckSize = 6;
    static constexpr size_t kPwdCheckOffset = 6, kPwdCheckSize = 16;
    static constexpr size_t kOrigNameOffset = 22, kOrigNameSize = 150;
    static constexpr size_t kSignatureOffset = 172, kSignatureSize = 11;
    static constexpr size_t kFlagsOffset = 183, kFlagsSize = 2;
    static constexpr size_t kDataSizeOffset = 188;
    static constexpr size_t kDataOffsetOffset = 196, kDataOffsetSize = 5;
    // Sizes are stored as byte counts times 10000.
    static constexpr int64_t kScale = 10000;

    std::array<uint8_t, kSize> bytes{};
};

// The six fixed bytes (Windows-1252) that follow every password. They are part of the
// file format: changing any of them makes every existing encrypted file unreadable.
inline constexpr std::array<uint8_t, 6> kKeySuffixBytes = {0xA7, 0x51, 0xE3, 0x2C, 0xB5, 0x6B};

// KeySuffix as text (UTF-8), built from the bytes above.
const std::string& KeySuffix();
// What KeySuffix alone derives as a key text, worked out once here rather than by every
// start (a tenth of a short run). It is as public as the bytes above.
inline constexpr std::array<uint8_t, 48> kKeySuffixMaterial = {
    0xE1, 0x67, 0xBF, 0x7F, 0x0D, 0xBE, 0xDF, 0x7C, 0x49, 0xFC, 0x1D, 0x90, 0x90, 0xE7, 0xDC, 0x56,
    0x13, 0xC9, 0xC7, 0x8C, 0xE8, 0x8D, 0xCF, 0x4C, 0x7A, 0xAF, 0xD9, 0x11, 0x8A, 0xE5, 0x1D, 0xF1,
    0x35, 0xFA, 0xB7, 0x5A, 0xD3, 0x32, 0x62, 0xE0, 0xFE, 0x4B, 0x23, 0xDA, 0xE6, 0x40, 0xA6, 0x51};
// The password followed by KeySuffix, in storage that is wiped.
void MakeKeyText(std::string_view password, SecretString& keyText);

// True when a field can give `text` back exactly: every character has a byte in the code
// page and none is NUL, which a field's reader skips.
bool HeaderHoldsExactly(std::string_view text);

// Writes a single-byte text into a fixed field, zero-padded; a longer text is cut (on a
// character boundary) and logged as "cFile.StringToArray()".
void StringToArray(std::string_view bytes, std::span<uint8_t> field);
// Every non-zero byte of the field, in order: zeros anywhere are skipped.
std::string ArrayToString(std::span<const uint8_t> field);

// The name a decrypted file comes back under, for the listing and the run alike: the
// stored name (the name field's bytes), or a longer name that the field holds only the
// start of (`whole` cut as StringToArray cuts it gives `stored`) when one is at hand: the
// encrypted file's own name without its "." & gsAbbrev, else, compressed, the archive's
// entry name, decoded as the archive reader decodes it, when it is a plain file name.
std::string RestoredName(const std::string& stored, const std::string& ownName,
                         const std::string& entryName = {});

// The header for a file named `name` (its own bytes), the password, zip flag and cipher.
// The AES check fields come through the cache, which derives each key text once.
EncHeader BuildHeader(const std::string& name, std::string_view password, bool zip, int32_t encType,
                      int64_t dataSize, crypto::cRC4& rc4, crypto::KeyMaterialCache& keys);

// In bytes; -1 when the stored value is not a scaled byte count.
int64_t HeaderDataSize(const EncHeader& h);
int64_t HeaderDataOffset(const EncHeader& h);

}  // namespace qrvn
