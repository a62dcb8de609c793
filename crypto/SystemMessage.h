#pragma once
#include <cstdint>
#include <string>

namespace qrvn::crypto {

// The system's (or the crypto library's) text for a code, then " &H" and the code in
// upper-case hexadecimal; just " &H" and the digits when nobody knows the code.
std::string GetSystemMessage(uint32_t code);

}  // namespace qrvn::crypto
