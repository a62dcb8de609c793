#include "app/WorkFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/FileIo.h"
#include "base/mFunctions.h"
#include "engine/EncHeader.h"

namespace qrvn::app {

namespace {

constexpr const char* kNotesHeader = "qrvn-run 1\n";
constexpr const char* kAsideSuffix = ".QRVN-OO";
constexpr const char* kArchiveSuffix = ".QRVN-ZZ";
constexpr const char* kMovePrefix = ".qrvn-move-";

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

std::string NoteOf(const std::string& input, bool decrypting, const struct stat& st) {
    std::string s(1, decrypting ? 'd' : 'e');
    s += '\0' + input + '\0';
    for (int64_t v : {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                      static_cast<int64_t>(st.st_size), MtimeNs(st)})
        s += std::to_string(v) + '\0';
    return s;
}

// False when the notes are not what a run writes: then they prove nothing.
bool ParseNotes(const std::string& text, std::vector<Noted>& notes) {
    const std::string header = kNotesHeader;
    if (text.compare(0, header.size(), header) != 0) return false;
    std::vector<std::string> fields;
    size_t start = header.size();
    for (size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1)
        fields.push_back(text.substr(start, nul - start));
    // A record cut short proves nothing.
    if (start != text.size() || fields.empty() || fields.size() % 6 != 0) return false;
    try {
        for (size_t i = 0; i < fields.size(); i += 6) {
            Noted n;
            if (fields[i] != "e" && fields[i] != "d") return false;
            n.decrypting = fields[i] == "d";
            n.path = fields[i + 1];
            n.dev = std::stoull(fields[i + 2]);
            n.ino = std::stoull(fields[i + 3]);
            n.size = std::stoll(fields[i + 4]);
            n.mtime = std::stoll(fields[i + 5]);
            if (n.path.empty() || n.path[0] != '/') return false;
            notes.push_back(std::move(n));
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

// A dead run's work folder: its files go when the notes prove them copies, else they are
// moved beside it where the person sees them; then the folder goes.
void SettleWorkFolder(const std::string& folder, const std::string& work, FileLock& lock,
                      std::vector<Leftover>& out) {
    const std::vector<std::string> names = Names(work);
    // Notes that appeared after their lock was looked for: a run was born meanwhile.
    if (!lock.Acquired())
        for (const std::string& name : names)
            if (name == kRunNotesName) return;
    std::vector<Noted> notes;
    std::string text;
    bool proven = lock.Acquired() && ReadNotes(lock.fd(), text) && ParseNotes(text, notes);
    for (const Noted& n : notes) proven = proven && StillWhole(n);
    std::string inputs;
    for (const Noted& n : notes) inputs += (inputs.empty() ? "" : ", ") + n.path;
    for (const std::string& name : names) {
        if (name == kRunNotesName) continue;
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

}  // namespace

bool IsLeftoverName(const std::string& name) {
    return IsLeftover(name);
}

std::vector<Leftover> SettleLeftovers(const std::string& folder) {
    std::vector<Leftover> out;
    const std::vector<std::string> names = Names(folder);
    bool liveRun = false;
    for (const std::string& name : names) {
        if (!name.starts_with(kWorkFolderPrefix)) continue;
        const std::string work = folder + name;
        struct stat st {};
        // Another user's folder, or one others may write in, is not a run of ours.
        if (::lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 022) != 0)
            continue;
        FileLock lock = FileLock::TryExisting(work + "/" + kRunNotesName);
        if (lock.state() == FileLock::State::Held) {
            liveRun = true;
            continue;
        }
        if (lock.state() == FileLock::State::Failed) continue;
        // Without notes: a run being born (still empty) or one of an earlier version.
        SettleWorkFolder(folder, work, lock, out);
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
        } else if (name.starts_with(kMovePrefix) && OwnFile(path, st)) {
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

void WorkFolders::BeginEntry(const std::string& work, const std::string& input, bool decrypting,
                             bool first) {
    const auto it = m_locks.find(work);
    if (it == m_locks.end()) return;
    struct stat st {};
    if (::lstat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int fd = it->second.fd();
    const std::string note = NoteOf(input, decrypting, st);
    // Notes of inputs whose files are all gone from the folder prove nothing any more.
    if (first && HoldsOnlyNotes(work.substr(0, work.size() - 1))) {
        const std::string text = kNotesHeader + note;
        if (::ftruncate(fd, 0) == 0) WriteAt(fd, text.data(), text.size(), 0);
        return;
    }
    struct stat now {};
    if (::fstat(fd, &now) == 0)
        WriteAt(fd, note.data(), note.size(), static_cast<uint64_t>(now.st_size));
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
