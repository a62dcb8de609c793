/*
 * Holds the out-of-line parts of the test fakes. RecordingView starts with every control present
 * and keeps a history of the label texts that tests check. Focusing a password box clears it, as
 * typing into it does. FakePlatform bounds event waits and hands out timers that the test fires by
 * hand. ScriptedBoxes records each box and answers questions from a queue.
 */
#include "support/Fakes.h"

#include <stdexcept>

#include "base/mFunctions.h"

namespace qrvn::app::test {

RecordingView::RecordingView() {
    // Default-inserts a ControlState for every Ctl below Count, so Text() and Checked(), which use
    // at(), find each control.
    for (int i = 0; i < static_cast<int>(Ctl::Count); ++i) controls[static_cast<Ctl>(i)];
    // The starting values that a test sees before the logic sets any.
    controls[Ctl::txtPwd].text = "PWD";
    controls[Ctl::txtPwd2].text = "PWD CONF";
    controls[Ctl::optEnc0].checked = true;
    controls[Ctl::chkShowStat].checked = true;
    controls[Ctl::lblFile].text = "PLEASE WAIT.....";
}

void RecordingView::SetText(Ctl c, const std::string& t) {
    controls[c].text = t;
    // Besides the current text, keeps every text shown on these three labels in order.
    if (c == Ctl::lblFile) fileLabels.push_back(t);
    if (c == Ctl::lblTitle) titles.push_back(t);
    if (c == Ctl::lblSpeed) speeds.push_back(t);
}

void RecordingView::SetFocus(Ctl c) {
    focus = c;
    // Focusing either password box empties it and marks it as entered.
    if (c == Ctl::txtPwd || c == Ctl::txtPwd2) {
        controls[c].text.clear();
        controls[c].entered = true;
    }
}

void RecordingView::Type(Ctl box, const std::string& text) {
    // Focuses first, so the clearing done by SetFocus happens before the typed text is stored.
    SetFocus(box);
    controls[box].text = text;
}

std::string FakePlatform::GetShortPath(const std::string& path) {
    // Returns the path itself when it exists and an empty string otherwise.
    return mFunctions::FileExists(path) ? path : std::string();
}

void FakePlatform::WaitEvents() {
    // A wait that nothing can end would hang the test: fail it instead.
    if (++waits > 1000) throw std::runtime_error("the run waits for ever");
    if (onWait) onWait();
}

std::unique_ptr<ITimerBackend> FakePlatform::NewTimer() {
    // The shared ManualTimer stays in timers after the returned handle is destroyed. Destroying
    // the handle stops the timer and marks it released. StartTimer and StopTimer pick timers by
    // this creation order.
    timers.push_back(std::make_shared<ManualTimer>());
    return std::make_unique<TimerHandle>(timers.back());
}

bool ScriptedBoxes::Question(const std::string& text) {
    // Recorded before onQuestion runs, so the hook already sees this question in the lists.
    questions.push_back(text);
    shown.push_back("Q:" + text);
    if (onQuestion) onQuestion(text);
    // Once the scripted answers run out, every question is answered Yes.
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedBoxes::Warning(const std::string& text) {
    warnings.push_back(text);
    // Warnings go into the same ordered list as questions and infos, prefixed "W:".
    shown.push_back("W:" + text);
    if (onWarning) onWarning(text);
}

}  // namespace qrvn::app::test
