// Files written by an earlier build, kept in the tree: every later build must read them
// back and write the same bytes again, or files on people's disks become unreadable.
#include <gtest/gtest.h>

#include <string>

#include "engine/cFile.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The plain text each ASCII sample was made from; the key puts the sample's own name into it, so
// no two samples share content.
std::string Content(const std::string& key) {
    return "Sample " + key +
           ": the quick brown fox jumps over the lazy dog.\nLine two, with a tab\there.\n";
}

TEST(SampleFiles, DecryptToTheirContentAndEncryptToTheSameBytes) {
    // The literal is split after each escape that a hex digit follows, because a \x escape keeps
    // reading hex digits and would otherwise swallow the 'e'.
    const std::string intl =
        "Gr\xC3\xBC\xC3\x9F"
        "e-\xE2\x82\xAC.txt";
    // For each sample: its file on disk, its password, the name its header stores, its cipher, its
    // compression flag and the plain text it must decrypt to.
    const struct {
        std::string file, password, stored;
        int32_t type;
        bool zip;
        std::string content;
    } samples[] = {
        {"rc4.txt.QRVN", "secret1", "rc4.txt", encRC4, false, Content("rc4")},
        {"aes.txt.QRVN", "secret1", "aes.txt", encAES, false, Content("aes")},
        {"rc4zip.txt.QRVN", "secret1", "rc4zip.txt", encRC4, true, Content("rc4zip")},
        {"aeszip.txt.QRVN", "secret1", "aeszip.txt", encAES, true, Content("aeszip")},
        {intl + ".QRVN", "p\xC3\xA4ssw\xC3\xB6rd", intl, encAES, true,
         "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln: \xE2\x82\xAC"
         "uro, na\xC3\xAFve caf\xC3\xA9.\n"},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string original = ReadFileBytes(std::string(QRVN_SAMPLES_DIR "/") + s.file);
        // Each sample must be longer than the 201 bytes compared below, so a truncated or empty
        // sample cannot pass that comparison.
        ASSERT_GT(original.size(), 201u);
        TempDir in, work, out;
        WriteFileBytes(in / s.file, original);

        cFile engine;
        // FileCheckSum checks the password and loads the header fields that the next four lines
        // read, so it must come before them.
        engine.FileCheckSum(in.path(), s.file, s.password);
        ASSERT_TRUE(engine.IsPwdChecked());
        EXPECT_EQ(engine.EncFileName(), s.stored);
        EXPECT_EQ(engine.EncType(), s.type);
        EXPECT_EQ(engine.IsZip(), s.zip);
        const std::string r = engine.FileDecrypt(in.path(), s.file, work.path(), {}, s.password);
        ASSERT_EQ(r, s.stored);
        std::string plainFolder = work.path();
        if (s.zip) {
            // The archive is renamed before unpacking, so a result equal to the stored name can
            // only come from the entry inside the archive.
            ASSERT_TRUE(::rename((work / r).c_str(), (work / "archive").c_str()) == 0);
            ASSERT_EQ(engine.UnzipFile(work.path(), "archive", out.path(), s.password), s.stored);
            plainFolder = out.path();
        }
        // The folder and the name are joined by plain concatenation, so path() is relied on to end
        // with a separator.
        EXPECT_EQ(ReadFileBytes(plainFolder + s.stored), s.content);

        // Again, from the plain file: without compression the bytes are the same to the
        // last one; the archive holds random bytes, so there the header must match.
        TempDir again;
        std::string source = s.stored, sourceFolder = plainFolder;
        if (s.zip) {
            // The repacked archive gets the stored name back, so the name FileEncrypt records
            // matches the sample's.
            ASSERT_EQ(engine.ZipFile(plainFolder, s.stored, again.path(), "packed", s.password),
                      "packed");
            ASSERT_TRUE(::rename((again / "packed").c_str(), (again / s.stored).c_str()) == 0);
            source = s.stored;
            sourceFolder = again.path();
        }
        engine.FileCheckSum(sourceFolder, source, s.password);
        ASSERT_EQ(engine.FileEncrypt(sourceFolder, source, again.path(), "re.QRVN", s.password,
                                     s.zip, s.type),
                  "re.QRVN");
        const std::string rewritten = ReadFileBytes(again / "re.QRVN");
        if (s.zip)
            EXPECT_EQ(rewritten.substr(0, 201), original.substr(0, 201));
        else
            EXPECT_EQ(rewritten, original);
    }
}

}  // namespace
}  // namespace qrvn
