/*
 * Adapts QtPlatform to the terminal: the check for a running copy, the serving of handed-over
 * paths and the program's end go through the base class, and what happens is said on the progress
 * output. PrevInstance makes Ctrl-C end this copy at once while the base class is at work, then
 * routes it to the pipe again. The hand-over hooks report each step and, through m_handedOver,
 * tell PrevInstance whether the paths went to the other copy or it ended with nothing done.
 */
#include "terminal/TerminalPlatform.h"

#include "app/PlainWords.h"
#include "app/StartUp.h"
#include "terminal/Interrupts.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalView.h"

namespace qrvn::terminal {

using app::FileResult;

TerminalPlatform::TerminalPlatform(std::vector<std::string> args, TerminalSession& session,
                                   TerminalProgress& out, bool ownPassword, bool canAsk)
    : QtPlatform(std::move(args)),
      m_session(session),
      m_out(out),
      m_ownPassword(ownPassword),
      m_canAsk(canAsk) {}

bool TerminalPlatform::PrevInstance() {
    // A script brings its own password: its files must not be processed under another
    // copy's password, nor others' files under its own. It runs a batch of its own.
    if (m_ownPassword) return false;
    // Ctrl-C while another copy works on the paths ends this copy; the other goes on.
    InterruptsEndAtOnce(true);
    const bool ends = QtPlatform::PrevInstance();
    InterruptsEndAtOnce(false);
    if (!ends || m_handedOver || m_openHandedOver) return ends;
    m_out.Say("another copy is running; nothing was done");
    return true;
}

void TerminalPlatform::ServeLinks(app::LinkHandlers handlers) {
    // A copy with its own password serves no links at all, so other copies cannot hand it any
    // paths.
    if (m_ownPassword) return;
    if (!m_canAsk) {
        // This copy will stop at its password prompt: paths given to it would be lost.
        handlers.refusal = [](const std::string&) {
            return std::string("it has no terminal to ask its password on");
        };
    }
    QtPlatform::ServeLinks(std::move(handlers));
}

void TerminalPlatform::EndProgram(int exitCode) {
    // The session prints its closing report first; the session's endProgram hook, when set, then
    // takes the place of the base class's end.
    m_session.Ending(exitCode);
    if (m_session.endProgram)
        m_session.endProgram(exitCode);
    else
        QtPlatform::EndProgram(exitCode);
}

void TerminalPlatform::HandOverSent() {
    m_out.Say("another copy is running; the paths were handed to it, waiting for its answer");
}

void TerminalPlatform::HandOverAnswered(const app::HandOverAnswer& a) {
    using Kind = app::HandOverAnswer::Kind;
    if (a.kind == Kind::Accepted) {
        m_out.Say("it took the paths and processes them in its own run");
    } else if (a.kind == Kind::Outcome) {
        const FileResult& r = a.result;
        // Processed is tested first, so any result that counts as processed reads "done" whatever
        // its kind; a kind matched by none of the tests reads "NOT done".
        const char* what = Processed(r)                          ? "done"
                           : r.kind == FileResult::Kind::Renamed ? "done under another name"
                           : r.kind == FileResult::Kind::Skipped ? "skipped"
                           : r.kind == FileResult::Kind::Kept    ? "kept as it was at your word"
                           : r.kind == FileResult::Kind::NotRemoved
                               ? "done, but the input is still there"
                               : "NOT done";
        m_out.Say(std::string(what) + ": " + r.path +
                  (r.reason.empty() ? "" : " (" + app::PlainWords(r.reason) + ")"));
    }
}

bool TerminalPlatform::AfterHandOver(const qtplatform::HandOverReply& reply, int& exitCode) {
    using Kind = qtplatform::HandOverReply::Kind;
    // Set here and cleared in every case where this copy processes the paths itself; it stays true
    // only when another copy took them.
    m_handedOver = true;
    switch (reply.kind) {
        case Kind::NoServer:
            // Nothing was sent: the paths are this copy's alone.
            m_out.Say(
                "another copy holds the lock but does not answer; this copy processes the "
                "paths itself");
            m_handedOver = false;
            return false;
        case Kind::Refused:
            m_out.Say("another copy is running but did not take the paths (" + reply.reason +
                      "); this copy processes them itself");
            m_handedOver = false;
            return false;
        case Kind::Dropped:
            // Without an earlier acceptance, no running copy queued the paths, so this copy
            // processes them after all.
            if (!reply.accepted) {
                // Nothing that still runs has queued them.
                m_out.Say(
                    "the other copy ended before it answered; this copy processes the paths "
                    "itself");
                m_handedOver = false;
                return false;
            }
            m_out.Say(
                "the copy that took the paths ended before reporting on all of them; the "
                "files not reported done may be unprocessed");
            exitCode = app::kExitNotDone;
            return true;
        case Kind::Finished:
            break;
    }
    // With 3 results of which 1 was not processed, this says "1 of 3 files were not processed" and
    // the exit code is not done; an empty result list is also not done.
    size_t undone = 0;
    for (const auto& r : reply.results) undone += Processed(r) ? 0 : 1;
    if (reply.results.empty())
        m_out.Say("no file found in the paths given");
    else if (undone)
        m_out.Say(std::to_string(undone) + " of " + std::to_string(reply.results.size()) +
                  " files were not processed");
    exitCode = reply.results.empty() || undone ? app::kExitNotDone : app::kExitDone;
    // Returning true ends this copy's part with exitCode set; each false return above lets this
    // copy go on to process the paths itself.
    return true;
}

}  // namespace qrvn::terminal
