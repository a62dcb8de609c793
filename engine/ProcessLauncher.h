#pragma once
// Starts helper programs (xdg-open) with an argument list, never through a shell.
#include <string>
#include <vector>

namespace qrvn {

class IProcessLauncher {
  public:
    virtual ~IProcessLauncher() = default;
    // Runs argv[0] found on PATH, waits for it and returns its exit status;
    // -1 when it could not be started or did not exit normally.
    virtual int Run(const std::vector<std::string>& argv) = 0;
};

class PosixProcessLauncher final : public IProcessLauncher {
  public:
    int Run(const std::vector<std::string>& argv) override;
};

}  // namespace qrvn
