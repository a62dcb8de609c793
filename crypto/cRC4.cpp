#include "crypto/cRC4.h"

#include <utility>

#include "base/TextCodec.h"

namespace qrvn::crypto {

cRC4::~cRC4() {
    WipeBytes(m_S.data(), m_S.size());
}

void cRC4::Key(std::string_view key) {
    if (key == std::string_view(m_key)) return;
    m_key = key;
    SecretString k;
    text::ToSingleByte(key, k);
    for (int i = 0; i < 256; ++i) m_S[i] = static_cast<uint8_t>(i);
    if (k.empty()) return;  // no key bytes: keep the identity permutation
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + m_S[i] + static_cast<uint8_t>(k[i % k.size()]));
        std::swap(m_S[i], m_S[j]);
    }
}

void cRC4::EncryptByte(std::span<uint8_t> byteArray, std::string_view key) {
    if (!key.empty()) Key(key);
    std::array<uint8_t, 256> t = m_S;
    struct Wiped {
        std::array<uint8_t, 256>& s;
        ~Wiped() { WipeBytes(s.data(), s.size()); }
    } wiped{t};
    uint8_t i = 0, j = 0;
    for (uint8_t& b : byteArray) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + t[i]);
        std::swap(t[i], t[j]);
        b ^= t[static_cast<uint8_t>(t[i] + t[j])];
    }
}

void cRC4::CryptAt(std::span<uint8_t> byteArray, uint64_t offset, std::string_view key) {
    if (!key.empty()) Key(key);
    Stream stream(*this);
    stream.Skip(static_cast<size_t>(offset));
    stream.Xor(byteArray.data(), byteArray.size());
}

cRC4::Stream::~Stream() {
    WipeBytes(m_start.data(), m_start.size());
    WipeBytes(m_S.data(), m_S.size());
}

void cRC4::Stream::Xor(uint8_t* data, size_t n) {
    uint8_t i = m_i, j = m_j;
    for (size_t k = 0; k < n; ++k) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + m_S[i]);
        std::swap(m_S[i], m_S[j]);
        data[k] ^= m_S[static_cast<uint8_t>(m_S[i] + m_S[j])];
    }
    m_i = i;
    m_j = j;
}

void cRC4::Stream::Skip(size_t n) {
    uint8_t i = m_i, j = m_j;
    for (size_t k = 0; k < n; ++k) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + m_S[i]);
        std::swap(m_S[i], m_S[j]);
    }
    m_i = i;
    m_j = j;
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
