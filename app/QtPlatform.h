#pragma once
// The program's platform layer: Qt's event loop and timers, Linux process calls.
#include "app/HandOverChannel.h"
#include "app/Platform.h"

namespace qrvn::app {

class QtPlatform : public IPlatform {
  public:
    explicit QtPlatform(std::vector<std::string> arguments);
    ~QtPlatform() override;
    std::vector<std::string> Arguments() override { return m_arguments; }
    // The first copy of a user serves the channel; a later one hands its "-e"/"-d"
    // paths over to it and reports true.
    bool PrevInstance() override;
    void ServeLinks(std::function<void(const std::string&)> onExecute,
                    std::function<void()> onClose) override;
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
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<HandOverServer> m_server;
};

}  // namespace qrvn::app
