#pragma once
// The rules a password meets before any file is touched, the same for every face and every
// way a password arrives.
#include <string>

namespace qrvn::app {

inline constexpr const char* kPwdSpaces = "The password cannot contain empty spaces";
inline constexpr const char* kPwdCharacters =
    "The password contains characters that cannot be used";
inline constexpr const char* kPwdLength = "The password length must be between 5 and 10 characters";

// Where a password cannot be typed again (the terminal, a script), a longer one ends the
// program as wrong usage: cut to 10, it would encrypt with a password nobody typed.
inline constexpr const char* kPwdTooLong =
    "The password is longer than 10 characters; it is never cut: give one of 5 to 10";
bool PasswordTooLong(const std::string& pwd);

// The warning that refuses the password, or empty when it is accepted. A password the file
// header cannot give back exactly would encrypt files that no password opens.
std::string PasswordRefusal(const std::string& pwd);

}  // namespace qrvn::app
