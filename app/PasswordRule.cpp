/*
 * Password checks, with length counted in code points rather than bytes.
 */
#include "app/PasswordRule.h"

#include "base/TextCodec.h"
#include "engine/EncHeader.h"

namespace qrvn::app {

bool PasswordTooLong(const std::string& pwd) {
    return text::CodePoints(pwd) > 10;
}

std::string PasswordRefusal(const std::string& pwd) {
    if (pwd.find(' ') != std::string::npos) return kPwdSpaces;
    if (!HeaderHoldsExactly(pwd)) return kPwdCharacters;
    const size_t len = text::CodePoints(pwd);
    // Spaces are refused first, then characters, then length, so a short password with a space is
    // told about the space.
    if (len < 5 || len > 10) return kPwdLength;
    return {};
}

}  // namespace qrvn::app
