#include <gtest/gtest.h>

#include "app/RunSummary.h"

namespace qrvn::app {
namespace {

TEST(RunSummary, SizesAndTimesReadAsPeopleWriteThem) {
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"},  // not "1024.0 KiB"
        {12ull << 20, "12.0 MiB"},
        {1288490189ull, "1.2 GiB"},
        {5ull << 40, "5.0 TiB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
    const std::pair<double, const char*> times[] = {
        {0, "0.0 s"}, {4.06, "4.1 s"}, {59.96, "1 min 00 s"}, {125.4, "2 min 05 s"}, {-1, "0.0 s"},
    };
    for (const auto& [seconds, text] : times) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(RunSummary, CountsEachOutcomeOnce) {
    using K = FileResult::Kind;
    const std::vector<FileResult> mixed = {
        {"/a", K::Done, ""},
        {"/b", K::Renamed, "NAME ALREADY TAKEN"},
        {"/c", K::Done, "/c.QRVN -> .c"},
        {"/d", K::Skipped, "ALREADY ENCRYOPTED: /d"},
        {"/e", K::Failed, "PASSWORD_ERROR: /e"},
        {"/f", K::NotRemoved, "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: /f"},
    };
    // Every input in exactly one part, so that the line says what the exit status says.
    RunTotals enc{true, false, 1288490189ull, 4.1};
    EXPECT_EQ(SummaryLine(mixed, enc),
              "2 files encrypted, 1 saved under another name, 1 not removed, 1 skipped (already "
              "encrypted), 1 error - 1.2 GiB in 4.1 s");
    // An error of the run itself (its work folder) is an error too.
    enc.runErrors = 1;
    EXPECT_EQ(ErrorCount(mixed, enc), 2u);
    EXPECT_EQ(SummaryLine({{"/a", K::Done, ""}}, enc),
              "1 file encrypted, 1 error - 1.2 GiB in 4.1 s");
    // A file whose access rights were not all kept counts against the exit status, so the
    // line names it.
    RunTotals rights{true, false, 10, 0.04};
    rights.rightsNotKept = 1;
    EXPECT_EQ(SummaryLine({{"/a", K::Done, "ACCESS RIGHTS NOT KEPT: /a.QRVN - acl"}}, rights),
              "1 file encrypted, 1 with access rights not kept, 0 errors - 10 B in 0.0 s");
    // Decryption; no skipped part when nothing was skipped; one file is "file".
    const RunTotals dec{false, false, 10, 0.04};
    EXPECT_EQ(SummaryLine({{"/a", K::Done, ""}}, dec),
              "1 file decrypted, 0 errors - 10 B in 0.0 s");
    EXPECT_EQ(SummaryLine({{"/a", K::Skipped, "NOT ENCRYPTED: /a"}}, dec),
              "0 files decrypted, 1 skipped (not encrypted), 0 errors - 10 B in 0.0 s");
    // A link left alone and a file kept at the person's word are no errors, and each is
    // said for what it is (the exit status still says not everything was processed).
    EXPECT_EQ(SummaryLine({{"/a", K::Skipped, "NOT PROCESSED, SYMBOLIC LINK: /a"},
                           {"/b", K::Kept, "NOT DECRYPTED, HIDDEN NAME REFUSED: /b -> .b"},
                           {"/c", K::Skipped, "NOT ENCRYPTED: /c"},
                           {"/d", K::Skipped, "NOT PROCESSED, SYMBOLIC LINK: /d"}},
                          dec),
              "0 files decrypted, 1 skipped (not encrypted), 2 links skipped, 1 kept at your "
              "word, 0 errors - 10 B in 0.0 s");
    // A stop says how far the run got: every result in place counts.
    EXPECT_EQ(SummaryLine(mixed, {true, true, 0, 9}), "stopped: 4 of 6 files done");
}

}  // namespace
}  // namespace qrvn::app
