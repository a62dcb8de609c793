#include "app/f1.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "app/OpenedEnd.h"
#include "app/OpenedRecord.h"
#include "app/PasswordRule.h"
#include "app/RunText.h"
#include "app/TestPause.h"
#include "app/Version.h"
#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/LogFolder.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/MaskingSettings.h"
#include "masking/mFileMasking.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

// Rounds to the nearest whole number, halves to the even one.
int32_t RoundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// Why a write or a create failed, as the end names it; empty for reasons it has no words
// of its own for.
std::string WriteFailure(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return RunText::kNoSpace;
        case EFBIG:
            return RunText::kTooLarge;
        case ENAMETOOLONG:
            return RunText::kNameTooLong;
        default:
            return {};
    }
}

constexpr const char* kRightsNotKept = "ACCESS RIGHTS NOT KEPT: ";

// What of the placed result's ACL and user attributes could not be kept, or empty.
std::string RightsLost(const cFile& engine) {
    return engine.AccessRightsLost().empty() ? MoveRightsLost() : engine.AccessRightsLost();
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
    WipeSecret(m_sPwd);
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
        RemindRecorded();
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
            if (!entry.empty()) DropFromReminder(entry);
            Queue(entry);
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
        links.pathRefusal = [this](const std::string& mode, const std::string& path) {
            return OpenRefusal(mode, path);
        };
        links.execute = [this](const std::string& path) {
            const size_t before = m_colFiles.size();
            Form_LinkExecute(path);
            return std::vector<QueuedFile>(m_colFiles.begin() + static_cast<long>(before),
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
        mVars::gbAskLockAgain = !m_oReg || m_oReg->AskToLockAgain();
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
    WipeSecret(m_sPwd);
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
        if (view != kViewOpen) show(Ctl::picOpen, false);
        switch (view) {
            case kViewPassword:
                show(Ctl::picPassword, true);
                show(Ctl::picStatus, false);
                show(Ctl::picInstall, false);
                show(Ctl::picWaiting, false);
                if (m_remindAsk == Ask::None ? m_sMode == "-d" || m_sMode == "-f"
                                             : m_remindAsk == Ask::Once) {
                    show(Ctl::txtPwd2, false);
                    show(Ctl::optEnc0, false);
                    show(Ctl::optEnc1, false);
                    show(Ctl::chkZip, false);
                } else {
                    show(Ctl::txtPwd2, true);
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
            case kViewOpen:
                show(Ctl::picOpen, true);
                for (Ctl c : {Ctl::picInstall, Ctl::picStatus, Ctl::picPassword, Ctl::picWaiting,
                              Ctl::chkZip, Ctl::optEnc0, Ctl::optEnc1})
                    show(c, false);
                show(Ctl::cmdLockAll, m_opened.size() > 1);
                m_view.ShowOpenFiles(m_opened);
                break;
            default:
                break;
        }
    } catch (...) {
        LogProcError("f1.setView()");
    }
}

void f1::tmrSTART_Timer() {
    // The job waits for the reminder; the timer goes on ticking until it is over.
    if (m_remind == Remind::Shown) return;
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
    if (!m_bRunning && !m_ended) End(ExitStatus());
}

std::vector<std::string> f1::NotProcessed() const {
    std::vector<std::string> reasons;
    for (const FileResult& r : m_results)
        if (!Processed(r)) reasons.push_back(r.reason);
    for (const std::string& note : OpenedNotes(m_opened)) reasons.push_back(note);
    return reasons;
}

std::vector<std::string> f1::Notes() const {
    std::vector<std::string> notes;
    for (const FileResult& r : m_results)
        if (Processed(r) && !r.reason.empty()) notes.push_back(r.reason);
    return notes;
}

size_t f1::ErrorCount() const {
    RunTotals totals;
    totals.runErrors = m_runErrors;
    return app::ErrorCount(m_results, totals);
}

std::string f1::Summary() const {
    // What became of an opened file is what "-f" did, not its decryption alone.
    if (m_sMode == "-f" && !m_opened.empty() && !m_bOpenView) return OpenedSummary(m_opened);
    RunTotals totals;
    totals.encrypting = m_sMode == "-e";
    totals.stopped = m_bStop;
    totals.bytes = m_bytesDone;
    totals.runErrors = m_runErrors;
    totals.rightsNotKept = m_rightsNotKept;
    const int64_t end = m_runEndMs >= 0 ? m_runEndMs : m_platform.NowMs();
    totals.seconds = m_bRunBegun ? static_cast<double>(end - m_runStartMs) / 1000.0 : 0.0;
    return SummaryLine(m_results, totals);
}

int f1::ExitStatus() const {
    if (m_bStop) return 2;
    if (m_bErrors || m_rightsNotKept) return 1;
    for (const FileResult& r : m_results)
        if (!Processed(r)) return 1;
    return 0;
}

std::string f1::CreateWorkFolder(const std::string& folder) {
    // Made new for this run and for this run only: a folder that already exists, whoever
    // made it, is never used.
    const std::string made = m_workFolders.Create(folder);
    if (made.empty()) LogRunError("The work folder cannot be created in: " + folder);
    return made;
}

void f1::RemoveWorkFolder(const std::string& work) {
    if (work.empty()) return;
    if (!m_workFolders.Remove(work)) {
        // What it still holds may be the only copy of someone's data: never wipe it. Its
        // notes stay with it, for the next run here to settle.
        LogRunError("The work folder still holds files and was left in place: " +
                    work.substr(0, work.size() - 1));
    }
}

void f1::SettleFolder(const std::string& folder) {
    if (folder.empty() || !m_settledFolders.insert(folder).second) return;
    for (Leftover& l : SettleLeftovers(folder)) {
        WriteRunLog(l.line);
        // An input queued under a leftover's name is queued under the name it got back,
        // once; a leftover removed or kept is no input: it is named as what it is.
        const bool present = l.kind == Leftover::Kind::Restored &&
                             std::any_of(m_colFiles.begin(), m_colFiles.end(),
                                         [&](const QueuedFile& q) { return q.path == l.now; });
        for (auto it = m_colFiles.begin(); it != m_colFiles.end();) {
            if (it->path != l.path) {
                ++it;
            } else if (l.kind == Leftover::Kind::Restored && !present) {
                (it++)->path = l.now;
            } else {
                it = m_colFiles.erase(it);
            }
        }
        m_leftovers.push_back(std::move(l));
    }
}

std::string f1::WorkFolderFor(const std::string& folder, std::string& reason) {
    if (folder != m_workOf) {
        // One work folder at a time: the run has left the folder of the last one.
        RemoveWorkFolder(m_work);
        m_workOf = folder;
        m_work = m_workFolders.Create(folder);
        const int err = errno;
        m_noWorkReason.clear();
        if (m_work.empty()) {
            const std::string why = WriteFailure(err);
            m_noWorkReason = err == ENOENT || err == ENOTDIR ? "NOT PROCESSED, NOT FOUND: "
                             : !why.empty()                  ? why
                                            : "NOT PROCESSED, CANNOT WRITE IN THE FOLDER: ";
        }
    }
    reason = m_noWorkReason;
    return m_work;
}

std::vector<std::string> f1::LeftoversFound() const {
    std::vector<std::string> lines;
    for (const Leftover& l : m_leftovers)
        if (l.kind != Leftover::Kind::Removed) lines.push_back(l.line);
    return lines;
}

bool f1::ChangedSince(const std::string& path, const FileState& before) {
    const bool same = before.Unchanged(FileState::Of(path));
    if (!same) LogRunError("FILE CHANGED WHILE IN WORK, NOT PROCESSED: " + path);
    return !same;
}

void f1::DiscardEngineOutput() {
    if (m_cEncryptor && !m_cEncryptor->LastOutput().empty()) FileDelete(m_cEncryptor->LastOutput());
}

std::string f1::Unprocessable(const std::string& fullPath) const {
    // A work folder's contents belong to a run, this one or one that was killed.
    if (InWorkFolder(fullPath)) return "NOT PROCESSED, INSIDE A WORK FOLDER: ";
    if (IsLeftoverName(GetFileName(fullPath))) return "NOT PROCESSED, A FILE OF ANOTHER RUN: ";
    const FileState f = FileState::Of(fullPath);
    if (!f.exists) return "NOT PROCESSED, NOT FOUND: ";
    if (f.IsLink()) return "NOT PROCESSED, SYMBOLIC LINK: ";
    if (!f.IsRegular()) return "NOT PROCESSED, NOT A REGULAR FILE: ";
    if (f.IsRegular() && f.st.st_nlink > 1) return "NOT PROCESSED, MORE THAN ONE LINK: ";
    return {};
}

void f1::DoSomething() {
    try {
        if (!m_bPwdOk) {
            // Shown again only when it is not up already: that would empty what is typed.
            if (!m_bPasswordAsked) setView(kViewPassword);
            m_bPasswordAsked = true;
            while (!m_bPwdOk) {
                m_platform.DoEvents();
                if (m_bStop || m_ended) break;
                m_platform.WaitEvents();
                if (m_bStop || m_ended) break;
            }
        }
        if (!m_bStop && !m_ended) {
            // What dead runs left is settled first, so that the count is of real inputs; a
            // list that held only leftovers ends as an empty run.
            std::set<std::string> folders;
            for (const QueuedFile& e : m_colFiles) folders.insert(GetFilePath(e.path));
            for (const std::string& folder : folders) SettleFolder(folder);
            m_lTotFiles = static_cast<int32_t>(m_colFiles.size());
            m_view.SetText(Ctl::lblTitle, RunText::kFound + std::to_string(m_lTotFiles) + " files");
            m_bRunning = m_bRunBegun = true;
            m_runStartMs = m_platform.NowMs();
            // Each input is worked on in its own folder: a folder that is missing or cannot
            // be written in costs only its own files.
            while (!m_colFiles.empty() && !m_bStop && !m_ended) {
                const std::string folder = GetFilePath(m_colFiles.front().path);
                SettleFolder(folder);
                if (m_colFiles.empty() || GetFilePath(m_colFiles.front().path) != folder) continue;
                const auto [entry, id] = m_colFiles.front();
                FileResult r;
                std::string reason;
                const bool refused = !Unprocessable(entry).empty();
                const std::string work = refused ? std::string() : WorkFolderFor(folder, reason);
                if (refused || !work.empty()) {
                    if (!work.empty()) m_workFolders.BeginEntry(work, entry, m_sMode != "-e");
                    r = ProcessEntry(entry, work);
                } else {
                    // Counted once, as this input's failure.
                    m_bErrors = true;
                    WriteRunLine(reason + entry);
                    r = {entry, FileResult::Kind::Failed, reason + entry};
                }
                r.id = id;
                m_colFiles.pop_front();
                Record(std::move(r));
                if (m_bStop || m_ended) break;
                m_platform.DoEvents();
            }
            // What a stop left undone is named too, and in the run log.
            while (!m_colFiles.empty()) {
                const auto [entry, id] = m_colFiles.front();
                if (m_bStop) {
                    Record(
                        {entry, FileResult::Kind::Failed, FileErrPrefix(PROC_STOPPED) + entry, id});
                    WriteRunLine(m_results.back().reason);
                } else {
                    Record({entry, FileResult::Kind::Failed,
                            "NOT PROCESSED, THE RUN ENDED FIRST: " + entry, id});
                }
                m_colFiles.pop_front();
            }
            m_runEndMs = m_platform.NowMs();
            m_view.SetText(Ctl::lblTitle, mVars::GetVersionCaption());
            RemoveWorkFolder(m_work);
            m_work.clear();
            m_workOf.clear();
            m_bRunning = false;
            // Opened only now: nothing of the run is left where a viewer might look.
            if (m_bOpenFiles && !m_bStop && !m_ended)
                for (const OpenedFile& f : m_opened) ShellOpen(f.plain, 1);
            const bool lockView = mVars::gbAskLockAgain && !m_opened.empty();
            if (!m_bStop && !m_ended && !lockView) {
                // A view that shows the end offers the run log itself, and ends the
                // program when it is closed.
                RunEnd end{Summary(), NotProcessed(), Notes(), m_bErrors};
                const std::vector<std::string> found = LeftoversFound();
                end.notProcessed.insert(end.notProcessed.begin(), found.begin(), found.end());
                AddReminded(end);
                if (m_view.ShowRunEnd(end)) {
                    m_bRunEndView = true;
                    return;
                }
            }
            // Whoever stopped the run is not asked about it afterwards; "errors" is said
            // only when the summary counts some.
            if (m_bErrors && !m_ended && !m_bStop) {
                if (MsgQuestion(ErrorCount() ? RunText::kLogQuestion : RunText::kLogNotesQuestion))
                    ShellOpen(mVars::gsRunLog, 1);
            }
            if (lockView && !m_bStop && !m_ended) {
                // The user reads or edits the files, then locks them again from here.
                m_bOpenView = true;
                setView(kViewOpen);
                return;
            }
        }
        m_bRunning = false;
        if (!m_ended) End(ExitStatus());
    } catch (...) {
        LogProcError("DoSomething()");
        m_workFolders.RemoveAll();
        m_bRunning = false;
        if (!m_ended) End(1);
    }
}

void f1::ResetFileState() {
    m_removeAfterPlace.clear();
    m_placeName.clear();
    m_restoreFrom.clear();
    m_restoreTo.clear();
    m_inputStat = {};
    m_fileSkipped = false;
    m_fileAccounted = false;
    m_fileReason.clear();
    m_failureText.clear();
    m_placedAs.clear();
    m_replaceName.clear();
    m_replaceStat = {};
    m_fileType = encNone;
    m_fileZip = false;
    m_fileEncrypting = false;
    m_notRemoved = false;
    m_fileNote.clear();
}

void f1::OpenedPlaced(const std::string& entry, const std::string& recorded) {
    OpenedFile f{entry, m_placedAs,  m_fileType, m_fileZip, OpenedFile::State::Open,
                 {},    m_inputStat, {}};
    if (!recorded.empty()) {
        OpenedRecord::Add({m_placedAs, entry});
        OpenedRecord::Remove(recorded);
        WriteRunLog("OPENED, NOT LOCKED AGAIN: " + m_placedAs);
    }
    m_opened.push_back(std::move(f));
}

bool f1::ReopenRecorded(const std::string& entry) {
    using State = OpenedFile::State;
    // Opened twice in this run: one open view.
    for (const OpenedFile& f : m_opened)
        if (f.encrypted == entry && f.state == State::Open) return true;
    if (!mVars::gbAskLockAgain) return false;
    for (const OpenedRecord::Entry& e : OpenedRecord::StillReadable()) {
        if (e.encrypted != entry || InWorkFolder(e.plain)) continue;
        // The plain text an earlier run left (with the edits made since) is what is opened,
        // under the password that opens its encrypted file.
        m_cEncryptor->FileCheckSum(GetFilePath(entry), GetFileName(entry), m_sPwd);
        if (!m_cEncryptor->IsEncrypted() || !m_cEncryptor->IsPwdChecked()) return false;
        m_opened.push_back({entry,
                            e.plain,
                            m_cEncryptor->EncType(),
                            m_cEncryptor->IsZip(),
                            State::Open,
                            {},
                            FileState::Of(entry),
                            {}});
        WriteRunLog("OPENED AGAIN, NOT LOCKED AGAIN: " + e.plain);
        return true;
    }
    return false;
}

void f1::LockAgain(OpenedFile& file) {
    using State = OpenedFile::State;
    try {
        ResetFileState();
        m_currentEntry = file.plain;
        // An editor may have saved it as a new file; a file no longer there, or now a
        // link, is not the one that was opened.
        const FileState now = FileState::Of(file.plain);
        if (!now.exists) {
            file.state = State::Gone;
            file.note = "not locked: deleted before locking: " + file.plain;
            LogRunError("NOT LOCKED AGAIN, DELETED BEFORE LOCKING: " + file.plain);
            OpenedRecord::Remove(file.plain);
            return;
        }
        if (!now.IsRegular()) {
            file.state = State::Gone;
            file.note =
                "not locked: no longer a plain file (renamed, moved or replaced): " + file.plain;
            LogRunError("NOT LOCKED AGAIN, RENAMED, MOVED OR REPLACED: " + file.plain);
            return;
        }
        // Encrypting one name of a file with two would leave the plain text under the other.
        if (now.st.st_nlink > 1) {
            file.state = State::Failed;
            file.note =
                "not locked: it has another link: the plain text would stay readable "
                "there: " +
                file.plain;
            LogRunError("NOT LOCKED AGAIN, MORE THAN ONE LINK: " + file.plain);
            return;
        }
        const std::string path = GetFilePath(file.plain), name = GetFileName(file.plain);
        const std::string destName = GetFileName(file.encrypted);
        const std::string work = CreateWorkFolder(path);
        std::string result;
        if (!work.empty()) {
            m_workFolders.BeginEntry(work, file.plain, false);
            const int32_t encTP = m_lEncTP;
            m_lEncTP = file.type;
            m_bLocking = true;
            result = FileEnc(path, name, work, destName, m_sPwd, file.zip);
            m_bLocking = false;
            m_lEncTP = encTP;
            if (m_bStop && text::TrimSpaces(result).empty()) {
                // What the engine wrote so far goes with the work folder; the plain file
                // and its encrypted file are as they were.
                DiscardEngineOutput();
                RemoveWorkFolder(work);
                file.state = State::Failed;
                file.note = "stopped while locking: " + name + " left decrypted";
                WriteRunLog(FileErrPrefix(PROC_STOPPED) + file.plain);
                return;
            }
            if (text::TrimSpaces(result).empty() && !m_fileAccounted)
                LogRunError(m_failureText.empty() ? "NOT LOCKED AGAIN: " + file.plain
                                                  : m_failureText);
        }
        m_replaceName = file.encrypted;
        m_replaceStat = file.encryptedStat;
        const bool placed =
            !text::TrimSpaces(result).empty() && PlaceResult(work, result, path, destName);
        RemoveWorkFolder(work);
        if (placed && m_notRemoved) {
            // Locked, but the decrypted file is still beside it.
            file.state = State::Failed;
            file.note = "locked again as " + GetFileName(m_placedAs) + ", but " + m_fileReason;
        } else if (placed) {
            file.state = State::Locked;
            file.encrypted = m_placedAs;
            file.encryptedStat = FileState::Of(m_placedAs);
            file.writtenAgainAt.clear();
            file.note = "Locked as " + GetFileName(m_placedAs) + ". Close " + name +
                        " in your editor without saving.";
            OpenedRecord::Remove(file.plain);
            const std::string lost = RightsLost(*m_cEncryptor);
            if (!lost.empty()) {
                ++m_rightsNotKept;
                LogRunNote(kRightsNotKept + m_placedAs + " - " + lost);
                file.note += " Access rights not kept: " + lost + ".";
            }
        } else {
            file.state = State::Failed;
            file.note = "not locked: " + (m_fileReason.empty() ? "see the run log" : m_fileReason);
        }
    } catch (...) {
        m_bLocking = false;
        LogProcError("f1.LockAgain()");
        file.state = State::Failed;
        file.note = "not locked: " + file.plain;
    }
}

void f1::KeepFile(OpenedFile& file) {
    file.state = OpenedFile::State::Kept;
    file.note = GetFileName(file.plain) + " stays readable";
    // Only the encrypted file this run opened or wrote, as it left it, is removed.
    if (file.encryptedStat.Unchanged(FileState::Of(file.encrypted)) && FileDelete(file.encrypted))
        SyncFolderOf(file.encrypted);
    WriteRunLog("KEPT READABLE: " + file.plain);
}

void f1::EndOpenViewIfDone() {
    m_view.ShowOpenFiles(m_opened);
    if (m_bStop) {
        // A stop while locking ends the program; what is still open stays recorded.
        m_bOpenView = false;
        for (OpenedFile& f : m_opened)
            if (f.state == OpenedFile::State::Open && f.note.empty())
                f.note =
                    GetFileName(f.plain) + " left decrypted beside " + GetFileName(f.encrypted);
        if (!m_ended) End(ExitStatus());
        return;
    }
    bool kept = false;
    for (const OpenedFile& f : m_opened) {
        if (f.state == OpenedFile::State::Open) return;
        kept = kept || f.state == OpenedFile::State::Kept;
    }
    // A view that watches stays after locking: an editor still holding the text may write
    // it back, and the person closes the view when the editor is closed.
    if (!kept && m_view.WatchesOpenFiles()) {
        m_view.SetText(Ctl::cmdKeepOpen, "CLOSE");
        m_view.SetEnabled(Ctl::cmdLockAgain, false);
        m_view.SetEnabled(Ctl::cmdLockAll, false);
        return;
    }
    FinishOpenView();
}

void f1::FinishOpenView() {
    if (m_remind == Remind::Shown) {
        EndReminder();
        return;
    }
    m_bOpenView = false;
    if (m_ended) return;
    bool kept = false;
    for (const OpenedFile& f : m_opened) kept = kept || f.state == OpenedFile::State::Kept;
    RunEnd end{Summary(), NotProcessed(), Notes(), m_bErrors};
    end.remind = kept;
    AddReminded(end);
    if (end.remind && m_view.ShowRunEnd(end)) {
        m_bRunEndView = true;
        return;
    }
    End(ExitStatus());
}

void f1::PlainWritten(const std::string& plain) {
    if (!m_bOpenView || m_bLocking || m_ended) return;
    for (OpenedFile& f : m_opened) {
        if (f.plain != plain || f.state != OpenedFile::State::Locked) continue;
        if (!FileState::Of(plain).IsRegular()) return;
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char at[8];
        std::strftime(at, sizeof at, "%H:%M", &tm);
        f.state = OpenedFile::State::Open;
        f.writtenAgainAt = at;
        f.note = GetFileName(plain) + " written again in plain text at " + at;
        OpenedRecord::Add({plain, f.encrypted});
        WriteRunLog("WRITTEN AGAIN IN PLAIN TEXT AFTER LOCKING: " + plain);
        m_view.SetText(Ctl::cmdKeepOpen, m_remind == Remind::Shown ? "LATER" : "KEEP OPEN");
        m_view.SetEnabled(Ctl::cmdLockAgain, true);
        m_view.SetEnabled(Ctl::cmdLockAll, true);
        m_view.ShowOpenFiles(m_opened);
        return;
    }
}

void f1::cmdLockAgain_Click() {
    if (!m_bOpenView || m_bLocking) return;
    const int i = m_view.SelectedOpenFile();
    if (i < 0 || i >= static_cast<int>(m_opened.size())) return;
    if (m_remind == Remind::Shown) {
        if (m_opened[i].state == OpenedFile::State::Open)
            AskReminderPassword({static_cast<size_t>(i)});
        return;
    }
    if (m_opened[i].state == OpenedFile::State::Open) LockAgain(m_opened[i]);
    EndOpenViewIfDone();
}

void f1::cmdLockAll_Click() {
    if (!m_bOpenView || m_bLocking) return;
    if (m_remind == Remind::Shown) {
        std::vector<size_t> open;
        for (size_t i = 0; i < m_opened.size(); ++i)
            if (m_opened[i].state == OpenedFile::State::Open) open.push_back(i);
        AskReminderPassword(std::move(open));
        return;
    }
    for (OpenedFile& f : m_opened)
        if (f.state == OpenedFile::State::Open && !m_bStop) LockAgain(f);
    EndOpenViewIfDone();
}

void f1::cmdKeepOpen_Click() {
    if (!m_bOpenView || m_bLocking) return;
    // LATER: the files stay as they are, recorded, and the next start offers them again.
    if (m_remind == Remind::Shown) {
        EndReminder();
        return;
    }
    for (OpenedFile& f : m_opened)
        if (f.state == OpenedFile::State::Open) KeepFile(f);
    m_view.ShowOpenFiles(m_opened);
    FinishOpenView();
}

void f1::QueryClose() {
    if (!m_bOpenView || m_bLocking) return;
    size_t open = 0;
    for (const OpenedFile& f : m_opened) open += f.state == OpenedFile::State::Open;
    if (open == 0) {
        FinishOpenView();
        return;
    }
    const std::string n = std::to_string(open);
    switch (
        MsgAsk("Lock " + n + " open file" + (open == 1 ? "" : "s") + " again before closing?")) {
        case IMessageBoxes::Answer::Yes:
            // Asked on the way out: once all are locked, the view closes as asked.
            m_remindCloseAfter = m_remind == Remind::Shown;
            cmdLockAll_Click();
            if (m_bOpenView && !m_ended) {
                bool left = false;
                for (const OpenedFile& f : m_opened)
                    left = left || f.state == OpenedFile::State::Open;
                if (!left) FinishOpenView();
            }
            break;
        case IMessageBoxes::Answer::No:
            cmdKeepOpen_Click();
            break;
        case IMessageBoxes::Answer::Cancel:
            break;
    }
}

void f1::Queue(std::string path) {
    m_colFiles.push_back({std::move(path), ++m_lastQueueId});
}

void f1::Record(FileResult result) {
    m_results.push_back(std::move(result));
    // A copy that handed this input over is told first.
    m_platform.LinkFileDone(m_results.back());
    if (FileDone) FileDone(m_results.back());
}

FileResult f1::ProcessEntry(const std::string& entry, const std::string& work) {
    const std::string path = GetFilePath(entry);
    const std::string name = GetFileName(entry);
    std::string result, destName;
    ResetFileState();
    m_currentEntry = entry;
    // Errors logged from here on are this input's, counted with it.
    struct InEntry {
        bool& flag;
        explicit InEntry(bool& f) : flag(f) { flag = true; }
        ~InEntry() { flag = false; }
    } inEntry(m_inEntry);
    const std::string refusal = m_sMode == "-e" || m_sMode == "-d" || m_sMode == "-f"
                                    ? Unprocessable(entry)
                                    : std::string();
    const bool masked = mVars::MaskingSettings.MaskingEnabled;
    const bool compress = m_view.Checked(Ctl::chkZip);
    if (!refusal.empty()) {
        LogRunError(refusal + entry);
    } else if (m_sMode == "-f" && ReopenRecorded(entry)) {
        return {entry, FileResult::Kind::Done, {}};
    } else if (m_sMode == "-f" || m_sMode == "-d") {
        result = FileDec(path, name, work, m_sPwd);
    } else if (m_sMode == "-e") {
        if (masked) {
            destName = GetFileName(mFileMasking::GetDestMaskFileName(
                path, name, static_cast<int32_t>(m_colFiles.size())));
        } else {
            destName = name + ".QRVN";
        }
        if (text::TrimSpaces(destName).empty()) {
            LogRunError("NO FREE NAME FOR: " + entry);
        } else {
            result = FileEnc(path, name, work, destName, m_sPwd, compress);
        }
    }
    // A file that failed without a word (a full disk, a failed ZIP step) must not look
    // like a success, and what the file system said is the reason.
    if (text::TrimSpaces(result).empty() && !m_fileAccounted && !m_bStop && !m_ended) {
        const std::string why = WriteFailure(m_cEncryptor->LastErrno());
        LogRunError(!why.empty()            ? why + entry
                    : m_failureText.empty() ? "NOT PROCESSED: " + entry
                                            : m_failureText);
    }
    const std::string placeName = m_placeName.empty() ? result : m_placeName;
    bool placed = false;
    if (!text::TrimSpaces(result).empty()) {
        // An opened file keeps its encrypted file until the user chooses, and is recorded
        // before its plain text leaves the work folder.
        const bool keep = m_sMode == "-f" && mVars::gbAskLockAgain;
        if (keep) m_removeAfterPlace.clear();
        if (keep) {
            OpenedRecord::Add({work + result, entry});
            // A kill right after the plain text is placed must still find it named.
            if (!FileExists(path + placeName)) OpenedRecord::Add({path + placeName, entry});
        }
        placed = PlaceResult(work, result, path, placeName);
        if (placed && m_sMode == "-f") OpenedPlaced(entry, keep ? work + result : std::string());
    }
    // In place, but not everyone who could use the input can use the result.
    const std::string lost = placed ? RightsLost(*m_cEncryptor) : std::string();
    std::string rightsNote;
    if (!lost.empty()) {
        ++m_rightsNotKept;
        rightsNote = kRightsNotKept + m_placedAs + " - " + lost;
        LogRunNote(rightsNote);
    }
    using Kind = FileResult::Kind;
    if (placed) m_bytesDone += static_cast<uint64_t>(m_inputStat.st.st_size);
    if (placed && m_notRemoved) return {entry, Kind::NotRemoved, m_fileReason};
    if (placed && m_placedAs != path + placeName) return {entry, Kind::Renamed, m_fileReason};
    if (placed) {
        // A name other than the one the input's name promises is said, in the end list
        // and the run log; so is a long name that only a kept name can bring back whole.
        const std::string suffix = "." + mVars::gsAbbrev;
        const std::string expected = m_fileEncrypting || !name.ends_with(suffix)
                                         ? std::string()
                                         : name.substr(0, name.size() - suffix.size());
        if (!m_fileEncrypting && placeName != expected) m_fileNote = entry + " -> " + placeName;
        // Only "name.QRVN" brings back what the header cannot hold; the archive of a
        // compressed file keeps the whole name itself.
        if (m_fileEncrypting && !compress && name.size() > EncHeader::kOrigNameSize &&
            placeName != name + suffix)
            m_fileNote = RunText::kNameKeptInPart + entry;
        if (!m_fileNote.empty()) LogRunNote(m_fileNote);
        if (!rightsNote.empty())
            m_fileNote = m_fileNote.empty() ? rightsNote : m_fileNote + "; " + rightsNote;
        return {entry, Kind::Done, m_fileNote};
    }
    if (m_fileSkipped) return {entry, Kind::Skipped, m_fileReason};
    const std::string stopped = FileErrPrefix(PROC_STOPPED);
    if (m_bStop && (m_fileReason.empty() || m_fileReason.rfind(stopped, 0) == 0)) {
        // The engine names the file it abandoned in the work folder; the run log and the
        // faces name the input.
        m_fileReason = stopped + entry;
        WriteRunLine(m_fileReason);
    } else if (m_fileReason.empty()) {
        m_fileReason = stopped + entry;
    }
    return {entry, Kind::Failed, m_fileReason};
}

bool f1::PlaceResult(const std::string& work, const std::string& result, const std::string& path,
                     const std::string& placeName) {
    const std::string source = work + result;
    const std::string wanted = path + placeName;
    std::string placed = wanted;
    bool moved = FileMove(source, wanted);
    bool replacedInput = false;
    if (!moved && errno == EEXIST) {
        if (wanted == m_removeAfterPlace && FileState::Of(wanted).SameFile(m_inputStat)) {
            // The name is the input's own (an encrypted file named like its stored name):
            // the result takes its place, as the input would be removed anyway.
            moved = ::rename(source.c_str(), wanted.c_str()) == 0;
            replacedInput = moved;
        } else if (!m_replaceName.empty() && wanted == m_replaceName &&
                   m_replaceStat.Unchanged(FileState::Of(wanted))) {
            // The encrypted file this run opened gives way to its new encryption in one
            // step, once that is durable: one of the two is always there.
            moved = ::rename(source.c_str(), wanted.c_str()) == 0;
        } else {
            // The name is someone else's: the result goes beside it, and nothing there is
            // touched.
            for (int n = 2; !moved && n < 10000; ++n) {
                placed = path + NumberedName(placeName, n);
                moved = FileMove(source, placed);
                if (!moved && errno != EEXIST) break;
            }
            if (moved) LogRunError("NAME ALREADY TAKEN: " + wanted + " - SAVED AS: " + placed);
        }
    }
    if (!moved) {
        // The input stays where it was; the result, a copy of it, goes, so that no plain
        // copy lingers in the work folder.
        const std::string why = WriteFailure(errno);
        LogRunError((why.empty() ? FileErrPrefix(FILE_RENAME_ERR) : why) + m_currentEntry);
        FileDelete(source);
        if (!m_restoreFrom.empty() && !FileRename(m_restoreFrom, m_restoreTo))
            LogRunError(FileErrPrefix(FILE_RENAME_ERR) + m_restoreFrom);
        return false;
    }
    m_placedAs = placed;
    if (m_removeAfterPlace.empty() || replacedInput) {
        SyncFolderOf(placed);
        return true;
    }
    // Both are kept, and said to be, rather than the input removed while its result may
    // not yet be on the disk, or gone with its name set aside.
    auto keepInput = [&](const char* encrypting, const char* decrypting) {
        std::string kept = m_currentEntry;
        if (!m_restoreFrom.empty() && !FileRename(m_restoreFrom, m_restoreTo)) {
            LogRunError(FileErrPrefix(FILE_RENAME_ERR) + m_restoreFrom);
            kept = m_restoreFrom;
        }
        m_notRemoved = true;
        m_fileReason = (m_fileEncrypting ? encrypting : decrypting) + kept;
        LogRunError(m_fileReason);
    };
    if (!SyncFolderOf(placed)) {
        keepInput(RunText::kOriginalKeptUnflushed, RunText::kEncryptedKeptUnflushed);
    } else if (FileDelete(m_removeAfterPlace)) {
        SyncFolderOf(m_removeAfterPlace);
    } else {
        keepInput(RunText::kOriginalNotRemoved, RunText::kEncryptedNotRemoved);
    }
    return true;
}

std::string f1::FileEnc(const std::string& path, const std::string& name, const std::string& work,
                        const std::string& destName, const std::string& password, bool compress) {
    std::string result;
    try {
        const std::string input = path + name;
        m_fileEncrypting = true;
        m_inputStat = FileState::Of(input);
        m_cEncryptor->ExpectInput(input, m_inputStat);
        PauseForTests(stop::kInputChecked);
        m_cEncryptor->FileCheckSum(path, name, password);
        if (m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, RunText::kAlreadyEncrypted + name);
            m_fileSkipped = m_fileAccounted = true;
            m_fileReason = RunText::kAlreadyEncrypted + input;
            return result;
        }
        if (!compress) {
            const std::string r =
                m_cEncryptor->FileEncrypt(path, name, work, destName, password, false, m_lEncTP);
            if (!r.empty() && !ChangedSince(input, m_inputStat)) {
                m_removeAfterPlace = input;
                result = r;
            } else {
                DiscardEngineOutput();
            }
            return result;
        }
        const std::string zz = name + ".QRVN-ZZ", oo = input + ".QRVN-OO";
        const std::string z = m_cEncryptor->ZipFile(path, name, work, zz, password, false);
        if (z.empty()) {
            m_failureText = FileErrPrefix(FILE_ZIP_ERR) + input;
            DiscardEngineOutput();
            return result;
        }
        if (ChangedSince(input, m_inputStat)) {
            FileDelete(work + z);
            return result;
        }
        // The input is set aside while its archive is encrypted. An input that cannot be
        // renamed (another user's in a shared folder, an immutable one, a name too long
        // for the suffix, a taken aside name) stays where it is, as without compression.
        const bool aside = FileRename(input, oo);
        const std::string kept = aside ? oo : input;
        auto putBack = [&] {
            if (aside && !FileRename(oo, input)) LogRunError(FileErrPrefix(FILE_RENAME_ERR) + oo);
        };
        // A rename changes the change time: what is compared from here on is the input
        // under its set-aside name.
        const FileState keptStat = aside ? FileState::Of(oo) : m_inputStat;
        if (!FileRename(work + z, work + name)) {
            m_failureText = FileErrPrefix(FILE_RENAME_ERR) + work + z;
            FileDelete(work + z);
            putBack();
            return result;
        }
        const std::string r =
            m_cEncryptor->FileEncrypt(work, name, work, destName, password, true, m_lEncTP);
        FileDelete(work + name);
        if (!r.empty() && !ChangedSince(kept, keptStat)) {
            m_removeAfterPlace = kept;
            if (aside) {
                m_restoreFrom = oo;
                m_restoreTo = input;
            }
            result = r;
        } else {
            DiscardEngineOutput();
            putBack();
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
        const std::string input = path + name;
        m_inputStat = FileState::Of(input);
        m_cEncryptor->ExpectInput(input, m_inputStat);
        m_cEncryptor->FileCheckSum(path, name, password);
        if (!m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, RunText::kNotEncrypted + name);
            m_fileSkipped = m_fileAccounted = true;
            m_fileReason = RunText::kNotEncrypted + input;
            return result;
        }
        // The result comes back under the name the header stores, byte for byte, or whole
        // when the header holds only its start and the file's own name carries the rest.
        const std::string stored = m_cEncryptor->EncFileName();
        std::string placeName = stored;
        const std::string suffix = "." + mVars::gsAbbrev;
        if (stored.size() == EncHeader::kOrigNameSize && name.ends_with(suffix)) {
            const std::string bare = name.substr(0, name.size() - suffix.size());
            if (bare.size() > stored.size() && bare.starts_with(stored)) placeName = bare;
        }
        m_fileType = m_cEncryptor->EncType();
        m_fileZip = m_cEncryptor->IsZip();
        if (m_cEncryptor->IsPwdChecked() && !HiddenNameAccepted(input, placeName)) {
            LogRunError(RunText::kHiddenNameRefused + input + " -> " + placeName);
            return result;
        }
        const std::string r = m_cEncryptor->FileDecrypt(path, name, work, {}, password);
        if (r.empty() || m_bStop) {
            DiscardEngineOutput();
            return result;
        }
        if (!m_cEncryptor->IsZip()) {
            if (ChangedSince(input, m_inputStat)) {
                DiscardEngineOutput();
                return result;
            }
            m_removeAfterPlace = input;
            m_placeName = placeName;
            return r;
        }
        const std::string zz = r + ".QRVN-ZZ";
        if (!FileRename(work + r, work + zz)) {
            m_failureText = FileErrPrefix(FILE_RENAME_ERR) + work + r;
            DiscardEngineOutput();
            return result;
        }
        const std::string u = m_cEncryptor->UnzipFile(work, zz, work, password);
        FileDelete(work + zz);
        if (!u.empty() && !m_bStop && !ChangedSince(input, m_inputStat)) {
            m_removeAfterPlace = input;
            // The archive keeps the whole name: a long one comes back whole even when the
            // encrypted file's name no longer carries it.
            m_placeName = placeName == stored && u.size() > stored.size() &&
                                  stored.size() == EncHeader::kOrigNameSize && u.starts_with(stored)
                              ? u
                              : placeName;
            result = u;
        } else {
            // The plain text made so far goes; the encrypted file still holds it.
            DiscardEngineOutput();
            if (!m_bStop) m_failureText = FileErrPrefix(FILE_UNZIP_ERR) + input;
        }
    } catch (...) {
        LogProcError("f1.FileDec()");
        result.clear();
    }
    return result;
}

bool f1::HiddenNameAccepted(const std::string& input, const std::string& placeName) {
    const std::string name = GetFileName(input);
    if (placeName.empty() || placeName[0] != '.' || name.starts_with(placeName)) return true;
    // A hidden file is easily missed, and some are run by the shell at every login.
    return MsgQuestion(text::Printable(name) + " holds a hidden file, \"" +
                       text::Printable(placeName) + "\". Decrypt it under that name?");
}

void f1::cEncryptor_FileStatus(const std::string& fPath, const std::string& fName, int64_t fSize,
                               int64_t bytesRemaining) {
    if (m_bLocking) PauseForTests(stop::kLocking);
    m_platform.DoEvents();
    if (m_ended) return;
    const auto count = static_cast<int32_t>(m_colFiles.size());
    if (!m_view.Checked(Ctl::chkShowStat)) {
        m_view.SetText(Ctl::lblFile,
                       std::to_string(m_lTotFiles - count) + "/" + std::to_string(m_lTotFiles));
        return;
    }
    // The compression step works on copies in the work folder: the user knows the input.
    const std::string shown = fPath + fName;
    m_view.SetText(Ctl::lblFile,
                   InWorkFolder(shown) && !m_currentEntry.empty() ? m_currentEntry : shown);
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

void f1::cEncryptor_ErrorTracer(int32_t eErr, const std::string& errDescription) {
    // An output that cannot be created names a work file; what the person needs is why,
    // and which of their files.
    const std::string why =
        eErr == FILE_AREADY_EXIST && m_cEncryptor ? WriteFailure(m_cEncryptor->LastErrno()) : "";
    LogRunError(why.empty() || m_currentEntry.empty() ? errDescription : why + m_currentEntry);
}

void f1::LogRunError(const std::string& text) {
    m_bErrors = true;
    if (!m_inEntry) ++m_runErrors;
    m_fileAccounted = true;
    if (m_fileReason.empty()) m_fileReason = text;
    WriteRunLine(text);
}

void f1::LogRunNote(const std::string& text) {
    WriteRunLine(text);
}

void f1::WriteRunLine(const std::string& text) {
    m_runLogLines.push_back(text);
    WriteRunLog(text);
}

void f1::StopAll() {
    if (m_cEncryptor) m_cEncryptor->StopProcess();
    if (m_tmrSTOP) m_tmrSTOP->Enabled(true);
    m_view.HideWindow();
}

void f1::cmdOk_Click() {
    if (m_remindAsk != Ask::None) {
        ReminderPassword();
        return;
    }
    std::string pwd = m_view.Text(Ctl::txtPwd), confirmation = m_view.Text(Ctl::txtPwd2);
    const WipeOnExit wipePwd(pwd), wipeConfirmation(confirmation);
    const std::string refusal = PasswordRefusal(pwd);
    if (!refusal.empty()) {
        MsgWarning(refusal);
        m_view.SetFocus(Ctl::txtPwd);
        return;
    }
    if (m_sMode == "-e" && confirmation != pwd) {
        MsgWarning("The confirmation password is different");
        return;
    }
    // From here on the process holds a password.
    ProtectSecrets();
    m_sPwd = pwd;
    m_bPwdOk = true;
    setView(kViewStatus);
}

void f1::cmdCancel_Click() {
    // The engine is at work on an opened file: the close waits for it.
    if (m_bLocking) return;
    // BACK from the reminder's password view.
    if (m_remindAsk != Ask::None) {
        LeaveReminderPassword();
        m_remindCloseAfter = false;
        setView(kViewOpen);
        return;
    }
    if (m_bRunEndView) {
        RunEndClosed();
        return;
    }
    // Closing the open view is a choice about the files, not a stop.
    if (m_bOpenView) {
        QueryClose();
        return;
    }
    if (m_bRunning &&
        !MsgQuestion(
            "Interrupting processes, some files won't be encrypted/decrypted! Proceed anyway?"))
        return;
    m_bStop = true;
    StopAll();
}

void f1::Interrupt() {
    if (m_bLocking) {
        // Seen by the engine after its chunk in progress; LockAgain then cleans up and
        // the end follows from there, never from inside the engine.
        m_bStop = true;
        if (m_cEncryptor) m_cEncryptor->StopProcess();
        return;
    }
    if (m_bOpenView) {
        // Nobody is there to answer (a logout, a kill from a script): every open file
        // stays readable beside its encrypted file, and the record keeps it. With none
        // open any more, it is only the end of watching.
        bool open = false;
        for (const OpenedFile& f : m_opened) open = open || f.state == OpenedFile::State::Open;
        m_bStop = open;
        m_bOpenView = false;
        for (OpenedFile& f : m_opened)
            if (f.state == OpenedFile::State::Open)
                f.note =
                    GetFileName(f.plain) + " left decrypted beside " + GetFileName(f.encrypted);
        m_view.ShowOpenFiles(m_opened);
        if (!m_ended) End(ExitStatus());
        return;
    }
    if (m_bRunEndView) {
        RunEndClosed();
        return;
    }
    m_bStop = true;
    StopAll();
}

void f1::cmdRunLog_Click() {
    if (m_bRunEndView) ShellOpen(mVars::gsRunLog, 1);
}

void f1::RunEndClosed() {
    if (!m_bRunEndView) return;
    m_bRunEndView = false;
    if (!m_ended) End(ExitStatus());
}

void f1::cmdMinimize_Click() {
    m_view.Minimize();
}
void f1::cmdInfo_Click() {
    m_view.ShowAbout();
}
void f1::cmdOpt_Click() {
    const bool askLockAgain = mVars::gbAskLockAgain;
    m_view.ShowOptions();
    if (m_oReg && mVars::gbAskLockAgain != askLockAgain &&
        !m_oReg->SetAskToLockAgain(mVars::gbAskLockAgain))
        MsgWarning("The setting could not be stored; it lasts until the program ends.");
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
                // Thunar reads its actions when it starts, and keeps them until it ends.
                MsgInfo(
                    "Quorvane Encryptor Successfully uninstalled! A running Thunar shows the "
                    "change after it restarts.");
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
        std::vector<std::string> files = m_oQuery->QueryPath(p);
        // A named path that yields nothing and is no folder (missing, or a special file)
        // goes into the batch as it is, so that the end names it as not processed.
        std::error_code ignored;
        if (files.empty() && !command.empty() && !std::filesystem::is_directory(command, ignored))
            files.push_back(command);
        for (auto& file : files) Queue(std::move(file));
    } catch (...) {
        LogProcError("f1.Form_LinkExecute()");
    }
}

std::string f1::LinkRefusal(const std::string& mode) const {
    const std::string own = getCommandLine();
    if (own.empty()) return "it shows the installation view";
    if (own != "-e" && own != "-d" && own != "-f") return "it takes no paths";
    if (mode != own)
        return std::string("it ") + (own == "-e" ? "encrypts" : "decrypts") +
               ", and these paths are to " + (mode == "-e" ? "encrypt" : "decrypt");
    if (m_bStop || m_ended) return "it is stopping";
    if (m_bRunBegun && !(m_bRunning && !m_colFiles.empty())) return "its run is past its last file";
    return {};
}

std::string f1::OpenRefusal(const std::string& mode, const std::string& path) const {
    if (mode != "-f") return {};
    for (const OpenedFile& f : m_opened)
        if (f.encrypted == path && f.state == OpenedFile::State::Open) return RunText::kOpenHere;
    if (!LinkRefusal(mode).empty()) return LinkRefusal(mode);
    // Another file's password is not this one's: its owner is asked for theirs.
    if (!m_bPwdOk) return "it waits for the password of another file";
    cFile probe;
    probe.FileCheckSum(GetFilePath(path), GetFileName(path), m_sPwd);
    if (!probe.IsEncrypted() || !probe.IsPwdChecked())
        return "its password does not open this file";
    return {};
}

void f1::Form_LinkClose() {
    try {
        if (!getCommandLine().empty() && !m_bRunning) {
            if (!m_tmrSTART)
                throw Failure(failcode::kObjectNotSet,
                              "Object variable or With block variable not set");
            m_tmrSTART->Enabled(true);
            // The password is asked at once; the timer still gathers what other copies
            // hand over while it is typed, and starts the run.
            const std::string mode = getCommandLine();
            if ((mode == "-e" || mode == "-d") && !m_bPwdOk && !m_bPasswordAsked &&
                !m_colFiles.empty() && m_remind != Remind::Shown) {
                m_sMode = mode;
                m_bPasswordAsked = true;
                setView(kViewPassword);
            }
        }
    } catch (...) {
        LogProcError("f1.Form_LinkClose()");
    }
}

}  // namespace qrvn::app
