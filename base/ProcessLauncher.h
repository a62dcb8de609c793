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
    // Opens something for the user without waiting for it: in the background, tries the
    // commands in turn while each answers that it found no way to open the thing (exit
    // status 3, as xdg-open says it) or is missing. False when nothing was started (there
    // is no display to show anything on, or no process could be made).
    virtual bool StartDetached(const std::vector<std::vector<std::string>>& commands) = 0;
};

class PosixProcessLauncher final : public IProcessLauncher {
  public:
    int Run(const std::vector<std::string>& argv) override;
    bool StartDetached(const std::vector<std::vector<std::string>>& commands) override;
};

}  // namespace qrvn
