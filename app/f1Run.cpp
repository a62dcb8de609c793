// f1's run: the inputs in colFiles one at a time, each encrypted or decrypted in its
// folder's work folder and placed beside it, and what the run says at its end.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/OpenedEnd.h"
#include "app/OpenedRecord.h"
#include "app/PlainWords.h"
#include "app/RunText.h"
#include "app/TestPause.h"
#include "app/Version.h"
#include "app/f1.h"
#include "base/FileIo.h"
#include "base/LogFolder.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "masking/MaskingSettings.h"
#include "masking/mFileMasking.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

constexpr const char* kRightsNotKept = "ACCESS RIGHTS NOT KEPT: ";
// A group of small files is placed with one flush for all once it is this big or old; a
// kill loses none of it, and the next run settles what it left.
constexpr size_t kGroupFiles = 64;
constexpr uint64_t kGroupBytes = 64ull << 20;
constexpr int64_t kGroupMs = 1000;

// Tests that kill a run at each of its steps want small groups that no clock reshapes:
// QUORVANE_TEST_GROUP_FILES gives the count, and the age no longer counts. 0: unset.
size_t TestGroupFiles() {
    static const size_t n = [] {
        const char* v = std::getenv("QUORVANE_TEST_GROUP_FILES");
        const long parsed = v ? std::strtol(v, nullptr, 10) : 0;
        return parsed > 0 ? static_cast<size_t>(parsed) : size_t{0};
    }();
    return n;
}

}  // namespace

uint64_t f1::InputSize(const std::string& path) {
    const FileState f = FileState::Of(path);
    return f.IsRegular() ? static_cast<uint64_t>(f.st.st_size) : 0;
}

std::vector<std::string> f1::NotProcessed() const {
    std::vector<std::string> reasons;
    for (const FileResult& r : m_results)
        if (!Processed(r)) reasons.push_back(PlainWords(r.reason));
    for (const std::string& note : OpenedNotes(m_opened)) reasons.push_back(note);
    return reasons;
}

std::vector<std::string> f1::Notes() const {
    std::vector<std::string> notes;
    for (const FileResult& r : m_results)
        if (Processed(r) && !r.reason.empty()) notes.push_back(PlainWords(r.reason));
    return notes;
}

size_t f1::ErrorCount() const {
    RunTotals totals;
    totals.runErrors = m_runErrors;
    return app::ErrorCount(m_results, totals);
}

std::string f1::Summary() const {
    // What became of an opened file is what "-f" did, not its decryption alone.
    if (m_mode == Mode::Open && !m_opened.empty() && m_phase != Phase::OpenView)
        return OpenedSummary(m_opened);
    RunTotals totals;
    totals.encrypting = m_mode == Mode::Encrypt;
    totals.stopped = m_bStop;
    totals.bytes = m_bytesDone;
    totals.runErrors = m_runErrors;
    totals.rightsNotKept = m_rightsNotKept;
    const int64_t end = m_runEndMs >= 0 ? m_runEndMs : m_platform.NowMs();
    totals.seconds =
        m_phase >= Phase::RunBegun ? static_cast<double>(end - m_runStartMs) / 1000.0 : 0.0;
    return SummaryLine(m_results, totals);
}

int f1::ExitStatus() const {
    if (m_bStop) return m_jobGiven || m_phase >= Phase::RunBegun ? 2 : 0;
    if (m_bErrors || m_rightsNotKept) return 1;
    for (const FileResult& r : m_results)
        if (!Processed(r)) return 1;
    // An opened file that could not be locked again is still readable: not a success.
    for (const OpenedFile& f : m_opened)
        if (f.state == OpenedFile::State::Failed) return 1;
    return 0;
}

std::vector<std::string> f1::LeftoversFound() const {
    return m_placement.LeftoversFound();
}

void f1::DoSomething() {
    try {
        if (!m_bPwdOk) WaitForPassword();
        if (!m_bStop && !m_ended) {
            RunQueue();
            if (ShowEnd()) return;
        }
        m_bRunning = false;
        if (!m_ended) End(ExitStatus());
    } catch (...) {
        LogProcError("DoSomething()");
        m_placement.RemoveAll();
        m_bRunning = false;
        if (!m_ended) End(1);
    }
}

void f1::WaitForPassword() {
    // Shown again only when it is not up already: that would empty what is typed.
    if (m_phase == Phase::Starting) {
        if (EndIfNothingToDo()) return;
        setView(kViewPassword);
    }
    m_phase = Phase::PasswordAsked;
    while (!m_bPwdOk) {
        m_platform.DoEvents();
        if (m_bStop || m_ended) break;
        m_platform.WaitEvents();
        if (m_bStop || m_ended) break;
    }
}

void f1::RunQueue() {
    // What dead runs left is settled first, so that the count is of real inputs; a list
    // that held only leftovers ends as an empty run.
    std::set<std::string> folders;
    for (const QueuedFile& e : m_colFiles) folders.insert(GetFilePath(e.path));
    for (const std::string& folder : folders) m_placement.SettleFolder(folder, m_colFiles);
    m_lTotFiles = static_cast<int32_t>(m_colFiles.size());
    m_view.SetText(Ctl::lblTitle, RunText::kFound + std::to_string(m_lTotFiles) + " files");
    // A face that counts reads the count above; the window keeps naming the job.
    m_bRunning = true;
    m_runStartMs = m_platform.NowMs();
    m_meter = {};
    m_meter.Start(m_runStartMs);
    for (const QueuedFile& e : m_colFiles) m_meter.AddFile(InputSize(e.path));
    // From here on, inputs that join add to the batch's bytes themselves (Queue).
    m_phase = Phase::RunBegun;
    ShowJob();
    // Compressing and encrypting are one pass over the input.
    const int passes = 1;
    // Each input is worked on in its own folder: a folder that is missing or cannot be
    // written in costs only its own files.
    while (!m_colFiles.empty() && !m_bStop && !m_ended) {
        const std::string folder = GetFilePath(m_colFiles.front().path);
        // A group is of one folder, whose work folder goes once the run leaves it.
        if (!m_group.empty() && GetFilePath(m_group.front()->in.entry) != folder) CommitGroup();
        m_placement.SettleFolder(folder, m_colFiles);
        if (m_colFiles.empty() || GetFilePath(m_colFiles.front().path) != folder) continue;
        const auto [entry, id] = m_colFiles.front();
        // An input queued again is looked at as the first one left it.
        if (std::any_of(m_group.begin(), m_group.end(),
                        [&entry = entry](const auto& p) { return p->in.entry == entry; }))
            CommitGroup();
        m_meter.BeginFile(InputSize(entry), passes);
        FileResult r;
        std::string reason;
        const bool refused = !Unprocessable(entry).empty();
        const std::string work =
            refused ? std::string() : m_placement.WorkFolderFor(folder, reason);
        const bool decrypting = m_mode != Mode::Encrypt;
        const bool grouped = !refused && !work.empty() && Groups(entry);
        if (!grouped) CommitGroup();
        // Another copy working in this folder has taken it: it is that copy's to finish.
        if (!refused && !work.empty() &&
            !m_placement.BeginEntry(work, entry, decrypting, !grouped || m_group.empty())) {
            m_bErrors = true;
            WriteRunLine(RunText::kInWorkElsewhere + entry);
            m_colFiles.pop_front();
            m_meter.EndFile();
            Record({entry, FileResult::Kind::Failed, RunText::kInWorkElsewhere + entry, id});
            if (m_bStop || m_ended) break;
            m_platform.DoEvents();
            continue;
        }
        if (grouped) {
            auto p = std::make_unique<Pending>();
            p->id = id;
            if (m_group.empty()) {
                m_groupStartMs = m_platform.NowMs();
                m_groupBytes = 0;
            }
            {
                // The group flushes its results itself, all at once.
                struct Deferred {
                    cFile& engine;
                    explicit Deferred(cFile& e) : engine(e) { engine.DeferFlush(true); }
                    ~Deferred() { engine.DeferFlush(false); }
                } deferred(*m_cEncryptor);
                Produce(*p, entry, work);
            }
            m_groupBytes += static_cast<uint64_t>(std::max<off_t>(p->in.inputStat.st.st_size, 0));
            if (!p->over && !p->result.empty()) m_groupNames.insert(p->result);
            m_colFiles.pop_front();
            // Its bytes are behind the bar now, placed or not: the next input starts afresh.
            m_meter.EndFile();
            m_group.push_back(std::move(p));
            const size_t most = TestGroupFiles() ? TestGroupFiles() : kGroupFiles;
            if (m_group.size() >= most || m_groupBytes >= kGroupBytes ||
                (!TestGroupFiles() && m_platform.NowMs() - m_groupStartMs >= kGroupMs))
                CommitGroup();
            if (m_bStop || m_ended) break;
            m_platform.DoEvents();
            continue;
        }
        if (refused || !work.empty()) {
            r = ProcessEntry(entry, work);
        } else {
            // Counted once, as this input's failure.
            m_bErrors = true;
            WriteRunLine(reason + entry);
            r = {entry, FileResult::Kind::Failed, reason + entry};
        }
        r.id = id;
        m_colFiles.pop_front();
        m_meter.EndFile();
        Record(std::move(r));
        if (m_bStop || m_ended) break;
        m_platform.DoEvents();
    }
    // What was done before a stop is placed like the rest.
    CommitGroup();
    // What a stop left undone is named too, and in the run log; an input the run would
    // have left as it was anyway is named for that, not for the stop.
    while (!m_colFiles.empty()) {
        const auto [entry, id] = m_colFiles.front();
        if (m_bStop) {
            Record(NotReached(entry, id));
            if (m_results.back().kind == FileResult::Kind::Failed)
                WriteRunLine(m_results.back().reason);
        } else {
            Record({entry, FileResult::Kind::Failed, "NOT PROCESSED, THE RUN ENDED FIRST: " + entry,
                    id});
        }
        m_colFiles.pop_front();
    }
    m_runEndMs = m_platform.NowMs();
    m_view.SetText(Ctl::lblTitle, mVars::GetVersionCaption());
    ShowJob();
    m_placement.EndRun();
    m_bRunning = false;
}

FileResult f1::NotReached(const std::string& entry, uint64_t id) {
    const std::string refusal = Unprocessable(entry);
    if (!refusal.empty()) return {entry, FileResult::Kind::Failed, refusal + entry, id};
    if (m_mode != Mode::Encrypt && m_mode != Mode::Decrypt && m_mode != Mode::Open)
        return {entry, FileResult::Kind::Failed, FileErrPrefix(PROC_STOPPED) + entry, id};
    cFile probe(m_keys);
    probe.FileCheckSum(GetFilePath(entry), GetFileName(entry), {});
    const bool encrypting = m_mode == Mode::Encrypt;
    if (probe.IsEncrypted() == encrypting)
        return {entry, FileResult::Kind::Skipped,
                (encrypting ? RunText::kAlreadyEncrypted : RunText::kNotEncrypted) + entry, id};
    return {entry, FileResult::Kind::Failed, FileErrPrefix(PROC_STOPPED) + entry, id};
}

RunEnd f1::MakeRunEnd() const {
    RunEnd end{Summary(), NotProcessed(), Notes(), m_bErrors || !m_runLogLines.empty()};
    const std::vector<std::string> found = LeftoversFound();
    end.notProcessed.insert(end.notProcessed.begin(), found.begin(), found.end());
    AddReminded(end);
    end.stopped = m_bStop;
    end.closesByItself = ExitStatus() == 0 && end.notProcessed.empty() && end.notes.empty() &&
                         !end.remind && m_runLogLines.empty();
    return end;
}

bool f1::ShowEnd() {
    // Opened only now: nothing of the run is left where a viewer might look.
    if (m_bOpenFiles && !m_bStop && !m_ended)
        for (const OpenedFile& f : m_opened) ShellOpen(f.plain, 1);
    const bool lockView = mVars::gbAskLockAgain && !m_opened.empty();
    // A stopped run is shown as far as it got, where the view stays for it: the person
    // learns how many files are done and which were left.
    const bool shown = !m_bStop || m_view.StaysWhenStopped();
    if (shown && !m_ended && (!lockView || m_bStop)) {
        // A view that shows the end offers the run log itself, and ends the program when it
        // is closed.
        if (m_view.ShowRunEnd(MakeRunEnd())) {
            m_phase = Phase::RunEndView;
            return true;
        }
    }
    // Whoever stopped the run is not asked about it afterwards; "errors" is said only when
    // the summary counts some.
    if (m_bErrors && !m_ended && !m_bStop) {
        if (MsgQuestion(ErrorCount() ? RunText::kLogQuestion : RunText::kLogNotesQuestion))
            OpenRunLog();
    }
    if (lockView && !m_bStop && !m_ended) {
        // The user reads or edits the files, then locks them again from here.
        m_phase = Phase::OpenView;
        setView(kViewOpen);
        return true;
    }
    return false;
}

void f1::Record(FileResult result) {
    m_results.push_back(std::move(result));
    // A copy that handed this input over is told first.
    m_platform.LinkFileDone(m_results.back());
    if (FileDone) FileDone(m_results.back());
}

std::string f1::Unprocessable(const std::string& fullPath) const {
    // A work folder's contents belong to a run, this one or one that was killed.
    if (InWorkFolder(fullPath)) return "NOT PROCESSED, INSIDE A WORK FOLDER: ";
    const FileState f = FileState::Of(fullPath);
    if (!f.exists) return "NOT PROCESSED, NOT FOUND: ";
    if (f.IsLink()) return RunText::kSymbolicLink;
    if (!f.IsRegular()) return "NOT PROCESSED, NOT A REGULAR FILE: ";
    if (f.IsRegular() && f.st.st_nlink > 1) return "NOT PROCESSED, MORE THAN ONE LINK: ";
    return {};
}

FileResult f1::ProcessEntry(const std::string& entry, const std::string& work) {
    Pending p;
    Produce(p, entry, work);
    if (p.over) return *p.over;
    InputInWork& in = p.in;
    const std::string path = GetFilePath(entry);
    bool placed = false;
    if (!text::TrimSpaces(p.result).empty()) {
        // An opened file keeps its encrypted file until the user chooses, and is recorded
        // before its plain text leaves the work folder.
        const bool keep = m_mode == Mode::Open && mVars::gbAskLockAgain;
        if (keep) in.removeAfterPlace.clear();
        if (keep) {
            OpenedRecord::Add({work + p.result, entry});
            // A kill right after the plain text is placed must still find it named.
            if (!FileExists(path + p.placeName)) OpenedRecord::Add({path + p.placeName, entry});
        }
        placed = m_placement.PlaceResult(in, work, p.result, path, p.placeName);
        if (placed && m_mode == Mode::Open)
            OpenedPlaced(in, keep ? work + p.result : std::string());
    }
    return Finish(p, placed);
}

bool f1::Groups(const std::string& entry) const {
    if (m_mode != Mode::Encrypt && m_mode != Mode::Decrypt) return false;
    // A lone file keeps a flush of its own; a file of more than one chunk gains nothing
    // from company.
    if (m_group.empty() && m_colFiles.size() < 2) return false;
    const FileState f = FileState::Of(entry);
    return f.IsRegular() && f.st.st_size <= cFile::kChunkSize;
}

void f1::MakeRoom(InputInWork& in, const std::string& work, const std::string& name, bool any) {
    if (m_group.empty() || work.empty() || (!any && !m_groupNames.contains(name))) return;
    CommitGroup();
    // The notes now speak for this input alone: the inputs placed before it are gone.
    m_placement.BeginEntry(work, in.entry, !in.encrypting, true);
}

void f1::CommitGroup() {
    if (m_group.empty()) return;
    std::vector<std::unique_ptr<Pending>> group = std::move(m_group);
    m_group.clear();
    m_groupNames.clear();
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<Placement::Placing> items;
    std::vector<size_t> item(group.size(), kNone);
    for (size_t i = 0; i < group.size(); ++i) {
        Pending& p = *group[i];
        if (p.over || text::TrimSpaces(p.result).empty()) continue;
        // The group waited: an input changed meanwhile keeps its changes, and the result
        // of what it was goes.
        if (p.in.restoreFrom.empty() && !p.in.removeAfterPlace.empty() &&
            ChangedSince(p.in, p.in.removeAfterPlace, p.in.inputStat)) {
            FileDelete(p.work + p.result);
            continue;
        }
        item[i] = items.size();
        items.push_back({&p.in, p.work, p.result, GetFilePath(p.in.entry), p.placeName});
    }
    PauseForTests(stop::kGroupWritten);
    m_placement.PlaceGroup(items, true);
    for (size_t i = 0; i < group.size(); ++i) {
        Pending& p = *group[i];
        FileResult r = p.over ? *p.over : Finish(p, item[i] != kNone && items[item[i]].placed);
        r.id = p.id;
        Record(std::move(r));
    }
}

void f1::Produce(Pending& p, const std::string& entry, const std::string& work) {
    p.work = work;
    const std::string path = GetFilePath(entry);
    const std::string name = GetFileName(entry);
    std::string result, destName;
    InputInWork& in = p.in;
    in.entry = entry;
    in.encrypting = m_mode == Mode::Encrypt;
    // Errors logged from here on are this input's, counted with it.
    in.errorsCountWithResult = true;
    const InWorkScope scope(m_inWork, in);
    const std::string refusal =
        m_mode == Mode::Encrypt || m_mode == Mode::Decrypt || m_mode == Mode::Open
            ? Unprocessable(entry)
            : std::string();
    const bool masked = mVars::MaskingSettings.MaskingEnabled;
    p.compress = m_view.Checked(Ctl::chkZip);
    if (refusal == RunText::kSymbolicLink) {
        // Left alone as every link is, which is no failure of the run.
        in.skipped = in.accounted = true;
        in.reason = refusal + entry;
        WriteRunLine(in.reason);
    } else if (!refusal.empty()) {
        LogRunError(refusal + entry, &in);
    } else if (m_mode == Mode::Open && ReopenRecorded(entry)) {
        p.over = FileResult{entry, FileResult::Kind::Done, {}};
        return;
    } else if (m_mode == Mode::Open || m_mode == Mode::Decrypt) {
        result = FileDec(in, path, name, work, m_sPwd);
    } else if (m_mode == Mode::Encrypt) {
        if (masked) {
            destName = GetFileName(mFileMasking::GetDestMaskFileName(
                path, name, static_cast<int32_t>(m_colFiles.size())));
        } else {
            destName = name + ".QRVN";
        }
        if (text::TrimSpaces(destName).empty()) {
            LogRunError("NO FREE NAME FOR: " + entry, &in);
        } else {
            result = FileEnc(in, path, name, work, destName, m_sPwd, p.compress, m_lEncTP);
        }
    }
    // A file that failed without a word (a full disk, a failed ZIP step) must not look
    // like a success, and what the file system said is the reason.
    if (text::TrimSpaces(result).empty() && !in.accounted && !m_bStop && !m_ended) {
        const std::string why = WriteFailure(m_cEncryptor->LastErrno());
        LogRunError(!why.empty()             ? why + entry
                    : in.failureText.empty() ? "NOT PROCESSED: " + entry
                                             : in.failureText,
                    &in);
    }
    if (!text::TrimSpaces(result).empty()) in.rightsLost = m_cEncryptor->AccessRightsLost();
    p.result = result;
    p.placeName = in.placeName.empty() ? result : in.placeName;
}

FileResult f1::Finish(Pending& p, bool placed) {
    InputInWork& in = p.in;
    const std::string& entry = in.entry;
    if (placed) return PlacedResult(in, p.placeName, p.compress);
    using Kind = FileResult::Kind;
    if (in.kept) return {entry, Kind::Kept, in.reason};
    if (in.skipped) return {entry, Kind::Skipped, in.reason};
    const std::string stopped = FileErrPrefix(PROC_STOPPED);
    if (m_bStop && (in.reason.empty() || in.reason.rfind(stopped, 0) == 0)) {
        // The engine names the file it abandoned in the work folder; the run log and the
        // faces name the input.
        in.reason = stopped + entry;
        WriteRunLine(in.reason);
    } else if (in.reason.empty()) {
        in.reason = stopped + entry;
    }
    return {entry, Kind::Failed, in.reason};
}

FileResult f1::PlacedResult(InputInWork& in, const std::string& placeName, bool compress) {
    const std::string& entry = in.entry;
    const std::string path = GetFilePath(entry), name = GetFileName(entry);
    // In place, but not everyone who could use the input can use the result.
    std::string rightsNote;
    RightsNotKept(in.placedAs, in.rightsLost, rightsNote);
    using Kind = FileResult::Kind;
    m_bytesDone += static_cast<uint64_t>(in.inputStat.st.st_size);
    if (in.notRemoved) return {entry, Kind::NotRemoved, in.reason};
    if (in.placedAs != path + placeName) return {entry, Kind::Renamed, in.reason};
    // A name other than the one the input's name promises is said, in the end list and the
    // run log; so is a long name that only a kept name can bring back whole.
    const std::string suffix = "." + mVars::gsAbbrev;
    const std::string expected = in.encrypting || !name.ends_with(suffix)
                                     ? std::string()
                                     : name.substr(0, name.size() - suffix.size());
    if (!in.encrypting && placeName != expected) in.note = entry + " -> " + placeName;
    // Only "name.QRVN" brings back what the header cannot hold; the archive of a compressed
    // file keeps the whole name itself.
    if (in.encrypting && !compress && name.size() > EncHeader::kOrigNameSize &&
        placeName != name + suffix)
        in.note = RunText::kNameKeptInPart + entry;
    if (in.removedMeanwhile) {
        const std::string gone = RunText::kRemovedMeanwhile + in.removeAfterPlace;
        in.note = in.note.empty() ? gone : in.note + "; " + gone;
    }
    if (!in.note.empty()) LogRunNote(in.note);
    if (!rightsNote.empty()) in.note = in.note.empty() ? rightsNote : in.note + "; " + rightsNote;
    return {entry, Kind::Done, in.note};
}

std::string f1::RightsNotKept(const std::string& placedAs, std::string& line) {
    return RightsNotKept(placedAs,
                         m_cEncryptor->AccessRightsLost().empty()
                             ? MoveRightsLost()
                             : m_cEncryptor->AccessRightsLost(),
                         line);
}

std::string f1::RightsNotKept(const std::string& placedAs, const std::string& lost,
                              std::string& line) {
    line.clear();
    if (lost.empty()) return lost;
    ++m_rightsNotKept;
    line = kRightsNotKept + placedAs + " - " + lost;
    LogRunNote(line);
    return lost;
}

std::string f1::FileEnc(InputInWork& in, const std::string& path, const std::string& name,
                        const std::string& work, const std::string& destName,
                        const std::string& password, bool compress, int32_t encTP) {
    std::string result;
    try {
        const std::string input = path + name;
        in.encrypting = true;
        in.inputStat = FileState::Of(input);
        m_cEncryptor->ExpectInput(input, in.inputStat);
        PauseForTests(stop::kInputChecked);
        m_cEncryptor->FileCheckSum(path, name, password);
        if (m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, RunText::kAlreadyEncrypted + name);
            in.skipped = in.accounted = true;
            in.reason = RunText::kAlreadyEncrypted + input;
            return result;
        }
        if (!compress) {
            MakeRoom(in, work, destName);
            const std::string r =
                m_cEncryptor->FileEncrypt(path, name, work, destName, password, false, encTP);
            if (!r.empty() && !ChangedSince(in, input, in.inputStat)) {
                in.removeAfterPlace = input;
                result = r;
            } else {
                DiscardEngineOutput();
            }
            return result;
        }
        result = EncryptCompressed(in, path, name, work, destName, password, encTP);
    } catch (...) {
        LogProcError("f1.FileEnc");
        result.clear();
    }
    return result;
}

std::string f1::EncryptCompressed(InputInWork& in, const std::string& path, const std::string& name,
                                  const std::string& work, const std::string& destName,
                                  const std::string& password, int32_t encTP) {
    std::string result;
    const std::string input = path + name;
    // The input is packed and encrypted in one pass, read where it is, as without
    // compression: a change made to it meanwhile, by a program that reopens it by its
    // name too, shows in the comparison below.
    MakeRoom(in, work, destName);
    const std::string r = m_cEncryptor->FileEncryptZip(path, name, work, destName, password, encTP);
    if (!r.empty() && !ChangedSince(in, input, in.inputStat)) {
        in.removeAfterPlace = input;
        result = r;
    } else {
        if (r.empty() && m_cEncryptor->ZipStepFailed())
            in.failureText = FileErrPrefix(FILE_ZIP_ERR) + input;
        DiscardEngineOutput();
    }
    return result;
}

std::string f1::FileDec(InputInWork& in, const std::string& path, const std::string& name,
                        const std::string& work, const std::string& password) {
    std::string result;
    try {
        const std::string input = path + name;
        in.inputStat = FileState::Of(input);
        m_cEncryptor->ExpectInput(input, in.inputStat);
        m_cEncryptor->FileCheckSum(path, name, password);
        if (!m_cEncryptor->IsEncrypted()) {
            m_view.SetText(Ctl::lblFile, RunText::kNotEncrypted + name);
            in.skipped = in.accounted = true;
            in.reason = RunText::kNotEncrypted + input;
            return result;
        }
        // The result comes back under the name the header stores, byte for byte, or whole
        // when the header holds only its start and the file's own name carries the rest.
        const std::string stored = m_cEncryptor->EncFileName();
        const std::string placeName = RestoredName(stored, name);
        in.type = m_cEncryptor->EncType();
        in.zip = m_cEncryptor->IsZip();
        // An archive's entry names itself only once it is read, and a question may take
        // long: the results waiting are placed first.
        MakeRoom(in, work, stored,
                 in.zip || (m_cEncryptor->IsPwdChecked() && AsksHiddenName(input, placeName)));
        if (m_cEncryptor->IsPwdChecked() && !HiddenNameAccepted(input, placeName)) {
            // The person's answer, not a failure: said and logged, never counted as an error.
            in.kept = in.accounted = true;
            in.reason = RunText::kHiddenNameRefused + input + " -> " + placeName;
            WriteRunLine(in.reason);
            return result;
        }
        if (!m_cEncryptor->IsZip()) {
            const std::string r = m_cEncryptor->FileDecrypt(path, name, work, {}, password);
            if (r.empty() || m_bStop || ChangedSince(in, input, in.inputStat)) {
                DiscardEngineOutput();
                return result;
            }
            in.removeAfterPlace = input;
            in.placeName = placeName;
            return r;
        }
        // The archive inside is read through the cipher and unpacked in one pass.
        const std::string u = m_cEncryptor->FileDecryptZip(path, name, work, password);
        if (!u.empty() && !m_bStop && !ChangedSince(in, input, in.inputStat)) {
            in.removeAfterPlace = input;
            // The archive keeps the whole name: a long one comes back whole even when the
            // encrypted file's name no longer carries it.
            in.placeName = RestoredName(stored, name, u);
            result = u;
        } else {
            // The plain text made so far goes; the encrypted file still holds it.
            DiscardEngineOutput();
            if (!m_bStop && (!u.empty() || m_cEncryptor->ZipStepFailed()))
                in.failureText = FileErrPrefix(FILE_UNZIP_ERR) + input;
        }
    } catch (...) {
        LogProcError("f1.FileDec()");
        result.clear();
    }
    return result;
}

bool f1::AsksHiddenName(const std::string& input, const std::string& placeName) {
    // A name runs take for their own is not given: the visible one that is needs no question.
    return !placeName.empty() && placeName[0] == '.' && !IsRunsOwnName(placeName) &&
           !GetFileName(input).starts_with(placeName);
}

bool f1::HiddenNameAccepted(const std::string& input, const std::string& placeName) {
    const std::string name = GetFileName(input);
    if (!AsksHiddenName(input, placeName)) return true;
    // A hidden file is easily missed, and some are run by the shell at every login: only
    // a clear Yes decrypts it.
    return MsgCautiousQuestion(text::Printable(name) + " holds a hidden file, \"" +
                               text::Printable(placeName) + "\": " + RunText::kHiddenWhy +
                               ". Decrypt it under that name?");
}

bool f1::ChangedSince(InputInWork& in, const std::string& path, const FileState& before) {
    const bool same = before.Unchanged(FileState::Of(path));
    if (!same) LogRunError("FILE CHANGED WHILE IN WORK, NOT PROCESSED: " + path, &in);
    return !same;
}

void f1::DiscardEngineOutput() {
    if (m_cEncryptor && !m_cEncryptor->LastOutput().empty()) FileDelete(m_cEncryptor->LastOutput());
}

void f1::cEncryptor_ErrorTracer(int32_t eErr, const std::string& errDescription) {
    // An output that cannot be created names a work file; what the person needs is why,
    // and which of their files.
    const std::string why =
        eErr == FILE_AREADY_EXIST && m_cEncryptor ? WriteFailure(m_cEncryptor->LastErrno()) : "";
    const std::string entry = m_inWork ? m_inWork->entry : std::string();
    LogRunError(why.empty() || entry.empty() ? errDescription : why + entry, m_inWork);
}

void f1::LogRunError(const std::string& text, InputInWork* in) {
    m_bErrors = true;
    if (!in || !in->errorsCountWithResult) ++m_runErrors;
    if (in) in->Fail(text);
    WriteRunLine(text);
}

void f1::LogRunNote(const std::string& text) {
    WriteRunLine(text);
}

void f1::WriteRunLine(const std::string& text) {
    m_runLogLines.push_back(text);
    WriteRunLog(text);
}

void f1::OpenRunLog() {
    // Other copies write to the same daily log: this run's lines are what the person asks
    // about.
    if (!m_view.ShowRunLog(m_runLogLines)) ShellOpen(mVars::gsRunLog, 1);
}

}  // namespace qrvn::app
