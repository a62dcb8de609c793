#pragma once
// What the desktop exporter's files have in common: the marker that says a file is ours,
// the verbs, the stored command lines, and the texts of each file manager's format.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvn::desktop {

// Every file we own carries this line; a file without it is the user's and is left alone.
inline constexpr const char* kMarker =
    "Written by Quorvane Encryptor for its file-manager integration.";

struct Verb {
    const char* key;       // the verb key and the menu text
    const char* id;        // file names and Thunar's unique id
    const char* kdeName;   // the Dolphin action's name: Dolphin sorts actions by it
    const char* nemoFile;  // Nemo lists its actions by file name
    bool encrypts;         // ENCRYPT applies to all but our files; the others to folders and ours
    // Thunar matches names, not types: an action on folders and our files is two, the one
    // on folders with this id. nullptr: one action.
    const char* thunarFolderId;
    // Also a Nautilus and Caja script, which shows on every item: scripts have no
    // conditions, so an action only for our files is left out there.
    bool script;
};
// Thunar's DE-CRYPT on folders.
inline constexpr const char* kThunarFolderDecryptId = "quorvane-decrypt-folders";
// The optional third action: the stored names of encrypted files, without decrypting them.
inline constexpr const char* kShowNamesVerb = "SHOW NAMES";
// In menu order.
inline constexpr Verb kVerbs[] = {
    {"ENCRYPT", "quorvane-encrypt", "quorvane1Encrypt", "quorvane-1-encrypt.nemo_action", true,
     nullptr, true},
    {"DE-CRYPT", "quorvane-decrypt", "quorvane2Decrypt", "quorvane-2-decrypt.nemo_action", false,
     kThunarFolderDecryptId, true},
    {kShowNamesVerb, "quorvane-list", "quorvane3List", "quorvane-3-list.nemo_action", false,
     "quorvane-list-folders", false}};
// Files of earlier versions, taken away when found: Nemo's, listed before ENCRYPT's, and
// Dolphin's one service menu for both verbs, which could not tell them apart by type.
inline constexpr const char* kOldNemoFiles[] = {"quorvane-encrypt.nemo_action",
                                                "quorvane-decrypt.nemo_action"};
inline constexpr const char* kOldDolphinFile = "quorvane.desktop";

// The menus run the program through this script in the data home, which says so and
// takes the menus away when the program is no longer there.
inline constexpr const char* kMenuCommand = "quorvane/menu-command";

struct Command {
    std::string exe;     // absolute path of the program
    std::string option;  // "-e", "-d", "-f", "--list"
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

// The folder of data (PREFIX/share) that a package or `cmake --install` put beside the
// program exe (PREFIX/bin/NAME), with the application's desktop entry, the type and the
// icons, when file managers look there; "" for a program run from its build.
std::string PackageData(const std::string& exe);

// The native menu extensions of the file managers that have them, where each file manager
// loads them from. A package installs them; with one in place, that file manager gets no
// menus of the per-user integration, which would show every verb twice.
struct NativeMenus {
    std::string nautilus, caja, nemo;
};
// The places this build knows (its package's); empty where it knows none.
NativeMenus PackageNativeMenus();
// What the integration adds where, for the check box's description.
std::string IntegrationText(const NativeMenus& native);

// What removing the user's integration takes away when the program is gone.
struct MenuFiles {
    std::vector<std::string> owned;  // files that carry our marker
    // Files we wrote that cannot carry it (the icons), each with what it holds.
    std::vector<std::pair<std::string, const std::string*>> written;
    std::string thunar;    // uca.xml, whose actions of ours go
    std::string keyStore;  // whose integration keys go
    std::string data;      // the data home, for the caches
    std::string self;      // the script itself
    std::string record;    // the folders that installing created
};
// The script at kMenuCommand: runs exe with its arguments, or, once exe is gone, tells the
// user and removes the files.
std::string MenuCommandText(const std::string& exe, const MenuFiles& files);

// Nautilus and Caja scripts: the selection as arguments or in pathsVariable.
std::string ScriptText(const Command& c, const std::string& pathsVariable);
// The menu entries offer each verb where it applies, by type where the format can say so;
// icon is the name of the application's icon.
std::string NemoActionText(const Verb& v, const Command& c, const std::string& description,
                           const std::string& icon);
// Dolphin's service menu for one verb: a file of its own, since the types are the file's.
std::string KdeServiceMenuText(const Verb& v, const Command& c, const std::string& icon);
// One or more <action> elements; extension without its dot.
std::string ThunarActionText(const Verb& v, const Command& c, const std::string& description,
                             const std::string& icon, const std::string& extension);
// Replaces our actions in uca.xml by `ours`, keeping every other byte of the file.
void MergeThunarActions(const std::string& path, const std::string& ours);
// The skeleton of a uca.xml that we created.
inline constexpr const char* kEmptyThunarFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// The shared-mime-info package of the type; glob without its dot, e.g. "*.qrvn".
std::string MimePackageText(const std::string& glob, const std::string& description);
// Makes desktopId the default for mimeType in mimeapps.list, or takes it out again.
// Any of formerIds (ours under another name) is taken out either way.
void UpdateMimeApps(const std::string& path, const std::string& mimeType,
                    const std::string& desktopId, bool makeDefault,
                    const std::vector<std::string>& formerIds = {});

}  // namespace qrvn::desktop
