#pragma once
// The rules a password meets before any file is touched, the same for every face and every
// way a password arrives.
#include <string>

namespace qrvn::app {

inline constexpr const char* kPwdSpaces = "The password cannot contain empty spaces";
inline constexpr const char* kPwdCharacters =
    "The password contains characters that cannot be used";
inline constexpr const char* kPwdLength = "The password length must be between 5 and 10 characters";

// The warning that refuses the password, or empty when it is accepted. A password the file
// header cannot give back exactly would encrypt files that no password opens.
std::string PasswordRefusal(const std::string& pwd);

}  // namespace qrvn::app
