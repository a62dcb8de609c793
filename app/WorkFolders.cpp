#include "app/WorkFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>

#include "base/FileIo.h"
#include "base/mFunctions.h"
#include "engine/EncHeader.h"

namespace qrvn::app {

namespace {

constexpr const char* kNotesHeader = "qrvn-run 1\n";
constexpr const char* kAsideSuffix = ".QRVN-OO";
constexpr const char* kArchiveSuffix = ".QRVN-ZZ";
constexpr const char* kMovePrefix = ".qrvn-move-";
// An input taken into the work folder for the moment of its removal.
constexpr const char* kTakenPrefix = ".qrvn-taken-";
// The work folder of the versions before work folders had a unique part.
constexpr const char* kOldWorkFolder = "__TMP_QRVN";

// A name that is the suffix alone is no run's: a run adds it to a name.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() > tail.size() && s.ends_with(tail);
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

std::string GetFileNamePart(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool HoldsOnlyNotes(const std::string& folder) {
    for (const std::string& n : Names(folder))
        if (n != kRunNotesName) return false;
    return true;
}

int64_t MtimeNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A regular file of this user with one name: a file someone else could have put there, or
// linked from elsewhere, is never renamed or removed on its name alone.
bool OwnFile(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_nlink == 1;
}

// One input as the notes keep it: what it was when its work began.
struct Noted {
    bool decrypting = false;
    std::string path;
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime = 0;
};

// A result as the notes keep it: made durable in work, and about to be placed at `wanted`.
struct NotedResult {
    std::string input, wanted;
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime = 0;
};

struct Notes {
    std::vector<Noted> inputs;
    std::vector<NotedResult> results;
};

std::string Fields(std::initializer_list<int64_t> values) {
    std::string s;
    for (int64_t v : values) s += std::to_string(v) + '\0';
    return s;
}

std::string NoteOf(const std::string& input, bool decrypting, const struct stat& st) {
    std::string s(1, decrypting ? 'd' : 'e');
    s += '\0' + input + '\0';
    return s + Fields({static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                       static_cast<int64_t>(st.st_size), MtimeNs(st)});
}

std::string ResultNoteOf(const std::string& input, const std::string& wanted,
                         const struct stat& st) {
    std::string s = std::string("r") + '\0' + input + '\0' + wanted + '\0';
    return s + Fields({static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                       static_cast<int64_t>(st.st_size), MtimeNs(st)});
}

// False when the notes are not what a run writes: then they prove nothing. A live run may
// be writing its last record: `whole` false reads the records that are complete.
bool ParseNotes(const std::string& text, Notes& notes, bool whole = true) {
    const std::string header = kNotesHeader;
    if (text.compare(0, header.size(), header) != 0) return false;
    std::vector<std::string> fields;
    size_t start = header.size();
    for (size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1)
        fields.push_back(text.substr(start, nul - start));
    // A record cut short proves nothing.
    if (whole && (start != text.size() || fields.empty())) return false;
    try {
        for (size_t i = 0; i < fields.size();) {
            const bool result = fields[i] == "r";
            const size_t n = result ? 7 : 6;
            if (!result && fields[i] != "e" && fields[i] != "d") return false;
            if (i + n > fields.size()) return !whole;
            const std::string* f = &fields[i + (result ? 3 : 2)];
            const uint64_t dev = std::stoull(f[0]), ino = std::stoull(f[1]);
            const int64_t size = std::stoll(f[2]), mtime = std::stoll(f[3]);
            if (result) {
                NotedResult r{fields[i + 1], fields[i + 2], dev, ino, size, mtime};
                if (r.input.empty() || r.input[0] != '/' || r.wanted.empty() || r.wanted[0] != '/')
                    return false;
                notes.results.push_back(std::move(r));
            } else {
                Noted in{fields[i] == "d", fields[i + 1], dev, ino, size, mtime};
                if (in.path.empty() || in.path[0] != '/') return false;
                notes.inputs.push_back(std::move(in));
            }
            i += n;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool ReadNotes(int fd, std::string& text) {
    text.clear();
    char buf[4096];
    for (off_t off = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, off);
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<size_t>(n));
        off += n;
    }
}

// The header's own sizes agree with the file's: the payload is all there.
bool WholeEncryptedFile(const std::string& path, int64_t size) {
    FileHandle in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    EncHeader h;
    if (!in ||
        ReadFull(in.get(), h.bytes.data(), h.bytes.size()) != static_cast<ssize_t>(h.bytes.size()))
        return false;
    return HeaderDataOffset(h) == static_cast<int64_t>(EncHeader::kSize) &&
           HeaderDataSize(h) == size - static_cast<int64_t>(EncHeader::kSize);
}

// The noted input is still there, unchanged since its work began: under its name, or set
// aside under the compressed run's name.
bool StillWhole(const Noted& n) {
    std::vector<std::string> places{n.path};
    if (!n.decrypting) places.push_back(n.path + kAsideSuffix);
    for (const std::string& p : places) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<uint64_t>(st.st_dev) != n.dev ||
            static_cast<uint64_t>(st.st_ino) != n.ino || st.st_size != n.size ||
            MtimeNs(st) != n.mtime)
            continue;
        return !n.decrypting || WholeEncryptedFile(p, st.st_size);
    }
    return false;
}

bool IsLeftover(const std::string& name);

// "report.doc" -> "report (interrupted run).doc", then "report (interrupted run 2).doc": a
// name the person sees and that no run takes for its own ("x.QRVN-ZZ (interrupted run)",
// ".qrvn-move-Ab12Cd" -> "qrvn-move-Ab12Cd (interrupted run)").
std::string KeptName(const std::string& name, int n) {
    const std::string tag =
        n == 1 ? " (interrupted run)" : " (interrupted run " + std::to_string(n) + ")";
    const std::string visible = name.substr(std::min(name.find_first_not_of('.'), name.size()));
    const auto dot = visible.rfind('.');
    if (visible.size() != name.size() || IsLeftover(name) || dot == std::string::npos || dot == 0)
        return (visible.empty() ? std::string("file") : visible) + tag;
    return visible.substr(0, dot) + tag + visible.substr(dot);
}

// Moves a file of a dead run to a visible name beside it, never over anything.
bool MoveOut(const std::string& path, const std::string& folder, std::string& target) {
    for (int i = 1; i < 1000; ++i) {
        target = folder + KeptName(GetFileNamePart(path), i);
        if (RenameNoReplace(path, target)) {
            SyncFolderOf(target);
            SyncFolderOf(path);
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

Leftover Kept(const std::string& path, const std::string& now, const std::string& what) {
    return {Leftover::Kind::Kept, path, now, what + now};
}

bool Matches(const struct stat& st, uint64_t dev, uint64_t ino, int64_t size, int64_t mtime) {
    return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == dev &&
           static_cast<uint64_t>(st.st_ino) == ino && st.st_size == size && MtimeNs(st) == mtime;
}

// Where a noted result is now, whole and as it was made: at the name it was to take, or at
// a numbered name beside it when that was taken. Empty when it is nowhere so.
std::string PlacedWhole(const NotedResult& r, bool decrypting, const std::string& folder,
                        const std::vector<std::string>& names) {
    struct stat st {};
    std::string at;
    if (::lstat(r.wanted.c_str(), &st) == 0 && Matches(st, r.dev, r.ino, r.size, r.mtime))
        at = r.wanted;
    // "name (2).ext" and the like: only names of that form are looked at.
    const std::string wanted = GetFileNamePart(r.wanted);
    const auto dot = wanted.rfind('.');
    const std::string stem =
        (dot == std::string::npos || dot == 0 ? wanted : wanted.substr(0, dot)) + " (";
    for (size_t i = 0; at.empty() && i < names.size(); ++i)
        if (names[i].starts_with(stem) && ::lstat((folder + names[i]).c_str(), &st) == 0 &&
            Matches(st, r.dev, r.ino, r.size, r.mtime))
            at = folder + names[i];
    if (at.empty() || st.st_nlink != 1) return {};
    return decrypting || WholeEncryptedFile(at, st.st_size) ? at : std::string();
}

// What a dead run had done with its inputs: those whose result it had placed whole and that
// are still as it read them are removed, as it would have; one it had taken away for its
// removal is removed too, or given its name back when its result is not in place. The
// names handled are taken from `names`; those done are returned.
std::set<std::string> FinishInputs(const std::string& folder, const std::string& work,
                                   const std::vector<std::string>& folderNames, const Notes& notes,
                                   std::vector<std::string>& names, std::vector<Leftover>& out) {
    std::set<std::string> done;
    for (const Noted& n : notes.inputs) {
        if (done.contains(n.path)) continue;
        const NotedResult* result = nullptr;
        for (const NotedResult& r : notes.results)
            if (r.input == n.path) result = &r;
        const std::string placed =
            result ? PlacedWhole(*result, n.decrypting, folder, folderNames) : std::string();
        const std::string said =
            n.decrypting ? "DECRYPTED BY AN INTERRUPTED RUN, ENCRYPTED FILE NOW REMOVED: "
                         : "ENCRYPTED BY AN INTERRUPTED RUN, ORIGINAL NOW REMOVED: ";
        // The input itself, taken into the work folder and not yet unlinked.
        std::string taken;
        for (auto it = names.begin(); taken.empty() && it != names.end(); ++it) {
            struct stat st {};
            if (::lstat((work + "/" + *it).c_str(), &st) == 0 && st.st_nlink == 1 &&
                Matches(st, n.dev, n.ino, n.size, n.mtime)) {
                taken = work + "/" + *it;
                names.erase(it);
                break;
            }
        }
        if (!taken.empty()) {
            done.insert(n.path);
            if (!placed.empty() && SyncFolderOf(placed) && ::unlink(taken.c_str()) == 0) {
                out.push_back({Leftover::Kind::Finished, n.path, {}, said + n.path});
            } else if (RenameNoReplace(taken, n.path)) {
                SyncFolderOf(n.path);
                out.push_back({Leftover::Kind::Restored, taken, n.path,
                               "SET ASIDE BY AN INTERRUPTED RUN, NAME GIVEN BACK: " + n.path});
            } else {
                // Its name was taken meanwhile: it stays, visible, beside it.
                std::string target = taken;
                for (int i = 1; i < 1000; ++i) {
                    const std::string to = folder + KeptName(GetFileNamePart(n.path), i);
                    if (RenameNoReplace(taken, to)) {
                        target = to;
                        SyncFolderOf(to);
                        break;
                    }
                    if (errno != EEXIST) break;
                }
                out.push_back(Kept(taken, target, "SET ASIDE BY AN INTERRUPTED RUN, KEPT AS: "));
            }
            continue;
        }
        if (placed.empty()) continue;
        struct stat before {};
        // Placed, and its input removed before the run died: it is done.
        if (::lstat(n.path.c_str(), &before) != 0 && errno == ENOENT) {
            done.insert(n.path);
            continue;
        }
        if (::lstat(n.path.c_str(), &before) != 0 ||
            !Matches(before, n.dev, n.ino, n.size, n.mtime) ||
            (n.decrypting && !WholeEncryptedFile(n.path, before.st_size)))
            continue;
        std::string putBack;
        if (!SyncFolderOf(placed) ||
            RemoveIfUnchanged(n.path, work + "/", before, false, putBack) != Removal::Removed)
            continue;
        SyncFolderOf(n.path);
        done.insert(n.path);
        out.push_back({Leftover::Kind::Finished, n.path, {}, said + n.path});
    }
    return done;
}

// A dead run's work folder: what it had placed is finished, its files go when the notes
// prove them copies, else they are moved beside it where the person sees them; then the
// folder goes. `noted` gets the inputs its notes name.
void SettleWorkFolder(const std::string& folder, const std::string& work, FileLock& lock,
                      const std::vector<std::string>& folderNames, std::set<std::string>& noted,
                      std::vector<Leftover>& out) {
    std::vector<std::string> names = Names(work);
    // Notes that appeared after their lock was looked for: a run was born meanwhile.
    if (!lock.Acquired())
        for (const std::string& name : names)
            if (name == kRunNotesName) return;
    std::erase(names, std::string(kRunNotesName));
    Notes notes;
    std::string text;
    bool proven = lock.Acquired() && ReadNotes(lock.fd(), text) && ParseNotes(text, notes);
    if (!proven) notes = {};
    for (const Noted& n : notes.inputs) noted.insert(n.path);
    const std::set<std::string> finished =
        FinishInputs(folder, work, folderNames, notes, names, out);
    for (const Noted& n : notes.inputs)
        proven = proven && (finished.contains(n.path) || StillWhole(n));
    std::string inputs;
    for (const Noted& n : notes.inputs) inputs += (inputs.empty() ? "" : ", ") + n.path;
    for (const std::string& name : names) {
        const std::string path = work + "/" + name;
        struct stat st {};
        if (proven && OwnFile(path, st) && ::unlink(path.c_str()) == 0) {
            out.push_back({Leftover::Kind::Removed,
                           path,
                           {},
                           "PART LEFT BY AN INTERRUPTED RUN, REMOVED: " + path +
                               " (ITS ORIGINAL IS WHOLE: " + inputs + ")"});
            continue;
        }
        std::string target;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            MoveOut(path, folder, target))
            out.push_back(Kept(path, target, "KEPT FROM AN INTERRUPTED RUN, MAY BE INCOMPLETE: "));
        else
            out.push_back(Kept(path, path, "LEFT BY AN INTERRUPTED RUN, KEPT IN ITS PLACE: "));
    }
    if (lock.Acquired()) ::unlink((work + "/" + kRunNotesName).c_str());
    if (::rmdir(work.c_str()) == 0) SyncFolderOf(work);
    lock.Release();
}

bool IsLeftover(const std::string& name) {
    return EndsWith(name, kAsideSuffix) || EndsWith(name, kArchiveSuffix) ||
           name.starts_with(kMovePrefix);
}

// A folder of this user that no one else may write in, never a link.
bool OwnFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

}  // namespace

bool IsLeftoverName(const std::string& name) {
    return IsLeftover(name);
}

bool IsRunsOwnName(const std::string& name) {
    return IsLeftover(name) || name.starts_with(kTakenPrefix) || name == kRunNotesName ||
           name == kOldWorkFolder || name.starts_with(kWorkFolderPrefix);
}

std::string NotRunsOwnName(const std::string& name) {
    std::string visible = name.substr(std::min(name.find_first_not_of('.'), name.size()));
    if (visible.empty()) visible = "file";
    // What is left may still end as a leftover's name, or be the old work folder's.
    return IsRunsOwnName(visible) ? visible + " (2)" : visible;
}

Removal RemoveIfUnchanged(const std::string& input, const std::string& work,
                          const struct stat& before, bool withCtime, std::string& putBack) {
    putBack.clear();
    struct stat st {};
    if (::lstat(input.c_str(), &st) != 0) {
        if (errno == ENOENT) return Removal::Gone;
        return Removal::Failed;
    }
    // A rename changes the change time: it is looked at first, the rest after.
    if (withCtime && (st.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                      st.st_ctim.tv_nsec != before.st_ctim.tv_nsec))
        return Removal::Changed;
    std::string taken;
    for (int i = 0;; ++i) {
        taken = work + kTakenPrefix + std::to_string(::getpid()) + "-" + std::to_string(i);
        if (RenameNoReplace(input, taken)) break;
        if (errno == ENOENT) return Removal::Gone;
        if (errno != EEXIST || i > 100) return Removal::Failed;
    }
    if (::lstat(taken.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_dev == before.st_dev && st.st_ino == before.st_ino && st.st_size == before.st_size &&
        MtimeNs(st) == MtimeNs(before) && ::unlink(taken.c_str()) == 0)
        return Removal::Removed;
    const int err = errno;
    // Someone else's version, or one that could not be unlinked: back where it was, or
    // beside its name when a newer one holds it now.
    putBack = input;
    for (int n = 2; !RenameNoReplace(taken, putBack); ++n) {
        if (errno != EEXIST || n > 9999) {
            putBack = taken;
            break;
        }
        putBack =
            mFunctions::GetFilePath(input) + mFunctions::NumberedName(GetFileNamePart(input), n);
    }
    SyncFolderOf(input);
    const bool same = st.st_dev == before.st_dev && st.st_ino == before.st_ino;
    errno = err;
    return same && st.st_size == before.st_size && MtimeNs(st) == MtimeNs(before)
               ? Removal::Failed
               : Removal::Changed;
}

std::vector<Leftover> SettleLeftovers(const std::string& folder) {
    std::vector<Leftover> out;
    const std::vector<std::string> names = Names(folder);
    bool liveRun = false, deadRun = false, oldVersion = false;
    std::set<std::string> noted;
    for (const std::string& name : names) {
        const std::string work = folder + name;
        // Another user's folder, or one others may write in, is not a run of ours.
        if (name == kOldWorkFolder && OwnFolder(work)) oldVersion = true;
        if (!name.starts_with(kWorkFolderPrefix) || !OwnFolder(work)) continue;
        FileLock lock = FileLock::TryExisting(work + "/" + kRunNotesName);
        if (lock.state() == FileLock::State::Held) {
            liveRun = true;
            continue;
        }
        if (lock.state() == FileLock::State::Failed) continue;
        // Without notes: a run being born (still empty) or one of an earlier version.
        if (lock.Acquired()) {
            deadRun = true;
        } else if (!Names(work).empty()) {
            oldVersion = true;
        }
        SettleWorkFolder(folder, work, lock, names, noted, out);
    }
    // A live run here may have set an input aside or be moving a result in right now.
    if (liveRun) return out;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        if (EndsWith(name, kAsideSuffix) && ::lstat(path.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            const std::string input =
                path.substr(0, path.size() - std::string(kAsideSuffix).size());
            // Only a run that can be shown to have set it aside gives it its name back.
            if (!oldVersion && !noted.contains(input)) continue;
            struct stat in {};
            const bool free = ::lstat(input.c_str(), &in) != 0 && errno == ENOENT;
            if (free && st.st_nlink == 1 && RenameNoReplace(path, input)) {
                SyncFolderOf(input);
                out.push_back({Leftover::Kind::Restored, path, input,
                               "SET ASIDE BY AN INTERRUPTED RUN, NAME GIVEN BACK: " + input});
                continue;
            }
            // A rename cut in two (the new name made, the old one not yet gone): the input
            // is whole under its own name.
            if (!free && in.st_dev == st.st_dev && in.st_ino == st.st_ino &&
                ::unlink(path.c_str()) == 0) {
                SyncFolderOf(path);
                out.push_back({Leftover::Kind::Removed,
                               path,
                               {},
                               "SECOND NAME LEFT BY AN INTERRUPTED RUN, REMOVED: " + path});
                continue;
            }
            out.push_back(Kept(path, path, "SET ASIDE BY AN INTERRUPTED RUN, KEPT: "));
        } else if (name.starts_with(kMovePrefix) && (oldVersion || deadRun) && OwnFile(path, st)) {
            if (st.st_size == 0 && ::unlink(path.c_str()) == 0) {
                out.push_back({Leftover::Kind::Removed,
                               path,
                               {},
                               "EMPTY PART OF AN INTERRUPTED MOVE, REMOVED: " + path});
                continue;
            }
            std::string target;
            if (MoveOut(path, folder, target))
                out.push_back(Kept(path, target, "PART OF AN INTERRUPTED MOVE, KEPT AS: "));
            else
                out.push_back(Kept(path, path, "PART OF AN INTERRUPTED MOVE, KEPT: "));
        }
    }
    return out;
}

std::string WorkFolders::Create(const std::string& folder) {
    // A run that settles this folder at the same moment may take a folder that has no
    // lock yet for a dead one and clear it: then another is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string made = MakeUniqueFolder(folder + kWorkFolderPrefix);
        if (made.empty()) return {};
        FileLock lock = FileLock::Create(made + "/" + kRunNotesName);
        struct stat st {};
        if (lock.state() == FileLock::State::Missing || lock.state() == FileLock::State::Held ||
            (lock.Acquired() && (::fstat(lock.fd(), &st) != 0 || st.st_nlink == 0)))
            continue;
        if (!lock.Acquired()) {
            const int err = errno;
            ::rmdir(made.c_str());
            errno = err;
            return {};
        }
        const std::string header = kNotesHeader;
        if (!WriteAll(lock.fd(), header.data(), header.size())) {
            const int err = errno;
            ::unlink((made + "/" + kRunNotesName).c_str());
            ::rmdir(made.c_str());
            errno = err;
            return {};
        }
        m_locks[made + "/"] = std::move(lock);
        return made + "/";
    }
    errno = EAGAIN;
    return {};
}

bool WorkFolders::NotedByLiveRun(const std::string& folder, const struct stat& st) {
    struct stat now {};
    if (::lstat(folder.c_str(), &now) != 0) return false;
    Peers& peers = m_peers[folder];
    // Listed again only when the folder changed: a new work folder changes it.
    if (now.st_ino != peers.seen.st_ino || now.st_nlink != peers.seen.st_nlink ||
        now.st_size != peers.seen.st_size || MtimeNs(now) != MtimeNs(peers.seen)) {
        peers.folders.clear();
        for (const std::string& name : Names(folder))
            if (name.starts_with(kWorkFolderPrefix) && !m_locks.contains(folder + name + "/"))
                peers.folders.push_back(folder + name + "/");
        peers.seen = now;
    }
    for (const std::string& work : peers.folders) {
        FileHandle fd(
            ::open((work + kRunNotesName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat own {};
        if (!fd || ::fstat(fd.get(), &own) != 0 || !S_ISREG(own.st_mode) ||
            own.st_uid != ::geteuid())
            continue;
        // A lock that can be had is a dead run's: its notes hold nothing back.
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) continue;
        std::string text;
        Notes notes;
        if (!ReadNotes(fd.get(), text) || !ParseNotes(text, notes, false)) continue;
        for (const Noted& n : notes.inputs)
            if (n.dev == static_cast<uint64_t>(st.st_dev) &&
                n.ino == static_cast<uint64_t>(st.st_ino))
                return true;
    }
    return false;
}

bool WorkFolders::BeginEntry(const std::string& work, const std::string& input, bool decrypting,
                             bool first) {
    const auto it = m_locks.find(work);
    if (it == m_locks.end()) return true;
    const std::string folder = mFunctions::GetFilePath(work.substr(0, work.size() - 1));
    // The runs in a folder look at each other's notes and write their own one at a time, so
    // that two never take the same input.
    FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd) ::flock(folderFd.get(), LOCK_EX);
    struct stat st {};
    if (::lstat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (NotedByLiveRun(folder, st)) return false;
    const int fd = it->second.fd();
    const std::string note = NoteOf(input, decrypting, st);
    // Notes of inputs whose files are all gone from the folder prove nothing any more.
    if (first && HoldsOnlyNotes(work.substr(0, work.size() - 1))) {
        const std::string text = kNotesHeader + note;
        if (::ftruncate(fd, 0) == 0) WriteAt(fd, text.data(), text.size(), 0);
        return true;
    }
    struct stat now {};
    if (::fstat(fd, &now) == 0)
        WriteAt(fd, note.data(), note.size(), static_cast<uint64_t>(now.st_size));
    return true;
}

void WorkFolders::NoteResults(const std::string& work, const std::vector<ResultNote>& results) {
    const auto it = m_locks.find(work);
    if (it == m_locks.end() || results.empty()) return;
    std::string text;
    for (const ResultNote& r : results) {
        struct stat st {};
        if (::lstat(r.made.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            text += ResultNoteOf(r.input, r.wanted, st);
    }
    struct stat now {};
    // One write for all: a kill leaves all of them or none.
    if (!text.empty() && ::fstat(it->second.fd(), &now) == 0)
        WriteAt(it->second.fd(), text.data(), text.size(), static_cast<uint64_t>(now.st_size));
}

bool WorkFolders::Remove(const std::string& work) {
    const auto it = m_locks.find(work);
    if (it == m_locks.end()) return true;
    const std::string folder = work.substr(0, work.size() - 1);
    bool removed = false;
    if (HoldsOnlyNotes(folder)) {
        ::unlink((work + kRunNotesName).c_str());
        // Another run may have taken the empty folder away in between.
        removed = ::rmdir(folder.c_str()) == 0 || errno == ENOENT;
    }
    m_locks.erase(it);
    return removed;
}

void WorkFolders::RemoveAll() {
    while (!m_locks.empty()) Remove(m_locks.begin()->first);
}

}  // namespace qrvn::app
