#pragma once
// Carries the registration keys out into the freedesktop world, the way Explorer reads them
// on Windows: a MIME type for the encrypted files, the application's desktop entry as their
// default, the two verbs for the common file managers and the icons, all per user.
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/ProcessLauncher.h"
#include "shell/DesktopFiles.h"
#include "shell/KeyStore.h"

namespace qrvn {

namespace desktop {
class CreatedPaths;
}  // namespace desktop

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
//   D/icons/hicolor/{scalable,NxN}/{apps/quorvane,mimetypes/application-x-quorvane}.{svg,png},
//   C/mimeapps.list (one line), D/nautilus/scripts/<verb>, C/caja/scripts/<verb>,
//   D/nemo/actions/quorvane-{1-encrypt,2-decrypt}.nemo_action,
//   D/kio/servicemenus/quorvane.desktop, C/Thunar/uca.xml (its own actions only),
//   and C/quorvane/created: the folders and caches that installing made, which removing
//   takes away again once nothing else is in them. A file manager whose native extension
//   is installed (native) gets none of its files: the extension offers the verbs.
class XdgDesktopExporter final : public IDesktopExporter {
  public:
    // extension without its dot; appName is the application key and the executable's name.
    // launcher runs the cache tools (update-mime-database, update-desktop-database,
    // gtk-update-icon-cache); nullptr: the real one.
    explicit XdgDesktopExporter(std::string extension = "QRVN", std::string appName = "Quorvane",
                                IProcessLauncher* launcher = nullptr,
                                desktop::NativeMenus native = desktop::PackageNativeMenus());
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
    void PublishAssociation(const IKeyStore& store, desktop::CreatedPaths& created);
    void PublishContextMenu(const IKeyStore& store, desktop::CreatedPaths& created);
    // Runs a cache tool on folder when both are there.
    void RefreshCache(const std::vector<std::string>& argv, const std::string& folder);
    void RefreshCaches(const std::string& data);

    std::string m_extension;
    std::string m_appName;
    PosixProcessLauncher m_posix;
    IProcessLauncher* m_launcher;
    desktop::NativeMenus m_native;
    std::string m_lastError;
};

// The application's icon: the SVG, and PNG bitmaps of it by size in pixels, generated
// into the program at build time.
struct IconBitmap {
    int size;
    std::string png;
};
const std::string& QuorvaneIconSvg();
const std::vector<IconBitmap>& QuorvaneIconBitmaps();

}  // namespace qrvn
