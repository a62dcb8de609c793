#pragma once
// Carries the registration keys out into the freedesktop world, the way Explorer reads them
// on Windows: a MIME type for the encrypted files, the application's desktop entry as their
// default, the two verbs for the common file managers and the icons, all per user.
#include <sys/types.h>

#include <string>

#include "base/ProcessLauncher.h"
#include "shell/KeyStore.h"

namespace qrvn {

enum class ShellChange {
    Association,  // the extension key and the application key
    ContextMenu   // the verb keys
};

class IDesktopExporter {
  public:
    virtual ~IDesktopExporter() = default;
    // Brings the desktop in line with the store; false (logged) when something could not be
    // written, in which case the files that were there stay as they were.
    virtual bool Publish(const IKeyStore& store, ShellChange change) = 0;
    // What the last Publish could not do, and where; empty after a success.
    virtual std::string LastError() const { return {}; }
};

// The files it owns, under the data home D and the config home C:
//   D/mime/packages/quorvane.xml, D/applications/quorvane.desktop,
//   D/icons/hicolor/scalable/{apps/quorvane,mimetypes/application-x-quorvane}.svg,
//   C/mimeapps.list (one line), D/nautilus/scripts/<verb>, C/caja/scripts/<verb>,
//   D/nemo/actions/quorvane-{encrypt,decrypt}.nemo_action,
//   D/kio/servicemenus/quorvane.desktop, C/Thunar/uca.xml (its own actions only).
class XdgDesktopExporter final : public IDesktopExporter {
  public:
    // extension without its dot; appName is the application key and the executable's name.
    // launcher runs update-mime-database and update-desktop-database; nullptr: the real one.
    explicit XdgDesktopExporter(std::string extension = "QRVN", std::string appName = "Quorvane",
                                IProcessLauncher* launcher = nullptr);
    bool Publish(const IKeyStore& store, ShellChange change) override;
    std::string LastError() const override { return m_lastError; }

    static constexpr const char* kMimeType = "application/x-quorvane";
    static constexpr const char* kDesktopId = "quorvane.desktop";
    static constexpr const char* kIconName = "quorvane";
    static constexpr const char* kMimeIconName = "application-x-quorvane";
    // The first six bytes of every encrypted file: the key check, which depends on the
    // fixed key suffix alone. Content-based type lookups recognise our files by them.
    static constexpr const char* kMagic = "\\xb7\\x24\\x54\\x07\\x1f\\xae";

  private:
    void PublishAssociation(const IKeyStore& store);
    void PublishContextMenu(const IKeyStore& store);
    void RunIfPresent(const std::string& program, const std::string& folder);

    std::string m_extension;
    std::string m_appName;
    PosixProcessLauncher m_posix;
    IProcessLauncher* m_launcher;
    std::string m_lastError;
};

// The SVG text of the application's icon.
const std::string& QuorvaneIconSvg();

// Small freedesktop helpers, shared with the key store and open to tests.
namespace xdg {

// $XDG_CONFIG_HOME / $XDG_DATA_HOME when absolute, else ~/.config and ~/.local/share.
std::string ConfigHome();
std::string DataHome();
// Creates the folder and its missing parents with the given mode.
void MakeFolders(const std::string& folder, mode_t mode = 0700);
// Replaces the file with text through a temporary sibling, fsync and rename; a link at
// path is followed so that the file it names is replaced. Throws on failure, leaving the
// old file untouched.
void WriteFileAtomic(const std::string& path, const std::string& text, mode_t mode);
// False when the file does not exist; throws on other errors.
bool ReadTextFile(const std::string& path, std::string& text);
// Removes a file when present; throws when it exists and cannot be removed.
void RemoveFile(const std::string& path);
// The full path of a program found on PATH, or "".
std::string FindProgram(const std::string& name);

// One argument of a desktop entry's Exec key (quoted when it holds a reserved character,
// "%" doubled), before the key file's own escaping.
std::string DesktopExecArg(const std::string& arg);
// The escaping of a desktop entry / key file value (\\, \n, \t, \r, leading space).
std::string KeyFileEscape(const std::string& value);
// A POSIX shell word: single quotes, with ' written as '\''.
std::string ShellQuote(const std::string& arg);
std::string XmlEscape(const std::string& text);

}  // namespace xdg

}  // namespace qrvn
