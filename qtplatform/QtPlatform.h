#pragma once
// The program's platform layer: Qt's event loop and timers, Linux process calls.
#include "app/Platform.h"
#include "qtplatform/HandOverChannel.h"

namespace qrvn::qtplatform {

class QtPlatform : public app::IPlatform {
  public:
    explicit QtPlatform(std::vector<std::string> arguments);
    ~QtPlatform() override;
    std::vector<std::string> Arguments() override { return m_arguments; }
    // The first copy of a user serves the channel; a later one hands its "-e"/"-d"
    // paths over to it and reports true once they were processed, or runs them itself
    // (false) when they were refused. A "-f" copy always opens its file itself.
    bool PrevInstance() override;
    // The window's home view: a start without files opens it beside a running copy,
    // which has nothing to take from it (the terminal's copy ends instead).
    void OpenHomeBesideOthers() { m_homeBesideOthers = true; }
    void ServeLinks(app::LinkHandlers handlers) override;
    void LinkFileDone(const app::FileResult& result) override;
    void LowerPriority() override;
    std::string GetShortPath(const std::string& path) override;
    std::string AppFolder() override;
    std::string WorkingFolder() override;
    void DoEvents() override;
    void WaitEvents() override;
    void EndProgram(int exitCode) override;
    int64_t NowMs() override;
    std::unique_ptr<app::ITimerBackend> NewTimer() override;
    std::unique_ptr<cReg> NewRegistry() override;

  protected:
    // What a copy that handed its paths over does next: true ends it with the status
    // exitCode; false runs its own batch over Arguments(). The window's copy, started by
    // the file manager, runs whatever did not come back done. A conversation that ended
    // before it was accepted queued nothing in a copy that still runs.
    virtual bool AfterHandOver(const HandOverReply& reply, int& exitCode);
    // The paths are on their way; the answer comes when the other copy reads them.
    virtual void HandOverSent() {}
    // An opened file went to the running copy, which answered for it (it opened the file,
    // or has it open already): this copy has said what became of it.
    bool m_openHandedOver = false;
    // Each answer as it arrives.
    virtual void HandOverAnswered(const app::HandOverAnswer& answer) { (void)answer; }
    // Drops from Arguments() the paths that came back done.
    void KeepUndone(const HandOverReply& reply);
    // Whether this copy serves the channel.
    bool Serving() const { return m_server != nullptr; }

  private:
    std::vector<std::string> m_arguments;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<HandOverServer> m_server;
    bool m_homeBesideOthers = false;
};

}  // namespace qrvn::qtplatform
