#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "masking/fOptLogic.h"

namespace qrvn::app {

namespace {

// The advanced options' own starting texts.
constexpr const char* kDefaultFileName = masking::fOptText::kManualFileName;
constexpr const char* kDefaultExtName = masking::fOptText::kManualExtName;

bool ParseFd(const std::string& text, int& fd) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v > 1 << 20) return false;
    fd = static_cast<int>(v);
    return true;
}

// The masking choices as the options dialog starts them: both rules off, keep the name,
// keep the extension, ".QRVN" added.
MaskingSettingsRecord DialogDefaults() {
    MaskingSettingsRecord m;
    m.AddQrvnExt = true;
    m.FileNameKeep = true;
    m.ManualFileName = kDefaultFileName;
    m.ExtKeep = true;
    m.ManualExtName = kDefaultExtName;
    return m;
}

std::string SetNameRule(MaskingSettingsRecord& m, const std::string& value) {
    m.FileMasking = m.FileNamePanelEnabled = true;
    m.FileNameKeep = m.FileNameRandom = m.FileNameIndexed = false;
    if (value == "keep") {
        m.FileNameKeep = true;
    } else if (value == "random") {
        m.FileNameRandom = true;
    } else if (value == "index" || value.rfind("index:", 0) == 0) {
        m.FileNameIndexed = true;
        if (value != "index") m.ManualFileName = value.substr(6);
        if (text::CodePoints(m.ManualFileName) > masking::fOptText::kManualFileNameMax)
            return "--mask-name=index:NAME takes at most " +
                   std::to_string(masking::fOptText::kManualFileNameMax) + " characters";
    } else {
        return "--mask-name takes keep, random or index:NAME, not \"" + value + "\"";
    }
    return {};
}

std::string SetExtRule(MaskingSettingsRecord& m, const std::string& value) {
    m.ExtMasking = m.ExtNamePanelEnabled = true;
    m.ExtKeep = m.ExtRemove = m.ExtRandom = m.ExtManual = false;
    if (value == "keep") {
        m.ExtKeep = true;
    } else if (value == "remove") {
        m.ExtRemove = true;
    } else if (value == "random") {
        m.ExtRandom = true;
    } else if (value == "fixed" || value.rfind("fixed:", 0) == 0) {
        m.ExtManual = true;
        if (value != "fixed") m.ManualExtName = value.substr(6);
        if (text::CodePoints(m.ManualExtName) > masking::fOptText::kManualExtNameMax)
            return "--mask-ext=fixed:.EXT takes at most " +
                   std::to_string(masking::fOptText::kManualExtNameMax) + " characters";
    } else {
        return "--mask-ext takes keep, remove, random or fixed:.EXT, not \"" + value + "\"";
    }
    return {};
}

}  // namespace

ParsedTerminalOptions ParseTerminalOptions(const std::vector<std::string>& args) {
    ParsedTerminalOptions parsed;
    TerminalOptions& o = parsed.options;
    auto fail = [&](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    MaskingSettingsRecord mask = DialogDefaults();
    bool masking = false;
    bool switches = true;
    // The first switch given that only means something for a run in a mode.
    std::string runSwitch;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!switches || a.rfind("--", 0) != 0) {
            // A second mode would be taken as a file name: "-d -e x" would decrypt a
            // file named "-e". After "--" it is one.
            auto isMode = [](const std::string& m) { return m == "-e" || m == "-d" || m == "-f"; };
            if (switches && isMode(a) && !o.rest.empty() && isMode(o.rest.front()))
                return fail(a + " after the mode " + o.rest.front() +
                            ": a run has one mode (a file named " + a + " goes after \"--\")");
            o.rest.push_back(a);
            continue;
        }
        if (a == "--") {
            switches = false;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        auto flag = [&](bool& target) {
            if (hasValue) return false;
            target = true;
            return true;
        };
        bool ok = true;
        if (name == "--help") {
            ok = flag(o.help);
        } else if (name == "--version") {
            ok = flag(o.version);
        } else if (name == "--tty") {
            ok = flag(o.tty);
        } else if (name == "--aes") {
            ok = flag(o.aes);
        } else if (name == "--rc4") {
            bool rc4 = false;
            ok = flag(rc4);
            o.aes = false;
        } else if (name == "--zip") {
            ok = flag(o.zip);
        } else if (name == "--no-open") {
            ok = flag(o.noOpen);
        } else if (name == "--yes" || name == "--no") {
            bool seen = false;
            ok = flag(seen);
            if (o.answer && *o.answer != (name == "--yes"))
                return fail("--yes and --no cannot be given together");
            o.answer = name == "--yes";
        } else if (name == "--password-fd") {
            if (!takeValue()) return fail("--password-fd needs a file descriptor number");
            if (!ParseFd(value, o.passwordFd))
                return fail("--password-fd needs a file descriptor number, not \"" + value + "\"");
        } else if (name == "--password-file") {
            if (!takeValue() || value.empty()) return fail("--password-file needs a file name");
            o.passwordFile = value;
        } else if (name == "--mask") {
            ok = flag(masking);
        } else if (name == "--mask-name" || name == "--mask-ext") {
            if (!takeValue()) return fail(name + " needs a value");
            const std::string error =
                name == "--mask-name" ? SetNameRule(mask, value) : SetExtRule(mask, value);
            if (!error.empty()) return fail(error);
            masking = true;
        } else if (name == "--no-qrvn-ext") {
            ok = flag(masking);
            mask.AddQrvnExt = false;
        } else {
            return fail("unknown option " + a + " (see --help)");
        }
        if (!ok) return fail(name + " takes no value");
        if (runSwitch.empty() &&
            (name == "--aes" || name == "--rc4" || name == "--zip" || name == "--no-open" ||
             name.rfind("--mask", 0) == 0 || name == "--no-qrvn-ext"))
            runSwitch = name;
    }
    // Without a mode the program offers the integration: a run's switch there is a
    // mistake, not a question about the file manager.
    if (!runSwitch.empty() && o.rest.empty())
        return fail(runSwitch + " needs a mode and paths: -e PATH..., -d PATH... or -f FILE");
    if (o.passwordFd >= 0 && !o.passwordFile.empty())
        return fail("--password-fd and --password-file cannot be given together");
    if (masking) {
        // The dialog offers "remove the extension" only with a random or indexed name.
        if (mask.ExtMasking && mask.ExtRemove && !(mask.FileMasking && !mask.FileNameKeep))
            return fail(
                "--mask-ext=remove needs --mask-name=random or --mask-name=index:NAME: "
                "the original name without its extension could be mistaken for another file");
        o.masking = mask;
    }
    return parsed;
}

bool NoFileGiven(const TerminalOptions& o) {
    const std::string mode = TerminalMode(o.rest);
    if (mode.empty()) return o.passwordFd >= 0 || !o.passwordFile.empty();
    if (mode != "-e" && mode != "-d") return false;
    for (size_t i = 1; i < o.rest.size(); ++i)
        if (!o.rest[i].empty()) return false;
    return true;
}

std::string TerminalMode(const std::vector<std::string>& rest) {
    std::string joined;
    for (size_t i = 0; i < rest.size(); ++i) joined += (i ? " " : "") + rest[i];
    if (text::TrimSpaces(joined).empty()) return {};
    return joined.substr(0, 2);
}

bool ApplyMaskingSettings(const MaskingSettingsRecord& settings) {
    using masking::OptCtl;
    // The options dialog itself, filled in as a user would click through it, so that its
    // checks, messages and stored record are the ones the window gives.
    masking::fOptState box;
    masking::fOpt dialog(box);
    dialog.Form_Load();
    auto click = [&](OptCtl c) {
        if (!box.Usable(c)) return false;
        box.SetChecked(c, true);
        const int i = static_cast<int>(c);
        if (c == OptCtl::chkFileMasking) dialog.chkFileMasking_Click();
        if (c == OptCtl::chkExtMasking) dialog.chkExtMasking_Click();
        if (c >= OptCtl::optFileName0 && c <= OptCtl::optFileName2)
            dialog.optFileName_Click(i - static_cast<int>(OptCtl::optFileName0));
        if (c >= OptCtl::optExtensionFile0 && c <= OptCtl::optExtensionFile3)
            dialog.optExtensionFile_Click(i - static_cast<int>(OptCtl::optExtensionFile0));
        return true;
    };
    bool ok = true;
    if (settings.FileMasking) ok &= click(OptCtl::chkFileMasking);
    if (settings.ExtMasking) ok &= click(OptCtl::chkExtMasking);
    if (settings.FileMasking) {
        const int name = settings.FileNameRandom ? 1 : settings.FileNameIndexed ? 2 : 0;
        ok &= click(masking::OptFileName(name));
        box.SetText(OptCtl::txtManualFileName, settings.ManualFileName);
    }
    if (settings.ExtMasking) {
        const int ext = settings.ExtRemove   ? 1
                        : settings.ExtRandom ? 2
                        : settings.ExtManual ? 3
                                             : 0;
        ok &= click(masking::OptExtensionFile(ext));
        box.SetText(OptCtl::txtManualExtName, settings.ManualExtName);
    }
    box.SetChecked(OptCtl::chkAddQrvnExt, settings.AddQrvnExt);
    if (!ok) {
        // The switches asked for a choice that the dialog does not offer.
        mFunctions::MsgWarning("These masking settings cannot be chosen together");
        return false;
    }
    dialog.cmdOk_Click();
    return box.closed && mVars::MaskingSettings.MaskingEnabled;
}

std::string TerminalUsage() {
    return R"(Usage: Quorvane [--tty] [OPTIONS] -e PATH...   encrypt files and folders in place
       Quorvane [--tty] [OPTIONS] -d PATH...   decrypt them
       Quorvane [--tty] [OPTIONS] -f FILE      decrypt one file and open it
       Quorvane [--tty]                        install or remove the file-manager integration

The terminal face runs with --tty or a password switch, and by itself when there is no
display (neither DISPLAY nor WAYLAND_DISPLAY is set). Progress goes to standard error.
With a display the window opens, with --rc4, --aes, --zip and the masking switches as
its first choices. Switches may stand anywhere before "--". A run has one mode: another
-e, -d or -f after it is wrong usage (a file of that name goes after "--"), and so are
--rc4, --aes, --zip, --no-open and the masking switches without a mode. In the terminal
(and so with a password switch) -e or -d without a path is wrong usage too ("no file
given"); the window waits for paths from other copies.

Password (5 to 10 characters, no spaces; asked twice when encrypting):
  read from the terminal without echo, or for scripts from
  --password-fd N        the first line read from file descriptor N
  --password-file FILE   the first line of FILE
  A password is never taken from the command line, where other users can read it.

Opening an encrypted file (-f FILE): it is decrypted in place and opened when there is
a display; then Enter locks it again (same name, cipher and compression, with your
edits), k and Enter keeps it decrypted, and so does Ctrl-C.
  --no-open              decrypt and wait to lock again without starting a viewer
                         (to edit it over SSH, for example)

Encryption settings (used with -e only):
  --rc4                  "Fast encryption" (the default)
  --aes                  "More safely encryption": AES-256 with a PBKDF2 key
  --zip                  deflate each file into a ZIP archive before encrypting
  Output-name masking (any of these switches masking on):
  --mask                 mask with the default settings (the extension in lower case)
  --mask-name=keep|random|index:NAME
                         keep the name, a random name, or NAME followed by an index
  --mask-ext=keep|remove|random|fixed:.EXT
                         keep, remove (with a random or indexed name only),
                         a random extension, or .EXT for every file
  --no-qrvn-ext          do not add ".QRVN" after the masked name

Questions:
  --yes, --no            answer every question; without them questions are asked on
                         the terminal, and answered No when there is none
Other:
  --                     what follows is a path, even when it starts with "--"
  --help, --version

A copy started while another one runs offers its -e/-d paths to that one. When it
takes them (same mode, waiting for its password or not past its last file), this copy
prints what became of each file and ends 0 only when all were done, 1 otherwise or
when the other copy ended before it reported. When it refuses them, this copy
processes them itself. A copy given --password-fd or --password-file always runs its
own batch.
Ctrl-C stops the run: the file in work is abandoned and its input left as it was.
After a run that was killed, the next run in that folder settles what it left: an
input set aside as name.QRVN-OO gets its name back, parts whose input is whole are
removed, and anything else is kept as "name (interrupted run).ext" and named.
A result never replaces a file: when its name is taken it is saved beside it as
"name (2).ext" and the run log says so.
A stored name that would make a hidden file, from an encrypted file whose own name
does not begin with it, is asked about first (--yes/--no answer it).
Exit status: 0 every file was processed; 1 some file was not (skipped as already
encrypted or not encrypted, refused, failed, saved under another name, or its input
could not be removed: each is named at the end, counted by the summary, and in the
run log); 2 stopped; 64 wrong usage.
)";
}

bool WantsTerminal(int argc, char** argv) {
    const ParsedTerminalOptions parsed =
        ParseTerminalOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version are answered on the terminal without a window;
    // a password for scripts means a script runs the program.
    const TerminalOptions& o = parsed.options;
    if (!parsed.error.empty() || o.help || o.version || o.tty || o.passwordFd >= 0 ||
        !o.passwordFile.empty())
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

}  // namespace qrvn::app
