#pragma once
// Texts inside the program are UTF-8. Header fields and cipher keys are one byte per
// character in a single-byte code page; these convert between the two.
#include <string>
#include <string_view>

#include "base/Secrets.h"

namespace qrvn::text {

enum class CodePage { Windows1252, Ibm437 };

// A character that the code page cannot hold becomes '?', as the Windows converters do.
std::string ToSingleByte(std::string_view utf8, CodePage cp = CodePage::Windows1252);
// The same for a secret: into storage that is wiped.
void ToSingleByte(std::string_view utf8, SecretString& out, CodePage cp = CodePage::Windows1252);
std::string FromSingleByte(std::string_view bytes, CodePage cp = CodePage::Windows1252);

// True when every character of utf8 has a byte in the code page.
bool Representable(std::string_view utf8, CodePage cp = CodePage::Windows1252);

// The number of characters of a UTF-8 text (its bytes that do not continue a character).
size_t CodePoints(std::string_view utf8);

// The text without leading and trailing blanks (spaces only, as the file tests count them).
std::string TrimSpaces(std::string_view s);

// Invalid UTF-8 sequences become U+FFFD, one per offending byte.
std::string ToValidUtf8(std::string_view s);

// Valid UTF-8 cut to at most maxBytes without splitting a character; other bytes are cut plainly.
std::string CutOnCharBoundary(std::string_view s, size_t maxBytes);

// A name as it may be shown on a terminal or written as one line of a log: control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become escapes ("\n", "\x1b").
std::string Printable(std::string_view s);

}  // namespace qrvn::text
