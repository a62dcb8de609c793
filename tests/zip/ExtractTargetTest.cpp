// The walk that decides where an extracted entry lands, on hostile names: nothing may
// appear outside the target folder, whatever the name or what already stands in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/TempDir.h"
#include "zip/ExtractTarget.h"

namespace qrvn::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(e.path().lexically_relative(folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

bool SameFolder(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

TEST(ExtractTarget, HostileNamesLandInsideOrNowhere) {
    struct Case {
        std::string name;    // below the target folder "t/"
        int error;           // 0: accepted
        std::string folder;  // accepted: the folder below t/ that holds it; refused: the path
        std::string leaf;
    } cases[] = {
        {"a.txt", 0, "", "a.txt"},
        {"sub/dir/a.txt", 0, "sub/dir/", "a.txt"},
        {"/abs.txt", 0, "", "abs.txt"},  // an empty first part is passed over
        {"./x/.//y.txt", 0, "x/", "y.txt"},
        {"a\\b.txt", 0, "", "a\\b.txt"},  // not a separator here
        {"made/", 0, "made/", ""},        // a folder entry
        {"leaflink", 0, "", "leaflink"},  // a link as the leaf is replaced, never followed
        {"../x", EACCES, "t/../", ""},
        {"a/../../b", EACCES, "t/a/../", ""},
        {"..", EACCES, "t/..", ""},
        {"q/.", EACCES, "t/q/.", ""},
        {std::string("..\0x/evil", 9), EINVAL, std::string("t/..\0x/evil", 11), ""},
        {std::string("ok\0", 3), EINVAL, std::string("t/ok\0", 5), ""},
        {"dirlink/x", ENOTDIR, "t/dirlink/", ""},  // a link to a folder outside
        {"file/x", ENOTDIR, "t/file/", ""},        // a file in the way
    };
    TempDir dir;
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "t");
    fs::create_directory_symlink(dir / "outside", dir / "t/dirlink");
    fs::create_symlink(dir / "outside/victim", dir / "t/leaflink");
    WriteFileBytes(dir / "t/file", "in the way");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zipfmt::ExtractTarget t = zipfmt::OpenExtractTarget(dir / "t/", dir / "t/" + c.name);
        EXPECT_EQ(t.Error, c.error);
        if (c.error == 0) {
            EXPECT_TRUE(SameFolder(t.Folder.get(), dir / "t/" + c.folder));
            EXPECT_EQ(t.Leaf, c.leaf);
        } else {
            EXPECT_FALSE(t.Folder);
            EXPECT_EQ(t.FailedPath, dir / c.folder);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(Listing(dir.path()),
              (std::vector<std::string>{"outside", "t", "t/a", "t/dirlink", "t/file", "t/leaflink",
                                        "t/made", "t/q", "t/sub", "t/sub/dir", "t/x"}));
}

TEST(ExtractTarget, RootIsTheCallersAndMadeWhenMissing) {
    TempDir dir;
    // A path outside the folder (a handler chose it): its own parent is the root, made
    // when missing and trusted as given.
    zipfmt::ExtractTarget t = zipfmt::OpenExtractTarget(dir / "t/", dir / "elsewhere/deep/f.txt");
    ASSERT_EQ(t.Error, 0);
    EXPECT_TRUE(SameFolder(t.Folder.get(), dir / "elsewhere/deep/"));
    EXPECT_EQ(t.Leaf, "f.txt");

    WriteFileBytes(dir / "plain", "x");
    t = zipfmt::OpenExtractTarget(dir / "plain/", dir / "plain/f.txt");
    EXPECT_EQ(t.Error, ENOTDIR);
    EXPECT_EQ(t.FailedPath, dir / "plain/");
    EXPECT_STREQ(t.Call, "mkdir");
}

}  // namespace
}  // namespace qrvn::test
