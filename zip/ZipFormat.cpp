/*
 * Decodes the fixed parts of ZIP records and provides the traditional PKWARE cipher, DOS date and
 * time packing, code-page conversion of names, a bound on an entry's stored size, and a cleaner
 * for entry names. Each Read checks the signature, takes the fields in record order and returns
 * r.Ok() at the end; CentralRecord::ApplyZip64 then widens the saturated fields from the extra
 * field. The cipher holds three keys that each processed byte advances, so one object must see an
 * entry's bytes in order. The code-page helpers share one mapping from a code-page number to
 * UTF-8, Windows-1252 or IBM 437.
 */
#include "zip/ZipFormat.h"

#include <array>

#include "base/TextCodec.h"

namespace qrvn::zipfmt {
namespace {

// Built at compile time: each entry is the byte n run through eight shift-and-xor steps, so Crc
// below handles a whole byte with a single lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto kCrcTable = MakeCrcTable();

inline uint32_t Crc(uint32_t crc, uint8_t b) {
    return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

enum class Cp { Utf8, Latin1, Ibm437 };
// 65001 picks UTF-8, 0 and 1252 pick Windows-1252, and any other number falls back to IBM 437.
Cp Which(int32_t codePage) {
    if (codePage == 65001) return Cp::Utf8;
    if (codePage == 0 || codePage == 1252) return Cp::Latin1;
    return Cp::Ibm437;
}
text::CodePage Single(Cp cp) {
    return cp == Cp::Latin1 ? text::CodePage::Windows1252 : text::CodePage::Ibm437;
}

}  // namespace

// Only the name and extra lengths are kept, because they are needed to find where the entry's data
// begins.
bool LocalRecord::Read(std::string_view bytes) {
    RecordReader r(bytes);
    if (r.U32() != kLocalSig) return false;
    r.Skip(2 + 2 + 2 + 2 + 2 + 4 + 4 + 4);  // versions, flags, method, time, date, CRC, sizes
    NameLength = r.U16();
    ExtraLength = r.U16();
    return r.Ok();
}

bool CentralRecord::Read(std::string_view bytes) {
    RecordReader r(bytes);
    if (r.U32() != kCentralSig) return false;
    r.Skip(2 + 2);  // version made by, version needed
    Flags = r.U16();
    Method = r.U16();
    DosTime = r.U16();
    DosDate = r.U16();
    Crc32 = r.U32();
    CompressedSize = r.U32();
    Size = r.U32();
    NameLength = r.U16();
    ExtraLength = r.U16();
    CommentLength = r.U16();
    r.Skip(2 + 2);  // disk number start, internal attributes
    Attributes = r.U32();
    Offset = r.U32();
    return r.Ok();
}

// Only 32-bit fields equal to kMax32 are replaced, and the first tag-1 block ends the search, so
// any later block is ignored.
void CentralRecord::ApplyZip64(std::string_view extra) {
    RecordReader blocks(extra);
    while (blocks.Remaining() >= 4) {
        const uint16_t tag = blocks.U16(), len = blocks.U16();
        // A block longer than the field is read as far as the field goes.
        RecordReader values(extra.substr(extra.size() - blocks.Remaining()).substr(0, len));
        if (tag == 0x0001 && len >= 8) {
            // Values come in this fixed order, and only for saturated fields. If only Offset is
            // kMax32, the first 8 bytes are the offset; if fewer than 8 bytes remain, the rest
            // keep their 32-bit values.
            for (uint64_t* v : {&Size, &CompressedSize, &Offset}) {
                if (*v != kMax32) continue;
                if (values.Remaining() < 8) break;
                *v = values.U64();
            }
            return;
        }
        blocks.Skip(len);
    }
}

// The fields are taken in record order: the disk number, then the entry count of this disk; the
// directory's disk and the total count are skipped.
bool EndRecord::Read(std::string_view bytes) {
    RecordReader r(bytes);
    if (r.U32() != kEndSig) return false;
    Disk = r.U16();
    r.Skip(2);  // disk with the central directory
    Entries = r.U16();
    r.Skip(2);  // entries in total
    DirectorySize = r.U32();
    DirectoryOffset = r.U32();
    CommentLength = r.U16();
    return r.Ok();
}

bool Zip64Locator::Read(std::string_view bytes) {
    RecordReader r(bytes);
    if (r.U32() != kZip64LocatorSig) return false;
    Disk = r.U32();
    EndOffset = r.U64();
    return r.Ok();
}

bool Zip64EndRecord::Read(std::string_view bytes) {
    RecordReader r(bytes);
    if (r.U32() != kZip64EndSig) return false;
    r.Skip(8 + 2 + 2 + 4 + 4 + 8);  // size, versions, disks, entries on this disk
    Entries = r.U64();
    r.Skip(8);  // directory size
    DirectoryOffset = r.U64();
    return r.Ok();
}

// The keys live in locals while a buffer is processed: stores through the byte pointer
// could alias the members and would force them through memory on every byte.
#define QRVN_PKWARE_UPDATE(k0, k1, k2, c)     \
    k0 = Crc(k0, (c));                        \
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1; \
    k2 = Crc(k2, static_cast<uint8_t>(k1 >> 24));

// Each password byte goes through the same key update that data bytes use, starting from the
// members' initial keys.
PkwareCipher::PkwareCipher(std::string_view password) {
    for (char ch : password) {
        QRVN_PKWARE_UPDATE(m_k0, m_k1, m_k2, static_cast<uint8_t>(ch))
    }
}

// The keystream byte comes from k2 alone, and the keys are then advanced with the plaintext byte.
// Because the state carries over between calls, a buffer may be split at any point and give the
// same output.
void PkwareCipher::Encrypt(uint8_t* p, size_t n) {
    uint32_t k0 = m_k0, k1 = m_k1, k2 = m_k2;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const uint8_t plain = p[i];
        p[i] = static_cast<uint8_t>(plain ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
        QRVN_PKWARE_UPDATE(k0, k1, k2, plain)
    }
    m_k0 = k0, m_k1 = k1, m_k2 = k2;
}

// The plain byte must be recovered before the update, since the keys advance with plaintext. This
// makes each byte depend on every byte before it, so the loop cannot be split up.
void PkwareCipher::Decrypt(uint8_t* p, size_t n) {
    uint32_t k0 = m_k0, k1 = m_k1, k2 = m_k2;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const uint8_t plain = static_cast<uint8_t>(p[i] ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
        p[i] = plain;
        QRVN_PKWARE_UPDATE(k0, k1, k2, plain)
    }
    m_k0 = k0, m_k1 = k1, m_k2 = k2;
}
#undef QRVN_PKWARE_UPDATE

// Years outside the 7-bit year field are clamped: before 1980 the result is ZipDateTime{}, after
// 2107 it is the last representable moment. Seconds are stored halved. Example: 14:37:45 gives
// second 44 and time (14<<11)|(37<<5)|22 = 29878. If localtime_r fails, tm is left zeroed, year
// 1900, which takes the first branch.
void ToDosDateTime(std::time_t t, uint16_t& date, uint16_t& time, ZipDateTime& local) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        local = ZipDateTime{};
    } else if (year > 2107) {
        local = ZipDateTime{2107, 12, 31, 23, 59, 58};
    } else {
        local = ZipDateTime{year,       tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour, tm.tm_min,     (tm.tm_sec > 59 ? 59 : tm.tm_sec) / 2 * 2};
    }
    date = static_cast<uint16_t>(((local.Year - 1980) << 9) | (local.Month << 5) | local.Day);
    time = static_cast<uint16_t>((local.Hour << 11) | (local.Minute << 5) | (local.Second / 2));
}

// Unpacks without range checks: time 29878 gives 14, 37 and 44 seconds, so an odd second is never
// returned.
ZipDateTime FromDosDateTime(uint16_t date, uint16_t time) {
    return ZipDateTime{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                       time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

// For UTF-8 the text is passed through as it is; otherwise characters are converted to the
// single-byte page.
std::string EncodeCodePage(const std::string& utf8, int32_t codePage) {
    const Cp cp = Which(codePage);
    return cp == Cp::Utf8 ? utf8 : text::ToSingleByte(utf8, Single(cp));
}

// UTF-8 input is still made valid, so bytes that do not decode never reach the caller as UTF-8.
std::string DecodeCodePage(const std::string& bytes, int32_t codePage) {
    const Cp cp = Which(codePage);
    return cp == Cp::Utf8 ? text::ToValidUtf8(bytes) : text::FromSingleByte(bytes, Single(cp));
}

// Deflated data is bounded block by block, because each block ends in its own flush. Example: a
// 2.5 MiB entry with 1 MiB blocks gives 2 × bound(1048576) + bound(524288) = 2 × 1048919 + 524471
// = 2622309. An encrypted entry adds 12 bytes on top.
uint64_t EntryDataAtMost(uint64_t size, bool deflated, bool encrypted, uint64_t blockSize) {
    // zlib's deflateBound for its default window and memory level (stored blocks at
    // worst), and room for the flush that ends a block.
    const auto bound = [](uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 7 + 16; };
    uint64_t most = size;
    if (deflated && (blockSize == 0 || size <= blockSize)) {
        most = bound(size);
    } else if (deflated) {
        const uint64_t rest = size % blockSize;
        most = size / blockSize * bound(blockSize) + (rest != 0 ? bound(rest) : 0);
    }
    return most + (encrypted ? 12 : 0);
}

// The UTF-8 flag overrides codePage.
std::string DecodeEntryText(const std::string& bytes, bool utf8, int32_t codePage) {
    return utf8 ? text::ToValidUtf8(bytes) : DecodeCodePage(bytes, codePage);
}

bool FitsCodePage(const std::string& utf8, int32_t codePage) {
    const Cp cp = Which(codePage);
    return cp == Cp::Utf8 || text::Representable(utf8, Single(cp));
}

// Splits on both '/' and '\\', drops empty and "." parts, turns ".." into "__" and control bytes
// into '_', and defuses a drive prefix in the first kept part only. Example: "C:\\..\\b/" becomes
// "C_/__/b/".
std::string SanitizeEntryName(const std::string& name) {
    std::string out;
    std::string part;
    bool first = true;
    auto flush = [&] {
        if (part.empty() || part == ".") {
            part.clear();
            return;
        }
        // The part is renamed rather than dropped, so the entry keeps its depth and stays distinct
        // from its neighbours.
        if (part == "..") part = "__";
        // "C:" or "C:name" would mean a drive on the system that wrote the archive.
        if (first && part.size() >= 2 && part[1] == ':' &&
            ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
            part[1] = '_';
        if (!out.empty()) out += '/';
        out += part;
        part.clear();
        first = false;
    };
    for (char ch : name) {
        if (ch == '/' || ch == '\\') {
            flush();
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            part += '_';
        } else {
            part += ch;
        }
    }
    flush();
    // A name made only of separators or dots still gets a usable name.
    if (out.empty()) out = "_";
    // A trailing separator marks a folder, and it is kept, so "/" becomes "_/".
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) out += '/';
    return out;
}

}  // namespace qrvn::zipfmt
