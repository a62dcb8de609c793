// f1's views and buttons: which panel shows, the password given, the progress shown,
// stops and interrupts, and the installation.
#include <cmath>

#include "app/PasswordCheck.h"
#include "app/PasswordRule.h"
#include "app/RunText.h"
#include "app/TestPause.h"
#include "app/f1.h"
#include "base/LogFolder.h"
#include "base/Secrets.h"
#include "base/mFunctions.h"
#include "base/mVars.h"

namespace qrvn::app {

using namespace mFunctions;

namespace {

// Rounds to the nearest whole number, halves to the even one.
int32_t RoundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

void f1::setView(int view) {
    try {
        auto show = [&](Ctl c, bool v) { m_view.SetVisible(c, v); };
        if (view != kViewOpen) show(Ctl::picOpen, false);
        switch (view) {
            case kViewPassword:
                m_view.SetPasswordNote({});
                show(Ctl::picPassword, true);
                show(Ctl::picStatus, false);
                show(Ctl::picInstall, false);
                show(Ctl::picWaiting, false);
                if (m_remindAsk == Ask::None ? m_mode == Mode::Decrypt || m_mode == Mode::Open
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
                if (m_remindAsk == Ask::None) ShowJob();
                m_view.SetFocus(Ctl::txtPwd);
                break;
            case kViewStatus:
                show(Ctl::picStatus, true);
                for (Ctl c : {Ctl::picPassword, Ctl::picInstall, Ctl::picWaiting, Ctl::chkZip,
                              Ctl::optEnc0, Ctl::optEnc1})
                    show(c, false);
                break;
            case kViewHome:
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

bool f1::TypedPassword(std::string& pwd, bool twice) {
    pwd = m_view.Text(Ctl::txtPwd);
    std::string confirmation = m_view.Text(Ctl::txtPwd2);
    const WipeOnExit wipeConfirmation(confirmation);
    const std::string refusal = PasswordRefusal(pwd);
    if (!refusal.empty()) {
        MsgWarning(refusal);
        m_view.SetFocus(Ctl::txtPwd);
        return false;
    }
    if (twice && confirmation != pwd) {
        MsgWarning("The confirmation password is different");
        return false;
    }
    return true;
}

void f1::cmdOk_Click() {
    if (m_remindAsk != Ask::None) {
        ReminderPassword();
        return;
    }
    m_view.SetPasswordNote({});
    std::string pwd;
    const WipeOnExit wipePwd(pwd);
    if (!TypedPassword(pwd, m_mode == Mode::Encrypt)) return;
    // From here on the process holds a password.
    ProtectSecrets();
    if (!PasswordOpensInputs(pwd)) return;
    m_sPwd = pwd;
    m_bPwdOk = true;
    setView(kViewStatus);
}

bool f1::PasswordOpensInputs(const std::string& pwd) {
    if (m_mode != Mode::Decrypt && m_mode != Mode::Open) return true;
    // Files that another password opens end as they would have; only a password that
    // opens nothing at all is asked again, before anything is written.
    const auto unprocessable = [this](const std::string& p) { return Unprocessable(p); };
    if (TryPassword(m_colFiles, pwd, unprocessable, m_keys) != PasswordFit::OpensNone) return true;
    m_view.SetFocus(Ctl::txtPwd);
    m_view.SetPasswordNote(RunText::kWrongPassword);
    return false;
}

void f1::cmdCancel_Click() {
    // The engine is at work on an opened file: the close waits for it.
    if (m_bLocking) return;
    // BACK from the reminder's password view.
    if (m_remindAsk != Ask::None) {
        LeaveReminderPassword();
        m_remindNext.clear();
        m_remindCloseAfter = false;
        setView(kViewOpen);
        return;
    }
    if (m_phase == Phase::RunEndView) {
        RunEndClosed();
        return;
    }
    // Closing the open view is a choice about the files, not a stop.
    if (m_phase == Phase::OpenView) {
        QueryClose();
        return;
    }
    // Asked and answered already: the run is ending after its chunk in progress.
    if (m_bRunning && m_bStop) return;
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
    if (m_phase == Phase::OpenView) {
        // Nobody is there to answer (a logout, a kill from a script): every open file
        // stays readable beside its encrypted file, and the record keeps it. With none
        // open any more, it is only the end of watching.
        bool open = false;
        for (const OpenedFile& f : m_opened) open = open || f.state == OpenedFile::State::Open;
        m_bStop = open;
        m_phase = Phase::Over;
        for (OpenedFile& f : m_opened)
            if (f.state == OpenedFile::State::Open)
                f.note =
                    GetFileName(f.plain) + " left decrypted beside " + GetFileName(f.encrypted);
        m_view.ShowOpenFiles(m_opened);
        if (!m_ended) End(ExitStatus());
        return;
    }
    if (m_phase == Phase::RunEndView) {
        // Nobody is there to answer a reminder either.
        m_remindAtEnd = false;
        RunEndClosed();
        return;
    }
    m_bStop = true;
    StopAll();
}

void f1::StopAll() {
    if (m_cEncryptor) m_cEncryptor->StopProcess();
    // The run ends after its chunk in progress, and its end shows what it did and left.
    if (m_bRunning && m_view.StaysWhenStopped()) return;
    if (m_tmrSTOP) m_tmrSTOP->Enabled(true);
    m_view.HideWindow();
}

void f1::cmdRunLog_Click() {
    if (m_phase == Phase::RunEndView) OpenRunLog();
}

void f1::RunEndClosed() {
    if (m_phase != Phase::RunEndView) return;
    m_phase = Phase::Over;
    if (m_ended || OfferRecordedAtEnd()) return;
    End(ExitStatus());
}

void f1::cmdMinimize_Click() {
    m_view.Minimize();
}

void f1::cmdInfo_Click() {
    m_view.ShowAbout();
}

void f1::cmdOpt_Click() {
    const bool askLockAgain = mVars::gbAskLockAgain;
    const bool showNames = mVars::gbShowNamesAction;
    m_view.ShowOptions();
    if (m_oReg && mVars::gbAskLockAgain != askLockAgain &&
        !m_oReg->SetAskToLockAgain(mVars::gbAskLockAgain))
        MsgWarning("The setting could not be stored; it lasts until the program ends.");
    // The menus change at once when they are installed; said when they could not.
    if (m_oReg && mVars::gbShowNamesAction != showNames &&
        !m_oReg->SetShowNamesAction(mVars::gbShowNamesAction))
        MsgWarning("The file-manager menus could not be changed: " + m_oReg->LastError());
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
    m_view.SetVisible(Ctl::lblSpeed, on);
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
                MsgInfo(RunText::kInstalled);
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

void f1::cEncryptor_FileStatus(const std::string& fPath, const std::string& fName, int64_t fSize,
                               int64_t bytesRemaining, const std::string& operation) {
    if (m_bLocking) PauseForTests(stop::kLocking);
    // Every chunk counts, whether the bars are shown or not.
    const bool inRun = m_phase == Phase::RunBegun;
    if (inRun) m_meter.Status(operation, fSize, bytesRemaining, m_platform.NowMs());
    m_platform.DoEvents();
    if (m_ended) return;
    if (inRun && m_results.size() + m_group.size() + 1 != m_titleAt) ShowJob();
    const auto count = static_cast<int32_t>(m_colFiles.size());
    if (!m_view.Checked(Ctl::chkShowStat)) {
        m_view.SetText(Ctl::lblFile,
                       std::to_string(m_lTotFiles - count) + "/" + std::to_string(m_lTotFiles));
        return;
    }
    // The compression step works on copies in the work folder: the user knows the input.
    const std::string shown = fPath + fName;
    const bool inWork = InWorkFolder(shown) && m_inWork && !m_inWork->entry.empty();
    m_view.SetText(Ctl::lblFile, inWork ? m_inWork->entry : shown);
    if (fSize > 0) {
        const int32_t partial = RoundEven(static_cast<double>(fSize - bytesRemaining) /
                                          static_cast<double>(fSize) * 100.0);
        m_view.SetValue(Ctl::pgbPartial, partial);
        // By bytes over the batch: a large file among small ones is most of the bar. The
        // speed goes first, so that a face that draws on the bar's value shows both.
        if (inRun) m_view.SetText(Ctl::lblSpeed, m_meter.SpeedText(m_platform.NowMs()));
        m_view.SetValue(Ctl::pgbTotal, inRun ? RoundEven(m_meter.Fraction() * 100.0) : partial);
    }
}

}  // namespace qrvn::app
