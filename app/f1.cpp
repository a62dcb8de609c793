// f1's start-up: the objects it works with, the command line, the start timer, and the
// paths other copies hand over before and during the run.
#include "app/f1.h"

#include <ctime>
#include <filesystem>

#include "app/HomeStart.h"
#include "app/OpenedRecord.h"
#include "app/PasswordCheck.h"
#include "app/RunText.h"
#include "app/Version.h"
#include "app/WorkFolders.h"
#include "base/Failure.h"
#include "base/LogFolder.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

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
        m_mode = ModeOf(getCommandLine());
        if (StartsAtHome(m_platform.Arguments())) {
            m_homeChooser = HomeChooser(m_platform.Arguments());
            m_mode = Mode::None;
        }
        m_jobGiven = m_mode != Mode::None;
        if (m_platform.PrevInstance()) {
            End(0);
            return;
        }
        setParam();
        // A start with a job runs it first and offers the files left readable at its end:
        // what is typed for the job must never land in the reminder.
        m_remindAtEnd =
            m_view.OffersRecordedFiles() &&
            (m_mode == Mode::Encrypt || m_mode == Mode::Decrypt || m_mode == Mode::Open);
        if (!m_remindAtEnd) RemindRecorded();
        m_platform.LowerPriority();
        m_bLoaded = true;
        if (m_mode != Mode::Encrypt) m_view.SetVisible(Ctl::cmdOpt, false);
        const std::vector<std::string> args = m_platform.Arguments();
        if (m_mode == Mode::None || m_mode == Mode::Open) {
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
        } else if ((m_mode == Mode::Encrypt || m_mode == Mode::Decrypt) && args.size() > 1) {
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
        m_cEncryptor = std::make_unique<cFile>(m_keys);
        m_cEncryptor->FileStatus = [this](const std::string& p, const std::string& n, int64_t size,
                                          int64_t remaining, std::string& operation) {
            cEncryptor_FileStatus(p, n, size, remaining, operation);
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
        mVars::gbShowNamesAction = m_oReg && m_oReg->ShowNamesAction();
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

f1::Mode f1::ModeOf(const std::string& arg) {
    if (arg.empty()) return Mode::None;
    if (arg == "-e") return Mode::Encrypt;
    if (arg == "-d") return Mode::Decrypt;
    if (arg == "-f") return Mode::Open;
    return Mode::Other;
}

void f1::tmrSTART_Timer() {
    // The job waits for the reminder; the timer goes on ticking until it is over.
    if (m_remind == Remind::Shown) return;
    try {
        m_tmrSTART->Enabled(false);
        if (m_mode != Mode::None && m_bLoaded) {
            m_tmrSTART.reset();
            DoSomething();
        } else {
            // Kept: files chosen at home start their run through it.
            ShowHome();
        }
    } catch (...) {
        LogProcError("f1.tmrSTART_Timer()");
    }
}

void f1::StartNow() {
    if (m_tmrSTART && m_tmrSTART->Enabled()) m_tmrSTART->Interval(1);
}

void f1::tmrSTOP_Timer() {
    if (!m_bRunning && !m_ended) End(ExitStatus());
}

void f1::Form_LinkExecute(const std::string& command) {
    try {
        std::string p = command;
        std::vector<std::string> files = m_oQuery->QueryPath(p);
        // A named path that yields nothing and is no folder (missing, or a special file)
        // goes into the batch as it is, so that the end names it as not processed.
        std::error_code ignored;
        if (files.empty() && !command.empty()) {
            if (std::filesystem::is_directory(command, ignored))
                m_emptyFolders.push_back(command);
            else
                files.push_back(command);
        }
        for (auto& file : files) Queue(std::move(file));
    } catch (...) {
        LogProcError("f1.Form_LinkExecute()");
    }
}

std::string f1::LinkRefusal(const std::string& mode) const {
    if (m_mode == Mode::None) return "it was started without files";
    if (m_mode == Mode::Other) return "it takes no paths";
    const Mode theirs = ModeOf(mode);
    if (theirs != m_mode)
        return std::string("it ") + (m_mode == Mode::Encrypt ? "encrypts" : "decrypts") +
               ", and these paths are to " + (theirs == Mode::Encrypt ? "encrypt" : "decrypt");
    if (m_bStop || m_ended) return "it is stopping";
    if (m_phase >= Phase::RunBegun && !(m_bRunning && !m_colFiles.empty()))
        return "its run is past its last file";
    return {};
}

std::string f1::OpenRefusal(const std::string& mode, const std::string& path) const {
    if (ModeOf(mode) != Mode::Open) return {};
    for (const OpenedFile& f : m_opened)
        if (f.encrypted == path && f.state == OpenedFile::State::Open) return RunText::kOpenHere;
    if (!LinkRefusal(mode).empty()) return LinkRefusal(mode);
    // Another file's password is not this one's: its owner is asked for theirs.
    if (!m_bPwdOk) return "it waits for the password of another file";
    cFile probe;
    probe.FileCheckSum(GetFilePath(path), GetFileName(path), m_sPwd);
    if (!probe.IsEncrypted() || !probe.IsPwdChecked()) return RunText::kNotItsPassword;
    return {};
}

void f1::Form_LinkClose() {
    try {
        if (m_mode != Mode::None && !m_bRunning) {
            if (!m_tmrSTART)
                throw Failure(failcode::kObjectNotSet,
                              "Object variable or With block variable not set");
            m_tmrSTART->Enabled(true);
            // The password is asked at once; the timer still gathers what other copies
            // hand over while it is typed, and starts the run.
            if ((m_mode == Mode::Encrypt || m_mode == Mode::Decrypt) && !m_bPwdOk &&
                m_phase == Phase::Starting && m_remind != Remind::Shown) {
                if (EndIfNothingToDo()) return;
                m_phase = Phase::PasswordAsked;
                setView(kViewPassword);
            } else if (m_phase >= Phase::PasswordAsked) {
                // Paths another copy handed over: the count follows.
                ShowJob();
            }
        }
    } catch (...) {
        LogProcError("f1.Form_LinkClose()");
    }
}

bool f1::EndIfNothingToDo() {
    if (m_ended) return true;
    if (m_mode != Mode::Encrypt && m_mode != Mode::Decrypt && m_mode != Mode::Open) return false;
    // What a killed run left is settled by the run, and may come back as an input then.
    for (const QueuedFile& e : m_colFiles)
        if (IsLeftoverName(GetFileName(e.path)) && !InWorkFolder(e.path)) return false;
    const bool decrypting = m_mode != Mode::Encrypt;
    const auto unprocessable = [this](const std::string& p) { return Unprocessable(p); };
    if (!NothingToProcess(m_colFiles, decrypting, unprocessable, m_keys)) return false;
    // What a killed run left in these folders is settled even so, as the run would; it may
    // give an input back.
    std::set<std::string> folders;
    for (const QueuedFile& e : m_colFiles) folders.insert(GetFilePath(e.path));
    for (const std::string& folder : folders) m_placement.SettleFolder(folder, m_colFiles);
    const auto reasons = NothingToProcess(m_colFiles, decrypting, unprocessable, m_keys);
    if (!reasons) return false;
    m_phase = Phase::Over;
    // The message waits in an event loop of its own: the start timer must not begin the run
    // from inside it.
    if (m_tmrSTART) m_tmrSTART->Enabled(false);
    MsgWarning(NothingToProcessText(*reasons, decrypting, m_emptyFolders));
    m_view.CloseWindow();
    End(1);
    return true;
}

void f1::Queue(std::string path) {
    if (!path.empty()) m_jobFiles.push_back(path);
    // An input that joins a run in progress adds to what the overall bar measures.
    if (m_phase == Phase::RunBegun) m_meter.AddFile(InputSize(path));
    m_colFiles.push_back({std::move(path), ++m_lastQueueId});
}

}  // namespace qrvn::app
