#pragma once
// Small file services, path helpers, message boxes, opening files with their
// application, and the procedure error log and run log writers.
// Folder texts end with "/"; a full path is folder & name joined as they are.
#include <string>

#include "base/MessageBoxes.h"
#include "base/ProcessLauncher.h"

namespace qrvn::mFunctions {

// True when a file or folder of that path exists (a dangling link counts too).
bool FileExists(const std::string& path);
// Deletes one file (never a folder); true when it is gone.
bool FileDelete(const std::string& path);
// Neither ever replaces an existing destination: they fail with errno EEXIST instead.
bool FileRename(const std::string& oldPath, const std::string& newPath);
// A rename within one file system; across file systems a copy that is flushed before
// the source is deleted. When the destination's folder cannot be flushed, the copy is
// taken back and the source kept.
bool FileMove(const std::string& source, const std::string& destination);
// What of the moved file's ACL and user.* attributes the last FileMove, copying across file
// systems, could not keep; empty when all was kept.
const std::string& MoveRightsLost();

// "report.txt" -> "report (2).txt", "a.txt.QRVN" -> "a.txt (2).QRVN", ".bashrc" ->
// ".bashrc (2)": the free names file managers give to a copy.
std::string NumberedName(const std::string& name, int n);
// The run's work folders ("__TMP_QRVN", or ".__TMP_QRVN-" and a unique part): their
// contents are never inputs.
bool IsWorkFolderName(const std::string& name);
// True when a folder of the path is a work folder.
bool InWorkFolder(const std::string& path);

std::string GetFileName(const std::string& path);
// The text up to and including the last "/".
std::string GetFilePath(const std::string& path, bool flag = true);
// Throws when the name's only "." is its last character: such a name has no split.
std::string GetFileExt(const std::string& name, bool lower);
std::string GetFileBaseName(const std::string& name);
std::string fixPath(const std::string& folder, bool remove);

bool MsgQuestion(const std::string& text);
// A question that only an explicit Yes answers Yes (IMessageBoxes::CautiousQuestion).
bool MsgCautiousQuestion(const std::string& text);
// Yes, No, or Cancel when the box was dismissed.
IMessageBoxes::Answer MsgAsk(const std::string& text);
void MsgInfo(const std::string& text);
void MsgWarning(const std::string& text);
// The front-end's boxes; nullptr restores the standard-error default. Not owned.
void SetMessageBoxes(IMessageBoxes* boxes);

// Opens the path with its default application (xdg-open, else gio open), in the
// background, never waiting for the application. Returns 0 when an opener was started, 1
// when nothing was (no display).
int ShellOpen(const std::string& path, int showMode = 1);
// Who starts xdg-open; nullptr restores the real one. Not owned.
void SetProcessLauncher(IProcessLauncher* launcher);

// Call inside a catch block: the entry carries the failure being handled.
void LogProcError(const std::string& label);
// Appends a line to the run log named by mVars::gsRunLog.
void WriteRunLog(const std::string& text);

// Appends text to a file with one write, creating it (mode 600) when missing.
void AppendToFile(const std::string& path, const std::string& text);
// The local time in the program's general date format: "DD/MM/YYYY HH:MM:SS".
std::string GeneralDateTime();

}  // namespace qrvn::mFunctions
