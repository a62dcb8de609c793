#pragma once
// The run's work folders, one in each folder whose files it processes, and what runs that
// were killed left in those folders.
//
// A live run holds a lock on a file in its work folder that it also keeps its notes in:
// which inputs the files in the folder were made from, and what those inputs were like
// then. A later run that can take the lock knows the run is dead, and the notes let it
// prove that what the folder holds is a copy of an input that is still whole.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "base/FileLock.h"

namespace qrvn::app {

// The work folder is this name and a unique part; the leading dot hides it.
inline constexpr const char* kWorkFolderPrefix = ".__TMP_QRVN-";
// The locked notes file inside a work folder.
inline constexpr const char* kRunNotesName = ".qrvn-run";

// What the start of a run found of a dead run in a folder, and did with it.
struct Leftover {
    enum class Kind {
        Removed,   // a copy of something that is still whole elsewhere
        Restored,  // a set-aside input given its name back
        Kept,      // may be the only copy: kept, and named
        Finished,  // a dead run's result proven in place: its input removed as it would have
    };
    Kind kind = Kind::Kept;
    std::string path;  // where it was found
    std::string now;   // where it is now; empty when removed
    std::string line;  // what the run log and the faces say
};

// Names that runs give files on the way in the inputs' folders ("x.QRVN-OO", "x.QRVN-ZZ",
// ".qrvn-move-..."). Without a dead run beside it to prove otherwise, a file of such a name
// is the person's like any other.
bool IsLeftoverName(const std::string& name);
// Names a run treats as its own: a leftover's, or a work folder's. No result is placed
// under one.
bool IsRunsOwnName(const std::string& name);
// A name for a result whose own name is one of the run's: visible, and none of the run's.
std::string NotRunsOwnName(const std::string& name);

// What became of an input that was to be removed.
enum class Removal {
    Removed,  // it was still the file read, and is gone
    Changed,  // it is not the file read any more: left (put back where `putBack` says)
    Gone,     // someone else removed it meanwhile
    Failed,   // it could not be taken away (errno set); it is where it was
};
// Removes input only if it is still the file `before` saw. The name is taken away first,
// into the run's own work folder, so that what is looked at is what goes: a version saved
// under the name a moment later is never the one removed. What differs is put back under
// its name, or beside it when someone took the name meanwhile. withCtime: `before` was
// taken by this run, and its change time must match too.
Removal RemoveIfUnchanged(const std::string& input, const std::string& work,
                          const struct stat& before, bool withCtime, std::string& putBack);

// Settles what dead runs of this user left in folder (ending in "/"): a dead run's work
// folder goes, its files removed when the notes prove that their input is whole, else
// moved beside it under a name that says so; a set-aside input whose name is free gets it
// back. A dead run whose notes show a result placed whole and its input unchanged has the
// input removed as it would have. Files named like leftovers are touched only beside a dead
// run (or an earlier version's work folder). A live run's folder, and what is not this
// user's, is never touched; links are never followed.
std::vector<Leftover> SettleLeftovers(const std::string& folder);

class WorkFolders {
  public:
    WorkFolders() = default;
    WorkFolders(const WorkFolders&) = delete;
    WorkFolders& operator=(const WorkFolders&) = delete;
    ~WorkFolders() { RemoveAll(); }

    // A new work folder of this run in folder (ending in "/"), locked for as long as it is
    // in use; its path ending in "/", or empty with errno set.
    std::string Create(const std::string& folder);
    // Notes the input the next files in work are made from. What the folder holds of
    // earlier inputs (a result that could not be placed) keeps their notes too; an input
    // that is not `first` joins the notes of those it waits in work with. False, with
    // nothing noted, when a live run in the same folder has noted it: it is that run's.
    bool BeginEntry(const std::string& work, const std::string& input, bool decrypting,
                    bool first = true);
    // One result made durable in work, about to be placed at `wanted`.
    struct ResultNote {
        std::string input, wanted, made;  // made: the result's path in work
    };
    // Notes the results before they are placed, so that a run killed before it removes
    // their inputs leaves the proof that the next run may finish for it.
    void NoteResults(const std::string& work, const std::vector<ResultNote>& results);
    // Removes the work folder when nothing but its notes is left in it; otherwise leaves
    // it, with its notes, for a later run to settle, and returns false.
    bool Remove(const std::string& work);
    void RemoveAll();

  private:
    // The other runs' work folders in a folder, as last listed, and what the folder was
    // like then: a new work folder changes it.
    struct Peers {
        struct stat seen {};
        std::vector<std::string> folders;
    };
    // True when a live run other than this one has noted the file `st` in folder.
    bool NotedByLiveRun(const std::string& folder, const struct stat& st);

    std::map<std::string, FileLock> m_locks;
    std::map<std::string, Peers> m_peers;
};

}  // namespace qrvn::app
