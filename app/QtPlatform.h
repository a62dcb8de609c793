#pragma once
// The program's platform layer: Qt's event loop and timers, Linux process calls.
#include "app/Platform.h"

namespace qrvn::app {

class QtPlatform : public IPlatform {
  public:
    explicit QtPlatform(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}
    std::vector<std::string> Arguments() override { return m_arguments; }
    bool PrevInstance() override { return false; }
    void LowerPriority() override;
    std::string GetShortPath(const std::string& path) override;
    std::string AppFolder() override;
    std::string WorkingFolder() override;
    void DoEvents() override;
    void WaitEvents() override;
    void EndProgram(int exitCode) override;
    std::unique_ptr<ITimerBackend> NewTimer() override;
    std::unique_ptr<cReg> NewRegistry() override;

  private:
    std::vector<std::string> m_arguments;
};

}  // namespace qrvn::app
