// The terminal face in-process: a whole run with its own password, its output read back
// from a file, and Ctrl-C delivered at a chosen moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <regex>

#include "base/FileIo.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "support/ProcessState.h"
#include "support/QtApplication.h"
#include "support/TempDir.h"
#include "terminal/TerminalSession.h"

namespace qrvn::terminal {
namespace {

using app::FileResult;

namespace fs = std::filesystem;
using qrvn::test::ReadFileBytes;
using qrvn::test::WriteFileBytes;

const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new qrvn::test::QtApplication<QCoreApplication>);

class Session : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::pipe2(interrupts, O_CLOEXEC | O_NONBLOCK), 0); }
    void TearDown() override {
        ::close(interrupts[0]);
        ::close(interrupts[1]);
    }

    // One start of the terminal face with a script's password; what it printed.
    // prepare may hook into the session before it runs.
    std::string Run(std::vector<std::string> args,
                    const std::function<void(TerminalSession&)>& prepare = {}) {
        options.rest = std::move(args);
        const std::string out = dir / "progress.txt";
        FileHandle progress(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        {
            TerminalSession session(options, std::string("secret1"), -1, progress.get(),
                                    interrupts[0]);
            qrvn::test::ScopedProcessState state(&session.Boxes());
            session.endProgram = [](int code) { QCoreApplication::exit(code); };
            if (prepare) prepare(session);
            status = session.Run();
        }
        return ReadFileBytes(out);
    }

    void CtrlC() {
        const char byte = 'i';
        ASSERT_EQ(::write(interrupts[1], &byte, 1), 1);
    }

    qrvn::test::ScopedLogDir logs;
    qrvn::test::TempDir dir;
    qrvn::test::TempDir data;
    int interrupts[2] = {-1, -1};
    app::Options options;  // the switches of the next Run
    int status = -1;
};

TEST_F(Session, AMixedRunEndsWithItsSummaryAndWhatWasLeft) {
    WriteFileBytes(data / "done.txt", std::string(3000, 'd'));
    WriteFileBytes(data / "skipped", "s");
    Run({"-e", data / "skipped"});
    ASSERT_EQ(status, 0);
    fs::create_symlink(data / "done.txt", data / "link.txt");

    const std::string out =
        Run({"-e", data / "done.txt", data / "skipped.QRVN", data / "link.txt"});
    EXPECT_EQ(status, 1);
    // The summary, then one line per input left as it was, at the very end.
    const std::regex end(
        "\nQuorvane: 1 file encrypted, 1 skipped \\(already encrypted\\), 1 link skipped, 0 "
        "errors - 2\\.9 KiB in [0-9]+\\.[0-9] s\n"
        "  ALREADY ENCRYOPTED: " +
        data / "skipped\\.QRVN" + "\n  NOT PROCESSED, SYMBOLIC LINK: " + data / "link\\.txt" +
        "\n$");
    EXPECT_TRUE(std::regex_search(out, end)) << out;
    EXPECT_TRUE(fs::exists(data / "done.txt.QRVN"));
}

TEST_F(Session, CtrlCBetweenFilesStopsThereAsksNothingAndNamesWhatIsLeft) {
    // A folder each: the first file is placed, and said done, before the second begins
    // (files of one folder are placed together).
    const std::string one = data / "a/1.txt", two = data / "b/2.txt", three = data / "c/3.txt";
    for (const std::string& f : {one, two, three}) {
        fs::create_directories(fs::path(f).parent_path());
        WriteFileBytes(f, fs::path(f).filename().string());
    }
    const std::string out = Run({"-e", one, two, three}, [this](TerminalSession& s) {
        s.Form().FileDone = [this](const FileResult&) {
            CtrlC();  // read by the events that run after the first file
        };
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.find('?'), std::string::npos) << out;
    EXPECT_NE(out.find("Quorvane: stopped: 1 of 3 files done\n  STOPPED BEFORE IT WAS PROCESSED: " +
                       two + "\n  STOPPED BEFORE IT WAS PROCESSED: " + three + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(one + ".QRVN"));
    EXPECT_EQ(ReadFileBytes(two), "2.txt");
    EXPECT_FALSE(fs::exists(two + ".QRVN"));
    const std::string log = logs.RunLog();
    EXPECT_NE(log.find("PROC_STOPPED: " + three), std::string::npos) << log;
}

// The lines shown from the run log are this run's own, though other copies write to the
// same daily log; and "Errors have occurred" is said only above a count of errors.
TEST_F(Session, TheEndShowsOnlyThisRunsLinesAndErrorsOnlyWhenCounted) {
    WriteFileBytes(data / "x.txt", "x");
    WriteFileBytes(data / "x.txt.QRVN", "someone else's");
    WriteFileBytes(data / "y.txt", "y");
    const std::string out = Run({"-e", data / "x.txt", data / "y.txt"}, [](TerminalSession& s) {
        s.Form().FileDone = [](const FileResult&) {
            mFunctions::WriteRunLog("PASSWORD_ERROR: /another/copy's/file.QRVN");
        };
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.find("another/copy"), std::string::npos) << out;
    EXPECT_EQ(out.find("Errors have occurred"), std::string::npos) << out;
    const std::string taken =
        "NAME ALREADY TAKEN: " + data / "x.txt.QRVN" + " - SAVED AS: " + data / "x.txt (2).QRVN";
    EXPECT_NE(out.find("Quorvane: Not every file was processed as asked. The run log is " +
                       mVars::gsRunLog + ":\n  " + taken + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Quorvane: 1 file encrypted, 1 saved under another name, 0 errors - "),
              std::string::npos)
        << out;
}

// A hidden stored name that the encrypted file's name does not announce is asked about;
// --no keeps the encrypted file and names it, --yes decrypts it and names the result.
TEST_F(Session, AHiddenStoredNameIsAnsweredByTheSwitchesAndNamed) {
    WriteFileBytes(data / ".bash_login", "echo planted");
    Run({"-e", data / ".bash_login"});
    ASSERT_EQ(status, 0);
    const std::string sent = data / "holiday-photos.QRVN";
    fs::rename(data / ".bash_login.QRVN", sent);
    const std::string question =
        "Quorvane: holiday-photos.QRVN holds a hidden file, \".bash_login\": a hidden file can be "
        "run by the system or hide from you. Decrypt it under that name?";

    options.answer = false;
    std::string out = Run({"-d", sent});
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(question + " [--no]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  NOT DECRYPTED, HIDDEN NAME REFUSED: " + sent + " -> .bash_login\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Quorvane: 0 files decrypted, 1 kept at your word, 0 errors - "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Errors have occurred"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(data / ".bash_login"));

    options.answer = true;
    out = Run({"-d", sent});
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(question + " [--yes]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  " + sent + " -> .bash_login\n"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(data / ".bash_login"), "echo planted");
}

TEST_F(Session, ProgressNamesTheInputNotTheWorkFolder) {
    WriteFileBytes(data / "packed.txt", std::string(200000, 'p'));
    options.zip = true;  // compressed in the work folder first
    const std::string out = Run({"-e", data / "packed.txt"});
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("__TMP_QRVN"), std::string::npos) << out;
    EXPECT_NE(out.find(data / "packed.txt"), std::string::npos) << out;
}

}  // namespace
}  // namespace qrvn::terminal
