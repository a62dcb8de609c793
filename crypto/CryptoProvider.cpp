#include "crypto/CryptoProvider.h"

#include "crypto/OpenSslProvider.h"

namespace qrvn::crypto {

ICryptoProvider& DefaultCryptoProvider() {
    static OpenSslProvider provider;
    return provider;
}

}  // namespace qrvn::crypto
