/*
 * Tests for the base helpers: the process launcher's signal reset, the path-string helpers,
 * exists, delete, rename and move, numbered names and work-folder detection, the two log formats,
 * and ShellOpen's fallback from xdg-open to gio. Each test makes its own folders with TempDir.
 * Besides the files, the tests change process-wide state: signal dispositions, the signal mask,
 * environment variables and mVars::gsRunLog.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "base/Failure.h"
#include "base/ProcessLauncher.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using namespace mFunctions;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A started program gets the signals this one ignores or blocks back to their defaults:
// it dies of a signal sent to itself, as it would started from a shell.
TEST(ProcessLauncher, ChildrenStartWithDefaultSignals) {
    // These start zero-filled. The old dispositions are kept so the test can put them back at its
    // end.
    struct sigaction ignore {
    }, oldPipe{}, oldXfsz{};
    ignore.sa_handler = SIG_IGN;
    // Ignored dispositions carry across exec, so a child that only inherited them would survive
    // its own kill and exit 0.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &oldXfsz), 0);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // The signal mask also survives exec. A child still blocking SIGUSR1 would run on to "exit 0"
    // instead of dying.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask), 0);
    PosixProcessLauncher launcher;
    // Each shell sends the signal to itself. Run is expected to give -1 for a child ended by a
    // signal.
    for (const char* sig : {"PIPE", "XFSZ", "USR1"})
        EXPECT_EQ(launcher.Run({"sh", "-c", std::string("kill -") + sig + " $$; exit 0"}), -1)
            << sig;
    // A normal exit's status comes back unchanged.
    EXPECT_EQ(launcher.Run({"sh", "-c", "exit 3"}), 3);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGXFSZ, &oldXfsz, nullptr);
}

// With true, GetFileExt lowercases the extension. A name that is only a dotted suffix, like
// ".profile", is all extension with an empty base.
TEST(PathHelpers, Table) {
    EXPECT_EQ(GetFileName("/dir/file.txt"), "file.txt");
    EXPECT_EQ(GetFileName("file.txt"), "file.txt");
    EXPECT_EQ(GetFilePath("/dir/file.txt"), "/dir/");
    EXPECT_EQ(GetFileExt("archive.tar.GZ", true), ".gz");
    EXPECT_EQ(GetFileExt("archive.tar.GZ", false), ".GZ");
    EXPECT_EQ(GetFileBaseName("archive.tar.GZ"), "archive.tar");
    EXPECT_EQ(GetFileExt("README", true), "");
    EXPECT_EQ(GetFileBaseName("README"), "README");
    EXPECT_EQ(GetFileExt(".profile", true), ".profile");
    EXPECT_EQ(GetFileBaseName(".profile"), "");
    // For "a.b." the extension starts at the dot before the last character, so it is ".b.".
    EXPECT_EQ(GetFileExt("a.b.", true), ".b.");
    EXPECT_EQ(GetFileBaseName("a.b."), "a");
    EXPECT_THROW(GetFileExt("abc.", true), Failure);  // no dot before the last character
    // With true, fixPath strips a trailing slash; with false, it ensures one. A blank string is
    // left as it is.
    EXPECT_EQ(fixPath("/dir/", true), "/dir");
    EXPECT_EQ(fixPath("/dir", false), "/dir/");
    EXPECT_EQ(fixPath("/dir/", false), "/dir/");
    EXPECT_EQ(fixPath("  ", true), "  ");
}

TEST(FileServices, ExistsDeleteRename) {
    TempDir dir;
    WriteFileBytes(dir / "a", "1");
    WriteFileBytes(dir / "b", "2");
    EXPECT_TRUE(FileExists(dir / "a"));
    EXPECT_TRUE(FileExists(dir.path()));  // folders count
    EXPECT_FALSE(FileExists(dir / "none"));
    // Renaming onto an existing name fails, and b keeps its contents.
    EXPECT_FALSE(FileRename(dir / "a", dir / "b"));  // never replaces
    EXPECT_EQ(ReadFileBytes(dir / "b"), "2");
    EXPECT_TRUE(FileRename(dir / "a", dir / "c"));
    EXPECT_FALSE(FileDelete(dir.path()));  // not a folder
    EXPECT_TRUE(FileDelete(dir / "c"));
    EXPECT_FALSE(FileExists(dir / "c"));
}

// A move never replaces what holds its destination's name, within one file system or
// across two, and the copy path leaves no file of its own behind nor touches one of the
// user's that is named like its temporary.
TEST(FileServices, MoveNeverReplacesWithinOrAcrossFileSystems) {
    TempDir dir;
    WriteFileBytes(dir / "src", "new");
    WriteFileBytes(dir / "dst", "old");
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    // An existing destination fails with EEXIST. A dangling link counts as taken too.
    EXPECT_FALSE(FileMove(dir / "src", dir / "dst"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(FileMove(dir / "src", dir / "link"));
    EXPECT_EQ(ReadFileBytes(dir / "dst"), "old");
    EXPECT_TRUE(FileMove(dir / "src", dir / "free"));
    EXPECT_EQ(ReadFileBytes(dir / "free"), "new");

    struct stat shm {
    }, here{};
    // The copy path is tested only when /dev/shm is on another device than the temporary folder.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    const std::string src = "/dev/shm/qrvn-move-" + std::to_string(::getpid());
    // 3 << 20 is 3,145,728 bytes, large enough to exercise the copy path with real data.
    WriteFileBytes(src, std::string(3 << 20, 'm'));
    ::chmod(src.c_str(), 0640);
    // A user file named like the move's temporary must come through the failed move and the
    // successful move untouched.
    WriteFileBytes(dir / "dst.qrvn-move", "the user's own");
    EXPECT_FALSE(FileMove(src, dir / "dst"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(FileExists(src));
    EXPECT_EQ(ReadFileBytes(dir / "dst"), "old");
    EXPECT_TRUE(FileMove(src, dir / "moved"));
    EXPECT_FALSE(FileExists(src));
    EXPECT_EQ(ReadFileBytes(dir / "moved"), std::string(3 << 20, 'm'));
    struct stat st {};
    ::stat((dir / "moved").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFileBytes(dir / "dst.qrvn-move"), "the user's own");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 5u) << "src is gone; free, dst, link, moved and the user's file remain";
}

TEST(FileServices, NumberedNamesAndWorkFolders) {
    const std::pair<const char*, const char*> names[] = {
        {"report.txt", "report (2).txt"},
        {"report.txt.QRVN", "report.txt (2).QRVN"},
        {"README", "README (2)"},
        {".bashrc", ".bashrc (2)"},
    };
    // The number goes before the last extension. Names without an extension, and dotfiles, get it
    // at the end.
    for (const auto& [name, numbered] : names) EXPECT_EQ(NumberedName(name, 2), numbered);
    // The checks are true only for paths inside a folder named like a work folder. They are false
    // for the folder itself, and for a name that merely begins the same way.
    EXPECT_TRUE(InWorkFolder("/home/u/.__TMP_QRVN-a1B2c3/report.txt"));
    EXPECT_TRUE(InWorkFolder("/home/u/__TMP_QRVN/x/report.txt"));
    EXPECT_FALSE(InWorkFolder("/home/u/__TMP_QRVN.txt"));
    EXPECT_FALSE(InWorkFolder("/home/u/.__TMP_QRVN-a1B2c3"));
}

TEST(Logs, ProcedureErrorLogAndRunLogFormats) {
    test::ScopedLogDir logs;
    // LogProcError is called inside a catch block, so it can report the exception being handled.
    // The regex expects the procedure name, CRLF, a DD/MM/YYYY time, the code 53 and the
    // description.
    try {
        throw Failure(failcode::kFileNotFound, "File not found");
    } catch (...) {
        LogProcError("mFileMasking.GetDestMaskFileName()");
    }
    const std::regex entry(
        "mFileMasking\\.GetDestMaskFileName\\(\\)\r\n\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"
        "Errore N\\.: 53\r\n Desc\\.: File not found\r\n\r\n");
    const std::string log = logs.ErrorLog();
    EXPECT_TRUE(std::regex_match(log, entry)) << log;

    // Pointing gsRunLog at a file enables WriteRunLog. It is cleared after reading so that later
    // code writes nowhere.
    mVars::gsRunLog = logs.path() + "Quorvane01012026.txt";
    WriteRunLog("PASSWORD_ERROR: /x");
    // A name cannot forge a line, nor reach a terminal that shows the log as escapes.
    WriteRunLog("/a\r\n01/01/2026 00:00:00: forged\x1b[2J\xff");
    const std::string run = ReadFileBytes(mVars::gsRunLog);
    mVars::gsRunLog.clear();
    EXPECT_TRUE(std::regex_match(
        run, std::regex("[0-9/]+ [0-9:]+: PASSWORD_ERROR: /x\r\n[0-9/]+ [0-9:]+: "
                        "/a\\\\r\\\\n01/01/2026 00:00:00: forged\\\\x1b\\[2J\\\\xff\r\n")))
        << run;
}

// The real launcher with stand-ins for the openers on PATH: xdg-open that finds no
// method, and a gio whose viewer stays open. ShellOpen must come back at once, hand over
// to gio, and launch nothing at all without a display.
TEST(ShellOpen, OpensInTheBackgroundFallsBackToGioAndNeedsADisplay) {
    TempDir bin, out;
    const std::string record = out / "calls";
    WriteFileBytes(bin / "xdg-open", "#!/bin/sh\necho \"xdg-open $*\" >> '" + record +
                                         "'\ncase \"$1\" in *failed*) echo $PPID > '" +
                                         out / "shell" +
                                         "'; exit 4;; esac\n"
                                         "echo 'no method available' >&2\nexit 3\n");
    WriteFileBytes(bin / "gio", "#!/bin/sh\necho \"gio $*\" >> '" + record + "'\necho $$ > '" +
                                    out / "viewer" + "'\nexec sleep 600\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    ::chmod((bin / "gio").c_str(), 0755);
    test::ScopedEnv path("PATH", bin.path() + ":" + std::getenv("PATH"));
    {
        test::ScopedEnv noX("DISPLAY", nullptr), noWl("WAYLAND_DISPLAY", nullptr);
        // Without either display variable the result is 1. The record shows nothing was launched,
        // since later it holds only two lines.
        EXPECT_EQ(ShellOpen("/docs/a.txt"), 1);
    }
    test::ScopedEnv x("DISPLAY", ":99");
    // The expected record shows the name passed as "./-f a;…". Because of the "./" prefix, the
    // name is not read as an option, and its shell syntax is never run.
    EXPECT_EQ(ShellOpen("-f a;$(touch x).txt"), 0);  // returns while the viewer runs
    std::string pid;
    // This polls up to 2000 × 5 ms, or 10 s, until the pid line ends in a newline, so a
    // half-written pid is never used.
    for (int i = 0; i < 2000 && (pid.empty() || pid.back() != '\n'); ++i) {
        if (std::filesystem::exists(out / "viewer")) pid = ReadFileBytes(out / "viewer");
        ::usleep(5000);
    }
    ASSERT_FALSE(pid.empty()) << "the viewer was never started";
    EXPECT_EQ(ReadFileBytes(record),
              "xdg-open ./-f a;$(touch x).txt\ngio open ./-f a;$(touch x).txt\n");
    ::kill(std::stoi(pid), SIGKILL);

    // A viewer that ends with an error is not a missing opener: nothing opens it again.
    std::filesystem::remove(record);
    // Exit code 4 stands for the viewer's own error, so gio is never called and the record holds
    // one line.
    EXPECT_EQ(ShellOpen("/docs/viewer-failed.txt"), 0);
    std::string shell;
    for (int i = 0; i < 2000 && (shell.empty() || shell.back() != '\n'); ++i) {
        if (std::filesystem::exists(out / "shell")) shell = ReadFileBytes(out / "shell");
        ::usleep(5000);
    }
    ASSERT_FALSE(shell.empty()) << "xdg-open was never started";
    // The process state follows the last ')' and a space in /proc/<pid>/stat. A zombie 'Z', or a
    // file that cannot be read, counts as ended. The substr call drops the pid's newline.
    auto running = [&] {
        std::string stat;
        try {
            stat = ReadFileBytes("/proc/" + shell.substr(0, shell.size() - 1) + "/stat");
        } catch (...) {
            return false;
        }
        return stat.substr(stat.rfind(')') + 2, 1) != "Z";
    };
    for (int i = 0; i < 2000 && running(); ++i) ::usleep(5000);
    EXPECT_FALSE(running()) << "the opener's shell did not end";
    EXPECT_EQ(ReadFileBytes(record), "xdg-open /docs/viewer-failed.txt\n");
}

}  // namespace
}  // namespace qrvn
