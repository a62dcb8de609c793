// The files earlier runs opened and left readable, offered again at a later start: the open
// view lists them at once at a start without a job, after the job at a start with one, and
// locks them on request.
#include <utility>

#include "app/OpenedRecord.h"
#include "app/PasswordRule.h"
#include "app/Version.h"
#include "app/WorkFolders.h"
#include "app/f1.h"
#include "base/Secrets.h"
#include "base/mFunctions.h"
#include "base/mVars.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

// The encrypted file is still there and is ours: locking replaces it.
bool EncryptedThere(const std::string& encrypted) {
    if (!FileState::Of(encrypted).IsRegular()) return false;
    cFile probe;
    probe.FileCheckSum(GetFilePath(encrypted), GetFileName(encrypted), {});
    return probe.IsEncrypted();
}

}  // namespace

void f1::RemindRecorded(const std::set<std::string>& handled) {
    std::vector<OpenedRecord::Entry> readable = OpenedRecord::StillReadable();
    // What this run opened, locked or kept was its own choice already.
    std::erase_if(readable, [&](const OpenedRecord::Entry& e) {
        return handled.count(e.plain) || handled.count(e.encrypted);
    });
    if (readable.empty()) return;
    if (!m_view.OffersRecordedFiles()) {
        std::vector<std::string> lines;
        for (const OpenedRecord::Entry& e : readable)
            lines.push_back(e.plain + " was opened from " + GetFileName(e.encrypted) +
                            " and not locked again: it is still readable");
        m_view.ShowStillReadable(lines);
        return;
    }
    // A plain file that a killed locking set aside gets its name back first.
    bool settled = false;
    for (const OpenedRecord::Entry& e : readable) {
        if (!IsLeftoverName(GetFileName(e.plain)) || InWorkFolder(e.plain)) continue;
        m_placement.SettleFolder(GetFilePath(e.plain), m_colFiles);
        settled = true;
    }
    if (settled) {
        readable = OpenedRecord::StillReadable();
        std::erase_if(readable, [&](const OpenedRecord::Entry& e) {
            return handled.count(e.plain) || handled.count(e.encrypted);
        });
    }
    for (const OpenedRecord::Entry& e : readable) {
        OpenedFile f;
        f.encrypted = e.encrypted;
        f.plain = e.plain;
        f.recorded = true;
        const std::string name = GetFileName(e.plain);
        if (InWorkFolder(e.plain) || IsLeftoverName(name)) {
            // A run's own file: the next run in that folder settles it.
            f.state = OpenedFile::State::Failed;
            f.note = "not offered: " + e.plain + " is a file of an interrupted run";
        } else {
            f.note = EncryptedThere(e.encrypted)
                         ? name + "  -  left readable beside " + GetFileName(e.encrypted)
                         : name + "  -  kept readable; no encrypted copy";
        }
        m_opened.push_back(std::move(f));
    }
    // Nothing to lock here: the end of the job names what was found.
    bool open = false;
    for (const OpenedFile& f : m_opened) open = open || f.state == OpenedFile::State::Open;
    if (!open) {
        m_reminded = std::move(m_opened);
        m_opened.clear();
        return;
    }
    m_remind = Remind::Shown;
    m_phase = Phase::OpenView;
    m_view.SetText(Ctl::cmdKeepOpen, "LATER");
    setView(kViewOpen);
}

bool f1::OfferRecordedAtEnd() {
    if (!std::exchange(m_remindAtEnd, false) || m_bStop || m_ended) return false;
    std::set<std::string> handled;
    for (const OpenedFile& f : m_opened) {
        handled.insert(f.plain);
        handled.insert(f.encrypted);
    }
    for (const FileResult& r : m_results) handled.insert(r.path);
    // The job's opened files are settled (locked or kept): the list is the reminder's now.
    m_opened.clear();
    RemindRecorded(handled);
    if (m_remind != Remind::Shown) return false;
    m_remindEnds = true;
    return true;
}

void f1::DropFromReminder(const std::string& encrypted) {
    if (m_remind != Remind::Shown) return;
    std::erase_if(m_opened, [&](const OpenedFile& f) { return f.encrypted == encrypted; });
    bool open = false;
    for (const OpenedFile& f : m_opened) open = open || f.state == OpenedFile::State::Open;
    if (open) {
        setView(kViewOpen);
        return;
    }
    m_opened.clear();
    m_remind = Remind::None;
    m_phase = Phase::Starting;
    m_view.SetText(Ctl::cmdKeepOpen, "KEEP OPEN");
    m_view.ShowOpenFiles(m_opened);
    setView(kViewWaiting);
}

void f1::AskReminderPassword(std::vector<size_t> targets) {
    if (targets.empty()) return;
    // Each kind is asked what it needs: the password of the encrypted file beside it, or a
    // new one typed twice where that is gone. With both, those beside come first; a new
    // password could never replace an encrypted file that another one opens.
    std::vector<size_t> beside, gone;
    for (size_t i : targets) (EncryptedThere(m_opened[i].encrypted) ? beside : gone).push_back(i);
    const bool twice = beside.empty();
    m_remindNext = twice ? std::vector<size_t>() : std::move(gone);
    m_remindTargets = twice ? std::move(targets) : std::move(beside);
    m_remindAsk = twice ? Ask::Twice : Ask::Once;
    m_savedEncTP = m_lEncTP;
    m_savedAes = m_view.Checked(Ctl::optEnc1);
    m_savedZip = m_view.Checked(Ctl::chkZip);
    m_view.SetVisible(Ctl::cmdOpt, false);
    const size_t n = m_remindTargets.size();
    m_view.SetText(Ctl::lblTitle,
                   "LOCK AGAIN: " + (n == 1 ? GetFileName(m_opened[m_remindTargets[0]].plain)
                                            : std::to_string(n) + " files"));
    m_view.SetText(Ctl::cmdCancel, "BACK");
    const OpenedFile& first = m_opened[m_remindTargets[0]];
    m_view.SetText(Ctl::Label1,
                   twice    ? std::string("NEW PASSWORD (5-10), NO .QRVN LEFT")
                   : n == 1 ? "PASSWORD OF " + GetFileName(first.encrypted)
                            : "PASSWORD OF THEIR .QRVN FILES" +
                                  std::string(m_remindNext.empty() ? "" : " (NEW ONE NEXT)"));
    setView(kViewPassword);
}

void f1::LeaveReminderPassword() {
    m_remindAsk = Ask::None;
    m_view.SetText(Ctl::txtPwd, {});
    m_view.SetText(Ctl::txtPwd2, {});
    // The job's own choices come back as they were.
    m_view.SetChecked(Ctl::optEnc0, !m_savedAes);
    m_view.SetChecked(Ctl::optEnc1, m_savedAes);
    m_view.SetChecked(Ctl::chkZip, m_savedZip);
    m_lEncTP = m_savedEncTP;
    m_view.SetVisible(Ctl::cmdOpt, m_mode == Mode::Encrypt);
    m_view.SetText(Ctl::lblTitle, mVars::GetVersionCaption());
    m_view.SetText(Ctl::cmdCancel, "EXIT");
    m_view.SetText(Ctl::Label1, "PASSWORD (5-10)");
}

void f1::ReminderPassword() {
    const bool twice = m_remindAsk == Ask::Twice;
    std::string pwd;
    const WipeOnExit wipePwd(pwd);
    if (!TypedPassword(pwd, twice)) return;
    // Nothing is written before the password opens every encrypted file it would replace.
    struct Plan {
        int32_t type;
        bool zip;
        FileState stat;
    };
    std::vector<Plan> plans;
    for (size_t i : m_remindTargets) {
        const OpenedFile& f = m_opened[i];
        const FileState before = FileState::Of(f.encrypted);
        cFile probe;
        if (before.IsRegular())
            probe.FileCheckSum(GetFilePath(f.encrypted), GetFileName(f.encrypted), pwd);
        if (before.IsRegular() && probe.IsEncrypted()) {
            if (!probe.IsPwdChecked()) {
                MsgWarning("The password does not open " + GetFileName(f.encrypted) +
                           ": nothing was locked");
                m_view.SetFocus(Ctl::txtPwd);
                return;
            }
            plans.push_back({probe.EncType(), probe.IsZip(), before});
        } else if (!twice) {
            // Gone while the password was typed: a new encryption is made, asked for anew.
            MsgWarning(GetFileName(f.encrypted) +
                       " is no longer there: type a new password twice to lock " +
                       GetFileName(f.plain));
            std::vector<size_t> targets = m_remindTargets;
            targets.insert(targets.end(), m_remindNext.begin(), m_remindNext.end());
            LeaveReminderPassword();
            AskReminderPassword(std::move(targets));
            return;
        } else {
            plans.push_back({GetEncTP(), m_view.Checked(Ctl::chkZip), {}});
        }
    }
    const std::vector<size_t> targets = m_remindTargets;
    LeaveReminderPassword();
    for (size_t k = 0; k < targets.size(); ++k) {
        OpenedFile& f = m_opened[targets[k]];
        f.type = plans[k].type;
        f.zip = plans[k].zip;
        // Without an encrypted file of its own, the new one never takes another's name.
        f.encryptedStat = plans[k].stat;
    }
    ProtectSecrets();
    m_sPwd = pwd;
    setView(kViewOpen);
    for (size_t i : targets)
        if (!m_bStop && m_opened[i].state == OpenedFile::State::Open) LockAgain(m_opened[i]);
    // Each LOCK AGAIN of the reminder asks again: no password waits here for the job.
    WipeSecret(m_sPwd);
    // The files without an encrypted file of their own follow, with a new password.
    std::vector<size_t> next = std::exchange(m_remindNext, {});
    std::erase_if(next, [this](size_t i) { return m_opened[i].state != OpenedFile::State::Open; });
    if (!next.empty() && !m_bStop && !m_ended) {
        m_view.ShowOpenFiles(m_opened);
        AskReminderPassword(std::move(next));
        return;
    }
    EndOpenViewIfDone();
    if (m_remindCloseAfter && m_remind == Remind::Shown && !m_ended) {
        bool left = false;
        for (const OpenedFile& f : m_opened) left = left || f.state == OpenedFile::State::Open;
        if (!left) EndReminder();
    }
    m_remindCloseAfter = false;
}

void f1::EndReminder() {
    // Offered at the end of the job, or closed at a start without one: the program ends.
    const bool ends = m_remindEnds || m_remindCloses || m_remindCloseAfter;
    m_remind = Remind::Done;
    m_phase = Phase::Starting;
    m_remindCloseAfter = false;
    m_remindCloses = false;
    for (OpenedFile& f : m_opened) {
        if (f.state != OpenedFile::State::Open) continue;
        f.note = GetFileName(f.plain) + " stays readable";
        WriteRunLog("LEFT READABLE FOR LATER: " + f.plain);
    }
    m_reminded = std::move(m_opened);
    m_opened.clear();
    m_view.SetText(Ctl::cmdKeepOpen, "KEEP OPEN");
    m_view.SetEnabled(Ctl::cmdLockAgain, true);
    m_view.SetEnabled(Ctl::cmdLockAll, true);
    // Nothing is watched any more.
    m_view.ShowOpenFiles(m_opened);
    if (ends) {
        m_phase = Phase::Over;
        if (!m_ended) End(ExitStatus());
        return;
    }
    // The job's password is asked at once, as at a start without a reminder; the start
    // timer, still ticking, starts the job (or shows the home view).
    setView(kViewWaiting);
    if (!m_colFiles.empty()) Form_LinkClose();
}

void f1::AddReminded(RunEnd& end) const {
    for (const OpenedFile& f : m_reminded) {
        if (f.state == OpenedFile::State::Locked || f.note.empty()) continue;
        end.notProcessed.push_back(f.note);
        end.remind = true;
    }
}

}  // namespace qrvn::app
