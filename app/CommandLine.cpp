/*
 * Turns the argument list into Options through one table of switches, where each row gives a value
 * form, a usage group and an apply function, and both the parser and the usage text read that
 * table. ParseCommandLine walks the arguments once. Each switch goes through its row into a
 * SwitchParse state that gathers the options and the masking choices, and every other word is
 * filed into rest. After the walk it checks the combinations no single row can see, and the first
 * problem found ends the parse with an error text and the options read so far. ModeOf and
 * NoFileGiven read the mode back from rest, and WantsTerminal runs the same parse to choose
 * between terminal and window.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "base/TextCodec.h"
#include "masking/fOptLogic.h"

namespace qrvn::app {

// The state each switch's apply function writes to while one command line is read; it is built
// fresh inside each ParseCommandLine call.
struct SwitchParse {
    // The options being filled; switches that set plain flags write straight into it.
    Options& o;
    // Masking choices gathered across all masking switches, starting from DialogDefaults; they
    // reach the options only when masking ends true, so a later switch may still overwrite an
    // earlier one's choice.
    MaskingSettingsRecord mask;
    bool masking = false;  // a masking switch was given
};

namespace {

// The advanced options' own starting texts.
constexpr const char* kDefaultFileName = masking::fOptText::kManualFileName;
// These texts fill ManualFileName and ManualExtName up front, so a bare index or fixed value uses
// them unless an earlier index:NAME or fixed:.EXT replaced them.
constexpr const char* kDefaultExtName = masking::fOptText::kManualExtName;

// Accepts only plain decimal digits, so a sign or spaces that strtol would allow are refused
// before it runs; fd is written only on success, so a failed parse leaves the caller's value in
// place.
bool ParseFd(const std::string& text, int& fd) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // errno catches a digit run too long for long; anything above 1 << 20 (1048576) is refused
    // too, which also keeps the cast to int in range.
    if (errno != 0 || v > 1 << 20) return false;
    fd = static_cast<int>(v);
    return true;
}

// The masking choices as the options dialog starts them: both rules off, keep the name,
// keep the extension, ".QRVN" added.
MaskingSettingsRecord DialogDefaults() {
    // Only the fields the dialog starts differently are set here; every other field keeps the
    // record's own initial value.
    MaskingSettingsRecord m;
    m.AddQrvnExt = true;
    m.FileNameKeep = true;
    m.ManualFileName = kDefaultFileName;
    m.ExtKeep = true;
    m.ManualExtName = kDefaultExtName;
    return m;
}

// Each call turns name masking on and clears all three name choices before choosing one, so of
// several --mask-name switches the last decides; the returned text is a usage error, empty on
// success.
std::string SetNameRule(MaskingSettingsRecord& m, const std::string& value) {
    m.FileMasking = m.FileNamePanelEnabled = true;
    m.FileNameKeep = m.FileNameRandom = m.FileNameIndexed = false;
    if (value == "keep") {
        m.FileNameKeep = true;
    } else if (value == "random") {
        m.FileNameRandom = true;
    } else if (value == "index" || value.rfind("index:", 0) == 0) {
        m.FileNameIndexed = true;
        // A bare index keeps the current ManualFileName (the default, or an earlier index:NAME);
        // substr(6) drops the six characters of "index:", so "index:Trip" leaves "Trip".
        if (value != "index") m.ManualFileName = value.substr(6);
        // The limit is counted in code points from text::CodePoints, not in bytes, and the check
        // also covers the name a bare index inherits.
        if (text::CodePoints(m.ManualFileName) > masking::fOptText::kManualFileNameMax)
            return "--mask-name=index:NAME takes at most " +
                   std::to_string(masking::fOptText::kManualFileNameMax) + " characters";
    } else {
        return "--mask-name takes keep, random or index:NAME, not \"" + value + "\"";
    }
    return {};
}

// Same scheme as SetNameRule for the extension: masking on, all four choices cleared, one chosen,
// and the last switch wins.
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
        // substr(6) drops "fixed:", so "fixed:.txt" stores ".txt" dot included; a bare fixed keeps
        // the earlier or default ManualExtName.
        if (value != "fixed") m.ManualExtName = value.substr(6);
        if (text::CodePoints(m.ManualExtName) > masking::fOptText::kManualExtNameMax)
            return "--mask-ext=fixed:.EXT takes at most " +
                   std::to_string(masking::fOptText::kManualExtNameMax) + " characters";
    } else {
        return "--mask-ext takes keep, remove, random or fixed:.EXT, not \"" + value + "\"";
    }
    return {};
}

// A flag's effect.
std::string Set(bool& flag, bool value = true) {
    // Returns the empty error text so a flag switch's lambda can pass it on as apply's result.
    flag = value;
    return {};
}

// --yes or --no: the answer to every question.
std::string Answer(SwitchParse& p, bool yes) {
    // Repeating the same answer passes; only a switch contradicting an answer already set fails,
    // so --yes --yes is accepted and --yes --no is not.
    if (p.o.answer && *p.o.answer != yes) return "--yes and --no cannot be given together";
    p.o.answer = yes;
    return {};
}

using G = UsageGroup;
using P = SwitchParse;

// One row per switch in usage order. A row with empty help shares its usage line with the next
// row, as --yes does with --no. Find skips the "--" row because its apply is nullptr.
constexpr Switch kSwitches[] = {
    {"--tty", nullptr, nullptr, false, G::Synopsis, "",
     [](P& p, const std::string&) { return Set(p.o.tty); }},
    {"--password-fd", " N", "needs a file descriptor number", false, G::Password,
     "the first line read from file descriptor N",
     [](P& p, const std::string& v) {
         // The last of two would win unseen: one of them was a mistake.
         if (p.o.passwordFd >= 0) return std::string("--password-fd given twice");
         // The value may come as --password-fd=3 or as the next argument in --password-fd 3; the
         // parser hands either form here as v.
         if (ParseFd(v, p.o.passwordFd)) return std::string();
         return "--password-fd needs a file descriptor number, not \"" + v + "\"";
     }},
    {"--password-file", " FILE", "needs a file name", false, G::Password, "the first line of FILE",
     [](P& p, const std::string& v) {
         if (v.empty()) return std::string("--password-file needs a file name");
         // The empty value was refused just above, so a non-empty passwordFile means an earlier
         // --password-file set it.
         if (!p.o.passwordFile.empty()) return std::string("--password-file given twice");
         p.o.passwordFile = v;
         return std::string();
     }},
    {"--list", nullptr, nullptr, false, G::Listing,
     "show the stored name, cipher (RC4 or AES), ZIP and original\n"
     "size of each encrypted file in PATH...; nothing is decrypted\n"
     "or written",
     [](P& p, const std::string&) { return Set(p.o.list); }},
    {"--no-open", nullptr, nullptr, true, G::Opening,
     "decrypt and wait to lock again without starting a viewer\n"
     "(to edit it over SSH, for example)",
     [](P& p, const std::string&) { return Set(p.o.noOpen); }},
    {"--rc4", nullptr, nullptr, true, G::Encryption, "\"Fast encryption\" (the default)",
     [](P& p, const std::string&) { return Set(p.o.aes, false); }},
    {"--aes", nullptr, nullptr, true, G::Encryption,
     "\"More safely encryption\": AES-256 with a PBKDF2 key",
     [](P& p, const std::string&) { return Set(p.o.aes); }},
    {"--zip", nullptr, nullptr, true, G::Encryption,
     "deflate each file into a ZIP archive before encrypting",
     [](P& p, const std::string&) { return Set(p.o.zip); }},
    {"--mask", nullptr, nullptr, true, G::Masking,
     "mask with the default settings (the extension in lower case)",
     [](P& p, const std::string&) { return Set(p.masking); }},
    {"--mask-name", "=keep|random|index:NAME", "needs a value", true, G::Masking,
     "keep the name, a random name, or NAME followed by an index",
     [](P& p, const std::string& v) {
         // Every masking switch sets masking, so any one of them makes the parse copy the gathered
         // record into the options.
         p.masking = true;
         return SetNameRule(p.mask, v);
     }},
    {"--mask-ext", "=keep|remove|random|fixed:.EXT", "needs a value", true, G::Masking,
     "keep, remove (with a random or indexed name only),\n"
     "a random extension, or .EXT for every file",
     [](P& p, const std::string& v) {
         p.masking = true;
         return SetExtRule(p.mask, v);
     }},
    {"--no-qrvn-ext", nullptr, nullptr, true, G::Masking,
     "do not add \".QRVN\" after the masked name",
     [](P& p, const std::string&) {
         // Only AddQrvnExt changes; the name and extension rules stay as given or as the dialog
         // starts them.
         p.mask.AddQrvnExt = false;
         return Set(p.masking);
     }},
    {"--yes", nullptr, nullptr, false, G::Questions, "",
     [](P& p, const std::string&) { return Answer(p, true); }},
    {"--no", nullptr, nullptr, false, G::Questions,
     "answer every question; without them questions are asked on\n"
     "the terminal, and answered No when there is none",
     [](P& p, const std::string&) { return Answer(p, false); }},
    {"--", nullptr, nullptr, false, G::Other,
     "what follows is a path, even when it starts with \"--\"", nullptr},
    {"--help", nullptr, nullptr, false, G::Other, "",
     [](P& p, const std::string&) { return Set(p.o.help); }},
    {"--version", nullptr, nullptr, false, G::Other, "",
     [](P& p, const std::string&) { return Set(p.o.version); }},
};

const Switch* Find(const std::string& name) {
    // Only rows with an apply function can match, so the "--" row never does; the parser handles
    // "--" itself before it calls Find.
    for (const Switch& s : kSwitches)
        if (s.apply && name == s.name) return &s;
    return nullptr;
}

// The usage lines of a group: the name (and value) of each switch, its text from the
// 25th column, or on the next lines when the name is longer.
std::string SwitchLines(UsageGroup group) {
    // Help starts in column 25, and continuation lines of a help text are indented by the same 25
    // spaces.
    constexpr size_t kTextColumn = 25;
    std::string out, names;
    for (const Switch& s : kSwitches) {
        if (s.group != group) continue;
        // Names accumulate until a row with help text comes, so switches with empty help are
        // joined with ", " onto one line, as in "  --yes, --no".
        names += (names.empty() ? "  " : ", ") + std::string(s.name) + (s.value ? s.value : "");
        if (!*s.help) continue;
        std::string help = s.help;
        // Each newline in the help gets 25 spaces inserted after it; p then steps past the newline
        // and the inserted spaces, so the search resumes in the next line of text.
        for (size_t p = 0; (p = help.find('\n', p)) != std::string::npos; p += kTextColumn + 1)
            help.insert(p + 1, kTextColumn, ' ');
        // Names shorter than 24 characters are padded to column 25, so "  --zip" (7 characters)
        // takes 18 spaces; longer ones, such as a masking switch with its value form, put the help
        // on the next line, indented to column 25.
        if (names.size() < kTextColumn - 1)
            out += names + std::string(kTextColumn - names.size(), ' ') + help + "\n";
        else
            out += names + "\n" + std::string(kTextColumn, ' ') + help + "\n";
        names.clear();
    }
    // Names still pending at the end, from a last row with empty help, are printed on a line of
    // their own.
    if (!names.empty()) out += names + "\n";
    return out;
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const Switch> Switches() {
    return kSwitches;
}

// An argument is a switch when it starts with "--" while switches are still read, and otherwise a
// word for rest; after the loop the combination checks run in a fixed order, and the first failing
// one gives the error text.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    // Returns a copy of parsed with the error set, so every early return carries the options read
    // up to that point.
    auto fail = [&](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    // The masking record starts from the dialog's choices, so the switches only change what they
    // name.
    SwitchParse state{o, DialogDefaults()};
    bool switches = true;
    // The first switch given that only means something for a run in a mode.
    std::string runSwitch;
    // A mode given before "--".
    std::string modeGiven;
    // The switch that takes no value and stands right before the first path: when that
    // path is no mode, it was most likely meant as the switch's value.
    std::string switchBeforeFirst;
    // Name of the last switch read if it takes no value and no other argument has come since;
    // every non-switch word and the start of every switch clear it.
    std::string lastNoValueSwitch;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Single-dash modes such as -e, and every word after "--", land here because they do not
        // start with "--" or switches are no longer read.
        if (!switches || a.rfind("--", 0) != 0) {
            // A second mode would be taken as a file name: "-d -e x" would decrypt a
            // file named "-e". After "--" it is one.
            auto isMode = [](const std::string& m) { return m == "-e" || m == "-d" || m == "-f"; };
            // Fails only when the first entry of rest is itself a mode: in "-d a -e" the -e is
            // refused, while after "--" it is taken as a file name.
            if (switches && isMode(a) && !o.rest.empty() && isMode(o.rest.front()))
                return fail(a + " after the mode " + o.rest.front() +
                            ": a run has one mode (a file named " + a + " goes after \"--\")");
            // The first mode seen while switches are still read, kept for the --list check below.
            if (switches && isMode(a) && modeGiven.empty()) modeGiven = a;
            // Recorded only for the first word of rest, so only a switch standing right before it
            // can be named.
            if (o.rest.empty()) switchBeforeFirst = lastNoValueSwitch;
            o.rest.push_back(a);
            lastNoValueSwitch.clear();
            continue;
        }
        // Cleared before the "--" test, so in "--zip -- Notes" the --zip does not count as
        // standing before Notes.
        lastNoValueSwitch.clear();
        if (a == "--") {
            switches = false;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        // Only the first "=" splits: "--mask-ext=fixed:.a=b" gives the name "--mask-ext" and the
        // value "fixed:.a=b".
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        const Switch* s = Find(name);
        if (!s) return fail("unknown option " + a);
        // A switch with a value form and no "=" takes the next argument whole, even one starting
        // with "--"; i is advanced so that argument is not read again.
        if (s->value && !hasValue) {
            // Ends with the row's missing-value text, e.g. "--mask-name needs a value".
            if (i + 1 >= args.size()) return fail(name + " " + s->missing);
            value = args[++i];
        }
        // apply runs before the no-value test below, so "--zip=1" first sets zip and then fails
        // with "--zip takes no value".
        if (std::string error = s->apply(state, value); !error.empty()) return fail(error);
        if (!s->value && hasValue) return fail(name + " takes no value");
        // Only the first mode-bound switch is remembered; it names the error when there is no mode
        // or when the run is a listing.
        if (runSwitch.empty() && s->needsMode) runSwitch = name;
        // Switches with a value never count, since they took their value.
        if (!s->value) lastNoValueSwitch = name;
    }
    // "--zip Notes": the word is no mode, and the switch before it is what was misread.
    if (!o.list && !switchBeforeFirst.empty()) {
        const std::string mode = ModeOf(o.rest);
        // An empty mode, from no words at all, passes here and is left to the checks that follow.
        if (!mode.empty() && mode != "-e" && mode != "-d" && mode != "-f")
            return fail(switchBeforeFirst + " takes no value, and \"" + o.rest.front() +
                        "\" is not a mode: give -e PATH..., -d PATH... or -f FILE");
    }
    // The --list checks come before the no-mode check, so a listing with a run switch is named as
    // such rather than as missing a mode.
    if (o.list) {
        // Listing reads files and changes nothing: a mode or a run's setting is a mistake.
        if (!modeGiven.empty())
            return fail("--list shows files, it does not go with the mode " + modeGiven +
                        " (a file named " + modeGiven + " goes after \"--\")");
        if (!runSwitch.empty()) return fail(runSwitch + " does not go with --list");
        if (o.rest.empty()) return fail("--list needs a file or folder");
    }
    // Without a mode the program offers the integration: a run's switch there is a
    // mistake, not a question about the file manager.
    if (!runSwitch.empty() && o.rest.empty())
        return fail(runSwitch + " needs a mode and paths: -e PATH..., -d PATH... or -f FILE");
    // Each switch is valid alone; only the pair is refused.
    if (o.passwordFd >= 0 && !o.passwordFile.empty())
        return fail("--password-fd and --password-file cannot be given together");
    // Without any masking switch o.masking stays unset, which is how the options say no masking
    // was asked for.
    if (state.masking) {
        const MaskingSettingsRecord& mask = state.mask;
        // The dialog offers "remove the extension" only with a random or indexed name.
        if (mask.ExtMasking && mask.ExtRemove && !(mask.FileMasking && !mask.FileNameKeep))
            return fail(
                "--mask-ext=remove needs --mask-name=random or --mask-name=index:NAME: "
                "the original name without its extension could be mistaken for another file");
        // Copies the whole record, the dialog's starting choices included.
        o.masking = mask;
    }
    return parsed;
}

bool NoFileGiven(const Options& o) {
    // A listing needs at least one path, and nothing else decides for it.
    if (o.list) return o.rest.empty();
    const std::string mode = ModeOf(o.rest);
    // No words at all: a password switch alone counts as no file given.
    if (mode.empty()) return o.passwordFd >= 0 || !o.passwordFile.empty();
    // -f and anything that is no mode are left to other checks.
    if (mode != "-e" && mode != "-d") return false;
    // Paths start after the mode at index 1; an empty string is not a path, so -e followed only by
    // '' still counts as no file.
    for (size_t i = 1; i < o.rest.size(); ++i)
        if (!o.rest[i].empty()) return false;
    return true;
}

std::string ModeOf(const std::vector<std::string>& rest) {
    std::string joined;
    // Joins with single spaces, so {"-e", "a"} becomes "-e a" and the mode is "-e".
    for (size_t i = 0; i < rest.size(); ++i) joined += (i ? " " : "") + rest[i];
    // Words that are all empty or spaces give no mode.
    if (text::TrimSpaces(joined).empty()) return {};
    // The two characters come from the joined text as it is, without trimming.
    return joined.substr(0, 2);
}

std::string UsageErrorLine(const std::string& error) {
    return error + ". Try 'quorvane --help' for more information.";
}

// Assembled from fixed text and the SwitchLines of each group, so a switch's help comes from its
// table row; the Synopsis group is never passed to SwitchLines, so --tty shows only in the first
// lines.
std::string Usage() {
    return R"(Usage: quorvane [--tty] [OPTIONS] -e PATH...   encrypt files and folders in place
       quorvane [--tty] [OPTIONS] -d PATH...   decrypt them
       quorvane [--tty] [OPTIONS] -f FILE      decrypt one file and open it
       quorvane [--tty] --list PATH...         show what encrypted files hold
       quorvane                                choose files to encrypt or decrypt in a window
       quorvane --tty                          install or remove the file-manager integration

The terminal face runs with --tty or a password switch, and by itself when there is no
display (neither DISPLAY nor WAYLAND_DISPLAY is set). Progress goes to standard error.
With a display the window opens, with --rc4, --aes, --zip and the masking switches as
its first choices. Switches may stand anywhere before "--". A run has one mode: another
-e, -d or -f after it is wrong usage (a file of that name goes after "--"), and so are
--rc4, --aes, --zip, --no-open and the masking switches without a mode. In the terminal
(and so with a password switch) -e or -d without a path is wrong usage too ("no file
given"); in a window it opens the file chooser, and -f without a file the home view.

Password (5 to 10 characters, no spaces; asked twice when encrypting):
  read from the terminal without echo, or for scripts from
)" + SwitchLines(UsageGroup::Password) +
           R"(  A password is never taken from the command line, where other users can read it.
  A password switch is given once: a second one is wrong usage.

Looking inside encrypted files (folders are walked as a run walks them):
)" + SwitchLines(UsageGroup::Listing) +
           R"(  A file the password does not open says "wrong password", a file that is not
  encrypted "not encrypted". With a display the list opens in a window, where DECRYPT
  decrypts the files selected. Exit status 1 when a file could not be listed, save a
  plain file found in a folder (it is only named), else 0.

Opening an encrypted file (-f FILE): it is decrypted in place and opened when there is
a display; then Enter locks it again (same name, cipher and compression, with your
edits), k and Enter keeps it decrypted, and so does Ctrl-C.
)" + SwitchLines(UsageGroup::Opening) +
           R"(
Encryption settings (used with -e only):
)" + SwitchLines(UsageGroup::Encryption) +
           R"(  Output-name masking (any of these switches masking on):
)" + SwitchLines(UsageGroup::Masking) +
           R"(
Questions:
)" + SwitchLines(UsageGroup::Questions) +
           R"(Other:
)" + SwitchLines(UsageGroup::Other) +
           R"(
A copy started while another one runs offers its -e/-d paths to that one. When it
takes them (same mode, waiting for its password or not past its last file), this copy
prints what became of each file and ends 0 only when all were done, 1 otherwise or
when the other copy ended before it reported. When it refuses them, this copy
processes them itself. A copy given --password-fd or --password-file always runs its
own batch.
Ctrl-C stops the run: the file in work is abandoned and its input left as it was.
After a run that was killed, the next run in that folder settles what it left: an
input whose result the dead run had placed whole is removed, as it would have been
("ENCRYPTED BY AN INTERRUPTED RUN, ORIGINAL NOW REMOVED"), parts whose input is whole
are removed, and anything else is kept as "name (interrupted run).ext" and named.
Files named like a run's own (name.QRVN-OO, name.QRVN-ZZ, .qrvn-move-*) are touched
only beside a dead run's work folder; otherwise they are yours, and processed like any
file when named. A decrypted file is never given such a name: it is saved beside it.
An input is removed only if it is still the file that was read: one changed meanwhile
stays beside its result ("FILE CHANGED WHILE IN WORK"). Two copies working in one
folder never take the same file: one that another copy is working on is left to it
("IN WORK BY ANOTHER RUN").
A result never replaces a file: when its name is taken it is saved beside it as
"name (2).ext" and the run log says so.
A stored name that would make a hidden file, from an encrypted file whose own name
does not begin with it, is asked about first (--yes/--no answer it; Enter is No).
Exit status: 0 every file was processed; 1 some file was not (skipped as already
encrypted or not encrypted, a link, kept at your word, refused, failed, in work by
another copy, saved under another name, or its input could not be removed or changed
meanwhile: each is named at the end, counted by the summary, and in the run log; or a
file -f opened was not locked again); 2 stopped; 64 wrong usage, and a password longer
than 10 characters (it is never cut).
)";
}

bool WantsTerminal(int argc, char** argv) {
    // argv[0] is the program name and is dropped; argc 0 gives an empty list rather than a range
    // past argv's end.
    const ParsedCommandLine parsed =
        ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version are answered on the terminal without a window;
    // a password for scripts means a script runs the program.
    const Options& o = parsed.options;
    // Any of these picks the terminal at once, before the display variables are looked at.
    if (!parsed.error.empty() || o.help || o.version || o.tty || o.passwordFd >= 0 ||
        !o.passwordFile.empty())
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A set, non-empty DISPLAY or WAYLAND_DISPLAY alone is enough for the window.
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

}  // namespace qrvn::app
