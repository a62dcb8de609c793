#pragma once
// The platform-facing pieces of start-up and the run, behind one narrow interface.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FileResult.h"
#include "app/cTimer.h"

namespace qrvn {
class cReg;
}

namespace qrvn::app {

// What the request channel needs of the logic.
struct LinkHandlers {
    // Empty when paths handed over in this mode would be processed by this run, else why
    // they would not.
    std::function<std::string(const std::string& mode)> refusal;
    // The same for one path of the conversation (an opened file goes only to a copy whose
    // password opens it); empty when it may be taken.
    std::function<std::string(const std::string& mode, const std::string& path)> pathRefusal;
    // Queues one path; the entries it became, as they were queued.
    std::function<std::vector<QueuedFile>(const std::string& path)> execute;
    // The end of a conversation.
    std::function<void()> close;
};

class IPlatform {
  public:
    virtual ~IPlatform() = default;
    // The command-line arguments after the program's name.
    virtual std::vector<std::string> Arguments() = 0;
    // True when another copy of the program already serves this user.
    virtual bool PrevInstance() = 0;
    // Below-normal priority; failures are ignored.
    virtual void LowerPriority() = 0;
    // Linux has no short names: the path itself when it exists, else empty.
    virtual std::string GetShortPath(const std::string& path) = 0;
    // The folder of the executable, without a trailing "/".
    virtual std::string AppFolder() = 0;
    // The folder that relative paths on the command line are taken against.
    virtual std::string WorkingFolder() = 0;
    // Lets pending window events run.
    virtual void DoEvents() = 0;
    // Waits for at least one window event and runs what is pending.
    virtual void WaitEvents() = 0;
    // Ends the program at once, without running further window events.
    virtual void EndProgram(int exitCode) = 0;
    // A clock that only goes forward, in milliseconds: how long a run took.
    virtual int64_t NowMs() = 0;
    virtual std::unique_ptr<ITimerBackend> NewTimer() = 0;
    virtual std::unique_ptr<cReg> NewRegistry() = 0;
    // Where requests from the file manager go: one path each, then the conversation's end.
    virtual void ServeLinks(LinkHandlers handlers) { (void)handlers; }
    // One input of the run is finished: a copy that handed it over is told.
    virtual void LinkFileDone(const FileResult& result) { (void)result; }
};

}  // namespace qrvn::app
