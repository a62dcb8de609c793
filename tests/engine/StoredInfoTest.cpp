// What an encrypted file tells with the password, without being decrypted: the stored name,
// cipher, compression and original size, for files written by earlier builds, masked names,
// and compressed files whose archive directory lies past the first chunk.
#include <gtest/gtest.h>

#include <string>

#include "engine/StoredInfo.h"
#include "engine/cFile.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using S = StoredInfo::Status;

// Encrypts folder/name to out/dest as a run does, deflated first when zip.
void Encrypt(const TempDir& folder, const std::string& name, const TempDir& out,
             const std::string& dest, const std::string& pwd, bool zip, int32_t type) {
    cFile engine;
    std::string from = folder.path();
    TempDir packed;
    if (zip) {
        ASSERT_EQ(engine.ZipFile(folder.path(), name, packed.path(), name, pwd), name);
        from = packed.path();
    }
    engine.FileCheckSum(from, name, pwd);
    ASSERT_EQ(engine.FileEncrypt(from, name, out.path(), dest, pwd, zip, type), dest);
}

TEST(StoredInfo, SampleFilesAndMaskedNamesGiveTheirNameCipherFlagAndSize) {
    const std::string intl =
        "Gr\xC3\xBC\xC3\x9F"
        "e-\xE2\x82\xAC.txt";
    // The sizes of the samples' plain texts (SampleFilesTest has them whole).
    const struct {
        std::string file, password, stored;
        int32_t type;
        bool zip;
        int64_t size;
    } samples[] = {
        {"rc4.txt.QRVN", "secret1", "rc4.txt", encRC4, false, 84},
        {"aes.txt.QRVN", "secret1", "aes.txt", encAES, false, 84},
        {"rc4zip.txt.QRVN", "secret1", "rc4zip.txt", encRC4, true, 87},
        {"aeszip.txt.QRVN", "secret1", "aeszip.txt", encAES, true, 87},
        {intl + ".QRVN", "p\xC3\xA4ssw\xC3\xB6rd", intl, encAES, true, 41},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.file);
        // Under its own name and under a masked one: the header decides, not the name.
        for (const std::string& as :
             {s.file, std::string("k3f9q.QRVN"), std::string("File 12.xyz")}) {
            TempDir in;
            WriteFileBytes(in / as, ReadFileBytes(std::string(QRVN_SAMPLES_DIR "/") + s.file));
            StoredInfoReader reader(s.password);
            const StoredInfo info = reader.Read(in / as);
            ASSERT_EQ(info.status, S::Listed) << info.why;
            EXPECT_EQ(info.storedName, s.stored);
            EXPECT_EQ(info.encType, s.type);
            EXPECT_EQ(info.zip, s.zip);
            EXPECT_EQ(info.size, s.size);
            if (s.zip) EXPECT_EQ(info.entryName, s.stored);

            StoredInfoReader wrong("secret2");
            EXPECT_EQ(wrong.Read(in / as).status, S::WrongPassword);
        }
    }
}

// Every chunk restarts the keystream: a directory read at the wrong keystream offset, or
// across a chunk boundary as one piece, would not parse. 8 MiB + 70 KiB of random bytes
// deflate to an archive whose end lies inside the second chunk.
TEST(StoredInfo, ArchiveDirectoryPastTheFirstChunkForBothCiphers) {
    TempDir in;
    const std::string data = test::RandomBytes(cFile::kChunkSize + 70000, 7);
    WriteFileBytes(in / "big.bin", data);
    for (int32_t type : {encRC4, encAES}) {
        SCOPED_TRACE(type);
        TempDir out;
        Encrypt(in, "big.bin", out, "x.QRVN", "pass123", true, type);
        ASSERT_GT(ReadFileBytes(out / "x.QRVN").size(), size_t{cFile::kChunkSize} + 201);
        StoredInfoReader reader("pass123");
        const StoredInfo info = reader.Read(out / "x.QRVN");
        ASSERT_EQ(info.status, S::Listed) << info.why;
        EXPECT_EQ(info.size, static_cast<int64_t>(data.size()));
        EXPECT_EQ(info.storedName, "big.bin");
    }
}

TEST(StoredInfo, FilesThatCannotBeListedSayWhy) {
    TempDir in, out;
    WriteFileBytes(in / "plain.txt", "not ours, and longer than a header could be? no.");
    WriteFileBytes(in / "empty", "");
    WriteFileBytes(in / "doc.txt", std::string(5000, 'a'));
    Encrypt(in, "doc.txt", out, "doc.txt.QRVN", "pass123", true, encAES);
    const std::string whole = ReadFileBytes(out / "doc.txt.QRVN");
    // Cut short: the header's size no longer matches.
    WriteFileBytes(out / "cut.QRVN", whole.substr(0, whole.size() - 10));
    // The archive's end records overwritten: its directory cannot be found.
    std::string noEnd = whole;
    for (size_t i = noEnd.size() - 22; i < noEnd.size(); ++i) noEnd[i] = 0;
    WriteFileBytes(out / "noend.QRVN", noEnd);
    ASSERT_EQ(::symlink((out / "doc.txt.QRVN").c_str(), (out / "link.QRVN").c_str()), 0);

    StoredInfoReader reader("pass123");
    EXPECT_EQ(reader.Read(out / "doc.txt.QRVN").status, S::Listed);
    EXPECT_EQ(reader.Read(in / "plain.txt").status, S::NotEncrypted);
    EXPECT_EQ(reader.Read(in / "empty").status, S::NotEncrypted);
    EXPECT_EQ(reader.Read(in / "missing").status, S::Missing);
    EXPECT_EQ(reader.Read(in.path()).status, S::Unreadable);  // a folder
    EXPECT_EQ(reader.Read(out / "cut.QRVN").status, S::Damaged);
    EXPECT_EQ(reader.Read(out / "noend.QRVN").status, S::Damaged);
    const StoredInfo link = reader.Read(out / "link.QRVN");
    EXPECT_EQ(link.status, S::Unreadable);
    EXPECT_EQ(link.why, "a symbolic link");
}

}  // namespace
}  // namespace qrvn
