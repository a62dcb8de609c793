#pragma once
// The main window's logic: start-up, the batch run over colFiles, the password rules and
// the engine's events. It talks to its window through IMainView and to the system
// through IPlatform, and runs on one thread. Its definition is split by concern: f1.cpp
// (start-up and paths handed over), f1Views.cpp (views and buttons), f1Run.cpp (the run,
// one input at a time), f1OpenView.cpp (opened files locked again or kept); Placement
// puts results in place.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FileResult.h"
#include "app/InputInWork.h"
#include "app/MainView.h"
#include "app/Placement.h"
#include "app/Platform.h"
#include "app/ProgressMeter.h"
#include "app/RunSummary.h"
#include "app/cTimer.h"
#include "base/FileIo.h"
#include "engine/cFile.h"
#include "shell/cQueryFolder.h"
#include "shell/cReg.h"

namespace qrvn::app {

class f1 {
  public:
    f1(IMainView& view, IPlatform& platform);
    ~f1();
    f1(const f1&) = delete;
    f1& operator=(const f1&) = delete;

    void Form_Load();
    void Form_Unload();

    // Window events.
    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdClose_Click() { cmdCancel_Click(); }
    void cmdMinimize_Click();
    void cmdInfo_Click();
    void cmdOpt_Click();
    void optEnc_Click(int index);
    void chkShowStat_Click();
    void chkAssocia_Click();
    // The home view of a start without files: what is chosen there, or dropped on the
    // window, becomes the job as if the file manager had given it.
    void cmdEncryptFiles_Click();
    void cmdEncryptFolder_Click();
    void cmdDecryptFiles_Click();
    void cmdDecryptFolder_Click();
    void FilesDropped(const std::vector<std::string>& paths);
    // True while the home view waits for files.
    bool AtHome() const { return m_atHome; }
    // The open view: lock the selected file again, keep every file decrypted, lock all.
    void cmdLockAgain_Click();
    void cmdKeepOpen_Click();
    void cmdLockAll_Click();
    // The end of a run as the window shows it: the run log opened, or the view closed
    // (clicked, or its time is up), which ends the program.
    void cmdRunLog_Click();
    void RunEndClosed();
    // The exit request without its question, for a face whose user has already said
    // so (Ctrl-C on a terminal).
    void Interrupt();
    // The window is being closed: files still open are locked or kept, as the user answers;
    // a dismissed question leaves the open view as it was.
    void QueryClose();
    // The open view saw the plain name of an opened file change on disk: a file locked
    // again that an editor writes back is readable again, and the view says so.
    void PlainWritten(const std::string& plain);
    // True while an opened file is being encrypted again: an interrupt then only asks the
    // engine to stop after its chunk in progress.
    bool Locking() const { return m_bLocking; }

    // Requests from the file manager: one path each, then the end of the conversation.
    void Form_LinkExecute(const std::string& command);
    void Form_LinkClose();
    // Empty when paths handed over now in mode would still be processed by this run:
    // the same mode, and the run waits for its password or is not past its last file.
    // Otherwise why not, for the copy that handed them over.
    std::string LinkRefusal(const std::string& mode) const;
    // For "-f": empty when this copy's password opens the file (read from its header) and
    // the run would still open it. RunText::kOpenHere when it is open in this copy already.
    std::string OpenRefusal(const std::string& mode, const std::string& path) const;

    // State the windows and tests look at.
    const std::deque<QueuedFile>& colFiles() const { return m_colFiles; }
    int32_t lEncTP() const { return m_lEncTP; }
    int32_t lTotFiles() const { return m_lTotFiles; }
    bool bRunning() const { return m_bRunning; }
    // A stop was asked for (the exit button answered Yes, an interrupt).
    bool Stopping() const { return m_bStop; }
    int32_t GetEncTP() const;
    std::string getCommandLine() const;
    // A run that waits for nothing from other copies (its password is given) starts at the
    // start timer's next tick, not after its wait.
    void StartNow();

    // "-f": whether decrypted files are opened (a terminal without a display, --no-open)
    // and whether the open view offers to lock them again afterwards.
    void SetOpenFiles(bool open) { m_bOpenFiles = open; }
    const std::vector<OpenedFile>& OpenedFiles() const { return m_opened; }

    // What became of every input taken from colFiles so far, in order.
    const std::vector<FileResult>& Results() const { return m_results; }
    // Raised once per input, as soon as it is finished (or left because of a stop).
    std::function<void(const FileResult&)> FileDone;
    // The exit status the run ends with: 0 every input processed, 1 any was not, 2 stopped.
    int ExitStatus() const;
    // What the run did so far, in one line.
    std::string Summary() const;
    // Why each input that was not processed was left, one line each, in order.
    std::vector<std::string> NotProcessed() const;
    // What is worth knowing about inputs that were processed, one line each, in order.
    std::vector<std::string> Notes() const;
    // The errors the summary counts: failed inputs and the run's own.
    size_t ErrorCount() const;
    // Every line this run wrote to the run log, in order; other copies' lines in the same
    // log are not among them.
    const std::vector<std::string>& RunLogLines() const { return m_runLogLines; }
    // What dead runs had left in the folders this run worked in and that the person should
    // know of: inputs given their names back, files kept. One line each.
    std::vector<std::string> LeftoversFound() const;

    // The work folder of a run is this name, a "-" and a unique part, in the folder of the
    // inputs it works on; the leading dot hides it as Linux hides files.
    static constexpr const char* kWorkFolderName = ".__TMP_QRVN";

  private:
    // What the command line asks for, read once at the start: its leading switch.
    enum class Mode { None, Encrypt, Decrypt, Open, Other };
    static Mode ModeOf(const std::string& arg);
    // Where the program is: waiting for paths, asking the password, past the start of the
    // run, showing the run's end or the opened files, or past those views.
    enum class Phase { Starting, PasswordAsked, RunBegun, RunEndView, OpenView, Over };
    // The panels setView shows.
    // The home view is the panel of the integration's check box, with the file choosers.
    static constexpr int kViewPassword = 0, kViewStatus = 1, kViewHome = 2, kViewWaiting = 3,
                         kViewOpen = 4;

    void setParam();
    void setView(int view);
    void tmrSTART_Timer();
    void tmrSTOP_Timer();
    // The run: the password waited for, every input processed, its end shown.
    void DoSomething();
    void WaitForPassword();
    void RunQueue();
    // True when a view of the end stays up (the run's end, or the opened files): it ends
    // the program when it is closed.
    bool ShowEnd();
    // What the view of the run's end shows, with whether it may end by itself.
    RunEnd MakeRunEnd() const;
    // An input a stop kept the run from: stopped, or what the run would have said of it
    // had it been reached (refused, already encrypted, not encrypted).
    FileResult NotReached(const std::string& entry, uint64_t id);
    // encTP is the cipher: the one chosen, or an opened file's own when it is locked again.
    std::string FileEnc(InputInWork& in, const std::string& path, const std::string& name,
                        const std::string& work, const std::string& destName,
                        const std::string& password, bool compress, int32_t encTP);
    // FileEnc's ZIP step: the input compressed, set aside, and its archive encrypted.
    std::string EncryptCompressed(InputInWork& in, const std::string& path, const std::string& name,
                                  const std::string& work, const std::string& destName,
                                  const std::string& password, int32_t encTP);
    std::string FileDec(InputInWork& in, const std::string& path, const std::string& name,
                        const std::string& work, const std::string& password);
    void cEncryptor_FileStatus(const std::string& fPath, const std::string& fName, int64_t fSize,
                               int64_t bytesRemaining, const std::string& operation);
    void cEncryptor_ErrorTracer(int32_t eErr, const std::string& errDescription);
    // An error in the run log, of the input in (its reason when it has none yet), or of the
    // run itself when in is null.
    void LogRunError(const std::string& text, InputInWork* in);
    // A line in the run log that is no error.
    void LogRunNote(const std::string& text);
    void WriteRunLine(const std::string& text);
    // This run's lines of the run log, in the view when it can show them, else the file.
    void OpenRunLog();
    // Whether a stored name may be placed: a hidden file from an encrypted file whose own
    // name does not announce it is asked about first.
    bool HiddenNameAccepted(const std::string& input, const std::string& placeName);
    static bool AsksHiddenName(const std::string& input, const std::string& placeName);
    void StopAll();
    void End(int exitCode);

    // One input's work up to its placing; the inputs of a group wait so until they are
    // placed together.
    struct Pending {
        InputInWork in;
        uint64_t id = 0;
        std::string work, result, placeName;
        bool compress = false;
        // Decided before anything is placed (an opened file that is open already).
        std::optional<FileResult> over;
    };
    // One input of the run, from its checks to its result in place.
    FileResult ProcessEntry(const std::string& entry, const std::string& work);
    // Its checks and its result written in the work folder.
    void Produce(Pending& p, const std::string& entry, const std::string& work);
    // What became of it, once placed (or not).
    FileResult Finish(Pending& p, bool placed);
    // Whether the next input joins a group rather than going alone as a lone file does.
    bool Groups(const std::string& entry) const;
    // The group's results made durable and placed together, its inputs removed, and each
    // input's result recorded in order.
    void CommitGroup();
    // The work folder is about to get a file of this name (or, with any, a name not known
    // beforehand): a waiting result that holds it is placed first.
    void MakeRoom(InputInWork& in, const std::string& work, const std::string& name,
                  bool any = false);
    // What became of a placed input, and what is worth saying about it.
    FileResult PlacedResult(InputInWork& in, const std::string& placeName, bool compress);
    // What of the placed result's ACL and user attributes could not be kept, or empty; when
    // something, it is counted and `line` says so in the run log.
    std::string RightsNotKept(const std::string& placedAs, std::string& line);
    std::string RightsNotKept(const std::string& placedAs, const std::string& lost,
                              std::string& line);
    void Record(FileResult result);
    // What an input weighs in the batch's progress: a regular file's size, else nothing.
    static uint64_t InputSize(const std::string& path);
    // Appends to colFiles under a new id.
    void Queue(std::string path);
    // The home view, and the file chooser the start asked for, if any (f1Home.cpp).
    void ShowHome();
    void ChooseAndStart(Mode mode, bool folder);
    // Paths chosen or dropped at home: queued as a conversation of the file manager's.
    void StartChosen(Mode mode, const std::vector<std::string>& paths);
    // What the run will do, in the title strip and the caption from the password to the
    // end; during the run with the file in work ("3 of 7").
    void ShowJob();
    // Why an input must not be processed, or empty.
    std::string Unprocessable(const std::string& fullPath) const;
    // Before the password is asked: when no input could be processed, says why and ends
    // the program (true).
    bool EndIfNothingToDo();
    // False (and the password view says so) when the typed password opens none of the
    // encrypted inputs of a decryption.
    bool PasswordOpensInputs(const std::string& pwd);
    // Encrypts the opened file back under the name it was opened from.
    void LockAgain(OpenedFile& file);
    // False (and file says why) when the opened file is no longer one that may be locked.
    bool StillLockable(OpenedFile& file, InputInWork& in);
    // Ends the program once no opened file waits any more (a view that watches stays
    // until it is closed).
    void EndOpenViewIfDone();
    // The end of the open view: what it did, shown, then the program ends.
    void FinishOpenView();
    // An opened file is placed: it is listed, and recorded until it is locked again.
    void OpenedPlaced(const InputInWork& in, const std::string& recorded);
    // "-f" of a file that is open already, in this run or left readable by an earlier one:
    // that plain file is the open file, and nothing is decrypted again.
    bool ReopenRecorded(const std::string& entry);
    // Leaves an opened file readable by the user's choice; its encrypted file goes.
    void KeepFile(OpenedFile& file);
    // True (and logged) when the file at path is no longer what `before` saw.
    bool ChangedSince(InputInWork& in, const std::string& path, const FileState& before);
    // Removes what the engine's last call created, if anything.
    void DiscardEngineOutput();

    // Files earlier runs opened and did not lock again: offered in the open view (a face
    // that cannot offer them names them). handled: paths this run took care of itself.
    void RemindRecorded(const std::set<std::string>& handled = {});
    // At the end of a job: the files earlier runs left readable are offered now (true), as
    // the job's keystrokes are no longer at stake.
    bool OfferRecordedAtEnd();
    // "-f" of a reminded file's encrypted file reopens it: that is the job, not a reminder.
    void DropFromReminder(const std::string& encrypted);
    // LOCK AGAIN in the reminder asks the password first: once when every encrypted file
    // it would replace is still there, twice (with the cipher) when one must be made anew.
    void AskReminderPassword(std::vector<size_t> targets);
    void ReminderPassword();
    // The password typed in the password view, when the rules and (twice) its confirmation
    // accept it; otherwise a warning, and false.
    bool TypedPassword(std::string& pwd, bool twice);
    void LeaveReminderPassword();
    // LATER, or CLOSE once locked: the job this start was made for follows.
    void EndReminder();
    // The reminded files that stay readable, named at the end of the job.
    void AddReminded(RunEnd& end) const;

    IMainView& m_view;
    IPlatform& m_platform;

    std::unique_ptr<cReg> m_oReg;
    // The headers' look before the run and the run share it: each key text is derived
    // once per start. Declared first, so it goes after the engine.
    crypto::KeyMaterialCache m_keys;
    std::unique_ptr<cFile> m_cEncryptor;
    std::deque<QueuedFile> m_colFiles;
    uint64_t m_lastQueueId = 0;
    std::unique_ptr<cQueryFolder> m_oQuery;
    std::unique_ptr<cTimer> m_tmrSTART;
    std::unique_ptr<cTimer> m_tmrSTOP;
    Mode m_mode = Mode::None;
    // Home: the chooser a start without paths asked for ("-e", "-d"), and whether the
    // home view waits for files.
    std::string m_homeChooser;
    bool m_atHome = false;
    // Every path queued for the job, in order, for its name.
    std::vector<std::string> m_jobFiles;
    // The file in work that the title names.
    size_t m_titleAt = 0;
    // The start named a job (paths, or a mode other than the file manager's without any):
    // closing before its run then means it was not done. Without one, closing the home
    // view or a job chosen there but not begun is no failure.
    bool m_jobGiven = false;
    // The folders given that held no file: named when nothing at all was found.
    std::vector<std::string> m_emptyFolders;
    Phase m_phase = Phase::Starting;
    int32_t m_lEncTP = encRC4;
    std::string m_sPwd;
    int32_t m_lTotFiles = 0;
    bool m_bLoaded = false;
    bool m_bPwdOk = false;
    bool m_bStop = false;
    bool m_bErrors = false;
    bool m_bRunning = false;
    bool m_ended = false;

    std::vector<FileResult> m_results;
    std::vector<OpenedFile> m_opened;
    bool m_bLocking = false;
    bool m_bOpenFiles = true;
    // The amount processed and the run's clock, for its summary.
    uint64_t m_bytesDone = 0;
    // How far the run is over its batch, and how fast, for the overall bar and the speed.
    ProgressMeter m_meter;
    int64_t m_runStartMs = 0, m_runEndMs = -1;
    // The work folders, what dead runs left, and the placing of results.
    Placement m_placement{
        [this](const std::string& line, InputInWork* in) { LogRunError(line, in); }};
    // The input in work, for the engine's events; null between inputs.
    InputInWork* m_inWork = nullptr;
    struct InWorkScope {
        InputInWork*& current;
        InWorkScope(InputInWork*& c, InputInWork& in) : current(c) { current = &in; }
        ~InWorkScope() { current = nullptr; }
        InWorkScope(const InWorkScope&) = delete;
        InWorkScope& operator=(const InWorkScope&) = delete;
    };
    // Inputs of one folder processed and waiting to be placed together, the names their
    // files hold in the work folder, and when and how big the group began.
    std::vector<std::unique_ptr<Pending>> m_group;
    std::set<std::string> m_groupNames;
    int64_t m_groupStartMs = 0;
    uint64_t m_groupBytes = 0;
    size_t m_runErrors = 0;
    size_t m_rightsNotKept = 0;
    std::vector<std::string> m_runLogLines;

    enum class Remind { None, Shown, Done };
    enum class Ask { None, Once, Twice };
    Remind m_remind = Remind::None;
    Ask m_remindAsk = Ask::None;
    std::vector<size_t> m_remindTargets;
    // With both kinds asked at once: the files without an encrypted file, asked next.
    std::vector<size_t> m_remindNext;
    // A start with a job offers the reminder at its end; ending the reminder then ends the
    // program, as does closing it (Escape, No) at a start without a job.
    bool m_remindAtEnd = false;
    bool m_remindEnds = false;
    bool m_remindCloses = false;
    // The close question's Yes: the reminder ends once its files are locked.
    bool m_remindCloseAfter = false;
    std::vector<OpenedFile> m_reminded;
    // The job's cipher choices as they were before the reminder's password view used them.
    int32_t m_savedEncTP = encRC4;
    bool m_savedAes = false, m_savedZip = false;
};

}  // namespace qrvn::app
