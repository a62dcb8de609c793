#include "crypto/cRC4.h"

#include <bit>
#include <cstring>
#include <utility>

#include "base/TextCodec.h"

namespace qrvn::crypto {

cRC4::~cRC4() {
    WipeBytes(m_S.data(), sizeof m_S);
}

void cRC4::Key(std::string_view key) {
    if (key == std::string_view(m_key)) return;
    m_key = key;
    SecretString k;
    text::ToSingleByte(key, k);
    for (uint32_t i = 0; i < 256; ++i) m_S[i] = i;
    if (k.empty()) return;  // no key bytes: keep the identity permutation
    uint32_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        j = (j + m_S[i] + static_cast<uint8_t>(k[i % k.size()])) & 255;
        std::swap(m_S[i], m_S[j]);
    }
}

void cRC4::EncryptByte(std::span<uint8_t> byteArray, std::string_view key) {
    if (!key.empty()) Key(key);
    Stream(*this).Xor(byteArray.data(), byteArray.size());
}

void cRC4::CryptAt(std::span<uint8_t> byteArray, uint64_t offset, std::string_view key) {
    if (!key.empty()) Key(key);
    Stream stream(*this);
    stream.Skip(static_cast<size_t>(offset));
    stream.Xor(byteArray.data(), byteArray.size());
}

cRC4::Stream::~Stream() {
    WipeBytes(m_start.data(), sizeof m_start);
    WipeBytes(m_S.data(), sizeof m_S);
}

namespace {

// The working copy of a stream's state, written back and wiped when it goes. Data
// written by the caller cannot alias it, so the loop keeps its indices in registers.
// Each step is prepared by the one before: i is its index, x = s[i] and j already has x
// added. x is loaded before the last swap's stores, so that a step need not wait for
// them; only when that swap wrote this very entry (its j was this i) is x the value it
// stored. The two candidate sums for j are formed beside that test, so that the chain
// from one step to the next is a compare and a conditional move.
struct LocalState {
    std::array<uint32_t, 256>& home;
    uint32_t& homeI;
    uint32_t& homeJ;
    uint32_t s[256];
    uint8_t i, j;
    uint32_t x;
    LocalState(std::array<uint32_t, 256>& h, uint32_t& hi, uint32_t& hj)
        : home(h), homeI(hi), homeJ(hj) {
        std::memcpy(s, home.data(), sizeof s);
        i = static_cast<uint8_t>(hi + 1);
        x = s[i];
        j = static_cast<uint8_t>(hj + x);
    }
    ~LocalState() {
        std::memcpy(home.data(), s, sizeof s);
        homeI = static_cast<uint8_t>(i - 1);
        homeJ = static_cast<uint8_t>(j - x);
        WipeBytes(s, sizeof s);
        x = 0;
    }
    LocalState(const LocalState&) = delete;
    LocalState& operator=(const LocalState&) = delete;

    // One keystream byte.
    uint32_t Next() {
        const uint32_t y = s[j];
        const uint8_t next = static_cast<uint8_t>(i + 1);
        const uint32_t ahead = s[next];
        s[j] = x;
        s[i] = y;
        const uint32_t out = s[static_cast<uint8_t>(x + y)];
        const bool hit = j == next;
        const uint8_t jx = static_cast<uint8_t>(j + x), ja = static_cast<uint8_t>(j + ahead);
        j = hit ? jx : ja;
        x = hit ? x : ahead;
        i = next;
        return out;
    }
};

}  // namespace

void cRC4::Stream::Xor(uint8_t* data, size_t n) {
    LocalState st(m_S, m_i, m_j);
    size_t k = 0;
    // Eight keystream bytes gathered into a word, then one load, XOR and store of data.
    constexpr bool little = std::endian::native == std::endian::little;
    auto at = [](unsigned b) { return little ? 8 * b : 56 - 8 * b; };
    for (; k + 8 <= n; k += 8) {
        uint64_t ks = static_cast<uint64_t>(st.Next()) << at(0);
        ks |= static_cast<uint64_t>(st.Next()) << at(1);
        ks |= static_cast<uint64_t>(st.Next()) << at(2);
        ks |= static_cast<uint64_t>(st.Next()) << at(3);
        ks |= static_cast<uint64_t>(st.Next()) << at(4);
        ks |= static_cast<uint64_t>(st.Next()) << at(5);
        ks |= static_cast<uint64_t>(st.Next()) << at(6);
        ks |= static_cast<uint64_t>(st.Next()) << at(7);
        uint64_t d;
        std::memcpy(&d, data + k, sizeof d);
        d ^= ks;
        std::memcpy(data + k, &d, sizeof d);
    }
    for (; k < n; ++k) data[k] ^= static_cast<uint8_t>(st.Next());
}

void cRC4::Stream::Skip(size_t n) {
    LocalState st(m_S, m_i, m_j);
    for (size_t k = 0; k < n; ++k) st.Next();
}

void cRC4::Stream::Restart() {
    m_S = m_start;
    m_i = m_j = 0;
}

void cRC4::DecryptByte(std::span<uint8_t> byteArray, std::string_view key) {
    EncryptByte(byteArray, key);
}

std::string cRC4::EncryptString(const std::string& textIn, const std::string& key,
                                bool outputInHex) {
    std::string bytes = text::ToSingleByte(textIn);
    EncryptByte({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}, key);
    if (!outputInHex) return text::FromSingleByte(bytes);
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string cRC4::DecryptString(std::string& textIn, const std::string& key, bool isTextInHex) {
    if (isTextInHex) {
        std::string decoded;
        for (size_t i = 0; i < textIn.size(); i += 2) {
            int hi = HexDigit(textIn[i]);
            int value;
            if (i + 1 < textIn.size()) {
                int lo = HexDigit(textIn[i + 1]);
                value = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
            } else {
                value = hi < 0 ? 0 : hi;
            }
            decoded += static_cast<char>(value);
        }
        textIn = text::FromSingleByte(decoded);
    }
    return EncryptString(textIn, key, false);
}

}  // namespace qrvn::crypto
