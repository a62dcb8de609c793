/*
 * Gives registry-style key operations over a key store and builds on them the association of an
 * extension with the program, the ENCRYPT, DE-CRYPT and SHOW NAMES menu verbs, and two stored
 * options. The private helpers open a key (creating it when missing), write or enumerate through
 * it and close it. The public operations issue their writes, collect any refusal in m_writeFailed
 * and m_lastError, then hand the whole store to the exporter through NotifyChange. AssociateIcon,
 * CreateContextMenu and the option setters catch every exception, log it and return false.
 */
#include "shell/cReg.h"

#include "base/Failure.h"
#include "base/mFunctions.h"
#include "shell/DesktopFiles.h"

namespace qrvn {

// The raw pointers come from the owning members, which are declared before them and so are
// initialized first; every operation goes through m_store and m_exporter, whichever constructor
// ran.
cReg::cReg()
    : m_ownStore(std::make_unique<FileKeyStore>()),
      m_ownExporter(std::make_unique<XdgDesktopExporter>()),
      m_store(m_ownStore.get()),
      m_exporter(m_ownExporter.get()) {}

// Nothing is owned here, so the store and exporter must outlive this object; with a null exporter
// NotifyChange reports success without publishing.
cReg::cReg(IKeyStore& store, IDesktopExporter* exporter) : m_store(&store), m_exporter(exporter) {}

cReg::~cReg() = default;

// A handle left at 0 means the key was not found, so it is created and the creation's code is
// returned; EnumKey and DeleteKey therefore create a missing key before using it.
long cReg::OpenKey(RegRoot root, const std::string& path, KeyHandle& key) {
    long rc = m_store->OpenKey(root, path, key);
    if (key == 0) rc = m_store->CreateKey(root, path, key);
    return rc;
}

long cReg::CloseKey(KeyHandle key) {
    return m_store->CloseKey(key);
}

long cReg::CreateKey(RegRoot root, const std::string& path) {
    KeyHandle key = 0;
    long rc = OpenKey(root, path, key);
    if (rc == regerr::kSuccess) rc = CloseKey(key);
    // Either step failing marks the running operation failed and keeps the first error text.
    if (rc != regerr::kSuccess) {
        m_writeFailed = true;
        NoteRefusedWrite();
    }
    return rc;
}

long cReg::SetValue(RegRoot root, const std::string& path, const std::string& valueName,
                    const std::string& data, uint32_t type) {
    KeyHandle key = 0;
    long rc = OpenKey(root, path, key);
    // The length rule of the platform call: the text's characters for strings, else none.
    const std::string payload = type == REG_SZ ? data : std::string();
    rc = m_store->SetValue(key, valueName, type, payload);
    // A refused write marks the operation failed; the handle is closed whether or not the write
    // took.
    if (rc != regerr::kSuccess) {
        m_writeFailed = true;
        NoteRefusedWrite();
    }
    CloseKey(key);
    return rc;
}

long cReg::EnumKey(RegRoot root, const std::string& path, uint32_t index, std::string& name,
                   uint32_t& length) {
    KeyHandle key = 0;
    long rc = OpenKey(root, path, key);
    if (rc == regerr::kSuccess) rc = m_store->EnumKey(key, index, name, length);
    CloseKey(key);
    return rc;
}

long cReg::DeleteSubKeys(RegRoot root, const std::string& path) {
    // Index 0 is asked for each time because a deleted child lets the next move to the front: with
    // children B and C of A, the loop removes A\B with its subtree, then A\C, then enumeration
    // fails and A itself is deleted. A child that cannot be deleted also ends the loop.
    for (;;) {
        std::string name;
        uint32_t length = 255;
        if (EnumKey(root, path, 0, name, length) != regerr::kSuccess) break;
        if (DeleteSubKeys(root, path + "\\" + name.substr(0, length)) != regerr::kSuccess) break;
    }
    return m_store->DeleteKey(root, path);
}

long cReg::DeleteKey(RegRoot root, const std::string& path) {
    KeyHandle key = 0;
    long rc = OpenKey(root, path, key);
    // The open, which creates a missing key, decides whether the subtree delete runs; the handle
    // is closed only after the key is gone.
    if (rc == regerr::kSuccess) rc = DeleteSubKeys(root, path);
    CloseKey(key);
    return rc;
}

bool cReg::NotifyChange(ShellChange change) {
    // On a failed publish an earlier error, such as a refused write, is kept in preference.
    if (m_exporter == nullptr || m_exporter->Publish(*m_store, change)) return true;
    if (m_lastError.empty())
        m_lastError = "the file-manager files could not be written: " + m_exporter->LastError();
    return false;
}

void cReg::NoteRefusedWrite() {
    if (!m_lastError.empty()) return;
    const std::string where = m_store->Where();
    m_lastError = "the key store refused a write" + (where.empty() ? "" : " (" + where + ")");
}

std::string cReg::ProgramFile(const std::string& ApplicationName) const {
    // With kExeSuffix empty the default is the application name itself unless SetProgramFile gave
    // another.
    return m_programFile.empty() ? ApplicationName + kExeSuffix : m_programFile;
}

bool cReg::AssociateIcon(const std::string& Extension, const std::string& PathToApplication,
                         const std::string& ApplicationName, const std::string& Description,
                         const std::string& /*targetTopic*/, const std::string& /*FullIconPath*/) {
    try {
        const RegRoot R = RegRoot::ClassesRoot;
        const std::string& E = Extension;
        const std::string& P = PathToApplication;
        const std::string& A = ApplicationName;
        // exe names the keys and program the file run, and the two may differ: with P "/opt/x/", A
        // "App" and program file "app", ".qrv" points at key "App", whose command is "/opt/x/app
        // -f %1".
        const std::string exe = A + kExeSuffix;
        const std::string program = P + ProgramFile(A);
        // Cleared first so the flags speak only of this run; each write's own code is ignored and
        // the flag collects them.
        m_writeFailed = false;
        m_lastError.clear();
        CreateKey(R, "." + E);
        SetValue(R, "." + E, "", exe, REG_SZ);
        CreateKey(R, exe + "\\DefaultIcon");
        SetValue(R, exe + "\\DefaultIcon", "", program + ",-1", REG_SZ);
        SetValue(R, exe, "", Description, REG_SZ);
        CreateKey(R, exe + "\\Shell\\Open\\Command");
        SetValue(R, exe + "\\Shell\\Open\\Command", "", program + " -f" + " %1", REG_SZ);
        // Publishing comes before the failure check, so what was written reaches the desktop even
        // when false is returned.
        const bool published = NotifyChange(ShellChange::Association);
        // A store that refused a write must not end in a reported success.
        if (m_writeFailed)
            throw Failure(regerr::kRegistryIoFailed, "The key store refused a write");
        return published;
    } catch (...) {
        mFunctions::LogProcError("modReg.AssociateIcon()");
        return false;
    }
}

bool cReg::CheckFileAssociation(std::string Extension) {
    KeyHandle key = 0;
    // The store is asked directly rather than through OpenKey, so checking never creates the key.
    m_store->OpenKey(RegRoot::ClassesRoot, "." + Extension, key);
    if (key == 0) return false;
    CloseKey(key);
    return true;
}

bool cReg::CreateContextMenu(const std::string& /*Extension*/, const std::string& PathToApplication,
                             const std::string& ApplicationName, const std::string& /*Description*/,
                             const std::string& targetTopic, const std::string& /*FullIconPath*/) {
    try {
        const RegRoot R = RegRoot::CurrentUser;
        const std::string& P = PathToApplication;
        const std::string& A = ApplicationName;
        const std::string& T = targetTopic;
        // With P "/opt/x/" and program "app" the commands become "/opt/x/app -e" and "/opt/x/app
        // -d"; SetShowNamesAction relies on the ENCRYPT command ending in " -e".
        const std::string enc = kMenuBase + "ENCRYPT";
        const std::string dec = kMenuBase + "DE-CRYPT";
        m_writeFailed = false;
        m_lastError.clear();
        CreateKey(R, enc + "\\command");
        CreateKey(R, enc + "\\ddeexec");
        CreateKey(R, enc + "\\ddeexec\\application");
        CreateKey(R, enc + "\\ddeexec\\topic");
        SetValue(R, enc + "\\command", "", P + ProgramFile(A) + " -e", REG_SZ);
        SetValue(R, enc + "\\ddeexec", "", "%1", REG_SZ);
        SetValue(R, enc + "\\ddeexec\\application", "", A, REG_SZ);
        SetValue(R, enc + "\\ddeexec\\topic", "", T, REG_SZ);
        CreateKey(R, dec);
        CreateKey(R, dec + "\\command");
        CreateKey(R, dec + "\\ddeexec");
        CreateKey(R, dec + "\\ddeexec\\application");
        CreateKey(R, dec + "\\ddeexec\\topic");
        SetValue(R, dec + "\\command", "", P + ProgramFile(A) + " -d", REG_SZ);
        SetValue(R, dec + "\\ddeexec", "", "%1", REG_SZ);
        SetValue(R, dec + "\\ddeexec\\application", "", A, REG_SZ);
        SetValue(R, dec + "\\ddeexec\\topic", "", T, REG_SZ);
        // Asked for in the advanced options; paths come as arguments, not by hand-over.
        if (ShowNamesAction())
            SetValue(R, kMenuBase + desktop::kShowNamesVerb + "\\command", "",
                     P + ProgramFile(A) + " --list", REG_SZ);
        const bool published = NotifyChange(ShellChange::ContextMenu);
        if (m_writeFailed)
            throw Failure(regerr::kRegistryIoFailed, "The key store refused a write");
        return published;
    } catch (...) {
        mFunctions::LogProcError("cReg.CreateContextMenu()");
        return false;
    }
}

bool cReg::RemoveFileAssociation(const std::string& Extension) {
    m_lastError.clear();
    std::string progId;
    // The application key's name is read before the extension key holding it is deleted.
    m_store->QueryValue(RegRoot::ClassesRoot, "." + Extension, "", progId);
    if (DeleteKey(RegRoot::ClassesRoot, "." + Extension) != regerr::kSuccess) {
        NoteRefusedWrite();
        return false;
    }
    // The application key goes too: on this desktop it is the desktop entry and the icons,
    // which a removal must not leave behind.
    if (!progId.empty() && m_store->KeyExists(RegRoot::ClassesRoot, progId) &&
        DeleteKey(RegRoot::ClassesRoot, progId) != regerr::kSuccess) {
        NoteRefusedWrite();
        NotifyChange(ShellChange::Association);
        return false;
    }
    return NotifyChange(ShellChange::Association);
}

bool cReg::RemoveContextMenu() {
    m_lastError.clear();
    // The ENCRYPT result is not checked; DE-CRYPT's alone decides success. SHOW NAMES is deleted
    // only when present, since DeleteKey would first create a missing key.
    DeleteKey(RegRoot::CurrentUser, kMenuBase + "ENCRYPT");
    if (m_store->KeyExists(RegRoot::CurrentUser, kMenuBase + desktop::kShowNamesVerb))
        DeleteKey(RegRoot::CurrentUser, kMenuBase + desktop::kShowNamesVerb);
    const long rc = DeleteKey(RegRoot::CurrentUser, kMenuBase + "DE-CRYPT");
    if (rc != regerr::kSuccess) NoteRefusedWrite();
    // The parents that creating the verbs made go once nothing else is below them.
    for (std::string parent = kMenuBase.substr(0, kMenuBase.size() - 1);;) {
        // The walk starts at "Software\Classes\AllFileSystemObjects\shell" and strips one level
        // per turn down to "Software"; it stops at the first key that is missing, not empty or not
        // deleted.
        if (!IsEmptyKey(RegRoot::CurrentUser, parent) ||
            m_store->DeleteKey(RegRoot::CurrentUser, parent) != regerr::kSuccess)
            break;
        const size_t cut = parent.rfind('\\');
        if (cut == std::string::npos) break;
        parent.resize(cut);
    }
    const bool published = NotifyChange(ShellChange::ContextMenu);
    return rc == regerr::kSuccess && published;
}

bool cReg::IsEmptyKey(RegRoot root, const std::string& path) {
    KeyHandle key = 0;
    if (m_store->OpenKey(root, path, key) != regerr::kSuccess) return false;
    std::string name, value;
    uint32_t length = 255;
    // Any other code counts as not empty; named values other than the default are not looked at.
    const bool empty = m_store->EnumKey(key, 0, name, length) == regerr::kNoMoreItems &&
                       m_store->QueryValue(root, path, "", value) == regerr::kFileNotFound;
    CloseKey(key);
    return empty;
}

namespace {
// Both options are stored under this user key as the text "1" or "0".
const char* const kOptionsKey = "Software\\Quorvane\\Options";
const char* const kLockAgainValue = "LockAgainAfterOpen";
const char* const kShowNamesValue = "ShowNamesAction";
}  // namespace

bool cReg::AskToLockAgain() const {
    std::string data;
    if (m_store->QueryValue(RegRoot::CurrentUser, kOptionsKey, kLockAgainValue, data) !=
        regerr::kSuccess)
        return true;
    // A missing or unreadable value gives true, and any text but "0" does too.
    return data != "0";
}

bool cReg::SetAskToLockAgain(bool ask) {
    try {
        m_writeFailed = false;
        SetValue(RegRoot::CurrentUser, kOptionsKey, kLockAgainValue, ask ? "1" : "0", REG_SZ);
        // m_lastError is not cleared and nothing is published; the result rests on the write
        // alone.
        return !m_writeFailed;
    } catch (...) {
        mFunctions::LogProcError("cReg.SetAskToLockAgain()");
        return false;
    }
}

bool cReg::ShowNamesAction() const {
    std::string data;
    // Only the exact text "1" turns it on.
    return m_store->QueryValue(RegRoot::CurrentUser, kOptionsKey, kShowNamesValue, data) ==
               regerr::kSuccess &&
           data == "1";
}

bool cReg::SetShowNamesAction(bool show) {
    try {
        m_writeFailed = false;
        m_lastError.clear();
        SetValue(RegRoot::CurrentUser, kOptionsKey, kShowNamesValue, show ? "1" : "0", REG_SZ);
        // The menus follow at once when they are installed: the verb beside ENCRYPT, with
        // the same program.
        const RegRoot R = RegRoot::CurrentUser;
        const std::string verb = kMenuBase + desktop::kShowNamesVerb;
        std::string encrypt;
        // When the menus are not installed, or the ENCRYPT command has another form, only the
        // option is stored and nothing is published.
        if (m_store->QueryValue(R, kMenuBase + "ENCRYPT\\command", "", encrypt) !=
                regerr::kSuccess ||
            !encrypt.ends_with(" -e"))
            return !m_writeFailed;
        // The SHOW NAMES command is the ENCRYPT one with its last three characters " -e" swapped
        // for " --list": "/opt/x/app -e" becomes "/opt/x/app --list". Hiding deletes the verb only
        // when present.
        if (show)
            SetValue(R, verb + "\\command", "", encrypt.substr(0, encrypt.size() - 3) + " --list",
                     REG_SZ);
        else if (m_store->KeyExists(R, verb) && DeleteKey(R, verb) != regerr::kSuccess)
            NoteRefusedWrite();
        const bool published = NotifyChange(ShellChange::ContextMenu);
        // True only when publishing worked and no write was refused.
        return published && !m_writeFailed && m_lastError.empty();
    } catch (...) {
        mFunctions::LogProcError("cReg.SetShowNamesAction()");
        return false;
    }
}

}  // namespace qrvn
