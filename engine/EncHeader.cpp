/*
 * Builds and reads the fixed 201-byte header of an encrypted file. BuildHeader fills each field
 * through StringToArray and then encrypts it in place: the name, signature and flags with RC4
 * keyed by the password plus KeySuffix, and the two check fields through the key-material cache.
 * The two sizes are written unencrypted, little-endian and scaled by kScale. HeaderDataSize and
 * HeaderDataOffset read them back, giving -1 for a value that is negative or not a multiple of the
 * scale. RestoredName picks the longest name that the stored name field agrees with.
 */
#include "engine/EncHeader.h"

#include <algorithm>
#include <cstring>

#include "base/TextCodec.h"
#include "base/mVars.h"
#include "crypto/KeyMaterialCache.h"
#include "crypto/cRC4.h"
#include "engine/EngineLog.h"

namespace qrvn {
namespace {

// Little-endian, writing as many low bytes as dst holds; in the 5-byte data-offset field, 201 *
// 10000 = 2010000 fits, and any higher bytes are dropped.
void PutInt64(std::span<uint8_t> dst, int64_t v) {
    for (size_t i = 0; i < dst.size(); ++i)
        dst[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// Inverse of PutInt64; a field shorter than 8 bytes comes back zero-extended, so it never reads as
// negative.
int64_t GetInt64(std::span<const uint8_t> src) {
    uint64_t v = 0;
    for (size_t i = 0; i < src.size(); ++i) v |= uint64_t{src[i]} << (8 * i);
    return static_cast<int64_t>(v);
}

}  // namespace

// Built on first use and kept for the process; a function-local static makes that first build
// thread-safe.
const std::string& KeySuffix() {
    static const std::string suffix = text::FromSingleByte(
        std::string(reinterpret_cast<const char*>(kKeySuffixBytes.data()), kKeySuffixBytes.size()));
    return suffix;
}

// NUL is refused because ArrayToString drops every zero byte, so such a text could not come back
// unchanged.
bool HeaderHoldsExactly(std::string_view text) {
    return text.find('\0') == std::string_view::npos && text::Representable(text);
}

// Wiped first so nothing of an earlier key stays; the full length is reserved so the two appends
// need not reallocate.
void MakeKeyText(std::string_view password, SecretString& keyText) {
    keyText.Wipe();
    keyText.reserve(password.size() + KeySuffix().size());
    keyText.append(password);
    keyText.append(KeySuffix());
}

// Zero-filled first so a short text is padded. A text longer than the field is cut to at most the
// field's size, fewer if the cut would split a character, and logged with code 9.
void StringToArray(std::string_view bytes, std::span<uint8_t> field) {
    std::fill(field.begin(), field.end(), 0);
    size_t n = bytes.size();
    if (n > field.size()) {
        n = text::CutOnCharBoundary(bytes, field.size()).size();
        LogEngineFailure("cFile.StringToArray()", 9,
                         "Subscript out of range: text of " + std::to_string(bytes.size()) +
                             " bytes cut to " + std::to_string(n));
    }
    // Skipped when nothing is copied, since an empty view's data() may be null.
    if (n != 0) std::memcpy(field.data(), bytes.data(), n);
}

std::string RestoredName(const std::string& stored, const std::string& ownName,
                         const std::string& entryName) {
    // A candidate matches only when it is longer than the field and its cut equals what was
    // stored. A name that fits would have been stored whole, so it is never chosen here.
    const auto holdsStartOf = [&stored](const std::string& whole) {
        return whole.size() > EncHeader::kOrigNameSize &&
               text::CutOnCharBoundary(whole, EncHeader::kOrigNameSize) == stored;
    };
    // First candidate: the encrypted file's own name without "." plus gsAbbrev; with abbrev "xyz",
    // "report.xyz" gives "report".
    const std::string suffix = "." + mVars::gsAbbrev;
    if (ownName.ends_with(suffix)) {
        const std::string bare = ownName.substr(0, ownName.size() - suffix.size());
        if (holdsStartOf(bare)) return bare;
    }
    // The entry name is taken only as one plain file name: not "." or "..", no slash and no NUL.
    const bool plain = entryName != "." && entryName != ".." &&
                       entryName.find('/') == std::string::npos &&
                       entryName.find('\0') == std::string::npos;
    if (plain && holdsStartOf(entryName)) return entryName;
    // Neither candidate matched, so the stored (possibly cut) name is used as it is.
    return stored;
}

std::string ArrayToString(std::span<const uint8_t> field) {
    std::string s;
    for (uint8_t b : field)
        if (b != 0) s += static_cast<char>(b);
    return s;
}

// Each field is written before it is encrypted. Every RC4 call starts its keystream afresh, so
// each field is XORed with the same keystream prefix.
EncHeader BuildHeader(const std::string& name, std::string_view password, bool zip, int32_t encType,
                      int64_t dataSize, crypto::cRC4& rc4, crypto::KeyMaterialCache& keys) {
    EncHeader h;
    auto field = [&](size_t off, size_t n) { return std::span(h.bytes).subspan(off, n); };
    SecretString keyText, keyBytes;
    MakeKeyText(password, keyText);

    auto origName = field(EncHeader::kOrigNameOffset, EncHeader::kOrigNameSize);
    StringToArray(name, origName);
    rc4.EncryptByte(origName, keyText);

    auto pwdCheck = field(EncHeader::kPwdCheckOffset, EncHeader::kPwdCheckSize);
    // The password check holds the key text itself, one byte per character and cut to 16 bytes,
    // encrypted with the AES material of that key text.
    text::ToSingleByte(keyText, keyBytes);
    StringToArray(keyBytes, pwdCheck);
    keys.Crypt(pwdCheck, keyText);

    auto signature = field(EncHeader::kSignatureOffset, EncHeader::kSignatureSize);
    StringToArray("QuorvaneEnc", signature);
    rc4.EncryptByte(signature, keyText);

    auto flags = field(EncHeader::kFlagsOffset, EncHeader::kFlagsSize);
    // A zip flag of '1' or '0', then the cipher type in decimal: zip with type 2 gives "12".
    StringToArray(std::string(zip ? "1" : "0") + std::to_string(encType), flags);
    rc4.EncryptByte(flags, keyText);

    auto keyCheck = field(EncHeader::kKeyCheckOffset, EncHeader::kKeyCheckSize);
    // The key check is KeySuffix's bytes encrypted under KeySuffix alone, so it is the same in
    // every file whatever the password.
    StringToArray(text::ToSingleByte(KeySuffix()), keyCheck);
    keys.Crypt(keyCheck, KeySuffix());

    // The data offset is the header size scaled, 2010000; the data size is scaled the same way, so
    // 5 bytes are stored as 50000.
    PutInt64(field(EncHeader::kDataOffsetOffset, EncHeader::kDataOffsetSize),
             int64_t{EncHeader::kSize} * EncHeader::kScale);
    PutInt64(field(EncHeader::kDataSizeOffset, 8), dataSize * EncHeader::kScale);
    return h;
}

namespace {
// 50000 gives 5; 50001 or any negative value gives -1.
int64_t Unscale(int64_t scaled) {
    return scaled < 0 || scaled % EncHeader::kScale != 0 ? -1 : scaled / EncHeader::kScale;
}
}  // namespace

int64_t HeaderDataSize(const EncHeader& h) {
    return Unscale(GetInt64(std::span(h.bytes).subspan(EncHeader::kDataSizeOffset, 8)));
}

int64_t HeaderDataOffset(const EncHeader& h) {
    return Unscale(GetInt64(
        std::span(h.bytes).subspan(EncHeader::kDataOffsetOffset, EncHeader::kDataOffsetSize)));
}

}  // namespace qrvn
