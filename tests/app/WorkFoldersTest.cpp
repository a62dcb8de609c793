// What a run finds of dead runs in a folder, and what it does with each: removed only when
// the notes prove the input whole, given back its name, or kept where the person sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "RunFixture.h"
#include "app/WorkFolders.h"
#include "base/FileIo.h"
#include "engine/EncHeader.h"
#include "support/TempDir.h"

namespace qrvn::app {
namespace {

namespace fs = std::filesystem;
using qrvn::test::ReadFileBytes;
using qrvn::test::TempDir;
using qrvn::test::WriteFileBytes;
using Kind = Leftover::Kind;

// A file that passes for a whole encrypted file: its header's sizes agree with its length.
std::string EncryptedBytes(const std::string& payload) {
    EncHeader h;
    auto put = [&](size_t off, size_t n, int64_t v) {
        for (size_t i = 0; i < n; ++i)
            h.bytes[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    };
    put(EncHeader::kDataOffsetOffset, EncHeader::kDataOffsetSize,
        int64_t{EncHeader::kSize} * EncHeader::kScale);
    put(EncHeader::kDataSizeOffset, 8, static_cast<int64_t>(payload.size()) * EncHeader::kScale);
    return std::string(h.bytes.begin(), h.bytes.end()) + payload;
}

// Everything in the folder, hidden work folders listed with what they hold.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.insert(e.path().lexically_relative(folder).string());
    return names;
}

// A run that was killed in the middle of `input`: its work folder holds `partial`, and its
// lock went with it.
struct DeadRun {
    std::string work;
    std::unique_ptr<WorkFolders> folders = std::make_unique<WorkFolders>();

    DeadRun(const std::string& folder, const std::string& input, bool decrypting,
            const std::string& partial) {
        work = folders->Create(folder);
        EXPECT_FALSE(work.empty());
        folders->BeginEntry(work, input, decrypting);
        WriteFileBytes(work + partial, "part of it");
    }
    // A result made in work and noted, then placed in `folder` as `placedAs` (a file that
    // passes for a whole encrypted file).
    void Place(const std::string& input, const std::string& wanted, const std::string& placedAs) {
        const std::string made = work + "result-of-" + fs::path(input).filename().string();
        WriteFileBytes(made, EncryptedBytes("data of " + input));
        folders->NoteResults(work, {{input, wanted, made}});
        if (!placedAs.empty()) fs::rename(made, placedAs);
    }
    // Killed: its folder stays as it was, and only its lock goes.
    void Die() {
        WriteFileBytes(work + "held", "");
        folders.reset();
        fs::remove(work + "held");
    }
};

struct Case {
    const char* what;
    // Makes the folder's state; returns what must be there afterwards (relative names).
    std::function<std::set<std::string>(const TempDir&)> make;
    std::multiset<Kind> said;  // the kinds of the lines
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class SettleTable : public ::testing::TestWithParam<Case> {};

TEST_P(SettleTable, LeavesWhatMustStayAndSaysWhatItDid) {
    TempDir dir;
    const std::set<std::string> expected = GetParam().make(dir);
    const std::vector<Leftover> found = SettleLeftovers(dir.path());
    EXPECT_EQ(Listing(dir.path()), expected);
    std::multiset<Kind> kinds;
    for (const Leftover& l : found) {
        kinds.insert(l.kind);
        EXPECT_NE(l.line.find(l.kind == Kind::Removed ? l.path : l.now), std::string::npos)
            << l.line;
    }
    EXPECT_EQ(kinds, GetParam().said);
    // Settling again finds nothing new to do.
    for (const Leftover& l : SettleLeftovers(dir.path())) EXPECT_EQ(l.kind, Kind::Kept) << l.line;
}

const Case kCases[] = {
    {"a partial encryption of an input still there goes",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun(d.path(), d / "a.txt", false, "a.txt.QRVN").Die();
         return std::set<std::string>{"a.txt"};
     },
     {Kind::Removed}},
    {"a compressed encryption: the archive and partial go, the set-aside input comes back",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt");
         fs::rename(d / "a.txt", d / "a.txt.QRVN-OO");
         WriteFileBytes(run.work + "a.txt.QRVN", "partial");
         run.Die();
         return std::set<std::string>{"a.txt"};
     },
     {Kind::Removed, Kind::Removed, Kind::Restored}},
    {"a partial decryption of a whole encrypted file goes",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.QRVN", EncryptedBytes("payload"));
         DeadRun(d.path(), d / "a.QRVN", true, "report.doc").Die();
         return std::set<std::string>{"a.QRVN"};
     },
     {Kind::Removed}},
    {"a decryption whose encrypted file is cut short keeps its part, visible",
     [](const TempDir& d) {
         const std::string whole = EncryptedBytes("payload");
         WriteFileBytes(d / "a.QRVN", whole);
         DeadRun run(d.path(), d / "a.QRVN", true, "report.doc");
         ::truncate((d / "a.QRVN").c_str(), static_cast<off_t>(whole.size() - 1));
         run.Die();
         return std::set<std::string>{"a.QRVN", "report (interrupted run).doc"};
     },
     {Kind::Kept}},
    {"an input changed since keeps the part",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         WriteFileBytes(d / "a.txt", "changed, and longer");
         run.Die();
         return std::set<std::string>{"a.txt", "a.txt (interrupted run).QRVN"};
     },
     {Kind::Kept}},
    {"an input gone keeps the part, under a free name",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         fs::remove(d / "a.txt");
         WriteFileBytes(d / "a.txt (interrupted run).QRVN", "someone's");
         run.Die();
         return std::set<std::string>{"a.txt (interrupted run).QRVN",
                                      "a.txt (interrupted run 2).QRVN"};
     },
     {Kind::Kept}},
    {"notes that are not a run's prove nothing",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         run.Die();
         using namespace std::string_literals;
         WriteFileBytes(run.work + kRunNotesName, "qrvn-run 1\ne\0/x\0"s);
         return std::set<std::string>{"a.txt", "a.txt (interrupted run).QRVN"};
     },
     {Kind::Kept}},
    {"a work folder without notes (an earlier version's) is emptied where people look",
     [](const TempDir& d) {
         fs::create_directory(d / ".__TMP_QRVN-old");
         fs::permissions(d / ".__TMP_QRVN-old", fs::perms::owner_all);
         WriteFileBytes(d / ".__TMP_QRVN-old/x.QRVN-ZZ", "archive");
         fs::create_directory(d / ".__TMP_QRVN-empty");
         fs::permissions(d / ".__TMP_QRVN-empty", fs::perms::owner_all);
         return std::set<std::string>{"x.QRVN-ZZ (interrupted run)"};
     },
     {Kind::Kept}},
    {"beside an earlier version's work folder, a set-aside input beside a newer file stays",
     [](const TempDir& d) {
         fs::create_directory(d / "__TMP_QRVN");
         WriteFileBytes(d / "a.txt.QRVN-OO", "older");
         WriteFileBytes(d / "a.txt", "newer");
         WriteFileBytes(d / "b.txt.QRVN-OO", "set aside");
         return std::set<std::string>{"__TMP_QRVN", "a.txt", "a.txt.QRVN-OO", "b.txt"};
     },
     {Kind::Kept, Kind::Restored}},
    {"beside an earlier version's work folder, a second name left by a rename cut in two goes",
     [](const TempDir& d) {
         fs::create_directory(d / ".__TMP_QRVN-old");
         fs::permissions(d / ".__TMP_QRVN-old", fs::perms::owner_all);
         WriteFileBytes(d / ".__TMP_QRVN-old/a.txt.QRVN-ZZ", "archive");
         WriteFileBytes(d / "a.txt.QRVN-OO", "plain");
         fs::create_hard_link(d / "a.txt.QRVN-OO", d / "a.txt");
         return std::set<std::string>{"a.txt", "a.txt.QRVN-ZZ (interrupted run)"};
     },
     {Kind::Removed, Kind::Kept}},
    {"beside a dead run, a part of an interrupted move is kept where it is seen, an empty one "
     "goes",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "plain");
         DeadRun(d.path(), d / "a.txt", false, "a.txt.QRVN").Die();
         WriteFileBytes(d / ".qrvn-move-Ab12Cd", "part");
         WriteFileBytes(d / ".qrvn-move-Zz99Yy", "");
         return std::set<std::string>{"a.txt", "qrvn-move-Ab12Cd (interrupted run)"};
     },
     {Kind::Removed, Kind::Kept, Kind::Removed}},
    {"without a dead run beside them, files named like leftovers are the person's",
     [](const TempDir& d) {
         WriteFileBytes(d / ".bash_login.QRVN-OO", "a sender's file");
         WriteFileBytes(d / "archive.QRVN-OO", "archive");
         WriteFileBytes(d / "x.QRVN-ZZ", "x");
         WriteFileBytes(d / ".qrvn-move-Ab12Cd", "part");
         WriteFileBytes(d / ".qrvn-move-Zz99Yy", "");
         return std::set<std::string>{".bash_login.QRVN-OO", "archive.QRVN-OO", "x.QRVN-ZZ",
                                      ".qrvn-move-Ab12Cd", ".qrvn-move-Zz99Yy"};
     },
     {}},
    {"a dead run's results placed whole: their unchanged inputs go, as the run would have",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "a");
         WriteFileBytes(d / "b.txt", "b");
         WriteFileBytes(d / "b.txt.QRVN", "someone's");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         fs::remove(run.work + "a.txt.QRVN");
         run.folders->BeginEntry(run.work, d / "b.txt", false, false);
         run.Place(d / "a.txt", d / "a.txt.QRVN", d / "a.txt.QRVN");
         // Its name was taken: placed beside it.
         run.Place(d / "b.txt", d / "b.txt.QRVN", d / "b.txt (2).QRVN");
         run.Die();
         return std::set<std::string>{"a.txt.QRVN", "b.txt.QRVN", "b.txt (2).QRVN"};
     },
     {Kind::Finished, Kind::Finished}},
    {"an input taken away for its removal goes once its result is in place, else comes back",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "a");
         WriteFileBytes(d / "b.txt", "b");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         fs::remove(run.work + "a.txt.QRVN");
         run.folders->BeginEntry(run.work, d / "b.txt", false, false);
         run.Place(d / "a.txt", d / "a.txt.QRVN", d / "a.txt.QRVN");
         run.Place(d / "b.txt", d / "b.txt.QRVN", "");
         fs::rename(d / "a.txt", run.work + ".qrvn-taken-1-0");
         fs::rename(d / "b.txt", run.work + ".qrvn-taken-1-1");
         run.Die();
         // b's result never left work: a copy of an input that is whole again.
         return std::set<std::string>{"a.txt.QRVN", "b.txt"};
     },
     {Kind::Finished, Kind::Restored, Kind::Removed}},
    {"a placed result changed since, or an input changed since, keeps both",
     [](const TempDir& d) {
         WriteFileBytes(d / "a.txt", "a");
         WriteFileBytes(d / "b.txt", "b");
         DeadRun run(d.path(), d / "a.txt", false, "a.txt.QRVN");
         fs::remove(run.work + "a.txt.QRVN");
         run.folders->BeginEntry(run.work, d / "b.txt", false, false);
         run.Place(d / "a.txt", d / "a.txt.QRVN", d / "a.txt.QRVN");
         run.Place(d / "b.txt", d / "b.txt.QRVN", d / "b.txt.QRVN");
         WriteFileBytes(d / "a.txt.QRVN", "changed since");
         WriteFileBytes(d / "b.txt", "b, edited");
         run.Die();
         return std::set<std::string>{"a.txt", "a.txt.QRVN", "b.txt", "b.txt.QRVN"};
     },
     {}},
    {"links and folders others may write in are never entered",
     [](const TempDir& d) {
         fs::create_directory(d / "elsewhere");
         WriteFileBytes(d / "elsewhere/x", "x");
         fs::create_directory_symlink(d / "elsewhere", d / ".__TMP_QRVN-link");
         fs::create_directory(d / ".__TMP_QRVN-shared");
         fs::permissions(d / ".__TMP_QRVN-shared", fs::perms::all);
         WriteFileBytes(d / ".__TMP_QRVN-shared/y", "y");
         fs::create_symlink(d / "elsewhere/x", d / "b.QRVN-OO");
         // A dead run's notes that are a link are not its notes.
         fs::create_directory(d / ".__TMP_QRVN-notes");
         fs::permissions(d / ".__TMP_QRVN-notes", fs::perms::owner_all);
         fs::create_symlink(d / "elsewhere/x", d / ".__TMP_QRVN-notes/.qrvn-run");
         WriteFileBytes(d / ".__TMP_QRVN-notes/z", "z");
         return std::set<std::string>{"elsewhere",
                                      "elsewhere/x",
                                      ".__TMP_QRVN-link",
                                      ".__TMP_QRVN-shared",
                                      ".__TMP_QRVN-shared/y",
                                      "b.QRVN-OO",
                                      ".__TMP_QRVN-notes",
                                      ".__TMP_QRVN-notes/.qrvn-run",
                                      ".__TMP_QRVN-notes/z"};
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Leftovers, SettleTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A live run's folder is never touched, nor what it set aside.
TEST(Settle, ALiveRunIsLeftAlone) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "plain");
    WorkFolders live;
    const std::string work = live.Create(dir.path());
    live.BeginEntry(work, dir / "a.txt", false);
    WriteFileBytes(work + "a.txt.QRVN", "in work");
    fs::rename(dir / "a.txt", dir / "a.txt.QRVN-OO");
    EXPECT_TRUE(SettleLeftovers(dir.path()).empty());
    EXPECT_EQ(ReadFileBytes(work + "a.txt.QRVN"), "in work");
    EXPECT_TRUE(fs::exists(dir / "a.txt.QRVN-OO"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    // Its own end removes only what is its own, and only when it is empty.
    EXPECT_FALSE(live.Remove(work));
    EXPECT_TRUE(fs::exists(work + "a.txt.QRVN"));
}

// Notes of inputs that are done no longer count: a later input that is still whole is
// proof enough for what the folder holds of it.
TEST(Settle, NotesStartAfreshOnceTheFolderIsEmpty) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "a");
    WriteFileBytes(dir / "b.txt", "b");
    DeadRun run(dir.path(), dir / "a.txt", false, "a.txt.QRVN");
    fs::remove(run.work + "a.txt.QRVN");
    fs::remove(dir / "a.txt");  // done: placed, and its input removed
    run.folders->BeginEntry(run.work, dir / "b.txt", false);
    WriteFileBytes(run.work + "b.txt.QRVN", "part");
    run.Die();
    const std::vector<Leftover> found = SettleLeftovers(dir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, Kind::Removed) << found[0].line;
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"b.txt"});
}

}  // namespace
}  // namespace qrvn::app

namespace qrvn::app::test {
namespace {

namespace fs = std::filesystem;
using qrvn::test::ReadFileBytes;
using qrvn::test::WriteFileBytes;

using RunLeftovers = RunFixture;

// Killed in a compressed encryption: the input set aside, a part in the work folder. The
// next run over the folder gives the input its name back, clears the work folder, encrypts
// the input under its own name and says what it found.
TEST_F(RunLeftovers, AKilledCompressedEncryptionIsSettledThenDone) {
    WriteFileBytes(dir / "data.bin", "the only data");
    {
        WorkFolders killed;
        const std::string work = killed.Create(dir.path());
        killed.BeginEntry(work, dir / "data.bin", false);
        WriteFileBytes(work + "data.bin.QRVN", "part");
        fs::rename(dir / "data.bin", dir / "data.bin.QRVN-OO");
    }
    Start({"-e", dir.path()}, {"secret1", "secret1"});
    view->showsRunEnd = true;
    platform->StartTimer().Fire();
    ASSERT_EQ(view->runEnds.size(), 1u);
    form->RunEndClosed();
    EXPECT_EQ(platform->exitCode, 0);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"data.bin.QRVN"});
    ASSERT_EQ(form->Results().size(), 1u);
    EXPECT_EQ(form->Results()[0].path, dir / "data.bin");
    const std::string said =
        "SET ASIDE BY AN INTERRUPTED RUN, NAME GIVEN BACK: " + dir / "data.bin";
    EXPECT_EQ(view->runEnds[0].notProcessed, std::vector<std::string>{said});
    EXPECT_NE(RunLog().find(said), std::string::npos);
    EXPECT_NE(RunLog().find("PART LEFT BY AN INTERRUPTED RUN, REMOVED"), std::string::npos);

    Run({"-d", dir / "data.bin.QRVN"}, {"secret1"});
    EXPECT_EQ(ReadFileBytes(dir / "data.bin"), "the only data");
}

// A folder that held nothing but what a dead run left ends as an empty run, not through
// the failure handler.
TEST_F(RunLeftovers, AListOfLeftoversAloneEndsNormally) {
    fs::create_directory(dir / "__TMP_QRVN");
    WriteFileBytes(dir / ".qrvn-move-Ab12Cd", "");
    Run({"-e", dir / ".qrvn-move-Ab12Cd"}, {"secret1", "secret1"});
    EXPECT_EQ(platform->exitCode, 0);
    EXPECT_TRUE(form->Results().empty());
    EXPECT_TRUE(fs::is_empty(dir / "__TMP_QRVN"));
    EXPECT_FALSE(fs::exists(dir / ".qrvn-move-Ab12Cd"));
    EXPECT_FALSE(fs::exists(logs.path() + "QRVN_error.log"));
}

// Makes a folder one nobody may create anything in, for the life of the object.
class Unwritable {
  public:
    explicit Unwritable(const std::string& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_ok = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        // Root writes anywhere; an immutable folder refuses it too.
        FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        m_ok = fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~Unwritable() {
        if (::geteuid() != 0) {
            ::chmod(m_folder.c_str(), 0755);
            return;
        }
        FileHandle fd(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        if (fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    bool ok() const { return m_ok; }

  private:
    std::string m_folder;
    bool m_ok = false;
};

// A first input whose folder is missing, or cannot be written in, costs only its own
// files: each named with why, the others done, and the run ends as every run does.
TEST_F(RunLeftovers, EachFolderGetsItsOwnChance) {
    const std::string locked = dir / "locked/", open = dir / "open/";
    fs::create_directories(locked);
    fs::create_directories(open);
    WriteFileBytes(locked + "a.txt", "a");
    WriteFileBytes(locked + "b.txt", "b");
    WriteFileBytes(open + "c.txt", "c");
    Unwritable guard(locked);
    if (!guard.ok()) GTEST_SKIP() << "no folder can be made unwritable here";
    Start({"-e", dir / "missing/x.txt", locked, open}, {"secret1", "secret1"});
    view->showsRunEnd = true;
    platform->StartTimer().Fire();
    ASSERT_EQ(view->runEnds.size(), 1u) << "the run did not end through its end view";
    form->RunEndClosed();
    EXPECT_EQ(platform->exitCode, 1);
    EXPECT_TRUE(fs::exists(open + "c.txt.QRVN"));
    EXPECT_EQ(ReadFileBytes(locked + "a.txt"), "a");
    const std::vector<std::string> expected{
        "NOT PROCESSED, NOT FOUND: " + dir / "missing/x.txt",
        "NOT PROCESSED, CANNOT WRITE IN THE FOLDER: " + locked + "a.txt",
        "NOT PROCESSED, CANNOT WRITE IN THE FOLDER: " + locked + "b.txt"};
    EXPECT_EQ(view->runEnds[0].notProcessed, expected);
    EXPECT_FALSE(fs::exists(logs.path() + "QRVN_error.log"));
}

}  // namespace
}  // namespace qrvn::app::test
