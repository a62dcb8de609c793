/*
 * Implements password-based AES-CTR. CryptoInit derives the key material with PBKDF2, or takes it
 * raw, and splits it into an AES key and an initial counter block; it also keys HMAC-SHA-256 on
 * the material's last 32 bytes. CryptoCrypt XORs the keystream into data, hashing the data before
 * or after as asked, and CryptoTerminate frees both objects. AesCryptArray runs one such context
 * over one buffer; the string helpers wrap it with UTF-8 and Base64, and for passwords with the
 * "Salted__" layout and a random 8-byte salt. The chunked calls keep one context in m_ctx, so each
 * chunk continues the stream where the last one stopped, until `final`.
 */
#include "crypto/cAES.h"

#include <algorithm>
#include <cstring>

#include "base/SystemMessage.h"
#include "base/TextCodec.h"

namespace qrvn::crypto {
namespace {

constexpr uint64_t kIterations = 10000;
constexpr char kSaltedMagic[] = "Salted__";

// An absent argument gives empty bytes, which CryptoInit treats as no password.
Bytes ArgBytes(const AesArg& arg) {
    if (const auto* b = std::get_if<Bytes>(&arg)) return *b;
    if (const auto* s = std::get_if<std::string>(&arg)) return cAES::ToUtf8Array(*s);
    return {};
}

}  // namespace

// Adds one to the counter, working on 32-bit words from the low end. For example, trailing bytes
// 00 00 00 00 FF FF FF FF become 00 00 00 01 00 00 00 00, and all ones wraps to zero.
void IncrementCounter(std::array<uint8_t, 16>& counter) {
    for (int word = 3; word >= 0; --word) {
        uint8_t* w = counter.data() + word * 4;
        uint32_t v = (uint32_t{w[0]} << 24) | (uint32_t{w[1]} << 16) | (uint32_t{w[2]} << 8) | w[3];
        bool carry = v == 0xFFFFFFFFu;
        v = carry ? 0 : v + 1;
        w[0] = static_cast<uint8_t>(v >> 24);
        w[1] = static_cast<uint8_t>(v >> 16);
        w[2] = static_cast<uint8_t>(v >> 8);
        w[3] = static_cast<uint8_t>(v);
        if (!carry) return;
    }
}

cAES::~cAES() {
    CryptoTerminate(m_ctx);
}

bool cAES::CryptoInit(CryptoContext& ctx, std::span<const uint8_t> password,
                      std::span<const uint8_t> salt, Bytes keyMaterial, int32_t keyLen) {
    ctx.keystream.clear();
    ctx.keystreamPos = 0;
    ctx.lastError.clear();
    // The material is zero-padded or cut to keyLen + 16 bytes: the key, then the counter block.
    // With keyLen 32 that is 48 bytes, and the HMAC key is bytes 16–47, overlapping the AES key's
    // tail and the counter.
    keyMaterial.resize(static_cast<size_t>(keyLen) + 16, 0);

    auto fail = [&](Status s) {
        ctx.lastError = s == kUnsupported ? "Unsupported encryption" : GetSystemMessage(s);
        return false;
    };
    // With neither password nor salt, the given material, zero-filled if absent, is used as it
    // stands; the raw-key and chunked calls rely on this.
    if (!password.empty() || !salt.empty()) {
        if (Status s = m_provider.Pbkdf2HmacSha512(password, salt, kIterations, keyMaterial))
            return fail(s);
    }
    if (Status s = m_provider.NewAesEcb(std::span(keyMaterial).first(keyLen), ctx.aesKey))
        return fail(s);
    std::copy_n(keyMaterial.begin() + keyLen, 16, ctx.counter.begin());
    ctx.hmacDigestLength = ICryptoProvider::kHmacSha256Length;
    const size_t hmacKeyStart = keyMaterial.size() - ctx.hmacDigestLength;
    if (Status s = m_provider.NewHmacSha256(std::span(keyMaterial).subspan(hmacKeyStart), ctx.hmac))
        return fail(s);
    return true;
}

bool cAES::CryptoCrypt(CryptoContext& ctx, std::span<uint8_t> data, bool hashBefore,
                       bool hashAfter) {
    auto fail = [&](Status s) {
        ctx.lastError = GetSystemMessage(s);
        return false;
    };
    if (hashBefore && ctx.hmac) {
        if (Status s = ctx.hmac->Update(data)) return fail(s);
    }
    size_t i = 0;
    // Use up the tail of the block that the previous call left.
    while (i < data.size() && ctx.keystreamPos % 16 != 0) {
        data[i++] ^= ctx.keystream[ctx.keystreamPos++];
    }
    const size_t n = data.size() - i;
    if (n > 0) {
        // Rounded up to whole blocks, each filled with the next counter value and encrypted in one
        // ECB call; n = 37 gives m = 48, three counter blocks.
        const size_t m = (n + 15) / 16 * 16;
        if (ctx.keystream.size() < m) ctx.keystream.resize(m);
        for (size_t slot = 0; slot < m; slot += 16) {
            std::memcpy(ctx.keystream.data() + slot, ctx.counter.data(), 16);
            IncrementCounter(ctx.counter);
        }
        if (Status s = ctx.aesKey->Encrypt(std::span(ctx.keystream).first(m))) return fail(s);
        const uint8_t* ks = ctx.keystream.data();
        uint8_t* d = data.data() + i;
        for (size_t k = 0; k < n; ++k) d[k] ^= ks[k];
        // The position is now relative to the fresh keystream. The unused rest of its last block
        // serves the next call.
        ctx.keystreamPos = static_cast<int32_t>(n);
    }
    if (hashAfter && ctx.hmac) {
        if (Status s = ctx.hmac->Update(data)) return fail(s);
    }
    return true;
}

void cAES::CryptoTerminate(CryptoContext& ctx) {
    ctx.hmac.reset();
    ctx.aesKey.reset();
}

bool cAES::AesCryptArray(std::span<uint8_t> baData, const AesArg& password, const AesArg& salt,
                         const AesArg& key, int32_t keyLen, std::string* error, Bytes* hmac) {
    // The first hmac byte, read as int8, picks when the MAC is taken: zero or negative hashes the
    // input before the transform, positive hashes the output after. A null or empty hmac hashes
    // nothing.
    bool hashBefore = false, hashAfter = false;
    if (hmac != nullptr && !hmac->empty()) {
        const auto h = static_cast<int8_t>((*hmac)[0]);
        hashBefore = h <= 0;
        hashAfter = h > 0;
    }
    const Bytes pwd = ArgBytes(password);
    // With no salt given, the password bytes also serve as the salt.
    const Bytes saltBytes = std::holds_alternative<std::monostate>(salt) ? pwd : ArgBytes(salt);
    Bytes material = std::holds_alternative<Bytes>(key) ? std::get<Bytes>(key) : Bytes{};
    // keyLen under 1 means AES-256.
    if (keyLen < 1) keyLen = 32;

    CryptoContext ctx;
    bool ok = CryptoInit(ctx, pwd, saltBytes, std::move(material), keyLen) &&
              CryptoCrypt(ctx, baData, hashBefore, hashAfter);
    if (ok && hmac != nullptr) {
        std::array<uint8_t, 32> digest{};
        if (Status s = ctx.hmac->Final(digest)) {
            ctx.lastError = GetSystemMessage(s);
            ok = false;
        } else {
            // The 32-byte tag is cut or zero-padded to the caller's size; a 16-byte hmac gets the
            // tag's first 16 bytes.
            const size_t n = std::min(hmac->size(), digest.size());
            std::fill(hmac->begin(), hmac->end(), 0);
            std::copy_n(digest.begin(), n, hmac->begin());
        }
    }
    if (!ok && error != nullptr) *error = ctx.lastError;
    CryptoTerminate(ctx);
    return ok;
}

bool cAES::AesKeystream(const std::string& password, size_t length, Bytes& out,
                        std::string* error) {
    // Transforming zeros yields the keystream itself, since CTR output is data XOR keystream.
    out.assign(length, 0);
    return AesCryptArray(out, password, {}, {}, 0, error);
}

Bytes cAES::AesEncryptByteArray(const std::string& sText, const std::string& sPassword) {
    Bytes data = ToUtf8Array(sText);
    std::string error;
    if (!AesCryptArray(data, ToUtf8Array(sPassword), {}, {}, 0, &error)) throw AesFailure(error);
    return data;
}

std::string cAES::AesDecryptByteArray(Bytes& baData, const std::string& sPassword) {
    std::string error;
    if (!AesCryptArray(baData, ToUtf8Array(sPassword), {}, {}, 0, &error)) throw AesFailure(error);
    return FromUtf8Array(baData);
}

std::string cAES::AesEncryptString(const std::string& sText, const AesArg& password) {
    Bytes data = ToUtf8Array(sText);
    std::string error;
    std::string out;
    if (const auto* raw = std::get_if<Bytes>(&password)) {
        // With password and salt both empty, CryptoInit skips PBKDF2 and uses the raw key as
        // material, zero-padded or cut to 48 bytes.
        if (!AesCryptArray(data, {}, Bytes{}, *raw, 32, &error)) throw AesFailure(error);
        out = ToBase64Array(data);
    } else {
        Bytes salt(8);
        if (Status s = m_provider.RandomBytes(salt)) throw AesFailure(GetSystemMessage(s));
        const Bytes pwd = ArgBytes(password);
        if (!AesCryptArray(data, pwd, salt, {}, 32, &error)) throw AesFailure(error);
        // The result is "Salted__", the 8 salt bytes, then the ciphertext, encoded as Base64 with
        // its line breaks removed afterwards.
        Bytes all(kSaltedMagic, kSaltedMagic + 8);
        all.insert(all.end(), salt.begin(), salt.end());
        all.insert(all.end(), data.begin(), data.end());
        out = ToBase64Array(all);
    }
    std::erase(out, '\r');
    std::erase(out, '\n');
    return out;
}

std::string cAES::AesDecryptString(const std::string& sEncr, const AesArg& password) {
    Bytes data = FromBase64Array(sEncr);
    std::string error;
    if (const auto* raw = std::get_if<Bytes>(&password)) {
        if (!AesCryptArray(data, {}, Bytes{}, *raw, 32, &error)) throw AesFailure(error);
        return FromUtf8Array(data);
    }
    const Bytes pwd = ArgBytes(password);
    Bytes salt;
    // Without a 16-byte "Salted__" header, salt stays an empty array rather than absent.
    // Derivation then uses the password with an empty salt, not the password as salt.
    if (data.size() >= 16 && std::memcmp(data.data(), kSaltedMagic, 8) == 0) {
        salt.assign(data.begin() + 8, data.begin() + 16);
        data.erase(data.begin(), data.begin() + 16);
    }
    if (!AesCryptArray(data, pwd, salt, {}, 32, &error)) throw AesFailure(error);
    return FromUtf8Array(data);
}

bool cAES::AesChunkedInit(const AesArg& key, int32_t keyLen) {
    CryptoTerminate(m_ctx);
    Bytes material = std::holds_alternative<Bytes>(key) ? std::get<Bytes>(key) : Bytes{};
    if (keyLen < 1) keyLen = 32;
    return CryptoInit(m_ctx, {}, {}, std::move(material), keyLen);
}

bool cAES::AesChunkedCryptArray(std::span<const uint8_t> baInput, Bytes& baOutput, bool final) {
    // Both objects are set only by a successful AesChunkedInit and are cleared by a final call, so
    // any use outside that span stops here.
    if (!m_ctx.aesKey || !m_ctx.hmac) {
        m_ctx.lastError = "AES chunked context not initialized";
        return false;
    }
    // The output is a copy of the input transformed in place. The counter and keystream position
    // in m_ctx carry over to the next chunk.
    baOutput.assign(baInput.begin(), baInput.end());
    const bool ok = CryptoCrypt(m_ctx, baOutput, false, false);
    if (final) CryptoTerminate(m_ctx);
    return ok;
}

std::string cAES::ToBase64Array(std::span<const uint8_t> baData) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    if (baData.empty()) return out;
    size_t lineLen = 0;
    auto put = [&](char c) {
        out += c;
        if (++lineLen == 64) {
            out += "\r\n";
            lineLen = 0;
        }
    };
    // Each 3 input bytes become 4 characters, and a short last group is padded with '='. Lines
    // break with CRLF after 64 characters, and a final partial line also ends in CRLF.
    for (size_t i = 0; i < baData.size(); i += 3) {
        const uint32_t b0 = baData[i];
        const uint32_t b1 = i + 1 < baData.size() ? baData[i + 1] : 0;
        const uint32_t b2 = i + 2 < baData.size() ? baData[i + 2] : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < baData.size() ? kAlphabet[(v >> 6) & 63] : '=');
        put(i + 2 < baData.size() ? kAlphabet[v & 63] : '=');
    }
    if (lineLen != 0) out += "\r\n";
    return out;
}

Bytes cAES::FromBase64Array(const std::string& sText) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : sText) {
        // Whitespace is skipped. Any character outside the alphabet, or any character after an
        // '=', makes the whole result empty.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int v = value(c);
        if (v < 0 || padding) return {};  // not Base64: nothing decodes
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // Bits collect six at a time, and each full byte is emitted as soon as it forms; fewer
        // than 8 bits left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

// The string's bytes are taken as they are, with no conversion.
Bytes cAES::ToUtf8Array(const std::string& sText) {
    return Bytes(sText.begin(), sText.end());
}

std::string cAES::FromUtf8Array(std::span<const uint8_t> baText) {
    return text::ToValidUtf8({reinterpret_cast<const char*>(baText.data()), baText.size()});
}

std::string cAES::GetSystemMessage(uint32_t lLastDllError) {
    return qrvn::GetSystemMessage(lLastDllError);
}

}  // namespace qrvn::crypto
