// What --list shows, for both faces: the files a path stands for, a line per file, and
// nothing written anywhere, however many files cannot be listed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "RunFixture.h"
#include "app/FileList.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/TempDir.h"

namespace qrvn::app {
namespace {

namespace fs = std::filesystem;
using qrvn::test::ReadFileBytes;
using qrvn::test::TempDir;
using qrvn::test::WriteFileBytes;
using RestoredNames = test::RunFixture;

// Every entry below folder: its kind, size, modification and change times, and content.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& out) {
    DIR* d = ::opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        std::string& line = out[path];
        line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec);
        if (S_ISDIR(st.st_mode))
            Snapshot(path, out);
        else if (S_ISREG(st.st_mode))
            line += " " + ReadFileBytes(path);
    }
    ::closedir(d);
}

void Encrypt(const std::string& folder, const std::string& name, const std::string& dest, bool zip,
             int32_t type) {
    cFile engine;
    TempDir packed;
    std::string from = folder;
    if (zip) {
        ASSERT_EQ(engine.ZipFile(folder, name, packed.path(), name, "pass123"), name);
        from = packed.path();
    }
    engine.FileCheckSum(from, name, "pass123");
    ASSERT_EQ(engine.FileEncrypt(from, name, folder, dest, "pass123", zip, type), dest);
}

TEST(FileList, LinesForAFolderWalkedAsARunWalksItAndNothingWritten) {
    TempDir dir;
    const qrvn::test::ScopedLogDir logs;
    const std::string top = dir.path() + "top";
    ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0700), 0);
    WriteFileBytes(top + "/report.odt", std::string(3000, 'r'));
    WriteFileBytes(top + "/sub/a\nb.txt", "eleven byte");
    Encrypt(top + "/", "report.odt", "k3f9q.QRVN", true, encAES);
    Encrypt(top + "/sub/", "a\nb.txt", "File 12.xyz", false, encRC4);
    ::unlink((top + "/report.odt").c_str());
    ::unlink((top + "/sub/a\nb.txt").c_str());
    WriteFileBytes(top + "/notes.txt", "plain");
    // A file of another password.
    {
        cFile engine;
        engine.FileCheckSum(top + "/", "notes.txt", "other12");
        ASSERT_EQ(engine.FileEncrypt(top + "/", "notes.txt", top + "/sub/", "z.QRVN", "other12"),
                  "z.QRVN");
    }
    std::map<std::string, std::string> before, after;
    Snapshot(dir.path() + ".", before);
    Snapshot(logs.path() + ".", before);

    std::vector<std::string> lines;
    bool all = true;
    StoredInfoReader reader("pass123");
    for (const std::string& path : ListInputs({top, top + "/gone.QRVN"})) {
        const ListedFile f = ListOne(reader, path);
        all = all && f.Listed();
        lines.push_back(ListLine(f));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         top + "/k3f9q.QRVN: report.odt (AES, ZIP, 3000 bytes)",
                         top + "/notes.txt: not encrypted",
                         top + "/sub/File 12.xyz: a\\nb.txt (RC4, 11 bytes)",
                         top + "/sub/z.QRVN: wrong password",
                         top + "/gone.QRVN: not found",
                     }));
    EXPECT_FALSE(all);

    Snapshot(dir.path() + ".", after);
    Snapshot(logs.path() + ".", after);
    EXPECT_EQ(before, after);
}

// One rule says which name a file comes back under: --list shows it, decryption uses it.
// Each case is encrypted by a run, renamed (masked) or not, listed, then decrypted.
TEST_F(RestoredNames, ListingAndDecryptionAgree) {
    const std::string ascii = std::string(EncHeader::kOrigNameSize, 'n') + "-the-rest.txt";
    std::string accents;  // two bytes a character: the field holds whole characters
    for (int i = 0; i < 90; ++i) accents += "\xc3\xa9";
    const std::string odd = "a" + accents;  // the field's end falls inside a character
    const std::string cut = ascii.substr(0, EncHeader::kOrigNameSize);
    const std::string shortish(EncHeader::kOrigNameSize - 2, 'm');
    struct Case {
        std::string name, own;  // own: the encrypted file's name, empty: name & ".QRVN"
        bool zip;
        std::string restored;
    };
    const Case cases[] = {
        {"report.txt", "", false, "report.txt"},
        {"\xc3\x9cn\xc3\xafc\xc3\xb6d\xc3\xa9.txt", "masked.QRVN", true,
         "\xc3\x9cn\xc3\xafc\xc3\xb6d\xc3\xa9.txt"},
        {ascii, "", false, ascii},
        {ascii, "masked.QRVN", false, cut},
        {ascii, "masked.QRVN", true, ascii},
        {accents, "masked.QRVN", true, accents},
        {odd, "", false, odd},
        {odd, "masked.QRVN", true, odd},
        // A name the field holds whole is not lengthened by a longer name beside it.
        {shortish, shortish + "-copy.QRVN", false, shortish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own + " zip " + std::to_string(c.zip) + " " + c.name);
        TempDir data;
        WriteFileBytes(data / c.name, "contents");
        Run({"-e", data / c.name}, {"secret1", "secret1", 1, c.zip});
        const std::string own = c.own.empty() ? c.name + ".QRVN" : c.own;
        if (!c.own.empty()) fs::rename(data / (c.name + ".QRVN"), data / own);
        StoredInfoReader reader("secret1");
        const ListedFile listed = ListOne(reader, data / own);
        ASSERT_TRUE(listed.Listed());
        EXPECT_EQ(listed.restoredName, c.restored);
        Run({"-d", data / own}, {"secret1"});
        EXPECT_EQ(ReadFileBytes(data / c.restored), "contents");
        EXPECT_EQ(platform->exitCode, 0) << RunLog();
    }
}

// Names only a crafted archive holds: never a path, never the folder itself.
TEST(FileList, AnEntryNameThatIsNoPlainNameIsNotRestored) {
    const std::string stored(EncHeader::kOrigNameSize, 'n');
    EXPECT_EQ(RestoredName(stored, "masked.QRVN", stored + "/x"), stored);
    EXPECT_EQ(RestoredName(stored, "masked.QRVN", stored + "x"), stored + "x");
}

}  // namespace
}  // namespace qrvn::app
