#pragma once
#include <string>

namespace qrvn::mVars {

// "Quorvane Encryptor v.MAJOR.MINOR.REVISION"
std::string GetVersionCaption();

}  // namespace qrvn::mVars
