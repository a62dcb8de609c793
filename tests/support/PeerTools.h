#pragma once
// Runs real peer programs (openssl, zip, unzip, 7z, python3) from tests.
#include <string>
#include <vector>

namespace qrvn::test {

struct RunResult {
    int status = -1;  // exit status, -1 when it could not run
    std::string out;  // standard output
};

// Runs argv without a shell; stdinData is fed to standard input.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinData = {});

// True when the program is on PATH.
bool HaveProgram(const std::string& name);

}  // namespace qrvn::test

// A peer that the setup installs must be there: its absence fails the test loudly.
#define QRVN_REQUIRE_PROGRAM(name) \
    ASSERT_TRUE(::qrvn::test::HaveProgram(name)) << name << " is missing; run scripts/setup"
