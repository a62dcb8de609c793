/*
 * Runs --list on the terminal. It first checks that the inputs name at least one file, then takes
 * the script's password or asks for one on the terminal inside a local event loop. It builds a
 * StoredInfoReader from that password and wipes the local copy. It then writes one line per file
 * to standard output, checking for a pending Ctrl-C before each file. The exit status is done only
 * when every file was listed without a failure and every line could be written.
 */
#include "terminal/TerminalList.h"

#include <poll.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <functional>

#include "app/FileList.h"
#include "app/PasswordRule.h"
#include "app/StartUp.h"
#include "base/FileIo.h"
#include "base/Say.h"
#include "base/Secrets.h"
#include "base/SignalPipe.h"
#include "base/TextCodec.h"
#include "terminal/Interrupts.h"
#include "terminal/TtyPrompt.h"

namespace qrvn::terminal {

namespace {

// Asks on the terminal until the rules accept a password; the exit status when nobody
// gives one (Ctrl-D, Ctrl-C), else -1.
int AskPassword(int ttyFd, std::string& password) {
    // The prompt and the interrupt notifier are served from this loop until one of the callbacks
    // quits it; status stays -1 only on the path where a password was accepted.
    QEventLoop loop;
    TtyPrompt prompt(ttyFd);
    int status = -1;
    QSocketNotifier interrupts(InterruptFd(), QSocketNotifier::Read);
    // Draining the pipe uses up the Ctrl-C byte, so this interrupt is answered here and nowhere
    // else.
    QObject::connect(&interrupts, &QSocketNotifier::activated, [&] {
        DrainPipe(InterruptFd());
        prompt.End();
        Say("stopped");
        status = app::kExitStopped;
        loop.quit();
    });
    // ask is held in a std::function and captured by reference, so that the refusal branch can
    // call it again and ask anew.
    std::function<void()> ask = [&] {
        prompt.Ask(
            "Password (5-10 characters): ", false,
            [&](std::string& entered) {
                // A password that is too long ends the listing with the usage status instead of
                // asking again.
                if (app::PasswordTooLong(entered)) {
                    WipeSecret(entered);
                    Say(app::kPwdTooLong);
                    status = app::kExitUsage;
                    loop.quit();
                    return;
                }
                const std::string refusal = app::PasswordRefusal(entered);
                if (!refusal.empty()) {
                    Say(refusal);
                    // A password the rules refuse gets its reason said and the question repeated,
                    // while the loop keeps running.
                    ask();
                    return;
                }
                password = entered;
                loop.quit();
            },
            [&] {
                Say("no password entered");
                status = app::kExitStopped;
                loop.quit();
            });
    };
    ask();
    loop.exec();
    return status;
}

// Polls with a timeout of 0, so it never blocks; it reports a waiting byte without draining it.
bool InterruptPending() {
    pollfd p{InterruptFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

int RunTerminalList(const app::Options& o, std::optional<std::string> scriptPassword, int ttyFd) {
    const std::vector<app::ListInput> inputs = app::ListInputsNamed(o.rest);
    if (inputs.empty()) {
        // Only folders can have given nothing: they are named.
        std::string folders;
        // For the paths {"x", "", "y"} the empty one is skipped, folders becomes " (x, y" and
        // count 2, which gives "... (x, y hold no file)".
        size_t count = 0;
        for (const std::string& p : o.rest)
            if (!p.empty()) folders += (count++ ? ", " : " (") + text::Printable(p);
        Say(app::ListText::kNoFile + folders +
            (count == 0   ? ""
             : count == 1 ? " holds no file)"
                          : " hold no file)"));
        return app::kExitNotDone;
    }
    ProtectSecrets();
    std::string password;
    const WipeOnExit wipe(password);
    if (scriptPassword) {
        // Swapping takes the script's password without making a copy; the optional is left holding
        // the empty local string.
        password.swap(*scriptPassword);
        const std::string refusal = app::PasswordRefusal(password);
        if (!refusal.empty()) {
            Say("the password given to the program was refused: " + refusal);
            return app::kExitStopped;
        }
    } else if (ttyFd < 0) {
        Say("no terminal to ask the password on: give it with --password-fd or --password-file");
        return app::kExitStopped;
    } else if (const int status = AskPassword(ttyFd, password); status >= 0) {
        return status;
    }
    StoredInfoReader reader(password);
    // The reader has already been built from the password, so the local copy can be wiped before
    // any file is read.
    WipeSecret(password);
    bool all = true;
    for (const auto& [path, named] : inputs) {
        // Ctrl-C between two files: what was listed stands.
        if (InterruptPending()) {
            Say("stopped");
            return app::kExitStopped;
        }
        const app::ListedFile f = app::ListOne(reader, path);
        // Once a file fails, all stays false, but the remaining files are still listed.
        all = all && !app::ListFailed(f, named);
        const std::string line = app::ListLine(f) + "\n";
        // A reader that went away (a pager quit) ends the listing; nothing is lost.
        if (!WriteAll(STDOUT_FILENO, line.data(), line.size())) return app::kExitNotDone;
    }
    return all ? app::kExitDone : app::kExitNotDone;
}

}  // namespace qrvn::terminal
