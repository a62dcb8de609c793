#pragma once
// The terminal face's own switches. They are taken out of the argument list before the
// window logic sees it, so the logic gets only its mode and paths ("-e PATH...").
#include <optional>
#include <string>
#include <vector>

#include "masking/MaskingSettings.h"

namespace qrvn::app {

struct TerminalOptions {
    bool help = false;
    bool version = false;
    bool tty = false;
    bool aes = false;  // cipher 2 instead of RC4
    bool zip = false;
    // "-f": decrypt and wait to lock again, without starting a viewer.
    bool noOpen = false;
    // Where a script's password comes from; never the command line, which others can read.
    int passwordFd = -1;
    std::string passwordFile;
    // The answer to every question; unset: ask on the terminal, or fail without one.
    std::optional<bool> answer;
    // Output-name masking; unset when no masking switch was given.
    std::optional<MaskingSettingsRecord> masking;
    // What the window logic gets: the mode and its paths.
    std::vector<std::string> rest;
};

struct ParsedTerminalOptions {
    TerminalOptions options;
    std::string error;  // empty when the arguments were understood
};

// Reads argv[1..]; "--" ends the switches, so a file named "--zip" can still be given.
ParsedTerminalOptions ParseTerminalOptions(const std::vector<std::string>& args);

std::string TerminalUsage();

// The mode the window logic will read: the first two characters of the remaining
// arguments, or empty.
std::string TerminalMode(const std::vector<std::string>& rest);

// "-e" or "-d" without a path, or a password for a script without a mode: the terminal
// face says "no file given" rather than wait for other copies, which a copy with its own
// password never takes paths from.
bool NoFileGiven(const TerminalOptions& o);

// The advanced options dialog's OK with these settings: its checks and messages (through
// MsgWarning, MsgQuestion and MsgInfo). True when the settings are in force
// (MaskingEnabled); otherwise masking stays off.
bool ApplyMaskingSettings(const MaskingSettingsRecord& settings);

// True when the terminal face is asked for (--tty, a password switch), when the switches
// only ask for text (--help, --version, a usage error), or when no display is there.
bool WantsTerminal(int argc, char** argv);

}  // namespace qrvn::app
