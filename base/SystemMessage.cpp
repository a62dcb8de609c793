/*
 * Joins a code's known text with its hexadecimal form; codes 1 to 4095 are read as errno values,
 * any other code as a crypto library reason code.
 */
#include "base/SystemMessage.h"

#include <openssl/err.h>

#include <cstdio>
#include <cstring>

namespace qrvn {
namespace {

std::string TextFor(uint32_t code) {
    if (code == kUnsupportedCode) return "Unsupported encryption";
    if (code > 0 && code < 4096) {
        char buf[256];
        // GNU strerror_r returns the text, which may or may not be buf.
        const char* s = strerror_r(static_cast<int>(code), buf, sizeof buf);
        // glibc's text for an errno it does not know starts with "Unknown error"; that counts as
        // no text, leaving only " &H" and the digits.
        if (s != nullptr && std::strncmp(s, "Unknown error", 13) != 0) return s;
        return {};
    }
    if (const char* reason = ERR_reason_error_string(code)) return reason;
    return {};
}

}  // namespace

std::string GetSystemMessage(uint32_t code) {
    std::string text = TextFor(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    return text + " &H" + hex;
}

}  // namespace qrvn
