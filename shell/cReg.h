#pragma once
// The program's file-manager integration: the association of the encrypted-file extension
// with the program and the ENCRYPT / DE-CRYPT verbs, written as keys of a key store and
// carried out to the desktop by an exporter.
#include <memory>
#include <string>
#include <utility>

#include "shell/DesktopExporter.h"
#include "shell/KeyStore.h"

namespace qrvn {

class cReg {
  public:
    // The per-user store and the freedesktop exporter.
    cReg();
    // Uses the given store and exporter (not owned); exporter may be nullptr.
    cReg(IKeyStore& store, IDesktopExporter* exporter);
    ~cReg();
    cReg(const cReg&) = delete;
    cReg& operator=(const cReg&) = delete;

    // Linux executables carry no suffix; the key and command texts are built with this.
    static inline const std::string kExeSuffix = "";
    static inline const std::string kMenuBase = "Software\\Classes\\AllFileSystemObjects\\shell\\";

    // The program file in PathToApplication that the commands run. Windows names it
    // ApplicationName + kExeSuffix (the default); on Linux the installed command is lower case
    // while the build keeps the application's name, so the running program says which it is.
    void SetProgramFile(std::string fileName) { m_programFile = std::move(fileName); }

    bool AssociateIcon(const std::string& Extension, const std::string& PathToApplication,
                       const std::string& ApplicationName, const std::string& Description,
                       const std::string& targetTopic = "", const std::string& FullIconPath = "");
    bool CheckFileAssociation(std::string Extension);
    bool CreateContextMenu(const std::string& Extension, const std::string& PathToApplication,
                           const std::string& ApplicationName, const std::string& Description,
                           const std::string& targetTopic = "",
                           const std::string& FullIconPath = "");
    // Unlike the registry's, these leave nothing of ours: the application key the extension
    // named goes with it, and the verbs' parent keys once nothing else is below them.
    bool RemoveFileAssociation(const std::string& Extension);
    bool RemoveContextMenu();
    // What the last of these operations could not do, and where; empty after a success.
    const std::string& LastError() const { return m_lastError; }

    // Whether an opened file is offered to be locked again (true when nothing is stored).
    bool AskToLockAgain() const;
    bool SetAskToLockAgain(bool ask);
    // Whether the menus offer SHOW NAMES on encrypted files and folders where the file
    // manager can tell them (false when nothing is stored). Setting it adds or removes the
    // verb at once when the menus are installed.
    bool ShowNamesAction() const;
    bool SetShowNamesAction(bool show);

  private:
    long OpenKey(RegRoot root, const std::string& path, KeyHandle& key);
    long CloseKey(KeyHandle key);
    long CreateKey(RegRoot root, const std::string& path);
    long SetValue(RegRoot root, const std::string& path, const std::string& valueName,
                  const std::string& data, uint32_t type);
    long EnumKey(RegRoot root, const std::string& path, uint32_t index, std::string& name,
                 uint32_t& length);
    long DeleteSubKeys(RegRoot root, const std::string& path);
    long DeleteKey(RegRoot root, const std::string& path);
    // An existing key without sub-keys or a default value.
    bool IsEmptyKey(RegRoot root, const std::string& path);
    // Where Explorer would be told that associations changed.
    bool NotifyChange(ShellChange change);
    std::string ProgramFile(const std::string& ApplicationName) const;
    void NoteRefusedWrite();

    std::unique_ptr<IKeyStore> m_ownStore;
    std::unique_ptr<IDesktopExporter> m_ownExporter;
    IKeyStore* m_store;
    IDesktopExporter* m_exporter;
    // Set when a write of the running operation was refused by the store.
    bool m_writeFailed = false;
    std::string m_programFile;
    std::string m_lastError;
};

}  // namespace qrvn
