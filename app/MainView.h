#pragma once
// What the main window's logic needs of its window: controls by name, their texts,
// states and values, and a few window actions.
#include <string>
#include <vector>

#include "app/OpenedFile.h"
#include "app/RunSummary.h"

namespace qrvn::app {

enum class Ctl {
    lblTitle,
    cmdInfo,
    cmdMinimize,
    cmdClose,
    picPassword,
    Label1,
    txtPwd,
    txtPwd2,
    optEnc0,
    optEnc1,
    chkZip,
    cmdOk,
    cmdCancel,
    cmdOpt,
    picWaiting,
    Label2,
    picStatus,
    lblFile,
    pgbTotal,
    pgbPartial,
    chkShowStat,
    picInstall,
    chkAssocia,
    // The home view (the integration's panel of a start without files): the choosers,
    // what dropping does, and what the check box changes.
    cmdEncryptFiles,
    cmdEncryptFolder,
    cmdDecryptFiles,
    cmdDecryptFolder,
    lblHomeDrop,
    lblAssocia,
    // The view of files that were opened: locked again, or kept decrypted.
    picOpen,
    cmdLockAgain,
    cmdKeepOpen,
    cmdLockAll,
    // The status view at the end of a run: the run log, and the button that ends the view.
    cmdRunLog,
    cmdEndClose,
    // The status view during a run: the speed and the time left, once they are known.
    lblSpeed,
    // Not a control: how many there are, for code that goes through them all.
    Count,
};

class IMainView {
  public:
    virtual ~IMainView() = default;
    virtual void SetVisible(Ctl c, bool visible) = 0;
    virtual void SetEnabled(Ctl c, bool enabled) = 0;
    virtual void SetText(Ctl c, const std::string& text) = 0;
    // A text box's content (its hint until it was first entered).
    virtual std::string Text(Ctl c) const = 0;
    virtual void SetValue(Ctl c, int value) = 0;
    virtual bool Checked(Ctl c) const = 0;
    // Sets a check box or option button without counting as the user's click.
    virtual void SetChecked(Ctl c, bool checked) = 0;
    // A password box that gets the focus is emptied and shows asterisks from then on.
    virtual void SetFocus(Ctl c) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The password view's note under the password box: why the password just typed was not
    // taken (RunText::kWrongPassword), or empty to clear it.
    virtual void SetPasswordNote(const std::string& text) { (void)text; }
    virtual void HideWindow() = 0;
    virtual void Minimize() = 0;
    virtual void CloseWindow() = 0;
    virtual void ShowAbout() = 0;
    // The advanced options dialog, modal.
    virtual void ShowOptions() = 0;
    // The home view's file chooser, modal: files, or one folder, to encrypt or decrypt.
    // Empty when nothing was chosen (or the face has no chooser).
    virtual std::vector<std::string> ChooseFiles(bool encrypt, bool folder) {
        (void)encrypt;
        (void)folder;
        return {};
    }
    // The open view's list: every opened file with its state.
    virtual void ShowOpenFiles(const std::vector<OpenedFile>& files) { (void)files; }
    // The end of a run: true when the view shows it and calls RunEndClosed later; false
    // leaves the end to the logic at once.
    virtual bool ShowRunEnd(const RunEnd& end) {
        (void)end;
        return false;
    }
    // True when a run that is stopped ends in the view of its end (ShowRunEnd), as one that
    // finished does; false hides the window at once and the program ends after the run.
    virtual bool StaysWhenStopped() const { return false; }
    // This run's lines of the run log, shown in the view: true when it shows them, false
    // when the log file is to be opened instead.
    virtual bool ShowRunLog(const std::vector<std::string>& lines) {
        (void)lines;
        return false;
    }
    // The file of the open view that LOCK AGAIN acts on.
    virtual int SelectedOpenFile() const { return 0; }
    // True when the open view stays after locking and watches the plain names (calling
    // f1::PlainWritten); false ends the open view once every file is locked or kept.
    virtual bool WatchesOpenFiles() const { return false; }
    // True when the open view can offer files an earlier run left readable (f1 shows it
    // before the job); false names them through ShowStillReadable.
    virtual bool OffersRecordedFiles() const { return false; }
    // Files an earlier run opened and did not lock again, still readable: one line each.
    virtual void ShowStillReadable(const std::vector<std::string>& lines) { (void)lines; }
};

}  // namespace qrvn::app
