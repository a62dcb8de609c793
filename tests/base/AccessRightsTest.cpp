#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/AccessRights.h"
#include "base/FileIo.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

// An ACL that shuts the owning group out while its mask lets a named user write: the group
// bits of the mode show the mask, not what the group itself may do.
bool SetAcl(const std::string& path) {
    const std::string cmd = "setfacl -m u:nobody:rw,g::-,m::rw '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Where the target cannot take them (here a pipe, which keeps no attributes), the copy says
// what was lost, and the owning group is not left with the mask's rights.
TEST(AccessRights, RefusedRightsAreNamedAndNeverWidenTheGroup) {
    test::TempDir dir;
    const std::string from = dir / "from";
    test::WriteFileBytes(from, "x");
    ::chmod(from.c_str(), 0600);
    if (!SetAcl(from) || ::setxattr(from.c_str(), "user.note", "n", 1, 0) != 0)
        GTEST_SKIP() << "no ACLs or user attributes on this file system";
    FileHandle src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    ASSERT_EQ(::fstat(src.get(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0660u);

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FileHandle r(fds[0]), w(fds[1]);
    ASSERT_EQ(::fchmod(w.get(), 0660), 0);  // the bits a copy of the owner's gives
    std::string why;
    EXPECT_FALSE(CopyAccessRights(src.get(), w.get(), why));
    EXPECT_EQ(why.rfind("the attribute user.note: ", 0), 0u) << why;
    struct stat now {};
    ASSERT_EQ(::fstat(w.get(), &now), 0);
    EXPECT_EQ(now.st_mode & 0777, 0600u);

    // A file that has none has nothing to lose.
    test::WriteFileBytes(dir / "plain", "y");
    FileHandle plain(::open((dir / "plain").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(CopyAccessRights(plain.get(), w.get(), why));
    EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace qrvn
