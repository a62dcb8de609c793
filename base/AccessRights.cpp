#include "base/AccessRights.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qrvn {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

bool Wanted(const std::string& name) {
    return name == kAccessAcl || name.rfind("user.", 0) == 0;
}

// Every attribute name of fd; empty when the file system keeps none.
std::vector<std::string> Names(int fd) {
    std::vector<char> buf;
    for (;;) {
        const ssize_t n = ::flistxattr(fd, nullptr, 0);
        if (n <= 0) return {};
        buf.resize(static_cast<size_t>(n));
        const ssize_t got = ::flistxattr(fd, buf.data(), buf.size());
        if (got >= 0) {
            buf.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) return {};  // grew meanwhile: ask again
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < buf.size();) {
        const std::string name(buf.data() + i);
        i += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

bool Value(int fd, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t n = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (n < 0) return false;
        value.resize(static_cast<size_t>(n));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// The permissions an ACL gives the owning group itself (the group entry limited by the
// mask); 7 when the value cannot be read as an ACL.
mode_t OwningGroupBits(const std::vector<char>& acl) {
    constexpr uint16_t kGroupObj = 0x04, kMask = 0x10;
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0) return 7;
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(acl[at]) |
                                     static_cast<uint8_t>(acl[at + 1]) << 8);
    };
    mode_t group = 7, mask = 7;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
        if (u16(at) == kGroupObj) group = u16(at + 2) & 7;
        if (u16(at) == kMask) mask = u16(at + 2) & 7;
    }
    return group & mask;
}

}  // namespace

bool CopyAccessRights(int from, int to, std::string& why) {
    why.clear();
    struct stat src {};
    struct stat dst {};
    if (::fstat(from, &src) != 0 || ::fstat(to, &dst) != 0) {
        why = std::strerror(errno);
        return false;
    }
    auto lost = [&why](const std::string& what, const std::string& reason) {
        if (why.empty()) why = what + ": " + reason;
    };
    std::vector<char> value, acl;
    bool hasAcl = false;
    // Writing a user attribute needs write permission, which a read-only file's owner
    // gets back only for the copy.
    const bool lend = (dst.st_mode & S_IWUSR) == 0;
    bool lent = false;
    for (const std::string& name : Names(from)) {
        if (!Wanted(name) || !Value(from, name, value)) continue;
        if (name == kAccessAcl) {
            hasAcl = true;
            acl = value;
            continue;
        }
        if (lend && !lent) lent = ::fchmod(to, (dst.st_mode & 07777) | S_IWUSR) == 0;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            lost("the attribute " + name, std::strerror(errno));
    }
    if (lent) ::fchmod(to, dst.st_mode & 07777);
    if (!hasAcl) {
        // A folder's default ACL may have given the new file one that the input never had.
        if (::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            lost("the permissions", std::strerror(errno));
        return why.empty();
    }
    // The ACL's owner and group entries would stand for other people than its own.
    std::string aclLost;
    if (src.st_uid != dst.st_uid || src.st_gid != dst.st_gid)
        aclLost = "the owner or group could not be kept";
    else if (::fsetxattr(to, kAccessAcl, acl.data(), acl.size(), 0) != 0)
        aclLost = std::strerror(errno);
    if (!aclLost.empty()) {
        // Without its ACL the group bits are the ACL's mask, which may give the owning
        // group more than the ACL did.
        // Nor does an ACL the new file took from its folder stay in its place.
        const mode_t group = OwningGroupBits(acl) << 3;
        ::fremovexattr(to, kAccessAcl);
        ::fchmod(to, (dst.st_mode & 07707) | (dst.st_mode & group));
        lost("the ACL", aclLost);
    }
    return why.empty();
}

}  // namespace qrvn
