#include "shell/DesktopExporter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "base/Failure.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "shell/DesktopFiles.h"
#include "shell/Xdg.h"
#include "shell/cReg.h"

namespace qrvn {
namespace {

using desktop::Command;
using desktop::kMarker;
using desktop::kVerbs;
using desktop::Verb;

constexpr const char* kThunarFile = "/Thunar/uca.xml";
// What update-mime-database writes beside packages/.
constexpr const char* kMimeDatabaseFiles[] = {
    "XMLnamespaces", "aliases",    "generic-icons", "globs",     "globs2", "icons",
    "magic",         "mime.cache", "subclasses",    "treemagic", "types",  "version"};

constexpr const char* kDesktopEntry = R"([Desktop Entry]
# {marker}
Type=Application
Version=1.0
Name={name}
Icon={icon}
TryExec={tryexec}
Exec={exec}
Terminal=false
{nodisplay}MimeType={type};
)";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// An application's entry in the system's data folders (a package's), where the desktop
// finds it beside the user's own.
bool SystemEntryExists(const std::string& id) {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && Exists(dir + "/applications/" + id)) return true;
    return false;
}

// A file of the user's own, which we never replace.
bool UsersOwn(const std::string& path) {
    std::string text;
    return Exists(path) &&
           (!xdg::ReadTextFile(path, text) || text.find(kMarker) == std::string::npos);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// The icon files and what each holds.
std::vector<std::pair<std::string, const std::string*>> IconFiles(const std::string& data) {
    const std::string hicolor = data + "/icons/hicolor/";
    const std::string app = std::string("/apps/") + XdgDesktopExporter::kIconName;
    const std::string mime = std::string("/mimetypes/") + XdgDesktopExporter::kMimeIconName;
    std::vector<std::pair<std::string, const std::string*>> files = {
        {hicolor + "scalable" + app + ".svg", &QuorvaneIconSvg()},
        {hicolor + "scalable" + mime + ".svg", &QuorvaneIconSvg()}};
    for (const IconBitmap& b : QuorvaneIconBitmaps()) {
        const std::string size = std::to_string(b.size) + "x" + std::to_string(b.size);
        files.emplace_back(hicolor + size + app + ".png", &b.png);
        files.emplace_back(hicolor + size + mime + ".png", &b.png);
    }
    return files;
}

}  // namespace

namespace desktop {

// The folders and caches that installing created, kept in a record so that removing can
// take them away again, once nothing else is in them, and leave the user's folders as
// they were.
class CreatedPaths {
  public:
    explicit CreatedPaths(std::string record) : m_record(std::move(record)) {
        std::string text;
        xdg::ReadTextFile(m_record, text);
        std::stringstream ss(text);
        for (std::string line; std::getline(ss, line);)
            if (!line.empty()) m_paths.insert(line);
        m_loaded = m_paths;
    }
    // Notes the missing folders above path, and path itself when withFile.
    void Note(const std::string& path, bool withFile = false) {
        if (path.find('\n') != std::string::npos) return;
        if (withFile && !Exists(path)) m_paths.insert(path);
        for (std::string folder = path.substr(0, path.rfind('/'));
             !folder.empty() && !Exists(folder); folder = folder.substr(0, folder.rfind('/')))
            m_paths.insert(folder);
    }
    // Offers each path to take, children before their folders; keeps those still there.
    void Sweep(const std::function<void(const std::string&)>& take) {
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) take(*it);
        std::erase_if(m_paths, [](const std::string& p) { return !Exists(p); });
    }
    void Forget() { m_paths.clear(); }
    void Save() {
        if (m_paths == m_loaded) return;
        if (m_paths.empty()) {
            xdg::RemoveFile(m_record);
        } else {
            std::string text;
            for (const auto& p : m_paths) text += p + "\n";
            xdg::WriteFileAtomic(m_record, text, 0600);
        }
        m_loaded = m_paths;
    }

  private:
    std::string m_record;
    std::set<std::string> m_paths, m_loaded;
};

}  // namespace desktop

XdgDesktopExporter::XdgDesktopExporter(std::string extension, std::string appName,
                                       IProcessLauncher* launcher, desktop::NativeMenus native)
    : m_extension(std::move(extension)),
      m_appName(std::move(appName)),
      m_launcher(launcher ? launcher : &m_posix),
      m_native(std::move(native)) {}

void XdgDesktopExporter::RefreshCache(const std::vector<std::string>& argv,
                                      const std::string& folder) {
    if (xdg::FindProgram(argv[0]).empty() || !desktop::IsFolder(folder)) return;
    std::vector<std::string> call = argv;
    call.push_back(folder);
    const int rc = m_launcher->Run(call);
    if (rc != 0) throw Failure(rc, argv[0] + " failed on " + folder);
}

void XdgDesktopExporter::RefreshCaches(const std::string& data) {
    RefreshCache({"update-mime-database"}, data + "/mime");
    RefreshCache({"update-desktop-database"}, data + "/applications");
    // Without a cache GTK reads the icon folders themselves; an old cache would hide
    // our icons, so only one that is there is brought up to date.
    const std::string hicolor = data + "/icons/hicolor";
    if (Exists(hicolor + "/icon-theme.cache"))
        RefreshCache({"gtk-update-icon-cache", "--quiet", "--force", "--ignore-theme-index"},
                     hicolor);
}

bool XdgDesktopExporter::Publish(const IKeyStore& store, ShellChange change) {
    m_lastError.clear();
    try {
        const std::string data = xdg::DataHome();
        const std::string config = xdg::ConfigHome();
        desktop::CreatedPaths created(config + "/quorvane/created");
        const std::string desktopFile = data + "/applications/" + kDesktopId;
        const std::string packageShadow = data + "/applications/" + mVars::gsDesktopId + ".desktop";
        auto sweep = [&] {
            created.Sweep([&](const std::string& p) {
                if (p == data + "/mime") {
                    // The database we made, once no package is left in it.
                    const std::string packages = p + "/packages";
                    if (!FolderEntries(packages).empty()) return;
                    ::rmdir(packages.c_str());
                    for (const char* name : kMimeDatabaseFiles) xdg::RemoveFile(p + "/" + name);
                    for (const auto& name : FolderEntries(p)) ::rmdir((p + "/" + name).c_str());
                } else if (p == config + kThunarFile) {
                    desktop::RemoveIfSame(p, desktop::kEmptyThunarFile);
                    return;
                } else if (p == data + "/applications/mimeinfo.cache") {
                    // The cache we made, once it lists no application.
                    if (!Exists(desktopFile) && !Exists(packageShadow))
                        desktop::RemoveIfSame(p, "[MIME Cache]\n");
                    return;
                }
                ::rmdir(p.c_str());
            });
            // Once nothing is installed, what is left in those folders is the user's, and
            // so are the folders.
            bool installed = store.KeyExists(RegRoot::ClassesRoot, "." + m_extension) ||
                             store.KeyExists(RegRoot::ClassesRoot, m_appName + cReg::kExeSuffix);
            for (const Verb& v : kVerbs)
                installed =
                    installed || store.KeyExists(RegRoot::CurrentUser, cReg::kMenuBase + v.key);
            if (!installed) created.Forget();
            created.Save();
            // Our own folder goes once the key store and the records are gone.
            ::rmdir((config + "/quorvane").c_str());
        };
        try {
            if (change == ShellChange::Association)
                PublishAssociation(store, created);
            else
                PublishContextMenu(store, created);
        } catch (...) {
            created.Save();
            throw;
        }
        sweep();
        return true;
    } catch (...) {
        if (m_lastError.empty()) {
            int64_t code = 0;
            DescribeCurrentException(code, m_lastError);
        }
        mFunctions::LogProcError("XdgDesktopExporter.Publish()");
        return false;
    }
}

void XdgDesktopExporter::PublishAssociation(const IKeyStore& store,
                                            desktop::CreatedPaths& created) {
    const RegRoot R = RegRoot::ClassesRoot;
    const std::string data = xdg::DataHome();
    const std::string config = xdg::ConfigHome();
    const std::string appKey = m_appName + cReg::kExeSuffix;
    const std::string packageFile = data + "/mime/packages/quorvane.xml";
    const std::string desktopFile = data + "/applications/" + kDesktopId;
    const std::string packageId = mVars::gsDesktopId + ".desktop";
    const std::string packageShadow = data + "/applications/" + packageId;

    std::string description;
    if (store.QueryValue(R, appKey, "", description) != regerr::kSuccess || description.empty())
        description = m_appName;
    std::string open;
    const bool haveApp =
        store.QueryValue(R, appKey + "\\Shell\\Open\\Command", "", open) == regerr::kSuccess;
    const auto icons = IconFiles(data);
    // The program that a package installed brings the entry, the type and the icons: the
    // user's own copies would list it twice, and outlive the package.
    std::string packaged;
    std::optional<Command> c;
    if (haveApp) {
        c = desktop::ParseCommand(open);
        packaged = desktop::PackageData(c->exe);
    }
    // A build's integration beside an installed package: its entry takes the package's id,
    // which the user's data folder shadows, so that "Open With" lists the program once. It
    // stands in the menu for the package's entry meanwhile.
    const bool shadows =
        c && packaged.empty() && SystemEntryExists(packageId) && !UsersOwn(packageShadow);
    if (c && packaged.empty()) {
        for (const auto& [path, bytes] : icons) {
            created.Note(path);
            desktop::WriteIfChanged(path, *bytes, 0644);
        }
        const std::string entryFile = shadows ? packageShadow : desktopFile;
        created.Note(entryFile);
        created.Note(data + "/applications/mimeinfo.cache", true);
        desktop::WriteIfChanged(
            entryFile,
            xdg::Fill(kDesktopEntry, {{"marker", kMarker},
                                      {"name", xdg::KeyFileEscape(description)},
                                      {"icon", kIconName},
                                      {"tryexec", xdg::KeyFileEscape(c->exe)},
                                      {"exec", xdg::KeyFileEscape(xdg::DesktopExecArg(c->exe) +
                                                                  " " + c->option + " %f")},
                                      {"nodisplay", shadows ? "" : "NoDisplay=true\n"},
                                      {"type", kMimeType}}),
            0644);
        desktop::RemoveOwned(shadows ? desktopFile : packageShadow);
    } else {
        desktop::RemoveOwned(desktopFile);
        desktop::RemoveOwned(packageShadow);
        for (const auto& [path, bytes] : icons) desktop::RemoveIfSame(path, *bytes);
    }

    std::string progId;
    const bool haveAssoc = store.KeyExists(R, "." + m_extension);
    if (haveAssoc && packaged.empty()) {
        std::string glob = "*." + m_extension;
        for (char& ch : glob)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        created.Note(packageFile);
        // The database's folder for our media type, which its tool leaves empty behind it.
        created.Note(data + "/mime/" + kMimeType + ".xml");
        desktop::WriteIfChanged(packageFile, desktop::MimePackageText(glob, description), 0644);
    } else {
        xdg::RemoveFile(packageFile);
    }
    if (haveAssoc) store.QueryValue(R, "." + m_extension, "", progId);
    const bool ourDefault = haveAssoc && haveApp && progId == appKey;
    const bool usePackage = !packaged.empty() || shadows;
    desktop::UpdateMimeApps(config + "/mimeapps.list", kMimeType,
                            usePackage ? packageId : kDesktopId, ourDefault,
                            {usePackage ? kDesktopId : packageId});
    RefreshCaches(data);
}

void XdgDesktopExporter::PublishContextMenu(const IKeyStore& store,
                                            desktop::CreatedPaths& created) {
    const RegRoot R = RegRoot::CurrentUser;
    const std::string data = xdg::DataHome();
    const std::string config = xdg::ConfigHome();
    std::string description;
    if (store.QueryValue(RegRoot::ClassesRoot, m_appName + cReg::kExeSuffix, "", description) !=
            regerr::kSuccess ||
        description.empty())
        description = m_appName;

    // Each file is its own step: one that fails leaves the others to be brought in line.
    bool ok = true;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            if (m_lastError.empty()) {
                int64_t code = 0;
                DescribeCurrentException(code, m_lastError);
            }
            mFunctions::LogProcError("XdgDesktopExporter.PublishContextMenu()");
            ok = false;
        }
    };
    auto write = [&](const std::string& path, const std::string& text, mode_t mode) {
        created.Note(path);
        desktop::WriteOwned(path, text, mode);
    };

    for (const char* old : desktop::kOldNemoFiles)
        step([&] { desktop::RemoveOwned(data + "/nemo/actions/" + old); });
    const std::string dolphinFolder = data + "/kio/servicemenus/";
    step([&] { desktop::RemoveOwned(dolphinFolder + desktop::kOldDolphinFile); });

    // The files of each verb, and its command when it is installed.
    struct VerbFiles {
        std::string nautilus, caja, nemo, dolphin;
        std::optional<Command> command;
    };
    std::vector<VerbFiles> verbs;
    const std::string menuCommand = data + "/" + desktop::kMenuCommand;
    desktop::MenuFiles files;
    files.thunar = config + kThunarFile;
    files.keyStore = FileKeyStore::DefaultPath();
    files.data = data;
    files.self = menuCommand;
    files.record = config + "/quorvane/created";
    files.owned = {data + "/applications/" + kDesktopId,
                   data + "/applications/" + mVars::gsDesktopId + ".desktop",
                   data + "/mime/packages/quorvane.xml"};
    files.written = IconFiles(data);
    std::string program;
    for (const Verb& v : kVerbs) {
        VerbFiles f{data + "/nautilus/scripts/" + v.key,
                    config + "/caja/scripts/" + v.key,
                    data + "/nemo/actions/" + v.nemoFile,
                    dolphinFolder + v.id + ".desktop",
                    {}};
        files.owned.insert(files.owned.end(), {f.nautilus, f.caja, f.nemo, f.dolphin});
        std::string stored;
        if (store.QueryValue(R, cReg::kMenuBase + v.key + "\\command", "", stored) ==
            regerr::kSuccess) {
            try {
                f.command = desktop::ParseCommand(stored);
                if (program.empty()) program = f.command->exe;
            } catch (...) {
                mFunctions::LogProcError("XdgDesktopExporter.PublishContextMenu()");
                ok = false;
            }
        }
        verbs.push_back(std::move(f));
    }
    // Every menu runs the program through the menu command, written first.
    bool commandWritten = false;
    step([&] {
        if (program.empty()) return desktop::RemoveOwned(menuCommand);
        write(menuCommand, desktop::MenuCommandText(program, files), 0755);
        commandWritten = true;
    });
    const std::string icon = desktop::PackageData(program).empty() ? kIconName : mVars::gsDesktopId;
    std::string thunar;
    for (size_t i = 0; i < verbs.size(); ++i) {
        const Verb& v = kVerbs[i];
        const VerbFiles& f = verbs[i];
        // A menu without its command would do nothing.
        if (!f.command || !commandWritten) {
            for (const auto& path : {f.nautilus, f.caja, f.nemo, f.dolphin})
                step([&] { desktop::RemoveOwned(path); });
            continue;
        }
        const Command c{menuCommand, f.command->option};
        // The file managers whose extension offers the verbs get no files of ours.
        auto unless = [&](const std::string& extension, const std::string& path, bool wanted,
                          const std::function<std::string()>& text, mode_t mode) {
            step([&] {
                if (wanted && !Exists(extension))
                    write(path, text(), mode);
                else
                    desktop::RemoveOwned(path);
            });
        };
        unless(
            m_native.nautilus, f.nautilus, v.script,
            [&] { return desktop::ScriptText(c, "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"); }, 0755);
        unless(
            m_native.caja, f.caja, v.script,
            [&] { return desktop::ScriptText(c, "CAJA_SCRIPT_SELECTED_FILE_PATHS"); }, 0755);
        unless(
            m_native.nemo, f.nemo, true,
            [&] { return desktop::NemoActionText(v, c, description, icon); }, 0644);
        // Dolphin runs only service menus that are executable.
        step([&] { write(f.dolphin, desktop::KdeServiceMenuText(v, c, icon), 0755); });
        thunar += desktop::ThunarActionText(v, c, description, icon, m_extension);
    }
    step([&] {
        if (!thunar.empty()) created.Note(config + kThunarFile, true);
        desktop::MergeThunarActions(config + kThunarFile, thunar);
    });
    if (!ok) throw Failure(regerr::kRegistryIoFailed, "Some context-menu files were not written");
}

}  // namespace qrvn
