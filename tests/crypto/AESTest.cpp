/*
 * Tests cAES in its two modes and its text helpers. The chunked mode takes 48 bytes of raw
 * material, a 32-byte key then a 16-byte initial counter, and carries one CTR keystream across
 * calls until a call marked final closes it. The array mode derives that material from a password
 * with PBKDF2-HMAC-SHA512, using the password as salt when none is given, and restarts the counter
 * on every call. Results are checked against published vectors, against each other, and against
 * the openssl command line when it is installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/CryptoProvider.h"
#include "crypto/cAES.h"
#include "support/PeerTools.h"

namespace qrvn::crypto {
namespace {

// Reads two hex digits per byte, so an odd trailing digit is ignored.
Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const Bytes& b) {
    // Lowercase, high nibble first, to match the literal vectors: 0xA5 becomes "a5".
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

TEST(AES, ChunkedRawKeyReproducesSp800_38aCtrAes256) {
    // F.5.5: key, then the initial counter block as the last 16 bytes of key material.
    const Bytes material =
        Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"
            "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const Bytes plain =
        Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher =
        "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
        "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";
    // Passing true as the last argument makes the call final; the four-block vector is done in one
    // call.
    cAES aes;
    ASSERT_TRUE(aes.AesChunkedInit(material));
    Bytes out;
    ASSERT_TRUE(aes.AesChunkedCryptArray(plain, out, true));
    EXPECT_EQ(ToHex(out), cipher);
    // The context is closed by Final.
    EXPECT_FALSE(aes.AesChunkedCryptArray(plain, out, false));
    // A call after the final one returns false and leaves this exact text as the last error.
    EXPECT_EQ(aes.AesChunkedGetLastError(), "AES chunked context not initialized");
}

TEST(AES, ChunkedPiecesContinueOneStream) {
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // 49 bytes are three whole blocks and one byte more, so the last block is partial.
    Bytes data(49);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    cAES whole, pieces;
    Bytes expected, part, got;
    ASSERT_TRUE(whole.AesChunkedInit(key));
    ASSERT_TRUE(whole.AesChunkedCryptArray(data, expected, true));
    ASSERT_TRUE(pieces.AesChunkedInit(key));
    // The pieces end at offsets 5, 16 and 49: inside the first block, on a block boundary, then
    // across two boundaries into a partial block; each passes false so the context stays open.
    size_t off = 0;
    for (size_t n : {5u, 11u, 33u}) {
        ASSERT_TRUE(pieces.AesChunkedCryptArray(std::span(data).subspan(off, n), part, false));
        got.insert(got.end(), part.begin(), part.end());
        off += n;
    }
    EXPECT_EQ(got, expected);
}

TEST(AES, CounterCarriesAcrossWords) {
    // The counter is one big-endian 128-bit number: ending 05 FF FF FF FF, plus one carries
    // through bytes 15 to 12 into byte 11, giving 06 00 00 00 00.
    std::array<uint8_t, 16> c{};
    c.fill(0);
    for (int i = 12; i < 16; ++i) c[i] = 0xFF;
    c[11] = 0x05;
    IncrementCounter(c);
    EXPECT_EQ(c[11], 0x06);
    EXPECT_EQ(c[12] | c[13] | c[14] | c[15], 0);
    c.fill(0xFF);
    IncrementCounter(c);  // wraps at 2^128
    EXPECT_EQ(c, (std::array<uint8_t, 16>{}));

    // The same carry inside the keystream: a block ending in FF FF FF FF, then one more.
    Bytes material(48, 0);
    // Bytes 32 to 47 of the material are the initial counter, so bytes 44 to 47 are its last word.
    for (int i = 44; i < 48; ++i) material[i] = 0xFF;
    // Byte 43 is counter byte 11, the one the carry reaches.
    Bytes expectedNext(48, 0);
    expectedNext[43] = 1;  // counter ...00000001 00000000
    cAES a, b;
    Bytes two, second;
    ASSERT_TRUE(a.AesChunkedInit(material));
    // With a zero plaintext the output is the keystream itself, so the second block of a must
    // equal the first block of b.
    ASSERT_TRUE(a.AesChunkedCryptArray(Bytes(32, 0), two, true));
    ASSERT_TRUE(b.AesChunkedInit(expectedNext));
    ASSERT_TRUE(b.AesChunkedCryptArray(Bytes(16, 0), second, true));
    EXPECT_EQ(Bytes(two.begin() + 16, two.end()), second);
}

TEST(AES, Pbkdf2HmacSha512MatchesPublishedVector) {
    // One iteration and 64 bytes, a single SHA-512 output, through the default provider rather
    // than cAES.
    Bytes out(64);
    const std::string p = "password", s = "salt";
    ASSERT_EQ(DefaultCryptoProvider().Pbkdf2HmacSha512(
                  {reinterpret_cast<const uint8_t*>(p.data()), p.size()},
                  {reinterpret_cast<const uint8_t*>(s.data()), s.size()}, 1, out),
              kOk);
    EXPECT_EQ(ToHex(out),
              "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
              "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce");
}

TEST(AES, CryptArrayIsItsOwnInverseAndRestartsPerCall) {
    cAES aes;
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    const Bytes original = data;
    // The transform is an XOR with the keystream, so it keeps the length and a second call with
    // the same password restores the data.
    ASSERT_TRUE(aes.AesCryptArray(data, std::string("pass12345")));
    EXPECT_EQ(data.size(), original.size());
    EXPECT_NE(data, original);
    Bytes withSalt = original;
    // The third argument is the salt; passing the password itself gives the same bytes as leaving
    // it out.
    ASSERT_TRUE(aes.AesCryptArray(withSalt, std::string("pass12345"), std::string("pass12345")));
    EXPECT_EQ(withSalt, data);  // absent salt = the password
    ASSERT_TRUE(aes.AesCryptArray(data, std::string("pass12345")));
    EXPECT_EQ(data, original);

    // Two halves in separate calls both start from the initial counter.
    Bytes whole = original, first(original.begin(), original.begin() + 37),
          second(original.begin() + 37, original.end());
    aes.AesCryptArray(whole, std::string("k"));
    aes.AesCryptArray(first, std::string("k"));
    aes.AesCryptArray(second, std::string("k"));
    // The first 37 bytes agree because both calls start at the initial counter; the rest differ
    // because second restarts there instead of continuing at byte 37, inside the third block.
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 37), first);
    EXPECT_NE(Bytes(whole.begin() + 37, whole.end()), second);
}

TEST(AES, NothingGivenMeansAllZeroKeyAndCounter) {
    cAES aes;
    Bytes viaArray(32, 0), viaRaw;
    ASSERT_TRUE(aes.AesCryptArray(viaArray));
    ASSERT_TRUE(aes.AesChunkedInit(Bytes(48, 0)));
    ASSERT_TRUE(aes.AesChunkedCryptArray(Bytes(32, 0), viaRaw, true));
    EXPECT_EQ(viaArray, viaRaw);
    // AES-256 of the zero block under the zero key.
    EXPECT_EQ(ToHex(Bytes(viaArray.begin(), viaArray.begin() + 16)),
              "dc95c078a2408989ad48a21492842087");
}

TEST(AES, KeyLengthsAndHmac) {
    cAES aes;
    Bytes d(20, 1);
    // The fifth argument is a key length: 24 is accepted, while 20 is refused with an error text
    // carrying the " &H" code suffix and no line break.
    EXPECT_TRUE(aes.AesCryptArray(d, std::string("pw"), {}, {}, 24));
    std::string error;
    EXPECT_FALSE(aes.AesCryptArray(d, std::string("pw"), {}, {}, 20, &error));
    EXPECT_NE(error.find(" &H"), std::string::npos);
    EXPECT_EQ(error.find("\r\n"), std::string::npos);

    Bytes mac(40, 1);  // positive first byte: hash after the transform
    Bytes data(10, 3);
    // The mac buffer is also the output: bytes 32 to 39 of the 40-byte buffer come back zero.
    ASSERT_TRUE(aes.AesCryptArray(data, std::string("pw"), {}, {}, 0, nullptr, &mac));
    EXPECT_EQ(Bytes(mac.begin() + 32, mac.end()), Bytes(8, 0));
    Bytes shortMac(4, 0);  // zero: hash before
    Bytes data2(10, 3);
    ASSERT_TRUE(aes.AesCryptArray(data2, std::string("pw"), {}, {}, 0, nullptr, &shortMac));
    // Hashing before and after the transform gives different values, which the first four bytes
    // already show.
    EXPECT_NE(Bytes(mac.begin(), mac.begin() + 4), shortMac);
}

TEST(AES, Base64LinesAndTolerance) {
    EXPECT_EQ(cAES::ToBase64Array({}), "");
    const Bytes data(60, 'x');  // 80 characters: one full line and one of 16
    const std::string b64 = cAES::ToBase64Array(data);
    // Lines hold 64 characters and each, the last included, ends in CRLF: 64 + 2 + 16 + 2 = 84.
    ASSERT_EQ(b64.size(), 80u + 4u);
    EXPECT_EQ(b64.substr(64, 2), "\r\n");
    EXPECT_EQ(b64.substr(b64.size() - 2), "\r\n");
    EXPECT_EQ(cAES::FromBase64Array(b64), data);
    // Decoding skips spaces and line breaks; any other character outside the alphabet makes the
    // whole result empty.
    EXPECT_EQ(cAES::FromBase64Array(" Zm9v\r\nYmFy "), Bytes({'f', 'o', 'o', 'b', 'a', 'r'}));
    EXPECT_TRUE(cAES::FromBase64Array("not base64!").empty());
}

TEST(AES, SaltedTextsRoundTripAndEdgeCases) {
    cAES aes;
    const std::string text(200, 'q');
    const std::string enc = aes.AesEncryptString(text, std::string("pw"));
    EXPECT_EQ(enc.find_first_of("\r\n"), std::string::npos);
    // The decoded form is "Salted__", an 8-byte salt, then a ciphertext as long as the text, hence
    // 16 more bytes.
    EXPECT_EQ(cAES::FromBase64Array(enc).size(), 16 + text.size());
    EXPECT_EQ(aes.AesDecryptString(enc, std::string("pw")), text);
    // Exactly "Salted__" plus a salt decrypts to nothing.
    EXPECT_EQ(aes.AesDecryptString(cAES::ToBase64Array(Bytes{'S', 'a', 'l', 't', 'e', 'd', '_', '_',
                                                             1, 2, 3, 4, 5, 6, 7, 8}),
                                   std::string("pw")),
              "");
    // Without the prefix the whole text is ciphertext under an empty salt.
    Bytes raw = cAES::ToUtf8Array("hello");
    // An explicit empty salt, the case the decoder falls back to when the prefix is missing.
    ASSERT_TRUE(aes.AesCryptArray(raw, std::string("pw"), Bytes{}));
    EXPECT_EQ(aes.AesDecryptString(cAES::ToBase64Array(raw), std::string("pw")), "hello");
    // A byte-array password is raw key material: no salt, no prefix.
    const Bytes key(48, 9);
    // 48 bytes are a whole key and counter, used as given, so the output is as long as the text.
    const std::string rawEnc = aes.AesEncryptString("abc", key);
    EXPECT_EQ(cAES::FromBase64Array(rawEnc).size(), 3u);
    EXPECT_EQ(aes.AesDecryptString(rawEnc, key), "abc");
}

TEST(AES, SaltedTextsInteroperateWithOpensslEnc) {
    QRVN_REQUIRE_PROGRAM("openssl");
    cAES aes;
    const std::string text =
        "The quick brown fox jumps over the lazy dog, twice over: " + std::string(100, 'z') +
        " caf\xC3\xA9";
    // Both directions share these settings: AES-256 in CTR mode, PBKDF2 with SHA-512 and 10000
    // iterations, base64 on a single line.
    const std::vector<std::string> common = {"openssl", "enc",   "-aes-256-ctr", "-pbkdf2",
                                             "-iter",   "10000", "-md",          "sha512",
                                             "-a",      "-A",    "-pass",        "pass:s3cr3t pw"};
    // Ours to openssl.
    auto dec = common;
    dec.push_back("-d");
    // Our output has no line break, so one is added to end the base64 line openssl reads.
    auto r = test::RunProgram(dec, aes.AesEncryptString(text, std::string("s3cr3t pw")) + "\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    // openssl to ours.
    r = test::RunProgram(common, text);
    ASSERT_EQ(r.status, 0);
    std::string line = r.out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_EQ(aes.AesDecryptString(line, std::string("s3cr3t pw")), text);
}

TEST(AES, KeyDerivationMatchesOpensslKdf) {
    QRVN_REQUIRE_PROGRAM("openssl");
    // The engine's case: 48 bytes from the password with the password as salt.
    auto r = test::RunProgram({"openssl", "kdf", "-keylen", "48", "-kdfopt", "digest:SHA512",
                               "-kdfopt", "pass:abcdefQRV", "-kdfopt", "salt:abcdefQRV", "-kdfopt",
                               "iter:10000", "PBKDF2"});
    ASSERT_EQ(r.status, 0);
    std::string expected;
    // Only the hex digits of openssl's output are kept, lowercased, so separators and the newline
    // drop out.
    for (char c : r.out)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            expected += static_cast<char>(std::tolower(c));
    cAES aes, raw;
    Bytes viaPassword(64, 0), viaMaterial;
    // 64 zero bytes become the keystream itself, comparable with the chunked result from openssl's
    // material.
    ASSERT_TRUE(aes.AesCryptArray(viaPassword, std::string("abcdefQRV")));
    ASSERT_TRUE(raw.AesChunkedInit(Hex(expected)));
    ASSERT_TRUE(raw.AesChunkedCryptArray(Bytes(64, 0), viaMaterial, true));
    EXPECT_EQ(viaPassword, viaMaterial);
}

TEST(AES, SystemMessageFormat) {
    // A known code gives the system text, then " &H" and the code in uppercase hex; an unknown one
    // leaves only the suffix.
    EXPECT_EQ(cAES::GetSystemMessage(2), "No such file or directory &H2");
    EXPECT_EQ(cAES::GetSystemMessage(0xDEAD), " &HDEAD");
}

}  // namespace
}  // namespace qrvn::crypto
