/*
 * Checks how cQueryFolder lists files from real folders built under a fresh TempDir. A folder's
 * own files come first in byte order, and then each subfolder's files, depth first. A file path
 * yields itself, while missing paths, special files and empty folders yield nothing. Links to
 * files are listed, but linked folders are entered only when named directly. Mask bits choose
 * hidden entries and descent, and an unreadable subfolder is logged and skipped. The fixture's
 * ScopedLogDir lets each test check that nothing else was written to the error log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/cQueryFolder.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::ScopedLogDir;
using test::TempDir;
using test::WriteFileBytes;
using V = std::vector<std::string>;

void MakeDir(const std::string& p) {
    // The failing path is streamed into the assertion message, so a setup failure names the folder
    // that could not be made.
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0) << p;
}
void Link(const std::string& target, const std::string& p) {
    ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p;
}

class QueryFolderTest : public ::testing::Test {
  protected:
    // Takes the path by value, so QueryPath's rewrite of its argument, shown at the end of the
    // first test, never reaches the caller's string.
    V Query(std::string path) { return cQueryFolder().QueryPath(path); }
    std::string ErrorLog() const { return logs.ErrorLog(); }
    ScopedLogDir logs;
    TempDir dir;
};

TEST_F(QueryFolderTest, OwnFilesFirstThenEachSubtreeDepthFirst) {
    const std::string r = dir / "root/";
    MakeDir(r);
    WriteFileBytes(r + "b.txt", "b");
    WriteFileBytes(r + "a.txt", "a");
    WriteFileBytes(r + "Z.txt", "z");  // byte-wise: upper case before lower case
    WriteFileBytes(r + ".hidden", "h");
    MakeDir(r + "S");
    WriteFileBytes(r + "S/c.txt", "c");
    MakeDir(r + "S/deep");
    WriteFileBytes(r + "S/deep/d.txt", "d");
    WriteFileBytes(r + "S/e.txt", "e");
    MakeDir(r + ".hdir");
    WriteFileBytes(r + ".hdir/f", "f");
    MakeDir(r + "empty");
    MakeDir(r + "empties");
    MakeDir(r + "empties/inner");
    WriteFileBytes(r + "zz", "");  // an empty file is still a file

    // Byte order puts '.' (0x2E) before 'Z' (0x5A) before lower case. After the root's own files
    // come the subfolders in that same order: .hdir, then S, whose own c.txt and e.txt precede
    // deep/d.txt. The folders empty and empties add nothing.
    const V expected = {r + ".hidden", r + "Z.txt",   r + "a.txt",   r + "b.txt",       r + "zz",
                        r + ".hdir/f", r + "S/c.txt", r + "S/e.txt", r + "S/deep/d.txt"};
    EXPECT_EQ(Query(r), expected);
    // Without the trailing slash, the listing is the same, including the slash inside each result.
    EXPECT_EQ(Query(dir / "root"), expected);

    // The caller's path gets its trailing "/".
    std::string path = dir / "root";
    // Called on a named string, so the test can see the appended separator.
    cQueryFolder().QueryPath(path);
    EXPECT_EQ(path, r);
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(QueryFolderTest, EmptyFoldersGiveNothing) {
    MakeDir(dir / "e");
    EXPECT_EQ(Query(dir / "e"), V{});
    MakeDir(dir / "e/a");
    MakeDir(dir / "e/a/b");
    // Nested empty folders still give an empty list, whether or not the path ends in a slash.
    EXPECT_EQ(Query(dir / "e/"), V{});
}

TEST_F(QueryFolderTest, FilePathYieldsItselfMissingPathNothing) {
    WriteFileBytes(dir / "f.txt", "x");
    std::string path = dir / "f.txt";
    EXPECT_EQ(cQueryFolder().QueryPath(path), V{dir / "f.txt"});
    // A file path is not given a trailing slash.
    EXPECT_EQ(path, dir / "f.txt");
    // A slash after a file name is dropped from the result instead of making the path fail.
    EXPECT_EQ(Query(dir / "f.txt/"), V{dir / "f.txt"});
    EXPECT_EQ(Query(dir / "missing"), V{});
    EXPECT_EQ(Query(dir / "missing/"), V{});
    EXPECT_EQ(Query(""), V{});
    Link(dir / "f.txt", dir / "link.txt");
    // A link to a file is reported under the link's own path, not its target's.
    EXPECT_EQ(Query(dir / "link.txt"), V{dir / "link.txt"});
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A FIFO is neither a file nor a folder, so it is left out, and nothing is logged for it.
    EXPECT_EQ(Query(dir / "fifo"), V{});
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(QueryFolderTest, LinksToFilesCountLinksToFoldersAreNotEntered) {
    const std::string r = dir / "r/";
    MakeDir(r);
    MakeDir(r + "a");
    WriteFileBytes(r + "a/x", "x");
    Link("..", r + "a/up");       // a cycle back to the root
    Link(".", r + "a/self");      // a cycle onto itself
    Link("../a", r + "b");        // a second way into a
    Link("a/x", r + "c");         // a link to a file is that file
    Link("nowhere", r + "dead");  // dangling
    ASSERT_EQ(::mkfifo((r + "fifo").c_str(), 0600), 0);
    // Only c (a link to a file) and a/x are listed, and c comes first because it is among the
    // root's own files. Links to folders (up, self and b) are never entered, so neither cycle
    // loops and a/x is not listed twice. The dangling link and the FIFO are dropped.
    EXPECT_EQ(Query(r), (V{r + "c", r + "a/x"}));
    // A link named directly is the folder the user chose.
    Link("r", dir / "named");
    // Results keep the link's path as their prefix rather than the resolved folder.
    EXPECT_EQ(Query(dir / "named"), (V{dir / "named/c", dir / "named/a/x"}));
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(QueryFolderTest, MaskBits) {
    const std::string r = dir / "r/";
    MakeDir(r);
    WriteFileBytes(r + "f", "");
    WriteFileBytes(r + ".h", "");
    ASSERT_EQ(::chmod((r + "f").c_str(), 0400), 0);  // read-only files are listed anyway
    MakeDir(r + "s");
    WriteFileBytes(r + "s/g", "");
    MakeDir(r + ".hs");
    WriteFileBytes(r + ".hs/g", "");
    // Starts from a fresh copy of r on every call, so nothing QueryFiles does to its path argument
    // carries over to the next query.
    auto query = [&](uint16_t mask) {
        std::string path = r;
        V out;
        cQueryFolder().QueryFiles(path, mask, out);
        return out;
    };
    // With no bits set, hidden entries are skipped and subfolders are not descended into.
    EXPECT_EQ(query(0), V{r + "f"});
    EXPECT_EQ(query(cQueryFolder::kHidden), (V{r + ".h", r + "f"}));
    EXPECT_EQ(query(cQueryFolder::kDirectory), (V{r + "f", r + "s/g"}));
    // With both bits set, the hidden folder .hs is entered, and its files sort before those of s.
    EXPECT_EQ(query(cQueryFolder::kQueryMask), (V{r + ".h", r + "f", r + ".hs/g", r + "s/g"}));
}

TEST_F(QueryFolderTest, UnreadableSubFolderIsLoggedAndSkipped) {
    // The root user reads a mode-0 folder anyway, so the skip case could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const std::string r = dir / "r/";
    MakeDir(r);
    MakeDir(r + "a");
    WriteFileBytes(r + "a/x", "");
    MakeDir(r + "b");
    WriteFileBytes(r + "b/y", "");
    MakeDir(r + "c");
    WriteFileBytes(r + "c/z", "");
    ASSERT_EQ(::chmod((r + "b").c_str(), 0), 0);
    // The files in b are missing, but the walk carries on into c.
    EXPECT_EQ(Query(r), (V{r + "a/x", r + "c/z"}));
    // The log entry names the routine and ends in CRLF.
    EXPECT_NE(ErrorLog().find("cQueryFolder.QueryFiles()\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qrvn
