#include "base/Secrets.h"

#include <openssl/crypto.h>
#include <sys/prctl.h>

namespace qrvn {

void ProtectSecrets() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void WipeBytes(void* p, size_t n) {
    if (p && n != 0) OPENSSL_cleanse(p, n);
}

void WipeSecret(std::string& s) {
    // The whole capacity: a text that was longer before may have left bytes beyond its end.
    WipeBytes(s.data(), s.capacity());
    s.clear();
}

}  // namespace qrvn
