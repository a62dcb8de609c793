/*
 * Checks the two key stores behind IKeyStore: MemoryKeyStore, reached directly and through
 * FlakyStore, and FileKeyStore, which keeps keys in a file. The MemoryKeyStore tests cover
 * registry-style return codes, case-insensitive paths, sorted sub-key enumeration and the undoing
 * of changes that could not be kept. The FileKeyStore tests cover reloading, file permissions, a
 * damaged file set aside and a failed write that leaves nothing changed. The helpers Create and
 * Set close every handle they open, so a test can end by checking that OpenHandleCount is back to
 * zero.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/KeyStore.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using app::test::FlakyStore;
using app::test::RecordingExporter;
using test::ReadFileBytes;
using test::ScopedLogDir;
using test::TempDir;
using test::WriteFileBytes;

constexpr RegRoot CR = RegRoot::ClassesRoot;
constexpr RegRoot CU = RegRoot::CurrentUser;

// Creates the key and its missing parents (as the KeyExists checks below rely on), closes any
// handle it received and returns the CreateKey code.
long Create(IKeyStore& s, RegRoot root, const std::string& path) {
    KeyHandle h = 0;
    const long rc = s.CreateKey(root, path, h);
    if (h) s.CloseKey(h);
    return rc;
}

// Writes one REG_SZ value, creating its key first, and returns the first non-zero code; the value
// is written only after CreateKey succeeds.
long Set(IKeyStore& s, RegRoot root, const std::string& path, const std::string& name,
         const std::string& data) {
    KeyHandle h = 0;
    long rc = s.CreateKey(root, path, h);
    if (rc == 0) rc = s.SetValue(h, name, REG_SZ, data);
    s.CloseKey(h);
    return rc;
}

TEST(MemoryKeyStore, AnswersWithTheRegistryCodes) {
    MemoryKeyStore s;
    // Starts non-zero so the next check shows that a failed OpenKey resets the handle to 0.
    KeyHandle h = 123;
    EXPECT_EQ(s.OpenKey(CR, "Missing", h), regerr::kFileNotFound);
    EXPECT_EQ(h, 0u);

    ASSERT_EQ(Create(s, CU, "Software\\Classes\\Thing"), regerr::kSuccess);
    EXPECT_TRUE(s.KeyExists(CU, "Software"));
    EXPECT_TRUE(s.KeyExists(CU, "software\\CLASSES"));  // case-insensitive
    EXPECT_FALSE(s.KeyExists(CR, "Software"));          // roots are separate

    EXPECT_EQ(s.DeleteKey(CU, "Software\\Classes"), regerr::kAccessDenied);  // has a sub-key
    EXPECT_EQ(s.DeleteKey(CU, "Software\\Nope"), regerr::kFileNotFound);
    // An empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(s.DeleteKey(CU, ""), regerr::kAccessDenied);  // the root itself
    // The doubled separator makes an empty path segment, which is rejected rather than skipped.
    EXPECT_EQ(Create(s, CU, "a\\\\b"), regerr::kInvalidParameter);

    // A handle to a key deleted meanwhile fails instead of writing somewhere else.
    ASSERT_EQ(s.OpenKey(CU, "Software\\Classes\\Thing", h), regerr::kSuccess);
    ASSERT_EQ(s.DeleteKey(CU, "Software\\Classes\\Thing"), regerr::kSuccess);
    EXPECT_EQ(s.SetValue(h, "", REG_SZ, "x"), regerr::kKeyDeleted);
    EXPECT_EQ(s.CloseKey(h), regerr::kSuccess);
    // The handle is gone after the first close, so closing it again fails.
    EXPECT_EQ(s.CloseKey(h), regerr::kInvalidHandle);
    EXPECT_EQ(s.OpenHandleCount(), 0u);
}

TEST(MemoryKeyStore, EnumeratesSubKeysInNameOrderWithTheirCase) {
    MemoryKeyStore s;
    // "gamma" exists only as the parent of "deep", and "Q" lies outside P, so neither adds
    // anything beyond "gamma" to P's listing.
    for (const char* k : {"P\\beta", "P\\Alpha", "P\\gamma\\deep", "P\\Alpha B", "Q"})
        ASSERT_EQ(Create(s, CR, k), 0);
    KeyHandle h = 0;
    // Lowercase "p" opens the key created as "P".
    ASSERT_EQ(s.OpenKey(CR, "p", h), 0);
    std::vector<std::string> names;
    // Indexes upward until kNoMoreItems; len goes in as the buffer size and comes back as the
    // name's length.
    for (uint32_t i = 0;; ++i) {
        std::string name;
        uint32_t len = 255;
        const long rc = s.EnumKey(h, i, name, len);
        if (rc == regerr::kNoMoreItems) break;
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(len, name.size());
        names.push_back(name);
    }
    // The names are ordered without regard to case (Alpha, Alpha B, beta, gamma) but keep the case
    // they were created with.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Alpha B", "beta", "gamma"}));
    std::string name;
    uint32_t small = 5;  // "Alpha" needs 6 with its terminating zero
    EXPECT_EQ(s.EnumKey(h, 0, name, small), regerr::kMoreData);
    s.CloseKey(h);
}

TEST(MemoryKeyStore, UndoesAChangeThatCouldNotBeKept) {
    FlakyStore s;
    ASSERT_EQ(Set(s, CR, ".x", "", "old"), 0);
    // Once fail is set, each change must report kRegistryIoFailed, and the checks below show that
    // the in-memory state is as before.
    s.fail = true;
    EXPECT_EQ(Set(s, CR, ".x", "", "new"), regerr::kRegistryIoFailed);
    EXPECT_EQ(Create(s, CR, "a\\b"), regerr::kRegistryIoFailed);
    EXPECT_EQ(s.DeleteKey(CR, ".x"), regerr::kRegistryIoFailed);
    std::string v;
    ASSERT_EQ(s.QueryValue(CR, ".x", "", v), 0);
    EXPECT_EQ(v, "old");
    EXPECT_FALSE(s.KeyExists(CR, "a"));
    EXPECT_EQ(s.OpenHandleCount(), 0u);
}

TEST(FileKeyStore, KeepsKeysAndValuesAcrossInstances) {
    TempDir dir;
    // The cfg/quorvane folders do not exist yet; the stat below shows the store creates them.
    const std::string path = dir / "cfg/quorvane/keys";
    // Tab, newline, backslash and carriage return test that the line-and-tab based file keeps the
    // value byte for byte.
    const std::string awkward = "tab\there\nnew line \\ back\\slash\r";
    std::vector<std::string> written;
    {
        FileKeyStore s(path);
        ASSERT_EQ(Set(s, CR, ".QRVN", "", "Quorvane"), 0);
        ASSERT_EQ(Set(s, CR, "Quorvane\\Shell\\Open\\Command", "", awkward), 0);
        ASSERT_EQ(Set(s, CU, "Software\\Odd Name\\Key", "named", "v"), 0);
        ASSERT_EQ(Create(s, CU, "Software\\Empty"), 0);
        // Captured before the store goes out of scope, so it can be compared with what a new
        // instance loads.
        written = s.Dump();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only "keys" may remain, so any temporary file used while writing must be gone.
    for (const auto& e : std::filesystem::directory_iterator(dir / "cfg/quorvane"))
        EXPECT_EQ(e.path().filename(), "keys") << "left behind: " << e.path();

    FileKeyStore again(path);
    std::string v;
    ASSERT_EQ(again.QueryValue(CR, "quorvane\\shell\\open\\command", "", v), 0);
    EXPECT_EQ(v, awkward);
    // Value names match without regard to case, like key paths.
    ASSERT_EQ(again.QueryValue(CU, "Software\\Odd Name\\Key", "NAMED", v), 0);
    EXPECT_EQ(v, "v");
    EXPECT_TRUE(again.KeyExists(CU, "Software\\Empty"));
    EXPECT_EQ(again.Dump(), written);  // every key with its case, every value
}

TEST(FileKeyStore, SetsADamagedFileAsideAndStartsEmpty) {
    TempDir dir;
    ScopedLogDir logs;
    const std::string path = dir / "keys";
    // The file has a valid header but an unknown root name, so loading it fails.
    WriteFileBytes(path, "QUORVANE-KEYS 1\nK\tHKEY_NOWHERE\tx\n");
    FileKeyStore s(path);
    EXPECT_FALSE(s.KeyExists(CR, "x"));
    // The damaged bytes are kept unchanged beside the file rather than overwritten by the next
    // write.
    EXPECT_EQ(ReadFileBytes(path + ".corrupt"), "QUORVANE-KEYS 1\nK\tHKEY_NOWHERE\tx\n");
    EXPECT_NE(logs.ErrorLog().find("FileKeyStore.Load()"), std::string::npos);
    ASSERT_EQ(Set(s, CR, ".QRVN", "", "Quorvane"), 0);
    // A fresh instance reads the new file, so writing works again after the damaged file was set
    // aside.
    EXPECT_EQ(FileKeyStore(path).KeyExists(CR, ".QRVN"), true);
}

TEST(FileKeyStore, AWriteThatFailsChangesNothing) {
    TempDir dir;
    ScopedLogDir logs;
    // A plain file where a folder is needed makes the commit's file write impossible.
    WriteFileBytes(dir / "blocker", "a file where a folder should be");
    FileKeyStore s(dir / "blocker/keys");
    EXPECT_EQ(Set(s, CR, ".QRVN", "", "Quorvane"), regerr::kRegistryIoFailed);
    // The failed commit also leaves the in-memory keys unchanged.
    EXPECT_FALSE(s.KeyExists(CR, ".QRVN"));
    EXPECT_NE(logs.ErrorLog().find("FileKeyStore.Commit()"), std::string::npos);
}

}  // namespace
}  // namespace qrvn
