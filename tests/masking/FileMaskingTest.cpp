/*
 * Tests the masked destination name built by GetDestMaskFileName, and its helpers
 * SplitPathFileName, GenerateRandomString, RandomExtensionTable and GetRandomExtension. Each test
 * writes the global mVars::MaskingSettings, usually through the Settings helper, which the fixture
 * resets before and after every test so no choice leaks between tests. It then asks for a name
 * inside a temporary folder and compares the full path returned, an empty string meaning refusal.
 * The log folder captured by ScopedLogDir shows which calls logged: successes and refusals of
 * taken names leave it empty, and a failed split or a slash in a fixed part leave entries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "masking/mFileMasking.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using namespace mFileMasking;
using test::ReadFileBytes;
using test::ScopedLogDir;
using test::TempDir;
using test::WriteFileBytes;

// One choice per group; None sets none of that group's flags.
enum class Name { Keep, Random, Indexed, None };
enum class Ext { Keep, Remove, Random, Manual, None };

// Sets MaskingEnabled true and makes each panel flag equal to its masking switch. Every Name or
// Ext value except None sets exactly one flag of its group.
MaskingSettingsRecord Settings(bool fileMasking, Name name, std::string manualName, bool extMasking,
                               Ext ext, std::string manualExt, bool qrvn) {
    MaskingSettingsRecord s;
    s.MaskingEnabled = true;
    s.FileMasking = s.FileNamePanelEnabled = fileMasking;
    s.ExtMasking = s.ExtNamePanelEnabled = extMasking;
    s.AddQrvnExt = qrvn;
    s.FileNameKeep = name == Name::Keep;
    s.FileNameRandom = name == Name::Random;
    s.FileNameIndexed = name == Name::Indexed;
    s.ManualFileName = std::move(manualName);
    s.ExtKeep = ext == Ext::Keep;
    s.ExtRemove = ext == Ext::Remove;
    s.ExtRandom = ext == Ext::Random;
    s.ExtManual = ext == Ext::Manual;
    s.ManualExtName = std::move(manualExt);
    return s;
}

// The fixture clears MaskingSettings on both sides of each test; ErrorLog returns what the
// captured log folder holds.
class FileMaskingTest : public ::testing::Test {
  protected:
    void SetUp() override { mVars::MaskingSettings = {}; }
    void TearDown() override { mVars::MaskingSettings = {}; }
    std::string ErrorLog() const { return logs.ErrorLog(); }
    ScopedLogDir logs;
    TempDir dir;
};

// Examples: "x.DOC" with fixed name "FILE_NAME_EXAMPLE_" and index 3 gives "FILE_NAME_EXAMPLE_3" +
// ".doc" + ".QRVN". Index -2 after "N" gives "N-2". A name option counts only while file masking
// is on, and an extension option only while extension masking is on.
TEST_F(FileMaskingTest, DeterministicRulesGiveTheExpectedName) {
    struct Case {
        const char* what;
        MaskingSettingsRecord settings;
        std::string file;
        int32_t index;
        std::string expected;  // name within the folder
    };
    const Case cases[] = {
        {"kept extension is lower case, suffix added",
         Settings(false, Name::Keep, "", false, Ext::Keep, "", true), "Report.PDF", 1,
         "Report.pdf.QRVN"},
        {"no suffix", Settings(false, Name::Keep, "", false, Ext::Keep, "", false), "Report.PDF", 1,
         "Report.pdf"},
        {"nothing changes", Settings(false, Name::Keep, "", false, Ext::Keep, "", false),
         "report.pdf", 1, "report.pdf"},
        {"no dot", Settings(false, Name::Keep, "", false, Ext::Keep, "", true), "README", 1,
         "README.QRVN"},
        {"last dot only", Settings(false, Name::Keep, "", false, Ext::Keep, "", true),
         "archive.tar.GZ", 1, "archive.tar.gz.QRVN"},
        {"dot file", Settings(false, Name::Keep, "", false, Ext::Keep, "", true), ".Profile", 1,
         ".profile.QRVN"},
        {"fixed name with index",
         Settings(true, Name::Indexed, "FILE_NAME_EXAMPLE_", true, Ext::Keep, "", true), "x.DOC", 3,
         "FILE_NAME_EXAMPLE_3.doc.QRVN"},
        {"empty fixed name gives the index alone",
         Settings(true, Name::Indexed, "", true, Ext::Manual, ".bin", false), "x.DOC", 12,
         "12.bin"},
        {"negative index", Settings(true, Name::Indexed, "N", false, Ext::Keep, "", false), "a.txt",
         -2, "N-2.txt"},
        {"fixed extension without a dot",
         Settings(false, Name::Keep, "", true, Ext::Manual, "EXT", false), "Report.pdf", 1,
         "ReportEXT"},
        {"extension removed", Settings(false, Name::Keep, "", true, Ext::Remove, "", false),
         "Report.pdf", 1, "Report"},
        {"name options ignored while file masking is off",
         Settings(false, Name::Indexed, "Z", false, Ext::Keep, "", true), "Report.pdf", 7,
         "Report.pdf.QRVN"},
        {"kept name gets no digits", Settings(true, Name::Keep, "Z", false, Ext::Keep, "", true),
         "Report.pdf", 7, "Report.pdf.QRVN"},
        {"extension options ignored while extension masking is off",
         Settings(false, Name::Keep, "", false, Ext::Manual, ".x", false), "Report.PDF", 1,
         "Report.pdf"},
    };
    for (const Case& c : cases) {
        mVars::MaskingSettings = c.settings;
        // No separator is added between dir.path() and the name, so the expected value is the
        // folder path followed directly by the leaf.
        EXPECT_EQ(GetDestMaskFileName(dir.path(), c.file, c.index), dir.path() + c.expected)
            << c.what;
    }
    EXPECT_EQ(ErrorLog(), "");
}

// With several flags of a group set, the later choice wins: Indexed over Random and Keep gives
// "F4", and Manual over Remove and Random gives ".m".
TEST_F(FileMaskingTest, LaterChoiceOverridesEarlier) {
    MaskingSettingsRecord s = Settings(true, Name::Keep, "F", true, Ext::Keep, ".m", false);
    s.FileNameRandom = s.FileNameIndexed = true;
    s.ExtRemove = s.ExtRandom = s.ExtManual = true;
    mVars::MaskingSettings = s;
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "a.txt", 4), dir.path() + "F4.m");
    // No choice at all leaves the part empty.
    mVars::MaskingSettings = Settings(true, Name::None, "", true, Ext::None, "", true);
    // An empty name and an empty extension leave only the ".QRVN" suffix.
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "a.txt", 4), dir.path() + ".QRVN");
}

// With MaskingEnabled false, the result is empty even though every other option asks for masking,
// and nothing is logged.
TEST_F(FileMaskingTest, MaskingOffGivesEmptyWhateverElseIsSet) {
    mVars::MaskingSettings = Settings(true, Name::Random, "", true, Ext::Random, "", true);
    mVars::MaskingSettings.MaskingEnabled = false;
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "a.txt", 1), "");
    EXPECT_EQ(ErrorLog(), "");
}

// A taken target, whether a file or a folder, is refused quietly; the caller must pick another
// index, as index 5 shows.
TEST_F(FileMaskingTest, ExistingTargetGivesEmptyWithoutLogEntry) {
    mVars::MaskingSettings =
        Settings(true, Name::Indexed, "FILE_NAME_EXAMPLE_", true, Ext::Keep, "", true);
    WriteFileBytes(dir / "FILE_NAME_EXAMPLE_3.doc.QRVN", "x");
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "x.DOC", 3), "");
    // A folder of that name is taken as well; the index is never raised to dodge it.
    ASSERT_EQ(::mkdir((dir / "FILE_NAME_EXAMPLE_4.doc.QRVN").c_str(), 0700), 0);
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "x.DOC", 4), "");
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "x.DOC", 5),
              dir.path() + "FILE_NAME_EXAMPLE_5.doc.QRVN");
    EXPECT_EQ(ErrorLog(), "");
}

// "abc." has its only dot at the end, so the split fails. The split logs first and
// GetDestMaskFileName logs after it, each entry closed by a blank line.
TEST_F(FileMaskingTest, NameEndingInItsOnlyDotLogsSplitThenCaller) {
    mVars::MaskingSettings = Settings(false, Name::Keep, "", false, Ext::Keep, "", true);
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "abc.", 1), "");
    const std::string log = ErrorLog();
    const auto split = log.find("mFileMasking.SplitPathFileName()\r\n");
    const auto dest = log.find("mFileMasking.GetDestMaskFileName()\r\n");
    ASSERT_NE(split, std::string::npos) << log;
    ASSERT_NE(dest, std::string::npos) << log;
    EXPECT_LT(split, dest);
    // Exactly two entries, each ending with an empty line.
    size_t entries = 0;
    // Counts non-overlapping "\r\n\r\n" separators by jumping 4 characters past each one found.
    for (size_t p = 0; (p = log.find("\r\n\r\n", p)) != std::string::npos; p += 4) ++entries;
    EXPECT_EQ(entries, 2u) << log;
}

// The refusal is logged by GetDestMaskFileName before any split, so no "Split" entry appears in
// the log.
TEST_F(FileMaskingTest, FixedNameHoldingASlashIsRefused) {
    // It would test a path in another folder than the one the file is written to.
    mVars::MaskingSettings = Settings(true, Name::Indexed, "../up", false, Ext::Keep, "", false);
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "a.txt", 1), "");
    mVars::MaskingSettings = Settings(false, Name::Keep, "", true, Ext::Manual, "/x", false);
    EXPECT_EQ(GetDestMaskFileName(dir.path(), "a.txt", 1), "");
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("mFileMasking.GetDestMaskFileName()\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Split"), std::string::npos);
}

// Splits a path into folder, base name and the lower-cased last extension. A leading-dot name is
// all extension, a trailing dot after an earlier dot stays in the extension ("a.b." gives ".b."),
// and dots in the folder are ignored. "abc." gives an empty vector plus a log entry.
TEST_F(FileMaskingTest, SplitPathFileName) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitPathFileName("/d/archive.tar.GZ"), (V{"/d/", "archive.tar", ".gz"}));
    EXPECT_EQ(SplitPathFileName("/d/.profile"), (V{"/d/", "", ".profile"}));
    EXPECT_EQ(SplitPathFileName("/d/a.b."), (V{"/d/", "a", ".b."}));
    EXPECT_EQ(SplitPathFileName("/d/README"), (V{"/d/", "README", ""}));
    EXPECT_EQ(SplitPathFileName("/d.v2/file"), (V{"/d.v2/", "file", ""}));
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(SplitPathFileName("/d/abc."), V{});
    EXPECT_NE(ErrorLog().find("mFileMasking.SplitPathFileName()"), std::string::npos);
}

// The 62-character alphabet the random strings are expected to use.
bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Over 1000 strings of 15 characters, every character must be in the alphabet, all 62 must turn
// up, and no string may repeat. Lengths 0 and -1 give "".
TEST_F(FileMaskingTest, RandomStringsUseTheWholeAlphabet) {
    std::set<char> seen;
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        const std::string s = GenerateRandomString(15);
        ASSERT_EQ(s.size(), 15u);
        for (char c : s) {
            ASSERT_TRUE(InAlphabet(c)) << s;
            seen.insert(c);
        }
        names.insert(s);
    }
    EXPECT_EQ(seen.size(), 62u);
    // Calls within one clock tick must not repeat a name.
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_EQ(GenerateRandomString(0), "");
    EXPECT_EQ(GenerateRandomString(-1), "");
}

// A random name is 15 characters followed by the kept extension and the suffix; the index 9 is not
// appended, and 20 calls give 20 different names.
TEST_F(FileMaskingTest, RandomNameIsFifteenCharactersWithoutIndex) {
    mVars::MaskingSettings = Settings(true, Name::Random, "", false, Ext::Keep, "", true);
    const std::regex shape("[A-Za-z0-9]{15}\\.pdf\\.QRVN");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string out = GetDestMaskFileName(dir.path(), "Report.PDF", 9);
        // Checks the folder prefix before cutting it off, so the leaf compared with the pattern is
        // just the name.
        ASSERT_EQ(out.substr(0, dir.path().size()), dir.path());
        const std::string leaf = out.substr(dir.path().size());
        EXPECT_TRUE(std::regex_match(leaf, shape)) << leaf;
        seen.insert(leaf);
    }
    EXPECT_EQ(seen.size(), 20u);
}

// Pins the size of the table and five of its positions. Every entry must be a dot followed by at
// least one character.
TEST_F(FileMaskingTest, ExtensionTableAsGiven) {
    const auto& t = RandomExtensionTable();
    ASSERT_EQ(t.size(), 397u);
    EXPECT_EQ(t.front(), ".txt");
    EXPECT_EQ(t[100], ".dbf");
    EXPECT_EQ(t[200], ".dat");
    EXPECT_EQ(t[376], ".sqlbak18");
    EXPECT_EQ(t.back(), ".db10");
    for (const auto& e : t) EXPECT_TRUE(e.size() > 1 && e[0] == '.') << e;
}

// 3000 draws must all come from the table, and more than 150 distinct ones shows the draws spread
// across it. In a built name, the extension is read off after "Report".
TEST_F(FileMaskingTest, RandomExtensionsComeFromTheTable) {
    const auto& t = RandomExtensionTable();
    std::set<std::string> seen;
    for (int i = 0; i < 3000; ++i) {
        const std::string e = GetRandomExtension();
        ASSERT_NE(std::find(t.begin(), t.end(), e), t.end()) << e;
        seen.insert(e);
    }
    EXPECT_GT(seen.size(), 150u);

    mVars::MaskingSettings = Settings(false, Name::Keep, "", true, Ext::Random, "", false);
    for (int i = 0; i < 20; ++i) {
        const std::string out = GetDestMaskFileName(dir.path(), "Report.PDF", 1);
        const std::string ext = out.substr((dir.path() + "Report").size());
        EXPECT_NE(std::find(t.begin(), t.end(), ext), t.end()) << out;
    }
}

TEST_F(FileMaskingTest, TakenRandomCandidateIsDrawnAgain) {
    // Every extension but the three most frequent is taken: the attempts must find one of
    // those (37 of the 397 entries; missing them 301 times has odds below 1e-12).
    const std::set<std::string> free = {".log", ".dat", ".bak"};
    for (const auto& e : RandomExtensionTable())
        if (!free.count(e)) WriteFileBytes(dir / ("Report" + e), "");
    mVars::MaskingSettings = Settings(false, Name::Keep, "", true, Ext::Random, "", false);
    for (int i = 0; i < 5; ++i) {
        const std::string out = GetDestMaskFileName(dir.path(), "Report.PDF", 1);
        ASSERT_FALSE(out.empty());
        // Each of the five names must be one of the free ones, which shows taken draws are
        // replaced rather than returned as empty.
        EXPECT_TRUE(free.count(out.substr((dir.path() + "Report").size()))) << out;
    }
    EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace qrvn
