/*
 * Converts between UTF-8 and the two single-byte code pages through tables built lazily from
 * iconv, and offers UTF-8 helpers for counting, trimming, repairing, cutting and escaping.
 * NextUtf8 is the one decoder behind the conversions, Representable, ToValidUtf8 and Printable, so
 * its handling of invalid bytes shapes all of them.
 */
#include "base/TextCodec.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace qrvn::text {
namespace {

// Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, else four; U+00E9
// gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character; an invalid sequence yields one replacement per byte.
char32_t NextUtf8(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // a continuation byte or any other lead gives 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits; for C3 A9, len 2 masks C3 with 0x1F to 3, then (3 << 6)
    // | 0x29 gives U+00E9.
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded again
            // on its own.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += len;
    return c;
}

// toUnicode maps each byte to its code point; fromUnicode is the reverse, used to encode.
struct Table {
    std::array<char32_t, 256> toUnicode{};
    std::map<char32_t, unsigned char> fromUnicode;
};

// Built once from glibc's converter; bytes it leaves undefined map to U+0080..U+009F
// like the Windows converters do, so every byte survives a round trip.
Table BuildTable(const char* name) {
    Table t;
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no code page");
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        uint32_t out = 0;
        char* pin = &in;
        char* pout = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's state so each byte is converted alone.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool ok =
            iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1) && outLeft == 0;
        // A byte iconv rejects maps to the code point of its own value, so byte 0x81 becomes
        // U+0081.
        t.toUnicode[b] = ok ? static_cast<char32_t>(out) : static_cast<char32_t>(b);
    }
    iconv_close(cd);
    // Filled from 255 down, so when two bytes share a code point the lowest byte is the one used
    // to encode it.
    for (int b = 255; b >= 0; --b) t.fromUnicode[t.toUnicode[b]] = static_cast<unsigned char>(b);
    return t;
}

const Table& TableFor(CodePage cp) {
    // Function-local statics: each table is built once, on first use, and a missing code page
    // throws from here to the caller.
    static const Table w1252 = BuildTable("WINDOWS-1252");
    static const Table ibm437 = BuildTable("IBM437");
    // Every code page other than Windows1252 uses the IBM437 table.
    return cp == CodePage::Windows1252 ? w1252 : ibm437;
}

}  // namespace

namespace {
template <class Text>
void AppendSingleByte(std::string_view utf8, CodePage cp, Text& out) {
    const Table& t = TableFor(cp);
    out.reserve(out.size() + utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // Any decoded character missing from the table, U+FFFD from invalid bytes included,
        // becomes one '?'.
        auto it = t.fromUnicode.find(NextUtf8(utf8, i));
        out += it == t.fromUnicode.end() ? '?' : static_cast<char>(it->second);
    }
}
}  // namespace

std::string ToSingleByte(std::string_view utf8, CodePage cp) {
    std::string out;
    AppendSingleByte(utf8, cp, out);
    return out;
}

void ToSingleByte(std::string_view utf8, SecretString& out, CodePage cp) {
    // Wiped first so earlier contents do not linger; the result is appended to the emptied string.
    out.Wipe();
    AppendSingleByte(utf8, cp, out);
}

std::string FromSingleByte(std::string_view bytes, CodePage cp) {
    const Table& t = TableFor(cp);
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) AppendUtf8(out, t.toUnicode[static_cast<unsigned char>(b)]);
    return out;
}

bool Representable(std::string_view utf8, CodePage cp) {
    const Table& t = TableFor(cp);
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        char32_t c = NextUtf8(utf8, i);
        // NextUtf8 returns U+FFFD both for a real EF BF BD and for broken bytes; only broken bytes
        // fail here, while a real one still needs a table entry.
        if (c == 0xFFFD && utf8.substr(start, 3) != "\xEF\xBF\xBD") return false;
        if (!t.fromUnicode.contains(c)) return false;
    }
    return true;
}

size_t CodePoints(std::string_view utf8) {
    size_t n = 0;
    // Each byte that is not 10xxxxxx counts, so an invalid byte counts as one character.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string TrimSpaces(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    // For "  ab  ", b is 2 and the last non-blank is 3, so substr(2, 2) gives "ab".
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string ToValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) AppendUtf8(out, NextUtf8(s, i));
    return out;
}

std::string Printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto escape = [&](unsigned char b) {
        static const char hex[] = "0123456789abcdef";
        switch (b) {
            case '\n':
                out += "\\n";
                return;
            case '\r':
                out += "\\r";
                return;
            case '\t':
                out += "\\t";
                return;
            default:
                // Any other byte becomes a two-digit lower-case hex escape, so ESC becomes \x1b.
                out += {'\\', 'x', hex[b >> 4], hex[b & 15]};
        }
    };
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t c = NextUtf8(s, i);
        const bool invalid = c == 0xFFFD && s.substr(start, 3) != "\xEF\xBF\xBD";
        if (invalid || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Each raw byte of the sequence is escaped, so U+0085 (C2 85) becomes \xc2\x85.
            for (size_t k = start; k < i; ++k) escape(static_cast<unsigned char>(s[k]));
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

std::string CutOnCharBoundary(std::string_view s, size_t maxBytes) {
    // For "aé" (61 C3 A9) and maxBytes 2, s[2] is a continuation byte, cut steps back to 1, finds
    // the lead C3 there and returns "a".
    if (s.size() <= maxBytes) return std::string(s);
    // maxBytes is below the size here, so s[cut] can be read; cut indexes the first byte left out.
    size_t cut = maxBytes;
    // Step back over continuation bytes so a multi-byte character is not split.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80 && maxBytes - cut < 3)
        --cut;
    // Only a lead byte is a character boundary worth stepping back to.
    if (cut != maxBytes && (static_cast<unsigned char>(s[cut]) & 0xC0) != 0xC0) cut = maxBytes;
    return std::string(s.substr(0, cut));
}

}  // namespace qrvn::text
