#pragma once
#include <string>

namespace qrvn::mVars {

// "Quorvane Encryptor v.MAJOR.MINOR.REVISION"; with the shared values of base/mVars.h.
std::string GetVersionCaption();

}  // namespace qrvn::mVars
