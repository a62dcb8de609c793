#include <gtest/gtest.h>

#include <regex>

#include "base/TextCodec.h"
#include "crypto/KeyMaterialCache.h"
#include "crypto/cAES.h"
#include "crypto/cRC4.h"
#include "engine/EncHeader.h"
#include "engine/EngineLog.h"
#include "engine/cFile.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

std::string EngineLogOfToday(const std::string& folder) {
    char name[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(name, sizeof name, "arch_%d_%m_%Y.log", &tm);
    return ReadFileBytes(folder + name);
}

EncHeader Build(const std::string& name, const std::string& pwd, bool zip, int32_t type,
                int64_t size = 0) {
    crypto::cRC4 rc4;
    crypto::KeyMaterialCache keys;
    return BuildHeader(name, pwd, zip, type, size, rc4, keys);
}

// Writes a header followed by `payload` as an encrypted file would be laid out.
void WriteEncrypted(const std::string& path, const EncHeader& h, const std::string& payload = {}) {
    WriteFileBytes(path, std::string(h.bytes.begin(), h.bytes.end()) + payload);
}

TEST(Header, ReadsBackNameFlagAndTypeForEachCipherAndZipFlag) {
    test::TempDir dir;
    for (int32_t type : {encRC4, encAES}) {
        for (bool zip : {false, true}) {
            WriteEncrypted(dir / "f", Build("report.doc", "passw0rd", zip, type, 0));
            cFile engine;
            engine.FileCheckSum(dir.path(), "f", "passw0rd");
            EXPECT_TRUE(engine.IsEncrypted());
            EXPECT_TRUE(engine.IsPwdChecked());
            EXPECT_EQ(engine.EncFileName(), "report.doc");
            EXPECT_EQ(engine.IsZip(), zip);
            EXPECT_EQ(engine.EncType(), type);
        }
    }
}

// The suffix's material is written out in the source: it must be what the suffix derives.
TEST(Header, TheSuffixMaterialIsWhatTheSuffixDerives) {
    const auto& suffix = KeySuffix();
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(suffix.data()),
                                        suffix.size());
    std::array<uint8_t, 48> derived{};
    ASSERT_EQ(crypto::DefaultCryptoProvider().Pbkdf2HmacSha512(text, text, 10000, derived),
              crypto::kOk);
    EXPECT_EQ(derived, kKeySuffixMaterial);
}

TEST(Header, FixedBytesAndDeterminism) {
    const EncHeader a = Build("a.txt", "secret", false, encAES, 1000);
    const EncHeader b = Build("a.txt", "secret", false, encAES, 1000);
    EXPECT_EQ(a.bytes, b.bytes);  // nothing random enters the format
    EXPECT_EQ(a.bytes[185] | a.bytes[186] | a.bytes[187], 0);
    const uint8_t offset[] = {0x90, 0xAB, 0x1E, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(offset), std::end(offset), a.bytes.begin() + 196));
    // 1000 bytes are stored as 10000000, little-endian.
    EXPECT_EQ(a.bytes[188], 0x80);
    EXPECT_EQ(a.bytes[189], 0x96);
    EXPECT_EQ(a.bytes[190], 0x98);
    EXPECT_EQ(HeaderDataSize(a), 1000);
    EXPECT_EQ(HeaderDataOffset(a), 201);
}

TEST(Header, CheckFieldsAreTheCipherOfTheKeyTexts) {
    // The cached derivations must leave the fields exactly as the cipher makes them.
    const std::string pwd = "pa\xC3\xA9ss";
    for (int32_t type : {encRC4, encAES}) {
        const EncHeader h = Build("a.txt", pwd, false, type, 5);
        crypto::cAES aes;
        crypto::Bytes keyCheck(EncHeader::kKeyCheckSize), pwdCheck(EncHeader::kPwdCheckSize);
        StringToArray(text::ToSingleByte(KeySuffix()), keyCheck);
        StringToArray(text::ToSingleByte(pwd + KeySuffix()), pwdCheck);
        ASSERT_TRUE(aes.AesCryptArray(keyCheck, KeySuffix()));
        ASSERT_TRUE(aes.AesCryptArray(pwdCheck, pwd + KeySuffix()));
        EXPECT_TRUE(std::equal(keyCheck.begin(), keyCheck.end(),
                               h.bytes.begin() + EncHeader::kKeyCheckOffset));
        EXPECT_TRUE(std::equal(pwdCheck.begin(), pwdCheck.end(),
                               h.bytes.begin() + EncHeader::kPwdCheckOffset));
    }
}

TEST(Header, WrongPasswordIsToldFromAForeignFile) {
    test::TempDir dir;
    WriteEncrypted(dir / "ours", Build("x", "right1", false, encRC4));
    cFile engine;
    engine.FileCheckSum(dir.path(), "ours", "wrong1");
    EXPECT_TRUE(engine.IsEncrypted());
    EXPECT_FALSE(engine.IsPwdChecked());
    EXPECT_EQ(engine.EncFileName(), "");
    EXPECT_EQ(engine.EncType(), 0);

    // A changed key check, a plain file and a file shorter than a header are not ours.
    std::string bytes = ReadFileBytes(dir / "ours");
    bytes[0] ^= 1;
    WriteFileBytes(dir / "changed", bytes);
    WriteFileBytes(dir / "plain", std::string(500, 'x'));
    WriteFileBytes(dir / "tiny", "abc");
    for (const char* name : {"changed", "plain", "tiny"}) {
        engine.FileCheckSum(dir.path(), name, "right1");
        EXPECT_FALSE(engine.IsEncrypted()) << name;
        EXPECT_FALSE(engine.IsPwdChecked()) << name;
    }
}

TEST(Header, NonAsciiNamesRoundTripAndLongNamesAreCutAndLogged) {
    test::ScopedLogDir logs;
    test::TempDir dir;
    const std::string name = "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";
    WriteEncrypted(dir / "f", Build(name, "pa\xC3\xA9ss", false, encAES));
    cFile engine;
    engine.FileCheckSum(dir.path(), "f", "pa\xC3\xA9ss");
    EXPECT_EQ(engine.EncFileName(), name);

    // 149 ASCII bytes and then a two-byte character: cut before the character.
    const std::string longName = std::string(149, 'n') + "\xC3\xA9" + std::string(49, 'z');
    WriteEncrypted(dir / "g", Build(longName, "secret", false, encRC4));
    engine.FileCheckSum(dir.path(), "g", "secret");
    EXPECT_EQ(engine.EncFileName(), std::string(149, 'n'));
    EXPECT_NE(EngineLogOfToday(logs.path()).find("- cFile.StringToArray()\r\n"), std::string::npos);
}

TEST(EngineLog, EntriesOfOneDayShareOneFileInOrder) {
    test::ScopedLogDir logs;
    LogEngineFailure("cFile.FileEncrypt()", 7, "first");
    LogEngineFailure("cFile.FileDecrypt()", 53, "");
    const std::string log = EngineLogOfToday(logs.path());
    const std::regex entry(
        "\\d\\d\\.\\d\\d\\.\\d\\d- cFile\\.FileEncrypt\\(\\)\r\nErrore N\\.: 7\r\n Desc\\.: "
        "first\r\n\r\n"
        "\\d\\d\\.\\d\\d\\.\\d\\d- cFile\\.FileDecrypt\\(\\)\r\nErrore N\\.: 53\r\n Desc\\.: "
        "[^\r\n]* &H[0-9A-F]+\r\n\r\n");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;
}

}  // namespace
}  // namespace qrvn
