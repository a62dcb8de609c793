#pragma once
// An unexpected failure that a procedure's handler catches and logs with its label.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qrvn {

class Failure : public std::runtime_error {
  public:
    Failure(int64_t code, const std::string& description)
        : std::runtime_error(description), m_code(code) {}
    int64_t Code() const { return m_code; }

  private:
    int64_t m_code;
};

// The code and description of the exception being handled; call inside a catch block.
// Codes: Failure's own, errno for system errors, 0x80040000 for cipher failures, else 0.
void DescribeCurrentException(int64_t& code, std::string& description);

}  // namespace qrvn
