// f1's open view: files "-f" decrypted and opened, locked again or kept by the person's
// choice, and watched for an editor that writes one back after locking.
#include <ctime>

#include "app/OpenedRecord.h"
#include "app/f1.h"
#include "base/LogFolder.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "base/mVars.h"

namespace qrvn::app {

using namespace mFunctions;

void f1::OpenedPlaced(const InputInWork& in, const std::string& recorded) {
    OpenedFile f{in.entry, in.placedAs,  in.type, in.zip, OpenedFile::State::Open,
                 {},       in.inputStat, {}};
    if (!recorded.empty()) {
        OpenedRecord::Add({in.placedAs, in.entry});
        OpenedRecord::Remove(recorded);
        WriteRunLog("OPENED, NOT LOCKED AGAIN: " + in.placedAs);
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
        InputInWork in;
        in.entry = file.plain;
        const InWorkScope scope(m_inWork, in);
        if (!StillLockable(file, in)) return;
        const std::string path = GetFilePath(file.plain), name = GetFileName(file.plain);
        const std::string destName = GetFileName(file.encrypted);
        const std::string work = m_placement.CreateWorkFolder(path, &in);
        std::string result;
        if (!work.empty()) {
            m_placement.BeginEntry(work, file.plain, false);
            m_bLocking = true;
            // Under the cipher and compression it was made with.
            result = FileEnc(in, path, name, work, destName, m_sPwd, file.zip, file.type);
            m_bLocking = false;
            if (m_bStop && text::TrimSpaces(result).empty()) {
                // What the engine wrote so far goes with the work folder; the plain file
                // and its encrypted file are as they were.
                DiscardEngineOutput();
                m_placement.RemoveWorkFolder(work, &in);
                file.state = State::Failed;
                file.note = "stopped while locking: " + name + " left decrypted";
                WriteRunLog(FileErrPrefix(PROC_STOPPED) + file.plain);
                return;
            }
            if (text::TrimSpaces(result).empty() && !in.accounted)
                LogRunError(
                    in.failureText.empty() ? "NOT LOCKED AGAIN: " + file.plain : in.failureText,
                    &in);
        }
        in.replaceName = file.encrypted;
        in.replaceStat = file.encryptedStat;
        const bool placed = !text::TrimSpaces(result).empty() &&
                            m_placement.PlaceResult(in, work, result, path, destName);
        m_placement.RemoveWorkFolder(work, &in);
        if (placed && in.notRemoved) {
            // Locked, but the decrypted file is still beside it.
            file.state = State::Failed;
            file.note = "locked again as " + GetFileName(in.placedAs) + ", but " + in.reason;
        } else if (placed) {
            file.state = State::Locked;
            file.encrypted = in.placedAs;
            file.encryptedStat = FileState::Of(in.placedAs);
            file.writtenAgainAt.clear();
            file.note = "Locked as " + GetFileName(in.placedAs) + ". Close " + name +
                        " in your editor without saving.";
            OpenedRecord::Remove(file.plain);
            std::string line;
            const std::string lost = RightsNotKept(in.placedAs, line);
            if (!lost.empty()) file.note += " Access rights not kept: " + lost + ".";
        } else {
            file.state = State::Failed;
            file.note = "not locked: " + (in.reason.empty() ? "see the run log" : in.reason);
        }
    } catch (...) {
        m_bLocking = false;
        LogProcError("f1.LockAgain()");
        file.state = State::Failed;
        file.note = "not locked: " + file.plain;
    }
}

bool f1::StillLockable(OpenedFile& file, InputInWork& in) {
    using State = OpenedFile::State;
    // An editor may have saved it as a new file; a file no longer there, or now a link, is
    // not the one that was opened.
    const FileState now = FileState::Of(file.plain);
    if (!now.exists) {
        file.state = State::Gone;
        file.note = "not locked: deleted before locking: " + file.plain;
        LogRunError("NOT LOCKED AGAIN, DELETED BEFORE LOCKING: " + file.plain, &in);
        OpenedRecord::Remove(file.plain);
        return false;
    }
    if (!now.IsRegular()) {
        file.state = State::Gone;
        file.note =
            "not locked: no longer a plain file (renamed, moved or replaced): " + file.plain;
        LogRunError("NOT LOCKED AGAIN, RENAMED, MOVED OR REPLACED: " + file.plain, &in);
        return false;
    }
    // Encrypting one name of a file with two would leave the plain text under the other.
    if (now.st.st_nlink > 1) {
        file.state = State::Failed;
        file.note = "not locked: it has another link: the plain text would stay readable there: " +
                    file.plain;
        LogRunError("NOT LOCKED AGAIN, MORE THAN ONE LINK: " + file.plain, &in);
        return false;
    }
    return true;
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
        m_phase = Phase::Over;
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
    m_phase = Phase::Over;
    if (m_ended) return;
    bool kept = false;
    for (const OpenedFile& f : m_opened) kept = kept || f.state == OpenedFile::State::Kept;
    RunEnd end = MakeRunEnd();
    end.remind = end.remind || kept;
    end.closesByItself = end.closesByItself && !end.remind;
    if (end.remind && m_view.ShowRunEnd(end)) {
        m_phase = Phase::RunEndView;
        return;
    }
    if (OfferRecordedAtEnd()) return;
    End(ExitStatus());
}

void f1::PlainWritten(const std::string& plain) {
    if (m_phase != Phase::OpenView || m_bLocking || m_ended) return;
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
    if (m_phase != Phase::OpenView || m_bLocking) return;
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
    if (m_phase != Phase::OpenView || m_bLocking) return;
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
    if (m_phase != Phase::OpenView || m_bLocking) return;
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
    if (m_phase != Phase::OpenView || m_bLocking) return;
    size_t open = 0;
    for (const OpenedFile& f : m_opened) open += f.state == OpenedFile::State::Open;
    if (open == 0) {
        m_remindCloses = m_remind == Remind::Shown;
        FinishOpenView();
        return;
    }
    const std::string n = std::to_string(open);
    // Closing the reminder ends the program, whatever is answered but Cancel.
    m_remindCloses = m_remind == Remind::Shown;
    switch (
        MsgAsk("Lock " + n + " open file" + (open == 1 ? "" : "s") + " again before closing?")) {
        case IMessageBoxes::Answer::Yes:
            // Asked on the way out: once all are locked, the view closes as asked.
            m_remindCloseAfter = m_remind == Remind::Shown;
            cmdLockAll_Click();
            if (m_phase == Phase::OpenView && !m_ended) {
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
            m_remindCloses = false;
            break;
    }
}

}  // namespace qrvn::app
