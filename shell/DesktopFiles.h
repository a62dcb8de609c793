#pragma once
// What the desktop exporter's files have in common: the marker that says a file is ours,
// the verbs, the stored command lines, and the texts of each file manager's format.
#include <sys/types.h>

#include <string>

namespace qrvn::desktop {

// Every file we own carries this line; a file without it is the user's and is left alone.
inline constexpr const char* kMarker =
    "Written by Quorvane Encryptor for its file-manager integration.";

struct Verb {
    const char* key;       // the verb key and the menu text
    const char* id;        // file names and Thunar's unique id
    const char* kdeName;   // the Dolphin action's name
    const char* nemoFile;  // Nemo lists its actions by file name
};
// In menu order.
inline constexpr Verb kVerbs[] = {
    {"ENCRYPT", "quorvane-encrypt", "quorvaneEncrypt", "quorvane-1-encrypt.nemo_action"},
    {"DE-CRYPT", "quorvane-decrypt", "quorvaneDecrypt", "quorvane-2-decrypt.nemo_action"}};
// The Nemo files of earlier versions, listed before ENCRYPT's; taken away when found.
inline constexpr const char* kOldNemoFiles[] = {"quorvane-encrypt.nemo_action",
                                                "quorvane-decrypt.nemo_action"};

struct Command {
    std::string exe;     // absolute path of the program
    std::string option;  // "-e", "-d", "-f"
};
// A stored command is "<program> <option>" with an optional " %1"; throws when it is not.
Command ParseCommand(const std::string& stored);

// Writes a file of ours; throws, touching nothing, when a file without our marker is there.
void WriteOwned(const std::string& path, const std::string& text, mode_t mode);
// Removes the file when it is ours.
void RemoveOwned(const std::string& path);
// Writes the file unless it already holds text (an unchanged file keeps its time stamp).
void WriteIfChanged(const std::string& path, const std::string& text, mode_t mode);
// Removes the file when it holds exactly text: ours, unless the user replaced it.
void RemoveIfSame(const std::string& path, const std::string& text);
mode_t ModeOr(const std::string& path, mode_t fallback);
bool IsFolder(const std::string& path);

// Nautilus and Caja scripts: the selection as arguments or in pathsVariable.
std::string ScriptText(const Command& c, const std::string& pathsVariable);
std::string NemoActionText(const Verb& v, const Command& c, const std::string& description);
// Dolphin's service menu: the [Desktop Action] groups of KdeActionText, in menu order.
std::string KdeServiceMenuText(const std::string& actionNames, const std::string& actions);
std::string KdeActionText(const Verb& v, const Command& c);
std::string ThunarActionText(const Verb& v, const Command& c, const std::string& description);
// Replaces our actions in uca.xml by `ours`, keeping every other byte of the file.
void MergeThunarActions(const std::string& path, const std::string& ours);
// The skeleton of a uca.xml that we created.
inline constexpr const char* kEmptyThunarFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// The shared-mime-info package of the type; glob without its dot, e.g. "*.qrvn".
std::string MimePackageText(const std::string& glob, const std::string& description);
// Makes desktopId the default for mimeType in mimeapps.list, or takes it out again.
void UpdateMimeApps(const std::string& path, const std::string& mimeType,
                    const std::string& desktopId, bool makeDefault);

}  // namespace qrvn::desktop
