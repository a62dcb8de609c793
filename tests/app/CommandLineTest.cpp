// The command line: what the switches leave for the logic, the errors they are refused
// with, and the one table that the usage, the bash completion and the manual page follow.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/CommandLine.h"
#include "support/TempDir.h"

namespace qrvn::app {
namespace {

TEST(CommandLine, SwitchesLeaveOnlyTheModeAndPathsForTheLogic) {
    const auto p = ParseCommandLine(
        {"--tty", "--aes", "-e", "a b.txt", "--zip", "--password-fd", "7", "--", "--zip", "-d"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.aes);
    EXPECT_TRUE(p.options.zip);
    EXPECT_EQ(p.options.passwordFd, 7);
    EXPECT_FALSE(p.options.masking);
    // After "--" even switch-like names are paths.
    EXPECT_EQ(p.options.rest, (std::vector<std::string>{"-e", "a b.txt", "--zip", "-d"}));
    EXPECT_EQ(ModeOf(p.options.rest), "-e");
    EXPECT_EQ(ModeOf({}), "");
    EXPECT_EQ(ModeOf({" "}), "");
}

TEST(CommandLine, MaskingSwitchesFillTheRecordAsTheOptionsDialogWould) {
    auto p = ParseCommandLine({"--mask-name=index:F_", "--mask-ext", "fixed:.dat", "-e"});
    ASSERT_EQ(p.error, "");
    ASSERT_TRUE(p.options.masking);
    const MaskingSettingsRecord& m = *p.options.masking;
    EXPECT_TRUE(m.FileMasking && m.FileNamePanelEnabled && m.FileNameIndexed);
    EXPECT_FALSE(m.FileNameKeep || m.FileNameRandom);
    EXPECT_EQ(m.ManualFileName, "F_");
    EXPECT_TRUE(m.ExtMasking && m.ExtNamePanelEnabled && m.ExtManual);
    EXPECT_FALSE(m.ExtKeep || m.ExtRemove || m.ExtRandom);
    EXPECT_EQ(m.ManualExtName, ".dat");
    EXPECT_TRUE(m.AddQrvnExt);
    EXPECT_FALSE(m.MaskingEnabled);  // only the checks switch it on

    // The dialog's defaults: both rules off, keep, keep, ".QRVN" added.
    p = ParseCommandLine({"--mask", "-e"});
    ASSERT_TRUE(p.options.masking);
    EXPECT_FALSE(p.options.masking->FileMasking || p.options.masking->ExtMasking);
    EXPECT_TRUE(p.options.masking->FileNameKeep && p.options.masking->ExtKeep);
    EXPECT_EQ(p.options.masking->ManualFileName, "FILE_NAME_EXAMPLE_");
    EXPECT_EQ(p.options.masking->ManualExtName, ".EXT_EXAMPLE");

    EXPECT_EQ(ParseCommandLine({"--mask-name=random", "--mask-ext=remove", "-e"}).error, "");
    p = ParseCommandLine({"--mask-ext=fixed", "-e"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.masking->ManualExtName, ".EXT_EXAMPLE");
}

TEST(CommandLine, BadSwitchesAreRefusedWithAReason) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"--zip=1"},
             {"--password-fd"},
             {"--password-fd", "-1"},
             {"--password-fd", "3x"},
             {"--password-file"},
             {"--password-fd", "3", "--password-file", "f"},
             {"--yes", "--no"},
             {"--mask-name=other"},
             {"--mask-name=index:" + std::string(101, 'x')},
             {"--mask-ext=fixed:." + std::string(50, 'x')},
             {"--mask-ext=remove"},
             {"--mask-name=keep", "--mask-ext=remove"},
         }) {
        EXPECT_NE(ParseCommandLine(args).error, "") << args.front();
    }
}

TEST(CommandLine, OneModePerRunAndARunsSwitchesOnlyWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of it; empty: accepted
    };
    const Case cases[] = {
        {{"-d", "-e", "x"}, "-e after the mode -d"},
        {{"-e", "x", "-e", "y"}, "-e after the mode -e"},
        {{"-e", "x", "-f"}, "-f after the mode -e"},
        {{"-f", "-d", "x.QRVN"}, "-d after the mode -f"},
        {{"-d", "--", "-e"}, ""},  // after "--", a file named -e
        {{"x", "-e"}, ""},         // no mode first: the unknown mode is said later
        {{"--aes"}, "--aes needs a mode"},
        {{"--rc4", "--yes"}, "--rc4 needs a mode"},
        {{"--zip"}, "--zip needs a mode"},
        {{"--mask-name=random"}, "--mask-name needs a mode"},
        {{"--no-qrvn-ext"}, "--no-qrvn-ext needs a mode"},
        {{"--no-open"}, "--no-open needs a mode"},
        {{"--yes"}, ""},  // answers the integration's question
        {{"--tty"}, ""},
        {{"--aes", "-e", "x"}, ""},
        // A word meant as a switch's value names the switch, not an "unknown mode".
        {{"--zip", "Notes"}, "--zip takes no value, and \"Notes\" is not a mode"},
        {{"--tty", "notes.txt", "-e"}, "--tty takes no value"},
        {{"--zip", "-e", "Notes"}, ""},
        {{"--list", "Notes"}, ""},
        // Listing changes nothing: no mode, no run's settings, and something to list.
        // One password from one source: the last of two would win unseen.
        {{"--password-file", "a", "--password-file", "b", "-e", "x"},
         "--password-file given twice"},
        {{"--password-fd=3", "--password-fd", "3", "-e", "x"}, "--password-fd given twice"},
        {{"--list", "a", "b"}, ""},
        {{"--tty", "--password-file", "pw", "--list", "a"}, ""},
        {{"--list", "--", "-e"}, ""},
        {{"--list", "-d", "x"}, "does not go with the mode -d"},
        {{"-e", "x", "--list"}, "does not go with the mode -e"},
        {{"--list", "--zip", "x"}, "--zip does not go with --list"},
        {{"--list"}, "--list needs a file or folder"},
    };
    for (const Case& c : cases) {
        const std::string error = ParseCommandLine(c.args).error;
        if (c.error.empty())
            EXPECT_EQ(error, "") << ::testing::PrintToString(c.args);
        else
            EXPECT_NE(error.find(c.error), std::string::npos)
                << ::testing::PrintToString(c.args) << ": " << error;
    }
}

TEST(CommandLine, NoFileGivenWhenAModeOrAScriptsPasswordHasNoPath) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"-e"}, true},
        {{"--tty", "-d"}, true},
        {{"-e", ""}, true},  // an empty $FILES, quoted
        {{"--password-file", "pw"}, true},
        {{"--password-fd", "3"}, true},
        {{"--password-file", "pw", "-e"}, true},
        {{}, false},  // the integration's question
        {{"--tty"}, false},
        {{"-e", "", "x"}, false},
        {{"--password-file", "pw", "-d", "x"}, false},
        {{"-f"}, false},  // said by the "-f" rule itself
    };
    for (const auto& [args, expected] : cases) {
        const auto p = ParseCommandLine(args);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(NoFileGiven(p.options), expected) << ::testing::PrintToString(args);
    }
}

// The switches a text names: each match of pattern, with "\\-" read as "-" and a
// trailing "=" dropped.
std::set<std::string> Named(const std::string& text, const std::string& pattern) {
    std::set<std::string> names;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        std::string name = std::regex_replace(it->str(), std::regex(R"(\\-)"), "-");
        if (name.back() == '=') name.pop_back();
        names.insert(name);
    }
    return names;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return {};
    const size_t b = text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// A switch added to the table and forgotten in one of the places a person looks for it
// fails here, as does one left behind in them after it went.
TEST(CommandLine, EverySwitchIsParsedListedCompletedAndDocumented) {
    const std::string usage = Usage();
    // The command as it is installed, in every line of the synopsis.
    EXPECT_EQ(usage.rfind("Usage: quorvane ", 0), 0u);
    EXPECT_EQ(usage.find("Quorvane ["), std::string::npos);
    std::set<std::string> table;
    for (const Switch& s : Switches()) {
        const std::string name = s.name;
        table.insert(name);
        EXPECT_TRUE(std::regex_search(usage, std::regex("(^|[^\\w-])" + name + "([^\\w-]|$)")))
            << name << " is not in the usage text";
        if (!s.apply) continue;  // "--", which the parser reads itself
        if (s.value)
            EXPECT_EQ(ParseCommandLine({name}).error, name + " " + s.missing);
        else
            EXPECT_EQ(ParseCommandLine({name + "=x", "-e", "f"}).error, name + " takes no value");
    }

    const std::string source = QRVN_SOURCE_DIR;
    const std::string completion =
        qrvn::test::ReadFileBytes(source + "/packaging/quorvane.bash-completion");
    // The words offered after a dash.
    const std::string offered = Between(completion, "compgen -W '-e", "'");
    EXPECT_EQ(Named(offered, R"(--[a-z0-9-]*=?)"), table) << "bash completion: " << offered;
    // A switch that takes a value completes the value, or stops there.
    for (const Switch& s : Switches())
        if (s.value)
            EXPECT_TRUE(std::regex_search(completion,
                                          std::regex(std::string(R"(\n\s*)") + s.name + R"(\))")))
                << s.name << " has no case in the bash completion";

    const std::string page = qrvn::test::ReadFileBytes(source + "/packaging/quorvane.1");
    std::string items;  // the line after each .TP of the OPTIONS section
    const std::string options = Between(page, "\n.SH OPTIONS", "\n.SH EXIT");
    for (size_t p = 0; (p = options.find("\n.TP\n", p)) != std::string::npos;) {
        p += 5;
        items += options.substr(p, options.find('\n', p) - p) + "\n";
    }
    EXPECT_EQ(Named(items, R"(\\-\\-(\\-|[a-z0-9])*)"), table) << "manual page:\n" << items;
}

}  // namespace
}  // namespace qrvn::app
