#pragma once
// The run's work folders, one in each folder whose files it processes, and what runs that
// were killed left in those folders.
//
// A live run holds a lock on a file in its work folder that it also keeps its notes in:
// which inputs the files in the folder were made from, and what those inputs were like
// then. A later run that can take the lock knows the run is dead, and the notes let it
// prove that what the folder holds is a copy of an input that is still whole.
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
    };
    Kind kind = Kind::Kept;
    std::string path;  // where it was found
    std::string now;   // where it is now; empty when removed
    std::string line;  // what the run log and the faces say
};

// Names that runs give files on the way in the inputs' folders ("x.QRVN-OO", "x.QRVN-ZZ",
// ".qrvn-move-..."): such a file is never an input.
bool IsLeftoverName(const std::string& name);

// Settles what dead runs of this user left in folder (ending in "/"): a dead run's work
// folder goes, its files removed when the notes prove that their input is whole, else
// moved beside it under a name that says so; a set-aside input whose name is free gets it
// back. A live run's folder, and what is not this user's, is never touched; links are
// never followed.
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
    // that is not `first` joins the notes of those it waits in work with.
    void BeginEntry(const std::string& work, const std::string& input, bool decrypting,
                    bool first = true);
    // Removes the work folder when nothing but its notes is left in it; otherwise leaves
    // it, with its notes, for a later run to settle, and returns false.
    bool Remove(const std::string& work);
    void RemoveAll();

  private:
    std::map<std::string, FileLock> m_locks;
};

}  // namespace qrvn::app
