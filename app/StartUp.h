#pragma once
// What both faces do around the logic's start: the exit statuses, the message boxes for
// the life of the program, and the switches that preset a run.
#include "app/CommandLine.h"
#include "app/MainView.h"
#include "base/MessageBoxes.h"

namespace qrvn::app {

class f1;

// The program's exit statuses, as the usage text and the manual page give them.
enum ExitStatus : int {
    kExitDone = 0,     // every file was processed
    kExitNotDone = 1,  // some file was not
    kExitStopped = 2,
    kExitUsage = 64,  // wrong usage
};

// The message boxes of a face, installed while this lives: no early return leaves them
// in place for a face that is gone.
class ScopedMessageBoxes {
  public:
    explicit ScopedMessageBoxes(IMessageBoxes& boxes);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;
};

// The masking switches, through the options dialog's OK with its checks and messages
// (MsgWarning, MsgQuestion, MsgInfo), for encryption only as in the window. False when
// they were given and the dialog refused them: wrong usage.
bool ApplyMaskingSwitches(const Options& o);

// The password view's cipher and compression as the switches preset them (for encryption
// only); the user may still change them there.
void PresetChoices(IMainView& view, f1& form, const Options& o);

// The logic's start (with whether "-f" opens what it decrypts), then its preset choices.
void StartForm(IMainView& view, f1& form, const Options& o);

}  // namespace qrvn::app
