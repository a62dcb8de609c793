#include "base/Secrets.h"

#include <openssl/crypto.h>
#include <sys/prctl.h>

namespace qrvn {

void ProtectSecrets() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void WipeSecret(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

}  // namespace qrvn
