#pragma once
#include <string>

namespace qrvn {

// Appends one entry to the engine failure log of today ("arch_DD_MM_YYYY.log" in the
// log folder). Call inside a catch block; failures of the writer itself are ignored.
void LogEngineFailure(const std::string& label) noexcept;

// The same entry for a known code and description (a blank description takes the
// system's text for errno).
void LogEngineFailure(const std::string& label, long long code,
                      const std::string& description) noexcept;

}  // namespace qrvn
