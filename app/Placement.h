#pragma once
// Where a run's results go: the work folder of each folder it processes, what dead runs
// left there, and a finished result put next to its input under a name that is free.
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/FileResult.h"
#include "app/InputInWork.h"
#include "app/WorkFolders.h"

namespace qrvn::app {

// Why a write or a create failed (errno), as the end names it; empty for reasons it has no
// words of its own for.
std::string WriteFailure(int err);

class Placement {
  public:
    // An error on the way, for the run log: the line, and the input it belongs to (none
    // when it is the run's own).
    using ErrorSink = std::function<void(const std::string& line, InputInWork* in)>;
    explicit Placement(ErrorSink error) : m_error(std::move(error)) {}
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    // Settles, once a run, what dead runs left in folder (ending in "/"), and takes the
    // inputs queued there under a leftover's name by the name it got back.
    void SettleFolder(const std::string& folder, std::deque<QueuedFile>& queue);
    // What dead runs had left in the folders settled and that the person should know of:
    // inputs given their names back, files kept. One line each.
    std::vector<std::string> LeftoversFound() const;

    // The work folder for the inputs of folder, made when first wanted; empty, with why not
    // in `reason`, when none can be made there. The last folder's goes once the run leaves
    // it.
    std::string WorkFolderFor(const std::string& folder, std::string& reason);
    // Makes a work folder of its own in folder for in; empty (and logged) when it cannot.
    std::string CreateWorkFolder(const std::string& folder, InputInWork* in);
    // Removes a work folder, or leaves it (and logs so) while it still holds files.
    void RemoveWorkFolder(const std::string& work, InputInWork* in);
    // Notes the input the next files in work are made from; `first` unless it joins inputs
    // whose results wait in work with it. False when a live run in the folder has it.
    bool BeginEntry(const std::string& work, const std::string& input, bool decrypting,
                    bool first = true) {
        return m_workFolders.BeginEntry(work, input, decrypting, first);
    }
    // The run is past its last input: the work folder in use goes.
    void EndRun();
    // Every work folder of this run goes, whatever it holds (a run that failed itself).
    void RemoveAll() { m_workFolders.RemoveAll(); }

    // Puts the finished result work + result next to its input, durably, under placeName
    // in path or, when someone else has that name (or it is a name runs take for their
    // own), another name beside it; only then removes in.removeAfterPlace, if it is still
    // the file that was read. False, with the result gone and a set-aside input given
    // its name back, when it cannot be placed.
    bool PlaceResult(InputInWork& in, const std::string& work, const std::string& result,
                     const std::string& path, const std::string& placeName);

    // One result of a group, and whether it was placed.
    struct Placing {
        InputInWork* in = nullptr;
        std::string work, result, path, placeName;
        bool placed = false;
    };
    // Places the results of a group as PlaceResult places one, with a flush for many: with
    // flushData each result's data is made durable first (its writing only started it),
    // then all are moved, each folder that received one is flushed once, and only then are
    // the inputs removed, each folder flushed once again.
    void PlaceGroup(std::vector<Placing>& items, bool flushData);

  private:
    // Moves one result into place; replacedInput when it took its own input's name.
    bool Move(Placing& p, bool& replacedInput);
    // A result that cannot be placed goes, and a set-aside input gets its name back.
    void GiveUp(InputInWork& in, const std::string& source, const std::string& line);
    // Keeps an input whose result is in place, and says so.
    void KeepInput(InputInWork& in, const char* encrypting, const char* decrypting);

    ErrorSink m_error;
    WorkFolders m_workFolders;
    std::set<std::string> m_settledFolders;
    std::vector<Leftover> m_leftovers;
    // The folder whose work folder is in use, or that has none: with that reason.
    std::string m_workOf, m_work, m_noWorkReason;
};

}  // namespace qrvn::app
