#pragma once
// The access rights a file carries beyond its owner and permission bits: its ACL and its
// user.* extended attributes.
#include <string>

namespace qrvn {

// Gives the open file `to` the ACL and user.* attributes of the open file `from`, after
// CopyOwnership gave it the owner and bits. True when everything was kept, or `from` has
// nothing to keep. Else false with `why` set (what was lost and the system's reason); the
// rest is still copied, and a lost ACL never widens access: the owning group keeps only
// what the ACL gave it.
bool CopyAccessRights(int from, int to, std::string& why);

}  // namespace qrvn
