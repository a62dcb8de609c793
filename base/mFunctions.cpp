/*
 * Gathers the program's file and path helpers, its message boxes, its launcher and its logs. Boxes
 * and launcher are reached through global pointers that start at the terminal and POSIX versions;
 * SetMessageBoxes and SetProcessLauncher swap them, and null restores the default. FileMove
 * renames when it can and otherwise copies through CopyThenPlace, whose lost access rights
 * MoveRightsLost reports until the next move. Exceptions caught in FileRename and FileMove go to
 * the error log in the log folder.
 */
#include "base/mFunctions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <system_error>
#include <vector>

#include "base/AccessRights.h"
#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/LogFolder.h"
#include "base/TextCodec.h"
#include "base/mVars.h"

namespace qrvn::mFunctions {
namespace {

StderrMessageBoxes g_stderrBoxes;
IMessageBoxes* g_boxes = &g_stderrBoxes;
PosixProcessLauncher g_posixLauncher;
IProcessLauncher* g_launcher = &g_posixLauncher;
// Emptied at the start of each FileMove and handed to CopyAccessRights during a copy across file
// systems.
std::string g_moveRightsLost;

// Copies across file systems into a temporary sibling of a name no one else holds,
// flushes it, and only then gives it the destination's name, never replacing a file there.
bool CopyThenPlace(const std::string& source, const std::string& destination) {
    // O_NOFOLLOW makes a symbolic link as source fail, and only a regular file is copied.
    FileHandle in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The temporary sits in the destination's folder, so the final rename stays on one file
    // system; mkostemp replaces the XXXXXX.
    std::string tmp = GetFilePath(destination) + ".qrvn-move-XXXXXX";
    FileHandle out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!out) return false;
    // Data, owner and a flush must all succeed before the copy can be named; && stops at the first
    // failure.
    bool ok =
        CopyAll(in.get(), out.get()) && CopyOwnership(out.get(), st) && ::fsync(out.get()) == 0;
    // Its result is not checked, so access rights never decide the move.
    if (ok) CopyAccessRights(in.get(), out.get(), g_moveRightsLost);
    // Close runs even after a failed copy, and its own failure fails the move too.
    ok = out.Close() && ok;
    if (ok && RenameNoReplace(tmp, destination)) {
        // The source goes only once the copy's name is on the disk; a folder that cannot
        // be flushed takes the copy back and keeps the source.
        if (SyncFolderOf(destination)) return ::unlink(source.c_str()) == 0;
        // When errno is zero, EIO is what the caller sees once the destination copy is removed.
        const int err = errno ? errno : EIO;
        ::unlink(destination.c_str());
        errno = err;
        return false;
    }
    // Saved because unlink may overwrite errno; the caller sees the error of the step that failed.
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link counts as existing; an empty path never does.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool FileDelete(const std::string& path) {
    struct stat st {};
    // Folders are refused; a symbolic link is removed itself, not its target.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool FileRename(const std::string& oldPath, const std::string& newPath) {
    try {
        return RenameNoReplace(oldPath, newPath);
    } catch (...) {
        LogProcError("mFunctions.FileRename()");
        return false;
    }
}

bool FileMove(const std::string& source, const std::string& destination) {
    g_moveRightsLost.clear();
    try {
        if (RenameNoReplace(source, destination)) return true;
        // Only a rename across file systems (EXDEV) falls back to copying; any other error fails
        // the move.
        if (errno != EXDEV) return false;
        return CopyThenPlace(source, destination);
    } catch (...) {
        LogProcError("mFunctions.FileMove()");
        return false;
    }
}

const std::string& MoveRightsLost() {
    return g_moveRightsLost;
}

std::string NumberedName(const std::string& name, int n) {
    const std::string tag = " (" + std::to_string(n) + ")";
    const auto dot = name.rfind('.');
    // ("report.pdf", 2) gives "report (2).pdf"; a name with no dot or only a leading one, like
    // ".bashrc", gets the tag at the end.
    if (dot == std::string::npos || dot == 0) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

bool IsWorkFolderName(const std::string& name) {
    return name == "__TMP_QRVN" || name.rfind(".__TMP_QRVN-", 0) == 0;
}

bool InWorkFolder(const std::string& path) {
    size_t start = 0;
    // Only components followed by '/' are tested, so the last name never counts: "a/__TMP_QRVN/b"
    // is true, "a/__TMP_QRVN" false.
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        if (IsWorkFolderName(path.substr(start, slash - start))) return true;
    return false;
}

std::string GetFileName(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string GetFilePath(const std::string& path, bool /*flag*/) {
    const auto p = path.rfind('/');
    // Keeps the trailing slash: "a/b.txt" gives "a/", a bare name gives an empty text.
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

namespace {
// The last "." that is not the name's final character; npos when the name has none at all.
size_t ExtDot(const std::string& name) {
    // "a.tar.gz" gives 5; a name with no dot before its last character, like "a." or ".", throws
    // Failure.
    if (name.find('.') == std::string::npos) return std::string::npos;
    if (name.size() >= 2) {
        const auto p = name.rfind('.', name.size() - 2);
        if (p != std::string::npos) return p;
    }
    throw Failure(failcode::kInvalidCall, "Invalid procedure call or argument");
}
}  // namespace

std::string GetFileExt(const std::string& name, bool lower) {
    const size_t p = ExtDot(name);
    if (p == std::string::npos) return {};
    std::string ext = name.substr(p);
    if (lower)
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string GetFileBaseName(const std::string& name) {
    const size_t p = ExtDot(name);
    return p == std::string::npos ? name : name.substr(0, p);
}

std::string fixPath(const std::string& folder, bool remove) {
    // An empty or all-blank folder is returned unchanged; remove strips one trailing slash but
    // leaves "/" alone, otherwise one slash is added when missing.
    if (folder.find_first_not_of(' ') == std::string::npos) return folder;
    if (remove) {
        if (folder.back() == '/' && folder.size() > 1) return folder.substr(0, folder.size() - 1);
        return folder;
    }
    return folder.back() == '/' ? folder : folder + "/";
}

bool MsgQuestion(const std::string& text) {
    return g_boxes->Question(text);
}
bool MsgCautiousQuestion(const std::string& text) {
    return g_boxes->CautiousQuestion(text);
}
IMessageBoxes::Answer MsgAsk(const std::string& text) {
    return g_boxes->Ask(text);
}
void MsgInfo(const std::string& text) {
    g_boxes->Info(text);
}
void MsgWarning(const std::string& text) {
    g_boxes->Warning(text);
}
void SetMessageBoxes(IMessageBoxes* boxes) {
    g_boxes = boxes ? boxes : &g_stderrBoxes;
}

// Tries xdg-open, then gio when xdg-open finds no way to open or is missing; returns 0 when the
// chain was started, 1 when it was not.
int ShellOpen(const std::string& path, int /*showMode*/) {
    // "--" is not understood by xdg-open; a name starting with "-" is made a path instead.
    const std::string target = !path.empty() && path[0] == '-' ? "./" + path : path;
    // gio asks GLib, which knows more desktops than xdg-open's generic mode does.
    return g_launcher->StartDetached({{"xdg-open", target}, {"gio", "open", target}}) ? 0 : 1;
}

void SetProcessLauncher(IProcessLauncher* launcher) {
    g_launcher = launcher ? launcher : &g_posixLauncher;
}

std::string GeneralDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
    return buf;
}

void AppendToFile(const std::string& path, const std::string& text) {
    // A new file is created owner-only (0600); an existing one keeps its mode and is appended to.
    FileHandle fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return;
    // A failed open or write is dropped; AppendToFile reports nothing.
    WriteAll(fd.get(), text.data(), text.size());
}

void LogProcError(const std::string& label) {
    int64_t code = 0;
    std::string description;
    // Reads the exception being handled, so this is meant to be called inside a catch block, as
    // FileRename and FileMove do.
    DescribeCurrentException(code, description);
    AppendToFile(LogFolder() + "/QRVN_error.log", label + "\r\n" + GeneralDateTime() +
                                                      "Errore N.: " + std::to_string(code) +
                                                      "\r\n Desc.: " + description + "\r\n\r\n");
}

void WriteRunLog(const std::string& text) {
    // An empty run-log path turns the run log off.
    if (mVars::gsRunLog.empty()) return;
    // One entry a line: a name with a line break must not forge another entry.
    AppendToFile(mVars::gsRunLog, GeneralDateTime() + ": " + text::Printable(text) + "\r\n");
}

}  // namespace qrvn::mFunctions
