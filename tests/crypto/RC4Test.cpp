#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/cRC4.h"

namespace qrvn::crypto {
namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct Rfc6229Case {
    std::string key;  // key bytes as a text of single-byte characters
    size_t offset;
    std::string keystream;
};

// RFC 6229, offsets 0 and 16 (and later ones, past many wraps of the index) of the
// keystream.
TEST(RC4, MatchesRfc6229Vectors) {
    const Rfc6229Case cases[] = {
        {"\x01\x02\x03\x04\x05", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"\x01\x02\x03\x04\x05", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"\x01\x02\x03\x04\x05", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"\x01\x02\x03\x04\x05", 1520, "3294f744d8f9790507e70f62e5bbceea"},
        {"\x01\x02\x03\x04\x05", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 0,
         "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 3056,
         "fabeb76028ade2d0e48722e46c4615a3"},
        {"\x01\x02\x03\x04\x05\x06\x07", 0, "293f02d47f37c9b633f2af5285feb46b"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buf(c.offset + 16, 0);
        cRC4 rc4;
        rc4.EncryptByte(buf, c.key);
        std::vector<uint8_t> got(buf.begin() + static_cast<long>(c.offset), buf.end());
        EXPECT_EQ(got, Hex(c.keystream)) << "offset " << c.offset << " key length " << c.key.size();
    }
}

TEST(RC4, EveryCallRestartsTheKeystream) {
    cRC4 rc4;
    std::vector<uint8_t> a(100, 7), b(100, 7);
    rc4.EncryptByte(a, "secret");
    rc4.EncryptByte(b, "secret");
    EXPECT_EQ(a, b);
    rc4.DecryptByte(a);  // no key: the one in force
    EXPECT_EQ(a, std::vector<uint8_t>(100, 7));
}

TEST(RC4, CryptAtGivesTheKeystreamFromAnyOffset) {
    cRC4 rc4;
    std::vector<uint8_t> whole(5000, 0);
    rc4.EncryptByte(whole, "Key\xC3\xA4");
    for (const auto& [offset, n] :
         {std::pair<uint64_t, size_t>{0, 7}, {1, 1}, {255, 3}, {256, 300}, {4990, 10}}) {
        std::vector<uint8_t> got(n, 0x5A);
        rc4.CryptAt(got, offset, "Key\xC3\xA4");
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(got[i], 0x5A ^ whole[offset + i]) << offset << "+" << i;
    }
}

// The keystream laid over data in pieces of odd sizes, with odd skips between them, is
// the one of a single call: the state carried from one piece to the next is whole.
TEST(RC4, StreamInOddPiecesMatchesOneCall) {
    cRC4 rc4;
    rc4.Key("Piece\xC3\xA9");
    std::vector<uint8_t> whole(20000, 0);
    rc4.EncryptByte(whole);
    cRC4::Stream stream(rc4);
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0, piece = 1;
        while (at < whole.size()) {
            const size_t n = std::min(piece, whole.size() - at);
            std::vector<uint8_t> got(n, 0xA5);
            stream.Xor(got.data(), n);
            for (size_t k = 0; k < n; ++k)
                ASSERT_EQ(got[k], 0xA5 ^ whole[at + k]) << "pass " << pass << " byte " << at + k;
            at += n;
            const size_t skip = std::min<size_t>(piece % 5, whole.size() - at);
            stream.Skip(skip);
            at += skip;
            piece = piece * 3 % 1021 + 2;  // 1, 5, 17, 53, ... both odd and even, past 8
        }
        stream.Restart();
    }
}

TEST(RC4, EmptyKeyArgumentKeepsTheCurrentKey) {
    cRC4 withKey, keyed;
    std::vector<uint8_t> a(16, 0), b(16, 0);
    keyed.Key("abcde");
    keyed.EncryptByte(a, "");
    withKey.EncryptByte(b, "abcde");
    EXPECT_EQ(a, b);
}

TEST(RC4, NoKeyEverSetLeavesDataUnchanged) {
    // The permutation starts all zero, so the keystream is zero bytes.
    cRC4 rc4;
    std::vector<uint8_t> a(8, 0x5A);
    rc4.EncryptByte(a);
    EXPECT_EQ(a, std::vector<uint8_t>(8, 0x5A));
}

TEST(RC4, StringsInHexRoundTrip) {
    cRC4 rc4;
    EXPECT_EQ(rc4.EncryptString("", "k1234", true), "");
    const std::string hex = rc4.EncryptString("Plaintext", "Key", true);
    EXPECT_EQ(hex, "BBF316E8D940AF0AD3");  // the classic Wikipedia vector
    std::string in = hex;
    EXPECT_EQ(rc4.DecryptString(in, "Key", true), "Plaintext");
    EXPECT_NE(in, hex);  // the caller's text was replaced by the decoded one
    // A byte of value 10 is written as two digits.
    std::string ten = "\n";
    cRC4 none;
    EXPECT_EQ(none.EncryptString(ten, "", true), "0A");
}

TEST(RC4, NonAsciiTextsSurviveTheSingleByteRoundTrip) {
    cRC4 rc4;
    const std::string text = "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC";  // "déjà €"
    std::string enc = rc4.EncryptString(text, "cl\xC3\xA9s");
    EXPECT_EQ(rc4.DecryptString(enc, "cl\xC3\xA9s"), text);
}

}  // namespace
}  // namespace qrvn::crypto
