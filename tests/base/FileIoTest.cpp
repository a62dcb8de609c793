#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/FileIo.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(FileHandleIo, PositionedReadsAndWritesAndTheirEnd) {
    TempDir dir;
    FileHandle fd(::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(WriteAt(fd.get(), "world", 5, 6));
    ASSERT_TRUE(WriteAt(fd.get(), "hello ", 6, 0));
    char buf[5];
    ASSERT_TRUE(ReadAt(fd.get(), buf, 5, 6));
    EXPECT_EQ(std::string(buf, 5), "world");
    // A read past the end is a failure that says so with errno 0, not a short success.
    errno = EIO;
    EXPECT_FALSE(ReadAt(fd.get(), buf, 5, 8));
    EXPECT_EQ(errno, 0);

    std::string whole;
    ASSERT_TRUE(ReadWholeFile(dir / "f", whole));
    EXPECT_EQ(whole, "hello world");
    EXPECT_FALSE(ReadWholeFile(dir / "none", whole));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileHandleIo, FoldersAndTheDurableReplace) {
    TempDir dir;
    ASSERT_TRUE(MakeFolders(dir / "a/b/c", 0700));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(MakeFolders(dir / "a/b/c/", 0700));  // there already
    WriteFileBytes(dir / "file", "x");
    EXPECT_FALSE(MakeFolders(dir / "file/sub", 0700));
    EXPECT_FALSE(MakeFolders(dir / "file", 0700));
    EXPECT_EQ(errno, ENOTDIR);

    // Replaced whole, with the mode asked for, in new parents; nothing else left there.
    ASSERT_TRUE(ReplaceDurably(dir / "new/conf", "one", 0640));
    ASSERT_TRUE(ReplaceDurably(dir / "new/conf", "two", 0600));
    EXPECT_EQ(ReadFileBytes(dir / "new/conf"), "two");
    EXPECT_EQ(fs::status(dir / "new/conf").permissions(), fs::perms(0600));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "new"), fs::directory_iterator()), 1);

    // A linked file is replaced where it lives; the link stays a link.
    fs::create_symlink(dir / "new/conf", dir / "link");
    ASSERT_TRUE(ReplaceDurably(dir / "link", "three", 0600));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "new/conf"), "three");

    // A folder in the way fails and leaves no temporary file.
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(ReplaceDurably(dir / "taken", "x", 0600));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

}  // namespace
}  // namespace qrvn
