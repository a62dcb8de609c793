/*
 * Builds the caption from the QRVN_VERSION macros: 1, 2, 3 gives "Quorvane Encryptor v.1.2.3".
 */
#include "app/Version.h"

namespace qrvn::mVars {

std::string GetVersionCaption() {
    return "Quorvane Encryptor v." + std::to_string(QRVN_VERSION_MAJOR) + "." +
           std::to_string(QRVN_VERSION_MINOR) + "." + std::to_string(QRVN_VERSION_PATCH);
}

}  // namespace qrvn::mVars
