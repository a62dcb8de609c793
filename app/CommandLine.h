#pragma once
// The program's switches, shared by both faces. They are taken out of the argument list
// before the logic sees it, so the logic gets only its mode and paths ("-e PATH...").
// Every switch is one row of Switches(): the parser, the usage text and, through a test,
// the bash completion and the manual page follow that table.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "masking/MaskingSettings.h"

namespace qrvn::app {

struct Options {
    bool help = false;
    bool version = false;
    bool tty = false;
    bool aes = false;  // cipher 2 instead of RC4
    bool zip = false;
    // "--list PATH...": show what encrypted files hold instead of a run; `rest` holds the
    // paths.
    bool list = false;
    // "-f": decrypt and wait to lock again, without starting a viewer.
    bool noOpen = false;
    // Where a script's password comes from; never the command line, which others can read.
    int passwordFd = -1;
    std::string passwordFile;
    // The answer to every question; unset: ask on the terminal, or fail without one.
    std::optional<bool> answer;
    // Output-name masking; unset when no masking switch was given.
    std::optional<MaskingSettingsRecord> masking;
    // What the logic gets: the mode and its paths.
    std::vector<std::string> rest;
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // empty when the arguments were understood
};

// What a switch does to the options while they are read.
struct SwitchParse;

// Where the usage text lists a switch.
enum class UsageGroup {
    Synopsis,  // in the first lines only
    Password,
    Listing,
    Opening,
    Encryption,
    Masking,
    Questions,
    Other,
};

struct Switch {
    const char* name;  // "--zip"
    // How the usage shows its value (" N", "=keep|random"); nullptr: it takes none.
    const char* value;
    // What it says when its value is missing ("needs a file name").
    const char* missing;
    // Meaningful only for a run in a mode: wrong usage without one.
    bool needsMode;
    UsageGroup group;
    // Its lines in the usage text; empty: it shares the line of the switch after it.
    const char* help;
    // Applies the switch; a usage error, or empty. nullptr for "--", which the parser
    // reads itself.
    std::string (*apply)(SwitchParse& parse, const std::string& value);
};

// Every switch, in the order the usage lists them.
std::span<const Switch> Switches();

// Reads argv[1..]; "--" ends the switches, so a file named "--zip" can still be given.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string Usage();

// What wrong usage says, in one line: the error, and where the usage is.
std::string UsageErrorLine(const std::string& error);

// The mode the logic will read: the first two characters of the remaining arguments, or
// empty.
std::string ModeOf(const std::vector<std::string>& rest);

// "-e" or "-d" without a path, or a password for a script without a mode: the terminal
// face says "no file given" rather than wait for other copies, which a copy with its own
// password never takes paths from.
bool NoFileGiven(const Options& o);

// True when the terminal face is asked for (--tty, a password switch), when the switches
// only ask for text (--help, --version, a usage error), or when no display is there.
bool WantsTerminal(int argc, char** argv);

}  // namespace qrvn::app
