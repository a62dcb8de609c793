#pragma once
#include <cstdint>
#include <string>

namespace qrvn {

// A failure of a library that has no code of its own for it (a cipher it lacks, say).
constexpr uint32_t kUnsupportedCode = 0xFFFFFFFF;

}  // namespace qrvn

namespace qrvn {

// The system's (or the crypto library's) text for a code, then " &H" and the code in
// upper-case hexadecimal; just " &H" and the digits when nobody knows the code.
std::string GetSystemMessage(uint32_t code);

}  // namespace qrvn
