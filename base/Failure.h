#pragma once
// An unexpected failure that a procedure's handler catches and logs with its label.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qrvn {

// The numeric codes a failure carries; the run log and the message boxes show them.
namespace failcode {
constexpr int64_t kInvalidCall = 5;
constexpr int64_t kOutOfRange = 9;
constexpr int64_t kTypeMismatch = 13;
constexpr int64_t kBadFileName = 52;
constexpr int64_t kFileNotFound = 53;
constexpr int64_t kFileExists = 58;
constexpr int64_t kPathNotFound = 76;
constexpr int64_t kObjectNotSet = 91;
constexpr int64_t kCipher = 0x80040000;
}  // namespace failcode

class Failure : public std::runtime_error {
  public:
    Failure(int64_t code, const std::string& description)
        : std::runtime_error(description), m_code(code) {}
    int64_t Code() const { return m_code; }

  private:
    int64_t m_code;
};

// The code and description of the exception being handled; call inside a catch block.
// Codes: Failure's own, errno for system errors, else 0.
void DescribeCurrentException(int64_t& code, std::string& description);

}  // namespace qrvn
