#include "app/f1.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "app/Version.h"
#include "crypto/TextCodec.h"
#include "engine/EngineLog.h"
#include "engine/Failure.h"
#include "engine/FileHandle.h"
#include "engine/LogFolder.h"
#include "engine/mFunctions.h"
#include "engine/mVars.h"
#include "masking/MaskingSettings.h"
#include "masking/mFileMasking.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

constexpr int kViewPassword = 0, kViewStatus = 1, kViewInstall = 2, kViewWaiting = 3;

// A stored name is outside input: only a plain name may be joined to the work folder.
bool SafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Rounds to the nearest whole number, halves to the even one.
int32_t RoundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (size_t i = 0; i < args.size(); ++i) s += (i ? " " : "") + args[i];
    return s;
}

}  // namespace

f1::f1(IMainView& view, IPlatform& platform) : m_view(view), m_platform(platform) {}

f1::~f1() {
    Form_Unload();
}

void f1::End(int exitCode) {
    m_ended = true;
    m_platform.EndProgram(exitCode);
}

void f1::Form_Load() {
    try {
        m_bLoaded = false;
        if (m_platform.PrevInstance()) {
            End(0);
            return;
        }
        setParam();
        m_platform.LowerPriority();
        m_bLoaded = true;
        const std::string mode = getCommandLine();
        if (mode != "-e") m_view.SetVisible(Ctl::cmdOpt, false);
        const std::vector<std::string> args = m_platform.Arguments();
        if (mode.empty() || mode == "-f") {
            // Only the leading switch goes: a path may itself hold "-f ".
            std::string s = Joined(args);
            s = s.rfind("-f ", 0) == 0 ? s.substr(3) : std::string();
            if (!s.empty() && s[0] != '/') s = m_platform.WorkingFolder() + "/" + s;
            const std::string entry =
                s.empty() ? std::string()
                          : m_platform.GetShortPath(GetFilePath(s)) + GetFileName(s);
            m_colFiles.push_back(entry);
            m_tmrSTART->Enabled(true);
        } else if ((mode == "-e" || mode == "-d") && args.size() > 1) {
            // Paths given with the switch are this copy's own conversation with itself.
            for (size_t i = 1; i < args.size(); ++i) {
                std::string p = args[i];
                if (!p.empty() && p[0] != '/') p = m_platform.WorkingFolder() + "/" + p;
                Form_LinkExecute(p);
            }
            Form_LinkClose();
        }
    } catch (...) {
        LogProcError("f1.Form_Load()");
    }
}

void f1::setParam() {
    try {
        m_oReg = m_platform.NewRegistry();
        m_cEncryptor = std::make_unique<cFile>();
        m_cEncryptor->FileStatus = [this](const std::string& p, const std::string& n, int64_t size,
                                          int64_t remaining, std::string&) {
            cEncryptor_FileStatus(p, n, size, remaining);
        };
        m_cEncryptor->ErrorTracer = [this](int32_t code, const std::string& text) {
            cEncryptor_ErrorTracer(code, text);
        };
        m_colFiles.clear();
        m_oQuery = std::make_unique<cQueryFolder>();
        m_tmrSTART = std::make_unique<cTimer>(m_platform.NewTimer());
        m_tmrSTART->Timer = [this](double) { tmrSTART_Timer(); };
        m_tmrSTOP = std::make_unique<cTimer>(m_platform.NewTimer());
        m_tmrSTOP->Timer = [this](double) { tmrSTOP_Timer(); };
        LinkHandlers links;
        links.refusal = [this](const std::string& mode) { return LinkRefusal(mode); };
        links.execute = [this](const std::string& path) {
            const size_t before = m_colFiles.size();
            Form_LinkExecute(path);
            return std::vector<std::string>(m_colFiles.begin() + static_cast<long>(before),
                                            m_colFiles.end());
        };
        links.close = [this] { Form_LinkClose(); };
        m_platform.ServeLinks(std::move(links));

        mVars::gsAppPath = m_platform.AppFolder() + "/";
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%d%m%Y", &tm);
        mVars::gsRunLog = LogFolder() + "/" + mVars::gsAppTitle + date + ".txt";

        m_view.SetText(Ctl::lblTitle, mVars::GetVersionCaption());
        m_view.SetCaption(mVars::GetVersionCaption());
        m_view.SetChecked(Ctl::chkAssocia, m_oReg && m_oReg->CheckFileAssociation(mVars::gsAbbrev));
        setView(kViewWaiting);
        m_tmrSTOP->Interval(1000);
        m_tmrSTOP->Enabled(false);
        m_tmrSTART->Interval(500);
        m_tmrSTART->Enabled(false);
        m_lEncTP = encRC4;
    } catch (...) {
        LogProcError("f1.setParam()");
    }
}

void f1::Form_Unload() {
    m_oReg.reset();
    m_cEncryptor.reset();
    m_oQuery.reset();
    m_colFiles.clear();
    m_tmrSTOP.reset();
    m_tmrSTART.reset();
}

std::string f1::getCommandLine() const {
    try {
        const std::string args = Joined(m_platform.Arguments());
        if (text::TrimSpaces(args).empty()) return {};
        return args.substr(0, 2);
    } catch (...) {
        LogProcError("f1.getCommandLine()");
        return {};
    }
}

void f1::setView(int view) {
    try {
        auto show = [&](Ctl c, bool v) { m_view.SetVisible(c, v); };
        switch (view) {
            case kViewPassword:
                show(Ctl::picPassword, true);
                show(Ctl::picStatus, false);
                show(Ctl::picInstall, false);
                show(Ctl::picWaiting, false);
                if (m_sMode == "-d" || m_sMode == "-f") {
                    show(Ctl::txtPwd2, false);
                    show(Ctl::optEnc0, false);
                    show(Ctl::optEnc1, false);
                } else {
                    show(Ctl::chkZip, true);
                    show(Ctl::optEnc0, true);
                    show(Ctl::optEnc1, true);
                }
                m_view.SetFocus(Ctl::txtPwd);
                break;
            case kViewStatus:
                show(Ctl::picStatus, true);
                for (Ctl c : {Ctl::picPassword, Ctl::picInstall, Ctl::picWaiting, Ctl::chkZip,
                              Ctl::optEnc0, Ctl::optEnc1})
                    show(c, false);
                break;
            case kViewInstall:
                show(Ctl::picInstall, true);
                for (Ctl c : {Ctl::picStatus, Ctl::picPassword, Ctl::picWaiting, Ctl::optEnc0,
                              Ctl::optEnc1})
                    show(c, false);
                m_view.SetEnabled(Ctl::chkZip, false);
                m_bRunning = false;
                break;
            case kViewWaiting:
                show(Ctl::picWaiting, true);
                for (Ctl c : {Ctl::picInstall, Ctl::picStatus, Ctl::picPassword, Ctl::chkZip,
                              Ctl::optEnc0, Ctl::optEnc1})
                    show(c, false);
                break;
            default:
                break;
        }
    } catch (...) {
        LogProcError("f1.setView()");
    }
}

void f1::tmrSTART_Timer() {
    try {
        m_tmrSTART->Enabled(false);
        m_tmrSTART.reset();
        m_sMode = getCommandLine();
        if (!m_sMode.empty() && m_bLoaded)
            DoSomething();
        else
            setView(kViewInstall);
    } catch (...) {
        LogProcError("f1.tmrSTART_Timer()");
    }
}

void f1::tmrSTOP_Timer() {
    if (!m_bRunning && !m_ended) End(m_bStop ? 2 : m_bErrors ? 1 : 0);
}

bool f1::PrepareWorkFolder(const std::string& work) {
    const std::string folder = work.substr(0, work.size() - 1);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT && ::mkdir(folder.c_str(), 0700) == 0) return true;
        LogRunError("The work folder cannot be created: " + folder);
        return false;
    }
    // Someone else's folder, or a link, would put the user's data where others reach it.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        LogRunError("The work folder is not a private folder of this user: " + folder);
        return false;
    }
    return true;
}

void f1::RemoveWorkFolder(const std::string& work) {
    if (work.empty()) return;
    const std::string folder = work.substr(0, work.size() - 1);
    if (!FileExists(folder)) return;
    if (::rmdir(folder.c_str()) != 0) {
        // What it still holds may be the only copy of someone's data: never wipe it.
        LogRunError("The work folder still holds files and was left in place: " + folder);
    }
}

std::string f1::Unprocessable(const std::string& fullPath) const {
    struct stat st {};
    if (::lstat(fullPath.c_str(), &st) != 0) return {};  // the engine reports a missing file
    if (S_ISLNK(st.st_mode)) return "NOT PROCESSED, SYMBOLIC LINK: ";
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "NOT PROCESSED, MORE THAN ONE LINK: ";
    return {};
}

void f1::DoSomething() {
    std::string work;
    try {
        if (!m_bPwdOk) {
            setView(kViewPassword);
            while (!m_bPwdOk) {
                m_platform.DoEvents();
                if (m_bStop || m_ended) break;
                m_platform.WaitEvents();
                if (m_bStop || m_ended) break;
            }
        }
        if (!m_bStop && !m_ended) {
            m_lTotFiles = static_cast<int32_t>(m_colFiles.size());
            m_view.SetText(Ctl::lblTitle, "FOUND " + std::to_string(m_lTotFiles) + " files");
            m_bRunning = true;
            if (m_colFiles.empty()) throw Failure(9, "Subscript out of range");
            work = m_platform.GetShortPath(GetFilePath(m_colFiles.front()));
            if (work.empty()) throw Failure(76, "Path not found");
            work += std::string(kWorkFolderName) + "/";
            const bool workOk = PrepareWorkFolder(work);
            if (!workOk) {
                MsgWarning("The work folder " + work +
                           " cannot be used safely. Nothing was processed.");
                m_colFiles.clear();
                work.clear();
            }
            while (!m_colFiles.empty()) {
                const std::string entry = m_colFiles.front();
                const std::string path = GetFilePath(entry);
                const std::string name = GetFileName(entry);
                std::string result, destName;
                m_removeAfterPlace.clear();
                m_restoreFrom.clear();
                m_restoreTo.clear();
                m_fileAccounted = false;
                m_failureText.clear();
                m_lastRunError.clear();
                const std::string refusal = m_sMode == "-e" || m_sMode == "-d" || m_sMode == "-f"
                                                ? Unprocessable(entry)
                                                : std::string();
                if (!refusal.empty()) {
                    LogRunError(refusal + entry);
                } else if (m_sMode == "-f" || m_sMode == "-d") {
                    result = FileDec(path, name, work, m_sPwd);
                } else if (m_sMode == "-e") {
                    if (mVars::MaskingSettings.MaskingEnabled) {
                        destName = GetFileName(mFileMasking::GetDestMaskFileName(
                            path, name, static_cast<int32_t>(m_colFiles.size())));
                    } else {
                        destName = name + ".QRVN";
                    }
                    if (text::TrimSpaces(destName).empty()) {
                        LogRunError("NO FREE NAME FOR: " + entry);
                    } else {
                        result = FileEnc(path, name, work, destName, m_sPwd,
                                         m_view.Checked(Ctl::chkZip));
                    }
                }
                m_colFiles.pop_front();
                // A file that failed without a word (a full disk, a failed ZIP step) must
                // not look like a success.
                if (text::TrimSpaces(result).empty() && !m_fileAccounted && !m_bStop && !m_ended)
                    LogRunError(m_failureText.empty() ? "NOT PROCESSED: " + entry : m_failureText);
                const bool placed =
                    !text::TrimSpaces(result).empty() && PlaceResult(work, result, path);
                if (placed && m_sMode == "-f") ShellOpen(path + result, 1);
                {
                    FileResult r{entry, FileResult::Kind::Done, {}};
                    const std::string label = m_view.Text(Ctl::lblFile);
                    const bool skipped =
                        m_lastRunError.empty() && (label.rfind("ALREADY ENCRYOPTED: ", 0) == 0 ||
                                                   label.rfind("NOT ENCRYPTED: ", 0) == 0);
                    if (!placed) {
                        r.kind = skipped ? FileResult::Kind::Skipped : FileResult::Kind::Failed;
                        r.reason = skipped                  ? label
                                   : m_lastRunError.empty() ? "NOT PROCESSED: " + entry
                                                            : m_lastRunError;
                    }
                    m_results.push_back(r);
                    if (FileDone) FileDone(r);
                }
                if (m_bStop || m_ended) break;
                m_platform.DoEvents();
            }
            m_view.SetText(Ctl::lblTitle, mVars::GetVersionCaption());
            RemoveWorkFolder(work);
            m_bRunning = false;
            if (m_bErrors && !m_ended) {
                if (MsgQuestion("Errors have occurred. Do you want to open the log?"))
                    ShellOpen(mVars::gsRunLog, 1);
            }
        }
        m_bRunning = false;
        if (!m_ended) End(m_bStop ? 2 : m_bErrors ? 1 : 0);
    } catch (...) {
        LogProcError("DoSomething()");
        if (!work.empty()) ::rmdir(work.substr(0, work.size() - 1).c_str());
        m_bRunning = false;
        if (!m_ended) End(1);
    }
}

bool f1::PlaceResult(const std::string& work, const std::string& result, const std::string& path) {
    const std::string placed = path + result;
    if (!FileMove(work + result, placed)) {
        // The result stays in the work folder and the input where it was.
        LogRunError(FileErrPrefix(FILE_RENAME_ERR) + work + result);
        if (!m_restoreFrom.empty()) FileRename(m_restoreFrom, m_restoreTo);
        return false;
    }
    SyncFolderOf(placed);
    // An encrypted file renamed by hand to its stored name is replaced, not removed.
    if (!m_removeAfterPlace.empty() && m_removeAfterPlace != placed) {
        if (FileDelete(m_removeAfterPlace))
            SyncFolderOf(m_removeAfterPlace);
        else
            LogRunError(FileErrPrefix(FILE_DELETE_ERR) + m_removeAfterPlace);
    }
    return true;
}

std::string f1::FileEnc(const std::string& path, const std::string& name, const std::string& work,
                        const std::string& destName, const std::string& password, bool compress) {
    std::string result;
    try {
        m_cEncryptor->FileCheckSum(path, name, password);
        if (m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, "ALREADY ENCRYOPTED: " + name);
            m_fileAccounted = true;
            return result;
        }
        if (!compress) {
            const std::string r =
                m_cEncryptor->FileEncrypt(path, name, work, destName, password, false, m_lEncTP);
            if (!r.empty()) {
                m_removeAfterPlace = path + name;
                result = r;
            } else {
                FileDelete(work + destName);
            }
            return result;
        }
        const std::string zz = name + ".QRVN-ZZ", oo = path + name + ".QRVN-OO";
        const std::string z = m_cEncryptor->ZipFile(path, name, work, zz, password, false);
        if (z.empty()) {
            m_failureText = FileErrPrefix(FILE_ZIP_ERR) + path + name;
            FileDelete(work + zz);
            return result;
        }
        if (!FileRename(path + name, oo)) {
            FileDelete(work + z);
            return result;
        }
        if (!FileRename(work + z, work + name)) {
            FileDelete(work + z);
            FileRename(oo, path + name);
            return result;
        }
        const std::string r =
            m_cEncryptor->FileEncrypt(work, name, work, destName, password, true, m_lEncTP);
        FileDelete(work + name);
        if (!r.empty()) {
            m_removeAfterPlace = oo;
            m_restoreFrom = oo;
            m_restoreTo = path + name;
            result = r;
        } else {
            FileRename(oo, path + name);
            FileDelete(work + destName);
        }
    } catch (...) {
        LogProcError("f1.FileEnc");
        result.clear();
    }
    return result;
}

std::string f1::FileDec(const std::string& path, const std::string& name, const std::string& work,
                        const std::string& password) {
    std::string result;
    try {
        m_cEncryptor->FileCheckSum(path, name, password);
        if (!m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, "NOT ENCRYPTED: " + name);
            m_fileAccounted = true;
            return result;
        }
        const std::string stored = m_cEncryptor->EncFileName();
        if (m_cEncryptor->IsZip()) {
            const std::string r = m_cEncryptor->FileDecrypt(path, name, work, {}, password);
            if (!r.empty() && !m_bStop) {
                const std::string zz = r + ".QRVN-ZZ";
                FileRename(work + r, work + zz);
                if (FileExists(work + zz)) {
                    const std::string u = m_cEncryptor->UnzipFile(work, zz, work, password);
                    if (!u.empty() && !m_bStop) {
                        FileDelete(work + zz);
                        m_removeAfterPlace = path + name;
                        result = u;
                    } else {
                        m_failureText = FileErrPrefix(FILE_UNZIP_ERR) + path + name;
                        FileDelete(work + r);
                        FileDelete(work + zz);
                    }
                } else {
                    FileDelete(work + r);
                }
            } else if (SafeName(stored)) {
                FileDelete(work + stored);
            }
            return result;
        }
        const std::string r = m_cEncryptor->FileDecrypt(path, name, work, {}, password);
        if (!r.empty() && !m_bStop) {
            m_removeAfterPlace = path + name;
            result = r;
        } else if (SafeName(stored)) {
            FileDelete(work + stored);
        }
    } catch (...) {
        LogProcError("f1.FileDec()");
        result.clear();
    }
    return result;
}

void f1::cEncryptor_FileStatus(const std::string& fPath, const std::string& fName, int64_t fSize,
                               int64_t bytesRemaining) {
    m_platform.DoEvents();
    if (m_ended) return;
    const auto count = static_cast<int32_t>(m_colFiles.size());
    if (!m_view.Checked(Ctl::chkShowStat)) {
        m_view.SetText(Ctl::lblFile,
                       std::to_string(m_lTotFiles - count) + "/" + std::to_string(m_lTotFiles));
        return;
    }
    m_view.SetText(Ctl::lblFile, fPath + fName);
    if (fSize > 0) {
        const int32_t partial = RoundEven(static_cast<double>(fSize - bytesRemaining) /
                                          static_cast<double>(fSize) * 100.0);
        m_view.SetValue(Ctl::pgbPartial, partial);
        if (m_lTotFiles != 1 && m_lTotFiles != 0)
            m_view.SetValue(Ctl::pgbTotal, RoundEven(static_cast<double>(m_lTotFiles - count) /
                                                     m_lTotFiles * 100.0));
        else
            m_view.SetValue(Ctl::pgbTotal, partial);
    }
}

void f1::cEncryptor_ErrorTracer(int32_t /*eErr*/, const std::string& errDescription) {
    LogRunError(errDescription);
}

void f1::LogRunError(const std::string& text) {
    m_lastRunError = text;
    m_bErrors = true;
    m_fileAccounted = true;
    WriteRunLog(text);
}

void f1::StopAll() {
    if (m_cEncryptor) m_cEncryptor->StopProcess();
    if (m_tmrSTOP) m_tmrSTOP->Enabled(true);
    m_view.HideWindow();
}

void f1::cmdOk_Click() {
    const std::string pwd = m_view.Text(Ctl::txtPwd);
    if (pwd.find(' ') != std::string::npos) {
        MsgWarning("The password cannot contain empty spaces");
        m_view.SetFocus(Ctl::txtPwd);
        return;
    }
    // The file header keeps the password one byte per character.
    if (!text::Representable(pwd)) {
        MsgWarning("The password contains characters that cannot be used");
        m_view.SetFocus(Ctl::txtPwd);
        return;
    }
    const size_t len = text::CodePoints(pwd);
    if (len >= 5 && len <= 10) {
        if (m_sMode == "-e" && m_view.Text(Ctl::txtPwd2) != pwd) {
            MsgWarning("The confirmation password is different");
            return;
        }
        m_sPwd = pwd;
        m_bPwdOk = true;
        setView(kViewStatus);
        return;
    }
    MsgWarning("The password length must be between 5 and 10 characters");
    m_view.SetFocus(Ctl::txtPwd);
}

void f1::cmdCancel_Click() {
    if (m_bRunning &&
        !MsgQuestion(
            "Interrupting processes, some files won't be encrypted/decrypted! Proceed anyway?"))
        return;
    m_bStop = true;
    StopAll();
}

void f1::cmdMinimize_Click() {
    m_view.Minimize();
}
void f1::cmdInfo_Click() {
    m_view.ShowAbout();
}
void f1::cmdOpt_Click() {
    m_view.ShowOptions();
}

int32_t f1::GetEncTP() const {
    int index = 0;
    if (m_view.Checked(Ctl::optEnc0)) index = 0;
    if (m_view.Checked(Ctl::optEnc1)) index = 1;
    return index == 0 ? encRC4 : index == 1 ? encAES : encNone;
}

void f1::optEnc_Click(int /*index*/) {
    m_lEncTP = GetEncTP();
}

void f1::chkShowStat_Click() {
    const bool on = m_view.Checked(Ctl::chkShowStat);
    m_view.SetVisible(Ctl::pgbPartial, on);
    m_view.SetVisible(Ctl::pgbTotal, on);
}

void f1::chkAssocia_Click() {
    if (!m_bLoaded) return;
    try {
        const std::string description = "Quorvane Encryptor";
        const std::string icon = mVars::gsAppPath + mVars::gsAppTitle + "." + mVars::gsAbbrev;
        auto why = [this] {
            const std::string e = m_oReg->LastError();
            return e.empty() ? "see " + LogFolder() + "/QRVN_error.log" : e;
        };
        bool ok = false;
        if (m_view.Checked(Ctl::chkAssocia)) {
            ok = m_oReg->AssociateIcon(mVars::gsAbbrev, mVars::gsAppPath, mVars::gsAppTitle,
                                       description, "MyTopic", icon) &&
                 m_oReg->CreateContextMenu(mVars::gsAbbrev, mVars::gsAppPath, mVars::gsAppTitle,
                                           description, "MyTopic", icon);
            if (ok) {
                MsgInfo("Quorvane Encryptor, Successfully installed!");
            } else {
                const std::string reason = why();
                // Half an installation would be reported as installed at the next start.
                m_oReg->RemoveFileAssociation(mVars::gsAbbrev);
                m_oReg->RemoveContextMenu();
                MsgWarning("Quorvane Encryptor could not be installed: " + reason +
                           ". What was written has been taken back.");
            }
        } else {
            ok = m_oReg->RemoveFileAssociation(mVars::gsAbbrev);
            std::string reason = ok ? std::string() : why();
            if (!m_oReg->RemoveContextMenu()) {
                if (ok) reason = why();
                ok = false;
            }
            if (ok)
                MsgInfo("Quorvane Encryptor Successfully uninstalled!");
            else
                MsgWarning("Quorvane Encryptor could not be uninstalled completely: " + reason);
        }
        m_view.CloseWindow();
        End(ok ? 0 : 1);
    } catch (...) {
        LogProcError("f1.chkAssocia_Click()");
    }
}

void f1::Form_LinkExecute(const std::string& command) {
    try {
        std::string p = command;
        for (auto& file : m_oQuery->QueryPath(p)) m_colFiles.push_back(std::move(file));
    } catch (...) {
        LogProcError("f1.Form_LinkExecute()");
    }
}

std::string f1::LinkRefusal(const std::string& mode) const {
    const std::string own = getCommandLine();
    if (own.empty()) return "it shows the installation view";
    if (own != "-e" && own != "-d") return "it opens one encrypted file";
    if (mode != own)
        return std::string("it ") + (own == "-e" ? "encrypts" : "decrypts") +
               ", and these paths are to " + (mode == "-e" ? "encrypt" : "decrypt");
    if (m_bStop || m_ended) return "it is stopping";
    if (m_bPwdOk && !(m_bRunning && !m_colFiles.empty())) return "its run is past its last file";
    return {};
}

void f1::Form_LinkClose() {
    try {
        if (!getCommandLine().empty() && !m_bRunning) {
            if (!m_tmrSTART) throw Failure(91, "Object variable or With block variable not set");
            m_tmrSTART->Enabled(true);
        }
    } catch (...) {
        LogProcError("f1.Form_LinkClose()");
    }
}

}  // namespace qrvn::app
