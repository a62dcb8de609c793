#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "terminal/TerminalView.h"

namespace qrvn::app {
namespace {

TEST(TerminalOptions, SwitchesLeaveOnlyTheModeAndPathsForTheLogic) {
    const auto p = ParseTerminalOptions(
        {"--tty", "--aes", "-e", "a b.txt", "--zip", "--password-fd", "7", "--", "--zip", "-d"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.aes);
    EXPECT_TRUE(p.options.zip);
    EXPECT_EQ(p.options.passwordFd, 7);
    EXPECT_FALSE(p.options.masking);
    // After "--" even switch-like names are paths.
    EXPECT_EQ(p.options.rest, (std::vector<std::string>{"-e", "a b.txt", "--zip", "-d"}));
    EXPECT_EQ(TerminalMode(p.options.rest), "-e");
    EXPECT_EQ(TerminalMode({}), "");
    EXPECT_EQ(TerminalMode({" "}), "");
}

TEST(TerminalOptions, MaskingSwitchesFillTheRecordAsTheOptionsDialogWould) {
    auto p = ParseTerminalOptions({"--mask-name=index:F_", "--mask-ext", "fixed:.dat", "-e"});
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
    p = ParseTerminalOptions({"--mask", "-e"});
    ASSERT_TRUE(p.options.masking);
    EXPECT_FALSE(p.options.masking->FileMasking || p.options.masking->ExtMasking);
    EXPECT_TRUE(p.options.masking->FileNameKeep && p.options.masking->ExtKeep);
    EXPECT_EQ(p.options.masking->ManualFileName, "FILE_NAME_EXAMPLE_");
    EXPECT_EQ(p.options.masking->ManualExtName, ".EXT_EXAMPLE");

    EXPECT_EQ(ParseTerminalOptions({"--mask-name=random", "--mask-ext=remove", "-e"}).error, "");
    p = ParseTerminalOptions({"--mask-ext=fixed", "-e"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.masking->ManualExtName, ".EXT_EXAMPLE");
}

TEST(TerminalOptions, BadSwitchesAreRefusedWithAReason) {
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
        EXPECT_NE(ParseTerminalOptions(args).error, "") << args.front();
    }
}

TEST(TerminalOptions, OneModePerRunAndARunsSwitchesOnlyWithOne) {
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
    };
    for (const Case& c : cases) {
        const std::string error = ParseTerminalOptions(c.args).error;
        if (c.error.empty())
            EXPECT_EQ(error, "") << ::testing::PrintToString(c.args);
        else
            EXPECT_NE(error.find(c.error), std::string::npos)
                << ::testing::PrintToString(c.args) << ": " << error;
    }
}

TEST(TerminalOptions, NoFileGivenWhenAModeOrAScriptsPasswordHasNoPath) {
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
        const auto p = ParseTerminalOptions(args);
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(NoFileGiven(p.options), expected) << ::testing::PrintToString(args);
    }
}

TEST(TerminalView, StatusLineFitsTheTerminalAndKeepsTheNameEnd) {
    EXPECT_EQ(TextBar(0, 4), "[....]");
    EXPECT_EQ(TextBar(50, 4), "[##..]");
    EXPECT_EQ(TextBar(150, 4), "[####]");
    EXPECT_EQ(TextBar(-5, 4), "[....]");

    const std::string path = "/home/user/d\xC3\xA9j\xC3\xA0/tr\xC3\xA8s-long-nom.txt";
    const std::string full = StatusLine(40, 10, path, 0);
    EXPECT_NE(full.find(" 40%"), std::string::npos);
    EXPECT_NE(full.find(" 10%"), std::string::npos);
    EXPECT_EQ(full.substr(full.size() - path.size()), path);
    for (size_t columns : {10u, 30u, 50u, 70u, 74u, 80u, 200u}) {
        const std::string line = StatusLine(40, 10, path, columns);
        size_t width = 0;
        for (unsigned char c : line) width += (c & 0xC0) != 0x80;
        EXPECT_LT(width, columns) << columns;
        if (columns < 50) continue;
        // Never half a character, and the name's end survives every cut.
        EXPECT_NE(line.find(" 40%"), std::string::npos) << columns;
        EXPECT_NE(line.find("nom.txt"), std::string::npos) << columns;
        const size_t cut = line.find("  ...");
        if (cut != std::string::npos) {
            EXPECT_NE(static_cast<unsigned char>(line[cut + 5]) & 0xC0, 0x80u) << columns;
        }
    }
}

}  // namespace
}  // namespace qrvn::app
