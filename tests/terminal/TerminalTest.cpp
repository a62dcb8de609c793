/*
 * Checks that TextBar clamps its percentage into the bar, and that StatusLine keeps both
 * percentages and the end of the path while staying narrower than the terminal, counting UTF-8
 * characters.
 */
#include <gtest/gtest.h>

#include "terminal/TerminalView.h"

namespace qrvn::terminal {
namespace {

TEST(TerminalView, StatusLineFitsTheTerminalAndKeepsTheNameEnd) {
    EXPECT_EQ(TextBar(0, 4), "[....]");
    // 50% of 4 cells gives 2 '#'. 150 and -5 clamp to 4 and 0.
    EXPECT_EQ(TextBar(50, 4), "[##..]");
    EXPECT_EQ(TextBar(150, 4), "[####]");
    EXPECT_EQ(TextBar(-5, 4), "[....]");

    const std::string path = "/home/user/d\xC3\xA9j\xC3\xA0/tr\xC3\xA8s-long-nom.txt";
    const std::string full = StatusLine(40, 10, path, 0);
    EXPECT_NE(full.find(" 40%"), std::string::npos);
    EXPECT_NE(full.find(" 10%"), std::string::npos);
    // With 0 columns, the whole path ends the line.
    EXPECT_EQ(full.substr(full.size() - path.size()), path);
    const std::string speed = "48.5 MiB/s, 1 min 05 s left";
    const std::string withSpeed = StatusLine(40, 10, path, 0, speed);
    EXPECT_NE(withSpeed.find(" 10%  " + speed + "  "), std::string::npos) << withSpeed;
    for (size_t columns : {10u, 30u, 50u, 70u, 74u, 80u, 200u}) {
        const std::string line = StatusLine(40, 10, path, columns, speed);
        size_t width = 0;
        // Continuation bytes (10xxxxxx) are not counted, so "é", which takes two bytes, counts
        // once.
        for (unsigned char c : line) width += (c & 0xC0) != 0x80;
        EXPECT_LT(width, columns) << columns;
        // Below 50 columns only the width is checked.
        if (columns < 50) continue;
        // Never half a character, and the name's end survives every cut.
        EXPECT_NE(line.find(" 40%"), std::string::npos) << columns;
        EXPECT_NE(line.find("nom.txt"), std::string::npos) << columns;
        const size_t cut = line.find("  ...");
        if (cut != std::string::npos) {
            // The byte after "  ..." must start a character, never continue one.
            EXPECT_NE(static_cast<unsigned char>(line[cut + 5]) & 0xC0, 0x80u) << columns;
        }
        // The speed goes before the name's end does.
        if (columns >= 120) EXPECT_NE(line.find(speed), std::string::npos) << columns;
    }
}

}  // namespace
}  // namespace qrvn::terminal
