/*
 * Checks the conversion between UTF-8 and single-byte code pages: every nonzero byte round-trips
 * through the default page, characters outside a page become "?", a second page can be chosen, and
 * cutting keeps UTF-8 characters whole.
 */
#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace qrvn::text {
namespace {

TEST(TextCodec, Windows1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(ToSingleByte(FromSingleByte(all)), all);
    EXPECT_EQ(ToSingleByte("\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(ToSingleByte("\xE4\xB8\xAD"), "?");     // not in the code page
    EXPECT_FALSE(Representable("ab\xE4\xB8\xAD"));
    EXPECT_TRUE(Representable("caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST(TextCodec, Ibm437) {
    EXPECT_EQ(ToSingleByte("\xC3\xA9", CodePage::Ibm437), "\x82");
    EXPECT_EQ(FromSingleByte("\x82", CodePage::Ibm437), "\xC3\xA9");
}

TEST(TextCodec, CutKeepsCharactersWhole) {
    // A limit of 3 would split the two-byte character after "ab", so the cut steps back to 2
    // bytes.
    EXPECT_EQ(CutOnCharBoundary("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(CutOnCharBoundary("ab\xC3\xA9", 4), "ab\xC3\xA9");
    EXPECT_EQ(CutOnCharBoundary("abcdef", 4), "abcd");
    EXPECT_EQ(CutOnCharBoundary("ab\x80\x80\x80\x80", 4), "ab\x80\x80");  // not UTF-8
}

}  // namespace
}  // namespace qrvn::text
