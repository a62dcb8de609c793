/*
 * Tests the per-user desktop integration that cReg writes through XdgDesktopExporter: a MIME type
 * and its default application, a desktop entry, icons, and ENCRYPT and DE-CRYPT verbs for
 * Nautilus, Caja, Nemo, Dolphin and Thunar. The DesktopExport fixture points HOME and the XDG
 * folders into a temp folder, records every variable it changes and restores them in TearDown. In
 * place of the program it uses a shell stub that writes down the arguments it is given. The
 * written files are checked with the real tools where they are installed, and with small copies of
 * how each file manager expands a command or builds its menu. Other tests compare snapshots of the
 * home folder taken before installation and after removal.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "shell/DesktopExporter.h"
#include "shell/Xdg.h"
#include "shell/cReg.h"
#include "support/Fakes.h"
#include "support/PeerTools.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using test::HaveProgram;
using test::ReadFileBytes;
using test::RunProgram;
using test::ScopedLogDir;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

// The executable's stand-in: writes its arguments, NUL-separated, to $QRVN_STUB_OUT.
constexpr const char* kStub =
    "#!/bin/sh\n"
    "for a do printf '%s\\0' \"$a\"; done > \"$QRVN_STUB_OUT.part\"\n"
    "mv -f \"$QRVN_STUB_OUT.part\" \"$QRVN_STUB_OUT\"\n";

// Expands %F the way Nemo (Quote=double) or Thunar (shell quoting) do, then splits the line
// like GLib's shell parser and runs it.
constexpr const char* kExpandAndRun =
    "import os, shlex, sys\n"
    "cmd, mode, paths = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
    "if mode == 'nemo':\n"
    "    ins = ' '.join('\"' + p.replace('\"', '\\\\\"') + '\"' for p in paths)\n"
    "else:\n"
    "    ins = ' '.join(shlex.quote(p) for p in paths)\n"
    "argv = shlex.split(cmd.replace('%F', ins, 1))\n"
    "os.execv(argv[0], argv)\n";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Strips only trailing newlines and spaces, which is all the tools add after their single answer.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The raw value of key in [group] of a key file.
std::string KeyValue(const std::string& text, const std::string& group, const std::string& key) {
    // The group runs from its header to the next line that starts with "["; the key must begin a
    // line inside it. The value ends at the next newline. Example: in "[A]\nx=1\n[B]\nx=2\n",
    // group B and key x give "2", and A's x is never reached.
    size_t g = text.find("[" + group + "]\n");
    if (g == std::string::npos) return {};
    const size_t end = text.find("\n[", g + 1);
    const size_t k = text.find("\n" + key + "=", g);
    // With no later group, end is npos and any match counts; a match past end belongs to another
    // group and gives an empty string.
    if (k == std::string::npos || k > end) return {};
    const size_t start = k + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

// Undoes key-file escapes: \s, \n, \t and \r become their characters, and any other escaped
// character stands for itself. Example: "\\sa\\\\b" gives " a\\b". A backslash at the very end is
// kept as it is.
std::string KeyFileUnescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<".
std::string XmlUnescape(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, strlen(from), to);
    return s;
}

// The system data folder of a machine without our program: the shared MIME database
// with the freedesktop.org types alone, built once for the test program. The machine's
// own /usr/share may hold an installed copy of our package, whose type and menu entry
// would still be seen after the per-user integration is removed.
std::string SystemDataWithoutUs() {
    // The folder and the lambda are function-local statics, so the database is built once per test
    // process and shared by every test.
    static TempDir dir;
    static const bool built = [] {
        const std::string packages = dir / "mime/packages/";
        fs::create_directories(packages);
        std::error_code ec;
        // With an error_code, a missing system file does not throw. The folder then gets no
        // database, and the build below is skipped.
        fs::copy_file("/usr/share/mime/packages/freedesktop.org.xml",
                      packages + "freedesktop.org.xml", ec);
        if (!ec && HaveProgram("update-mime-database")) {
            // A cache for a test, not a system: no reason to wait for the disk.
            test::ScopedEnv noSync("PKGSYSTEM_ENABLE_FSYNC", "0");
            RunProgram({"update-mime-database", dir / "mime"});
        }
        return true;
    }();
    (void)built;
    return dir.path();
}

class DesktopExport : public ::testing::Test {
  protected:
    // Every variable goes through Set, so TearDown can put the machine's own values back.
    void SetUp() override {
        fs::create_directories(m_dir / "home");
        Set("HOME", m_dir / "home");
        Set("XDG_CONFIG_HOME", m_dir / "home/.config");
        Set("XDG_DATA_HOME", m_dir / "home/.local/share");
        Set("XDG_CONFIG_DIRS", m_dir / "etc");
        // XDG_DATA_DIRS becomes a colon-separated list of a folder under the temp dir and the
        // MIME-only folder, so the machine's own data folders are not searched.
        Set("XDG_DATA_DIRS", m_dir / ("sys:" + SystemDataWithoutUs()));
        // xdg-mime consults mimeapps.list and the shared MIME database only for a known desktop.
        Set("XDG_CURRENT_DESKTOP", "GNOME");
        // The stub writes to this path, and StubArgs reads from it.
        Set("QRVN_STUB_OUT", m_dir / "stub.out");
        // Unset so that a KDE session or a menu prefix of the machine running the tests cannot
        // reach the programs run here.
        Set("KDE_SESSION_VERSION", std::nullopt);
        Set("XDG_MENU_PREFIX", std::nullopt);
    }
    // Restores in reverse order, so a variable set several times ends at its value before the
    // first Set. Example: XDG_CURRENT_DESKTOP saved as the machine's value, then "GNOME", then
    // unset. Undoing these in reverse leaves the machine's value.
    void TearDown() override {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    // Saves the current value, or nullopt if the variable is unset, before changing it; a nullopt
    // value unsets the variable.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // Paths under the temp data and config homes that SetUp gave XDG_DATA_HOME and
    // XDG_CONFIG_HOME.
    std::string Data(const std::string& p) const { return m_dir / ("home/.local/share/" + p); }
    std::string Config(const std::string& p) const { return m_dir / ("home/.config/" + p); }

    // Creates the folder with the stub as the executable; returns the folder ("/" at the end).
    std::string MakeApp(const std::string& name) {
        // The stub goes in as "Quorvane" with mode 0755, so the entries and menus that cReg writes
        // can run it as the program.
        const std::string folder = m_dir / (name + "/");
        fs::create_directories(folder);
        WriteFileBytes(folder + "Quorvane", kStub);
        ::chmod((folder + "Quorvane").c_str(), 0755);
        return folder;
    }
    // The menus are written only if the type and icon went in, since && stops at the first
    // failure.
    bool Install(cReg& reg, const std::string& folder) {
        return reg.AssociateIcon("QRVN", folder, "Quorvane", "Quorvane Encryptor", "MyTopic") &&
               reg.CreateContextMenu("QRVN", folder, "Quorvane", "Quorvane Encryptor", "MyTopic");
    }
    // The arguments the stub received last (waits for programs that return before it runs).
    std::vector<std::string> StubArgs() {
        // Polls for up to 500 × 10 ms, since gio launch and similar launchers can return before
        // the stub has run.
        const std::string out = m_dir / "stub.out";
        // The stub writes a ".part" file and renames it, so once the file exists it holds every
        // argument.
        for (int i = 0; i < 500 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> args;
        if (!fs::exists(out)) return args;
        const std::string bytes = ReadFileBytes(out);
        // Removed after reading, so the next call waits for a new run and never reads old
        // arguments.
        fs::remove(out);
        size_t start = 0;
        // printf ends each argument with a NUL, so "a\0b\0" splits into {"a", "b"} with no empty
        // last item. An argument holding a newline or a quote comes back whole.
        for (size_t p; (p = bytes.find('\0', start)) != std::string::npos; start = p + 1)
            args.push_back(bytes.substr(start, p - start));
        return args;
    }
    // Runs a desktop-entry Exec value through GLib's launcher.
    std::vector<std::string> LaunchExec(const std::string& rawExec,
                                        const std::vector<std::string>& files) {
        // Writes a minimal entry around the raw Exec value and runs it with gio launch. GLib then
        // expands the field codes and removes the quoting, as any desktop does for that entry.
        const std::string entry = m_dir / "launch.desktop";
        WriteFileBytes(entry, "[Desktop Entry]\nType=Application\nName=t\nExec=" + rawExec + "\n");
        std::vector<std::string> argv = {"gio", "launch", entry};
        argv.insert(argv.end(), files.begin(), files.end());
        EXPECT_EQ(RunProgram(argv).status, 0);
        return StubArgs();
    }

    TempDir m_dir;
    ScopedLogDir m_logs;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Installs through cReg and checks what the freedesktop tools see: the type by name and by
// content, the default, a valid entry, the icons and every verb file. After removal nothing of it
// is left.
TEST_F(DesktopExport, XdgToolsSeeTheTypeAndItsDefaultUntilRemoval) {
    QRVN_REQUIRE_PROGRAM("xdg-mime");
    QRVN_REQUIRE_PROGRAM("gio");
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    QRVN_REQUIRE_PROGRAM("desktop-file-validate");
    QRVN_REQUIRE_PROGRAM("mimetype");
    const std::string app = MakeApp("app");
    const std::string sample = m_dir / "report.doc.QRVN";
    WriteFileBytes(sample, "not really encrypted");
    {
        // Closing this scope ends reg, so the next check shows that a new cReg reads the
        // association back from the files it stored.
        cReg reg;  // the per-user store and the real exporter
        ASSERT_TRUE(Install(reg, app));
        EXPECT_TRUE(reg.CheckFileAssociation("QRVN"));
    }
    // The key store file under the config home is what keeps the association across starts.
    EXPECT_TRUE(fs::exists(Config("quorvane/keys")));
    EXPECT_TRUE(cReg().CheckFileAssociation("QRVN"));  // kept across starts

    EXPECT_EQ(Trim(RunProgram({"xdg-mime", "query", "filetype", sample}).out),
              "application/x-quorvane");
    EXPECT_EQ(Trim(RunProgram({"xdg-mime", "query", "default", "application/x-quorvane"}).out),
              "quorvane.desktop");
    // A real encrypted file under a name without the extension is still known by its
    // first bytes, as content-based lookups (and xdg-open's) find it.
    const std::string renamed = m_dir / "renamed";
    // The sample is copied without its extension, so only its first bytes can tell its type.
    fs::copy_file(std::string(QRVN_SAMPLES_DIR) + "/aes.txt.QRVN", renamed);
    const std::string info =
        Trim(RunProgram({"gio", "info", "-a", "standard::content-type", renamed}).out);
    EXPECT_TRUE(info.ends_with("standard::content-type: application/x-quorvane")) << info;
    {
        // On a desktop xdg-open does not know, it asks File::MimeInfo's mimetype, which
        // reads the same database; `file` would answer application/octet-stream.
        Set("XDG_CURRENT_DESKTOP", std::nullopt);
        Set("DESKTOP_SESSION", std::nullopt);
        EXPECT_EQ(Trim(RunProgram({"xdg-mime", "query", "filetype", renamed}).out),
                  "application/x-quorvane");
        // GNOME again for the checks below; DESKTOP_SESSION stays unset until TearDown.
        Set("XDG_CURRENT_DESKTOP", "GNOME");
    }
    const std::string entry = Data("applications/quorvane.desktop");
    const auto validate = RunProgram({"desktop-file-validate", entry});
    EXPECT_EQ(validate.status, 0) << validate.out;
    // desktop-file-validate can pass with warnings, so its output is also searched for any error.
    EXPECT_FALSE(Contains(validate.out, "error")) << validate.out;
    EXPECT_TRUE(fs::exists(Data("icons/hicolor/scalable/apps/quorvane.svg")));
    EXPECT_TRUE(fs::exists(Data("icons/hicolor/scalable/mimetypes/application-x-quorvane.svg")));
    // The padlock as the type's icon, in bitmaps for managers that draw no SVG.
    const std::string icon = RunProgram({"gio", "info", "-a", "standard::icon", renamed}).out;
    EXPECT_TRUE(Contains(icon, "application-x-quorvane")) << icon;
    // The list must not be empty, or the loop below would check no bitmap at all.
    ASSERT_FALSE(QuorvaneIconBitmaps().empty());
    for (const auto& b : QuorvaneIconBitmaps()) {
        const std::string size = std::to_string(b.size);
        const std::string png = ReadFileBytes(
            Data("icons/hicolor/" + size + "x" + size + "/mimetypes/application-x-quorvane.png"));
        ASSERT_GT(png.size(), 24u) << size;
        // Bytes 1 to 3 of the PNG signature spell "PNG".
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // IHDR: width and height, big-endian, at bytes 16 and 20.
        auto at = [&](size_t i) {
            return (static_cast<unsigned char>(png[i + 2]) << 8) |
                   static_cast<unsigned char>(png[i + 3]);
        };
        EXPECT_EQ(at(16), b.size);
        EXPECT_EQ(at(20), b.size);
    }
    // The entry's Exec, expanded by GLib for one file, gives the program "-f" and that file.
    EXPECT_EQ(LaunchExec(KeyValue(ReadFileBytes(entry), "Desktop Entry", "Exec"), {sample}),
              (std::vector<std::string>{"-f", sample}));

    const std::vector<std::string> verbFiles = {Data("nautilus/scripts/ENCRYPT"),
                                                Data("nautilus/scripts/DE-CRYPT"),
                                                Config("caja/scripts/ENCRYPT"),
                                                Config("caja/scripts/DE-CRYPT"),
                                                Data("nemo/actions/quorvane-1-encrypt.nemo_action"),
                                                Data("nemo/actions/quorvane-2-decrypt.nemo_action"),
                                                Data("kio/servicemenus/quorvane-encrypt.desktop"),
                                                Data("kio/servicemenus/quorvane-decrypt.desktop"),
                                                Data("quorvane/menu-command"),
                                                Config("Thunar/uca.xml")};
    for (const auto& f : verbFiles) EXPECT_TRUE(fs::exists(f)) << f;

    {
        cReg reg;
        EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
        EXPECT_TRUE(reg.RemoveContextMenu());
        EXPECT_FALSE(reg.CheckFileAssociation("QRVN"));
    }
    EXPECT_NE(Trim(RunProgram({"xdg-mime", "query", "filetype", sample}).out),
              "application/x-quorvane");
    // No mimeapps.list existed before the installation, so removal deletes the file rather than
    // leaving it empty.
    EXPECT_FALSE(fs::exists(Config("mimeapps.list")));  // created by the installation
    EXPECT_FALSE(fs::exists(Data("mime/packages/quorvane.xml")));
    for (const auto& f : verbFiles) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(Data("icons")));
    // The config folder of the key store goes as well, since the association was the only thing
    // stored in it.
    EXPECT_FALSE(fs::exists(Config("quorvane")));  // the key store held nothing else
}

// The program's folder name holds spaces, quotes, $(…), backquotes and a backslash. Every verb and
// the entry must hand both selected paths to the program unchanged. If any step let a shell read
// the name unquoted, touch would create PWNED or PWNED2, which the end of the test looks for.
TEST_F(DesktopExport, EveryVerbPassesTheSelectedPathsIntact) {
    QRVN_REQUIRE_PROGRAM("gio");
    QRVN_REQUIRE_PROGRAM("python3");
    // A folder name that would run commands if any line took it unquoted.
    const std::string app = MakeApp("My Apps; $(touch PWNED) it's \"d\" `touch PWNED2` \\b");
    const std::string exe = app + "Quorvane";
    cReg reg;
    ASSERT_TRUE(Install(reg, app));

    const std::string spaced = m_dir / "a b.txt";
    const std::string quoted = m_dir / "it's \"q\".txt";
    const std::vector<std::string> selected = {spaced, quoted};
    const std::vector<std::string> encrypt = {"-e", spaced, quoted};
    const std::vector<std::string> decrypt = {"-d", spaced, quoted};

    // Nautilus and Caja: the selection as arguments, relative names made absolute; the
    // paths variable when no argument came.
    const std::string nautilus = Data("nautilus/scripts/ENCRYPT");
    // The scripts must be executable (0755), or the file managers would not run them.
    struct stat st {};
    ASSERT_EQ(::stat(nautilus.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The comma operator runs the script first, then reads the arguments the stub received.
    EXPECT_EQ((RunProgram({nautilus, spaced, quoted}), StubArgs()), encrypt);
    const std::string cwd = fs::current_path();
    // A relative name is made absolute with PWD, so the working folder and PWD both move into the
    // temp folder. The test restores the folder itself, and TearDown restores PWD.
    fs::current_path(m_dir.path());
    Set("PWD", fs::current_path().string());
    EXPECT_EQ((RunProgram({nautilus, "a b.txt"}), StubArgs()),
              (std::vector<std::string>{"-e", m_dir.path() + "a b.txt"}));
    fs::current_path(cwd);
    // With no arguments, the Caja script takes the selection from this newline-separated list,
    // which ends with a newline.
    Set("CAJA_SCRIPT_SELECTED_FILE_PATHS", spaced + "\n" + quoted + "\n");
    EXPECT_EQ((RunProgram({Config("caja/scripts/DE-CRYPT")}), StubArgs()), decrypt);

    // Nemo: its Exec line with %F expanded as Nemo does for Quote=double.
    const std::string nemo = ReadFileBytes(Data("nemo/actions/quorvane-2-decrypt.nemo_action"));
    EXPECT_EQ(KeyValue(nemo, "Nemo Action", "Name"), "DE-CRYPT");
    EXPECT_EQ(KeyValue(nemo, "Nemo Action", "Quote"), "double");
    // The Exec value is key-file unescaped first, as Nemo reads the key file before it expands %F
    // with the paths in double quotes.
    std::vector<std::string> argv = {"python3", "-c", kExpandAndRun,
                                     KeyFileUnescape(KeyValue(nemo, "Nemo Action", "Exec")),
                                     "nemo"};
    argv.insert(argv.end(), selected.begin(), selected.end());
    EXPECT_EQ((RunProgram(argv), StubArgs()), decrypt);

    // Dolphin: executable service menus whose Exec lines follow the desktop-entry rules.
    for (const auto& [verb, args] :
         {std::pair{"encrypt", encrypt}, std::pair{"decrypt", decrypt}}) {
        const std::string file = Data("kio/servicemenus/quorvane-") + verb + ".desktop";
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        const std::string dolphin = ReadFileBytes(file);
        std::string action = KeyValue(dolphin, "Desktop Entry", "Actions");  // "name;"
        action.pop_back();
        const std::string group = "Desktop Action " + action;
        EXPECT_EQ(KeyValue(dolphin, group, "Name"),
                  verb == std::string("encrypt") ? "ENCRYPT" : "DE-CRYPT");
        // Dolphin expands Exec by the desktop-entry rules, so GLib's launcher stands in for it
        // here.
        EXPECT_EQ(LaunchExec(KeyValue(dolphin, group, "Exec"), selected), args);
    }

    // Thunar: the command of our action, %F filled with shell-quoted paths.
    const std::string uca = ReadFileBytes(Config("Thunar/uca.xml"));
    // The command searched for is the first one after our unique-id, so another action's command
    // is never taken. The 9 skipped is the length of "<command>".
    const size_t id = uca.find("<unique-id>quorvane-encrypt</unique-id>");
    ASSERT_NE(id, std::string::npos);
    const size_t cmd = uca.find("<command>", id) + 9;
    argv = {"python3", "-c", kExpandAndRun,
            XmlUnescape(uca.substr(cmd, uca.find("</command>", cmd) - cmd)), "thunar"};
    argv.insert(argv.end(), selected.begin(), selected.end());
    EXPECT_EQ((RunProgram(argv), StubArgs()), encrypt);

    // Opening an encrypted file; the entry stays valid with such a folder name.
    const auto validate =
        RunProgram({"desktop-file-validate", Data("applications/quorvane.desktop")});
    EXPECT_EQ(validate.status, 0) << validate.out;
    EXPECT_EQ(LaunchExec(KeyValue(ReadFileBytes(Data("applications/quorvane.desktop")),
                                  "Desktop Entry", "Exec"),
                         {quoted}),
              (std::vector<std::string>{"-f", quoted}));

    // The marker files are searched for across the whole temp tree, and in the current folder
    // below, since a relative touch would land there.
    for (const auto& p : fs::recursive_directory_iterator(m_dir.path())) {
        const std::string name = p.path().filename().string();
        EXPECT_TRUE(name != "PWNED" && name != "PWNED2") << p.path();
    }
    for (const char* name : {"PWNED", "PWNED2"}) EXPECT_FALSE(fs::exists(name));
}

// A packaged program in a prefix, with its own entry and type. A build installs first and then the
// packaged program does, and each time the type must list the program once. After the packaged
// program's installation, none of the user's own entry, type or icons may be left to outlive the
// package.
TEST_F(DesktopExport, AnInstalledProgramIsOpenedThroughThePackagesEntryAlone) {
    QRVN_REQUIRE_PROGRAM("gio");
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    QRVN_REQUIRE_PROGRAM("update-desktop-database");
    // A package's installation: PREFIX/bin/quorvane with its entry, type and icon in
    // PREFIX/share, where the desktop looks for them.
    const std::string prefix = m_dir / "pkg/";
    fs::create_directories(prefix + "bin");
    WriteFileBytes(prefix + "bin/quorvane", kStub);
    ::chmod((prefix + "bin/quorvane").c_str(), 0755);
    const std::string share = prefix + "share/";
    fs::create_directories(share + "applications");
    fs::create_directories(share + "mime/packages");
    WriteFileBytes(share + "applications/org.quorvane.Quorvane.desktop",
                   "[Desktop Entry]\nType=Application\nName=Quorvane Encryptor\nTryExec=" + prefix +
                       "bin/quorvane\nExec=" + prefix +
                       "bin/quorvane -f %f\nMimeType=application/x-quorvane;\n");
    // The type definition comes from the packaging folder of the source tree, reached relative to
    // the samples folder.
    fs::copy_file(std::string(QRVN_SAMPLES_DIR) + "/../../../packaging/quorvane.xml",
                  share + "mime/packages/quorvane.xml");
    RunProgram({"update-mime-database", share + "mime"});
    RunProgram({"update-desktop-database", share + "applications"});
    // The package's share folder is searched before the MIME-only folder, as a system folder would
    // be.
    Set("XDG_DATA_DIRS", share + ":" + SystemDataWithoutUs());
    const std::string sample = m_dir / "report.doc.QRVN";
    WriteFileBytes(sample, "not really encrypted");
    // Lists the ids printed under "Registered applications:" by gio, one per line after a tab.
    // Reading stops at the first line without a tab, and an absent header gives an empty list.
    auto handlers = [] {
        // The applications that offer to open the type: "Open With" lists these.
        const std::string out = RunProgram({"gio", "mime", "application/x-quorvane"}).out;
        const size_t from = out.find("Registered applications:");
        std::vector<std::string> ids;
        if (from == std::string::npos) return ids;
        std::stringstream ss(out.substr(from));
        std::string line;
        std::getline(ss, line);
        while (std::getline(ss, line) && !line.empty() && line[0] == '\t')
            ids.push_back(line.substr(1));
        return ids;
    };

    // Ticked first from a build: its entry stands in for the package's, under its id, so
    // that the type lists the program once, and it opens the build.
    cReg reg;
    const std::string app = MakeApp("app");
    ASSERT_TRUE(Install(reg, app));
    EXPECT_FALSE(fs::exists(Data("applications/quorvane.desktop")));
    // The user's data folder comes before XDG_DATA_DIRS, so an entry there under the package's id
    // replaces the package's entry, and the id is listed once.
    EXPECT_EQ(handlers(), std::vector<std::string>{"org.quorvane.Quorvane.desktop"});
    const std::string shadow = ReadFileBytes(Data("applications/org.quorvane.Quorvane.desktop"));
    // The entry under the package's id runs the build's folder, not the packaged program.
    EXPECT_TRUE(Contains(shadow, "\nExec=" + app)) << shadow;
    EXPECT_FALSE(Contains(shadow, "NoDisplay")) << "the package's menu entry was hidden";
    // Then from the installed program: the package's own entry again.
    reg.SetProgramFile("quorvane");
    ASSERT_TRUE(reg.AssociateIcon("QRVN", prefix + "bin/", "Quorvane", "Quorvane Encryptor"));
    ASSERT_TRUE(reg.CreateContextMenu("QRVN", prefix + "bin/", "Quorvane", "Quorvane Encryptor"));

    EXPECT_EQ(handlers(), std::vector<std::string>{"org.quorvane.Quorvane.desktop"});
    // The default names the package's own entry id.
    EXPECT_TRUE(Contains(ReadFileBytes(Config("mimeapps.list")),
                         "\napplication/x-quorvane=org.quorvane.Quorvane.desktop;\n"));
    EXPECT_EQ(Trim(RunProgram({"xdg-mime", "query", "filetype", sample}).out),
              "application/x-quorvane");
    // Nothing of the user's own that would outlive the package: entry, type, icons.
    for (const char* gone :
         {"applications/quorvane.desktop", "applications/org.quorvane.Quorvane.desktop",
          "mime/packages/quorvane.xml", "icons"})
        EXPECT_FALSE(fs::exists(Data(gone))) << gone;
    const std::string nemo = ReadFileBytes(Data("nemo/actions/quorvane-1-encrypt.nemo_action"));
    // Nemo's icon is named by the package's id, since the user's own icons are gone.
    EXPECT_EQ(KeyValue(nemo, "Nemo Action", "Icon-Name"), "org.quorvane.Quorvane");
    EXPECT_EQ((RunProgram({Data("nautilus/scripts/ENCRYPT"), sample}), StubArgs()),
              (std::vector<std::string>{"-e", sample}));

    EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
    EXPECT_TRUE(reg.RemoveContextMenu());
    // mimeapps.list did not exist before, so removal deletes it.
    EXPECT_FALSE(fs::exists(Config("mimeapps.list")));
}

// Runs twice: once with a setting in the key store and once without. Once the program file is
// gone, running the menu command must notify the user, remove the whole integration, keep the icon
// the user replaced, and restore uca.xml to the user's content.
TEST_F(DesktopExport, MenusOfAProgramThatIsGoneSaySoAndRemoveThemselves) {
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    QRVN_REQUIRE_PROGRAM("xdg-mime");
    // notify-send stands in for the desktop's notifications: it notes what it was told.
    const std::string bin = m_dir / "bin/";
    fs::create_directories(bin);
    WriteFileBytes(bin + "notify-send",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QRVN_STUB_OUT.note\"\n");
    ::chmod((bin + "notify-send").c_str(), 0755);
    // The fake notify-send comes first on PATH, so the command finds it before any real one.
    Set("PATH", bin + ":" + std::getenv("PATH"));
    const std::string userAction =
        "<action>\n\t<name>Mine</name>\n\t<unique-id>1-1</unique-id>\n\t<command>true</command>\n"
        "</action>\n";
    const std::string userUca =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + userAction + "</actions>\n";
    // The command that the menus run, which is used directly here.
    const std::string command = Data("quorvane/menu-command");
    const std::string sample = m_dir / "report.doc.QRVN";
    WriteFileBytes(sample, "not really encrypted");

    for (const bool withSetting : {true, false}) {
        SCOPED_TRACE(withSetting ? "a setting stored" : "nothing else stored");
        fs::create_directories(Config("Thunar"));
        WriteFileBytes(Config("Thunar/uca.xml"), userUca);
        const std::string app = MakeApp("app");
        {
            cReg reg;
            ASSERT_TRUE(Install(reg, app));
            // A stored setting keeps the key store file after the integration removes itself, and
            // the checks at the end of the loop tell the two cases apart.
            if (withSetting) ASSERT_TRUE(reg.SetAskToLockAgain(false));
        }
        ASSERT_EQ(Trim(RunProgram({"xdg-mime", "query", "filetype", sample}).out),
                  "application/x-quorvane");
        // With the program there the command runs it.
        EXPECT_EQ((RunProgram({command, "-e", sample}), StubArgs()),
                  (std::vector<std::string>{"-e", sample}));

        // An icon the user replaced is theirs; the others are ours and go.
        const std::string mine = Data("icons/hicolor/48x48/apps/quorvane.png");
        ASSERT_TRUE(fs::exists(mine));
        WriteFileBytes(mine, "the user's own picture");
        fs::remove(app + "Quorvane");
        // With the program missing, the command exits with status 1 after doing its cleanup.
        EXPECT_EQ(RunProgram({command, "-e", sample}).status, 1);
        EXPECT_EQ(ReadFileBytes(mine), "the user's own picture");
        EXPECT_FALSE(fs::exists(Data("icons/hicolor/48x48/mimetypes/application-x-quorvane.png")));
        EXPECT_FALSE(fs::exists(Data("icons/hicolor/scalable"))) << "icons or their folders left";
        fs::remove(mine);
        // No stub.out shows the missing program was not run.
        EXPECT_FALSE(fs::exists(m_dir / "stub.out"));
        const std::string note = ReadFileBytes(m_dir / "stub.out.note");
        EXPECT_TRUE(Contains(note, "Quorvane Encryptor is no longer installed\n")) << note;
        EXPECT_TRUE(Contains(note, "A running Thunar shows the change after it restarts.")) << note;
        fs::remove(m_dir / "stub.out.note");

        for (const char* gone :
             {"nautilus/scripts/ENCRYPT", "nautilus/scripts/DE-CRYPT",
              "nemo/actions/quorvane-1-encrypt.nemo_action",
              "nemo/actions/quorvane-2-decrypt.nemo_action",
              "kio/servicemenus/quorvane-encrypt.desktop",
              "kio/servicemenus/quorvane-decrypt.desktop", "applications/quorvane.desktop",
              "mime/packages/quorvane.xml", "quorvane"})
            EXPECT_FALSE(fs::exists(Data(gone))) << gone;
        for (const char* gone : {"caja/scripts/ENCRYPT", "caja/scripts/DE-CRYPT"})
            EXPECT_FALSE(fs::exists(Config(gone))) << gone;
        EXPECT_EQ(ReadFileBytes(Config("Thunar/uca.xml")), userUca);
        // The record of what the installation created is gone along with the integration.
        EXPECT_FALSE(fs::exists(Config("quorvane/created")));
        EXPECT_NE(Trim(RunProgram({"xdg-mime", "query", "filetype", sample}).out),
                  "application/x-quorvane");
        // The box is no longer ticked at a later start; a setting stays.
        cReg later;
        EXPECT_FALSE(later.CheckFileAssociation("QRVN"));
        // The key store file stays only in the case that stored a setting.
        EXPECT_EQ(fs::exists(Config("quorvane/keys")), withSetting);
        // With no stored setting the default is true, and the stored false comes back.
        EXPECT_EQ(later.AskToLockAgain(), !withSetting);
        // Unticked after a reinstallation: nothing is left, nothing fails.
        fs::remove_all(app);
        const std::string again = MakeApp("app");
        ASSERT_TRUE(Install(later, again));
        EXPECT_TRUE(later.RemoveFileAssociation("QRVN"));
        EXPECT_TRUE(later.RemoveContextMenu());
        EXPECT_FALSE(fs::exists(command));
        EXPECT_EQ(ReadFileBytes(Config("Thunar/uca.xml")), userUca);
        // Removing the key store starts the next pass with nothing stored.
        fs::remove(Config("quorvane/keys"));
    }
}

// Installing twice and then removing must keep the user's own Thunar action and defaults, and
// restore both files to the same bytes.
TEST_F(DesktopExport, TheUsersOwnThunarActionsAndDefaultsSurvive) {
    const std::string app = MakeApp("app");
    const std::string userUca =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<actions>\n"
        "<action>\n"
        "\t<icon>utilities-terminal</icon>\n"
        "\t<name>Open Terminal Here</name>\n"
        "\t<unique-id>1234567890-1</unique-id>\n"
        "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
        "\t<directories/>\n"
        "</action>\n"
        "</actions>\n";
    const std::string userApps =
        "[Default Applications]\n"
        "text/plain=org.gnome.TextEditor.desktop\n"
        "application/x-quorvane=other.desktop;\n"
        "\n"
        "[Added Associations]\n"
        "image/png=eog.desktop;\n";
    fs::create_directories(Config("Thunar"));
    WriteFileBytes(Config("Thunar/uca.xml"), userUca);
    WriteFileBytes(Config("mimeapps.list"), userApps);

    cReg reg;
    ASSERT_TRUE(Install(reg, app));
    const std::string uca = ReadFileBytes(Config("Thunar/uca.xml"));
    // userUca without its last 11 characters ("</actions>\n") must begin the new file. The user's
    // action stays first, and ours come after it inside the same actions element.
    EXPECT_EQ(uca.rfind(userUca.substr(0, userUca.size() - 11), 0), 0u) << uca;
    ASSERT_TRUE(Install(reg, app));
    EXPECT_EQ(ReadFileBytes(Config("Thunar/uca.xml")), uca);  // merged once, not twice
    const std::string apps = ReadFileBytes(Config("mimeapps.list"));
    // Our entry goes in front of the user's other.desktop, which is kept after it in the same
    // line.
    EXPECT_TRUE(Contains(apps, "application/x-quorvane=quorvane.desktop;other.desktop;\n")) << apps;
    EXPECT_TRUE(Contains(apps, "text/plain=org.gnome.TextEditor.desktop\n"));

    EXPECT_TRUE(reg.RemoveContextMenu());
    EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
    EXPECT_EQ(ReadFileBytes(Config("Thunar/uca.xml")), userUca);
    EXPECT_EQ(ReadFileBytes(Config("mimeapps.list")), userApps);
}

// Each starting state of mimeapps.list must come back byte for byte after removal: absent, without
// the Default Applications header with and without a blank last line, and with the header.
TEST_F(DesktopExport, RemovalLeavesMimeappsListAsItWasBeforeTheInstallation) {
    const std::string app = MakeApp("app");
    const std::string list = Config("mimeapps.list");
    // Absent, without our header (with and without a final blank line), with it.
    const std::optional<std::string> before[] = {
        std::nullopt,
        "[Added Associations]\nimage/png=eog.desktop;\n",
        "[Added Associations]\nimage/png=eog.desktop;\n\n",
        "[Default Applications]\ntext/plain=gedit.desktop\n",
    };
    for (const auto& b : before) {
        fs::remove(list);
        if (b) WriteFileBytes(list, *b);
        cReg reg;
        ASSERT_TRUE(Install(reg, app));
        ASSERT_TRUE(Contains(ReadFileBytes(list), "application/x-quorvane=quorvane.desktop;"));
        // A second installation must not record the added line a second time, since one record is
        // what lets removal give back the exact earlier bytes.
        ASSERT_TRUE(Install(reg, app));  // again: still one record of what was added
        EXPECT_TRUE(reg.RemoveContextMenu());
        EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
        if (b)
            EXPECT_EQ(ReadFileBytes(list), *b);
        else
            EXPECT_FALSE(fs::exists(list)) << ReadFileBytes(list);
    }
}

// A user's script under our verb's name, and a uca.xml that stops midway. Both must be left
// untouched by installation and removal, while the other verbs are still written and removed. Both
// calls report false, and the error is logged under Publish.
TEST_F(DesktopExport, FilesItCannotOwnAreLeftAsTheyWere) {
    const std::string app = MakeApp("app");
    // A script of the user's under our verb's name, and a uca.xml we cannot read.
    const std::string script = Data("nautilus/scripts/ENCRYPT");
    fs::create_directories(Data("nautilus/scripts"));
    WriteFileBytes(script, "#!/bin/sh\necho mine\n");
    fs::create_directories(Config("Thunar"));
    WriteFileBytes(Config("Thunar/uca.xml"), "<actions>\n<action>\n<name>cut off");

    cReg reg;
    EXPECT_TRUE(reg.AssociateIcon("QRVN", app, "Quorvane", "Quorvane Encryptor", "MyTopic"));
    EXPECT_FALSE(reg.CreateContextMenu("QRVN", app, "Quorvane", "Quorvane Encryptor", "MyTopic"));
    EXPECT_EQ(ReadFileBytes(script), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(ReadFileBytes(Config("Thunar/uca.xml")), "<actions>\n<action>\n<name>cut off");
    EXPECT_TRUE(
        fs::exists(Data("nemo/actions/quorvane-1-encrypt.nemo_action")));  // the rest went on
    EXPECT_FALSE(reg.RemoveContextMenu());
    EXPECT_EQ(ReadFileBytes(script), "#!/bin/sh\necho mine\n");
    EXPECT_FALSE(fs::exists(Data("nemo/actions/quorvane-1-encrypt.nemo_action")));
    EXPECT_TRUE(Contains(m_logs.ErrorLog(), "XdgDesktopExporter.Publish()"));
}

// The type is registered, and the run that rebuilds the user's MIME database is set up to fail,
// which AssociateIcon must report as false. The first command run is update-mime-database on the
// user's mime folder.
TEST_F(DesktopExport, AFailedDatabaseUpdateIsReported) {
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    MemoryKeyStore store;
    app::test::RecordingLauncher launcher;
    // The launcher is set to fail: a run status of 1, and started set to false.
    launcher.runStatus = 1;
    launcher.started = false;
    XdgDesktopExporter exporter("QRVN", "Quorvane", &launcher);
    cReg reg(store, &exporter);
    EXPECT_FALSE(reg.AssociateIcon("QRVN", MakeApp("app"), "Quorvane", "Quorvane Encryptor"));
    ASSERT_FALSE(launcher.calls.empty());
    EXPECT_EQ(launcher.calls[0], (std::vector<std::string>{"update-mime-database", Data("mime")}));
}

// When the file manager's own extension library exists, the verb files for that manager are taken
// back. Scripts and actions from an earlier installation go too. A manager whose library is
// missing, and Dolphin's menus, keep ours. Empty files are enough, since only their existence is
// checked.
TEST_F(DesktopExport, AFileManagerWithItsExtensionGetsNoMenusOfOurs) {
    // The package's extensions for GNOME Files and Nemo are there, Caja's is not.
    const std::string lib = m_dir / "lib";
    fs::create_directories(lib);
    const desktop::NativeMenus native{lib + "/libquorvane-nautilus.so", lib + "/missing.so",
                                      lib + "/libquorvane-nemo.so"};
    WriteFileBytes(native.nautilus, "");
    WriteFileBytes(native.nemo, "");
    const std::string app = MakeApp("app");
    const std::vector<std::string> nautilus = {Data("nautilus/scripts/ENCRYPT"),
                                               Data("nautilus/scripts/DE-CRYPT")};
    const std::vector<std::string> nemo = {Data("nemo/actions/quorvane-1-encrypt.nemo_action"),
                                           Data("nemo/actions/quorvane-2-decrypt.nemo_action")};
    const std::vector<std::string> others = {Config("caja/scripts/ENCRYPT"),
                                             Config("caja/scripts/DE-CRYPT"),
                                             Data("kio/servicemenus/quorvane-encrypt.desktop")};
    {
        // Menus written before the package came are taken back by the next installation.
        cReg reg;
        ASSERT_TRUE(Install(reg, app));
        for (const auto& f : nautilus) ASSERT_TRUE(fs::exists(f)) << f;
    }
    FileKeyStore store;
    XdgDesktopExporter exporter("QRVN", "Quorvane", nullptr, native);
    cReg reg(store, &exporter);
    ASSERT_TRUE(Install(reg, app));
    for (const auto& f : nautilus) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : nemo) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : others) EXPECT_TRUE(fs::exists(f)) << f;
    // With the GNOME Files extension present, GNOME Files moves from the Scripts list to the menus
    // in the text. With no libraries, as {} gives, it is listed under Scripts.
    EXPECT_EQ(desktop::IntegrationText(native),
              "ENCRYPT and DE-CRYPT in the menus of GNOME Files, Nemo, Dolphin and Thunar and "
              "the Scripts of Caja; .QRVN files opened here; the window then closes");
    EXPECT_EQ(desktop::IntegrationText({}),
              "ENCRYPT and DE-CRYPT in the menus of Nemo, Dolphin and Thunar and the Scripts of "
              "GNOME Files and Caja; .QRVN files opened here; the window then closes");
    ASSERT_TRUE(reg.RemoveContextMenu());
    for (const auto& f : others) EXPECT_FALSE(fs::exists(f)) << f;
}

// Every path under root with what it holds: a file's bytes, a link's target, or "<folder>".
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().string().substr(root.size());
        // The link is checked first because is_directory follows links: a link to a folder is
        // recorded by its target, not as a folder. The iterator does not descend into linked
        // folders.
        if (e.is_symlink())
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            out[rel] = "<folder>";
        else
            out[rel] = ReadFileBytes(e.path().string());
    }
    return out;
}

// For a new account and one with the user's files in every folder we write to: install twice,
// remove, and compare with the snapshot taken before. Nothing may be left behind, taken away or
// changed.
TEST_F(DesktopExport, InstallingAndRemovingLeavesTheFoldersAsTheyWere) {
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    QRVN_REQUIRE_PROGRAM("update-desktop-database");
    const std::string app = MakeApp("app");
    const std::string home = m_dir / "home/";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // under home
    };
    const Case cases[] = {
        {"a new account: empty data and config folders", {}},
        {"a lived-in account: the user's own files in every folder we write to",
         {{".config/mimeapps.list",
           "[Added Associations]\nimage/png=eog.desktop;\n\n"
           "[Default Applications]\ntext/plain=gedit.desktop\n"},
          {".config/Thunar/uca.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
           "\t<name>Mine</name>\n\t<unique-id>1-1</unique-id>\n\t<command>true</command>\n"
           "</action>\n</actions>\n"},
          {".config/caja/scripts/Mine", "#!/bin/sh\n"},
          {".local/share/nautilus/scripts/Mine", "#!/bin/sh\n"},
          {".local/share/nemo/actions/mine.nemo_action",
           "[Nemo Action]\nName=Mine\nExec=true\nSelection=any\nExtensions=any;\n"},
          {".local/share/kio/servicemenus/mine.desktop", "[Desktop Entry]\nType=Service\n"},
          {".local/share/applications/mine.desktop",
           "[Desktop Entry]\nType=Application\nName=Mine\nExec=true %f\nMimeType=text/x-mine;\n"},
          {".local/share/mime/packages/mine.xml",
           "<?xml version=\"1.0\"?>\n<mime-info "
           "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"text/x-mine\"><glob pattern=\"*.mine\"/></mime-type>\n"
           "</mime-info>\n"},
          {".local/share/icons/hicolor/48x48/apps/mine.png", "not really a picture"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(Config(""));
        fs::create_directories(Data(""));
        for (const auto& [path, bytes] : c.files) {
            fs::create_directories(fs::path(home + path).parent_path());
            WriteFileBytes(home + path, bytes);
        }
        if (!c.files.empty()) {
            // The user's caches are up to date, and a setting of ours is in the key store.
            RunProgram({"update-mime-database", Data("mime")});
            RunProgram({"update-desktop-database", Data("applications")});
            if (HaveProgram("gtk-update-icon-cache"))
                RunProgram({"gtk-update-icon-cache", "--quiet", "--force", "--ignore-theme-index",
                            Data("icons/hicolor")});
            // A stored setting makes the key store part of the before state, so it must survive
            // removal.
            ASSERT_TRUE(cReg().SetAskToLockAgain(false));
        }
        const auto before = Snapshot(home);
        {
            cReg reg;
            ASSERT_TRUE(Install(reg, app));
            ASSERT_TRUE(Install(reg, app));
        }
        // Proves the installation wrote something, so an equal snapshot after removal is not empty
        // proof.
        ASSERT_NE(Snapshot(home), before);
        // What the user puts into a folder that installing created keeps that folder, and
        // is all that is left of it.
        const std::string later = Data("nemo/actions/later.nemo_action");
        // Only a nemo folder that the installation created gets the user's file. Removal must keep
        // that folder for the file, and the test then removes the folder itself so the snapshots
        // can match.
        const bool createdByUs = !before.count(".local/share/nemo");
        if (createdByUs) WriteFileBytes(later, "[Nemo Action]\n");
        {
            cReg reg;
            EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
            EXPECT_TRUE(reg.RemoveContextMenu());
        }
        if (createdByUs) {
            EXPECT_EQ(ReadFileBytes(later), "[Nemo Action]\n");
            fs::remove_all(Data("nemo"));
        }
        const auto after = Snapshot(home);
        for (const auto& [path, bytes] : after)
            EXPECT_TRUE(before.count(path)) << "left behind: " << path;
        for (const auto& [path, bytes] : before) {
            const auto it = after.find(path);
            if (it == after.end())
                ADD_FAILURE() << "taken away: " << path;
            else
                EXPECT_TRUE(it->second == bytes) << "changed: " << path;
        }
    }
}

// Empty items are dropped, so "a;;b;" gives {"a", "b"} and a trailing ";" adds nothing.
std::vector<std::string> SplitList(const std::string& list, char sep = ';') {
    std::vector<std::string> out;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, sep);)
        if (!item.empty()) out.push_back(item);
    return out;
}

bool Listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A selected item as the file managers see it.
struct Item {
    std::string name;
    std::string type;  // its MIME type, from the shared database
    bool folder;
};

// The verbs each file manager offers on an item, in its menu order, read from our files by
// that manager's rules.
std::vector<std::string> NemoMenu(const std::string& folder, const Item& item) {
    // An action applies if its Extensions list has "any", has "dir" for a folder, or has the
    // lowercased suffix for a file, or if its Mimetypes list has the item's type. Example:
    // "report.doc.QRVN" gives the suffix "qrvn"; "renamed" has none and can match only by type.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // Nemo orders actions by file name
    std::vector<std::string> verbs;
    for (const auto& f : files) {
        const std::string text = ReadFileBytes(f);
        const auto ext = SplitList(KeyValue(text, "Nemo Action", "Extensions"));
        const auto types = SplitList(KeyValue(text, "Nemo Action", "Mimetypes"));
        const size_t dot = item.name.rfind('.');
        std::string suffix = dot == std::string::npos ? "" : item.name.substr(dot + 1);
        for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (Listed(ext, "any") || (item.folder && Listed(ext, "dir")) ||
            (!item.folder && Listed(ext, suffix)) || Listed(types, item.type))
            verbs.push_back(KeyValue(text, "Nemo Action", "Name"));
    }
    return verbs;
}

// A file applies if its MimeType list holds all/all or the item's type, and its comma-separated
// ExcludeServiceTypes list does not. Its actions are then keyed by id in a map, so they come out
// in id order whatever the file order.
std::vector<std::string> DolphinMenu(const std::string& folder, const Item& item) {
    std::map<std::string, std::string> byAction;  // Dolphin orders actions by their names
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string text = ReadFileBytes(e.path());
        const auto types = SplitList(KeyValue(text, "Desktop Entry", "MimeType"));
        const auto excluded =
            SplitList(KeyValue(text, "Desktop Entry", "ExcludeServiceTypes"), ',');
        if (!(Listed(types, "all/all") || Listed(types, item.type)) || Listed(excluded, item.type))
            continue;
        for (const auto& action : SplitList(KeyValue(text, "Desktop Entry", "Actions")))
            byAction[action] = KeyValue(text, "Desktop Action " + action, "Name");
    }
    std::vector<std::string> verbs;
    for (const auto& [action, name] : byAction) verbs.push_back(name);
    return verbs;
}

std::vector<std::string> ThunarMenu(const std::string& uca, const Item& item) {
    std::vector<std::string> verbs;
    // Each action block is read on its own. A folder needs <directories/>, and a file needs both
    // <other-files/> and <text-files/>. One of the ";"-separated patterns must match the name with
    // fnmatch.
    for (size_t at = 0; (at = uca.find("<action>", at)) != std::string::npos;) {
        const size_t end = uca.find("</action>", at);
        const std::string block = uca.substr(at, end - at);
        at = end;
        auto element = [&](const std::string& tag) {
            // Takes the first element with that tag in the block, then XML-unescapes its text.
            const size_t from = block.find("<" + tag + ">") + tag.size() + 2;
            return XmlUnescape(block.substr(from, block.find("</" + tag + ">") - from));
        };
        const bool kind =
            item.folder ? Contains(block, "<directories/>")
                        : Contains(block, "<other-files/>") && Contains(block, "<text-files/>");
        bool named = false;
        for (const auto& pattern : SplitList(element("patterns")))
            named = named || ::fnmatch(pattern.c_str(), item.name.c_str(), 0) == 0;
        if (kind && named) verbs.push_back(element("name"));
    }
    return verbs;
}

// Installing over old files must remove them: earlier Nemo files under names without numbers, and
// one Dolphin file for both verbs. Each manager's menu must then offer only the verbs that apply,
// with ENCRYPT first.
TEST_F(DesktopExport, MenusOfferWhatAppliesEncryptFirst) {
    QRVN_REQUIRE_PROGRAM("gio");
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    const std::string app = MakeApp("app");
    // Files of an earlier version: Nemo's, which listed DE-CRYPT first, and Dolphin's one
    // menu for both verbs.
    const std::string marker =
        "# Written by Quorvane Encryptor for its file-manager integration.\n";
    fs::create_directories(Data("nemo/actions"));
    fs::create_directories(Data("kio/servicemenus"));
    for (const char* old :
         {"nemo/actions/quorvane-encrypt.nemo_action", "nemo/actions/quorvane-decrypt.nemo_action"})
        WriteFileBytes(Data(old), "[Nemo Action]\n" + marker + "Name=X\n");
    // The marker line in these files is what lets the installation recognise them as its own.
    WriteFileBytes(Data("kio/servicemenus/quorvane.desktop"), "[Desktop Entry]\n" + marker);
    cReg reg;
    ASSERT_TRUE(Install(reg, app));

    // A folder, a plain file, an encrypted file, and one renamed without the extension.
    const std::string sample = std::string(QRVN_SAMPLES_DIR) + "/aes.txt.QRVN";
    fs::create_directories(m_dir / "sel/reports");
    WriteFileBytes(m_dir / "sel/notes.txt", "plain words\n");
    fs::copy_file(sample, m_dir / "sel/report.doc.QRVN");
    fs::copy_file(sample, m_dir / "sel/renamed");
    // The type is the last word gio prints for the item; "inode/directory" marks a folder.
    auto item = [&](const std::string& name) {
        const std::string info =
            RunProgram({"gio", "info", "-a", "standard::content-type", m_dir / ("sel/" + name)})
                .out;
        const std::string type = Trim(info.substr(info.rfind(' ') + 1));
        return Item{name, type, type == "inode/directory"};
    };
    const std::vector<std::string> E = {"ENCRYPT"}, D = {"DE-CRYPT"}, ED = {"ENCRYPT", "DE-CRYPT"};
    struct Case {
        const char* name;
        std::vector<std::string> nemo, dolphin, thunar;
    };
    // Nemo lists only the types an action applies to, and Thunar only names: there ENCRYPT
    // stays on encrypted files, and Thunar cannot tell a renamed one.
    const Case cases[] = {{"reports", ED, ED, ED},
                          {"notes.txt", E, E, E},
                          {"report.doc.QRVN", ED, D, ED},
                          {"renamed", ED, D, E}};
    const std::string uca = ReadFileBytes(Config("Thunar/uca.xml"));
    for (const Case& c : cases) {
        const Item it = item(c.name);
        SCOPED_TRACE(c.name + std::string(" ") + it.type);
        EXPECT_EQ(NemoMenu(Data("nemo/actions"), it), c.nemo);
        EXPECT_EQ(DolphinMenu(Data("kio/servicemenus"), it), c.dolphin);
        EXPECT_EQ(ThunarMenu(uca, it), c.thunar);
    }
    // The renamed file is typed by its content, which is why Nemo and Dolphin offer DE-CRYPT on
    // it.
    EXPECT_EQ(item("renamed").type, "application/x-quorvane");
    // The old Dolphin file for both verbs is gone, so no verb is listed twice.
    EXPECT_FALSE(fs::exists(Data("kio/servicemenus/quorvane.desktop")));
}

// SHOW NAMES is off until asked for; on, it is offered where DE-CRYPT is, in the file
// managers that can tell (never as a script, which shows on everything), runs --list with
// the selection, lasts through a reinstallation, and goes again when switched off.
TEST_F(DesktopExport, ShowNamesOnlyWhenAskedAndWhereTheMenuCanTell) {
    // The paths the SHOW NAMES option adds: Nemo's and Dolphin's files. Thunar's action goes into
    // uca.xml, and no script is ever written for it.
    QRVN_REQUIRE_PROGRAM("gio");
    QRVN_REQUIRE_PROGRAM("update-mime-database");
    const std::string app = MakeApp("app");
    fs::create_directories(m_dir / "sel/reports");
    WriteFileBytes(m_dir / "sel/notes.txt", "plain words\n");
    const std::string sample = std::string(QRVN_SAMPLES_DIR) + "/aes.txt.QRVN";
    fs::copy_file(sample, m_dir / "sel/report.doc.QRVN");
    fs::copy_file(sample, m_dir / "sel/renamed");
    const std::vector<std::string> files = {Data("nemo/actions/quorvane-3-list.nemo_action"),
                                            Data("kio/servicemenus/quorvane-list.desktop")};
    const std::vector<std::string> scripts = {Data("nautilus/scripts/SHOW NAMES"),
                                              Config("caja/scripts/SHOW NAMES")};
    cReg reg;
    ASSERT_TRUE(Install(reg, app));
    EXPECT_FALSE(reg.ShowNamesAction());
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(Contains(ReadFileBytes(Config("Thunar/uca.xml")), "quorvane-list"));

    ASSERT_TRUE(reg.SetShowNamesAction(true));
    // The choice is stored, so a new cReg reads it back, and a reinstallation writes the files
    // again.
    ASSERT_TRUE(Install(reg, app));  // a reinstallation keeps the choice
    EXPECT_TRUE(cReg().ShowNamesAction());
    for (const auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : scripts) EXPECT_FALSE(fs::exists(f)) << f;
    auto item = [&](const std::string& name) {
        const std::string info =
            RunProgram({"gio", "info", "-a", "standard::content-type", m_dir / ("sel/" + name)})
                .out;
        const std::string type = Trim(info.substr(info.rfind(' ') + 1));
        return Item{name, type, type == "inode/directory"};
    };
    // SHOW NAMES follows DE-CRYPT, so each list ends with it wherever DE-CRYPT is offered.
    const std::vector<std::string> E = {"ENCRYPT"}, EDS = {"ENCRYPT", "DE-CRYPT", "SHOW NAMES"},
                                   DS = {"DE-CRYPT", "SHOW NAMES"};
    struct Case {
        const char* name;
        std::vector<std::string> nemo, dolphin, thunar;
    };
    const Case cases[] = {{"reports", EDS, EDS, EDS},
                          {"notes.txt", E, E, E},
                          {"report.doc.QRVN", EDS, DS, EDS},
                          {"renamed", EDS, DS, E}};
    const std::string uca = ReadFileBytes(Config("Thunar/uca.xml"));
    for (const Case& c : cases) {
        const Item it = item(c.name);
        SCOPED_TRACE(c.name + std::string(" ") + it.type);
        EXPECT_EQ(NemoMenu(Data("nemo/actions"), it), c.nemo);
        EXPECT_EQ(DolphinMenu(Data("kio/servicemenus"), it), c.dolphin);
        EXPECT_EQ(ThunarMenu(uca, it), c.thunar);
    }
    // The Exec of Dolphin's action, run through GLib with two paths, gives "--list" followed by
    // both paths unchanged.
    const std::string dolphin = ReadFileBytes(files[1]);
    const std::string paths[] = {m_dir / "sel/a b.QRVN", m_dir / "sel/reports"};
    EXPECT_EQ(
        LaunchExec(KeyValue(dolphin, "Desktop Action quorvane3List", "Exec"), {paths[0], paths[1]}),
        (std::vector<std::string>{"--list", paths[0], paths[1]}));

    // Switching off removes only the SHOW NAMES files and Thunar's action; the DE-CRYPT files
    // stay.
    ASSERT_TRUE(reg.SetShowNamesAction(false));
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(Contains(ReadFileBytes(Config("Thunar/uca.xml")), "quorvane-list"));
    EXPECT_TRUE(fs::exists(Data("nemo/actions/quorvane-2-decrypt.nemo_action")));

    // Removing the menus takes it too.
    ASSERT_TRUE(reg.SetShowNamesAction(true));
    ASSERT_TRUE(fs::exists(files[0]));
    ASSERT_TRUE(reg.RemoveContextMenu());
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    // uca.xml held only our actions, so it is deleted rather than left as an empty list.
    EXPECT_FALSE(fs::exists(Config("Thunar/uca.xml")));  // it held only ours
}

TEST(DesktopQuoting, QuotesOnlyWhatItMustAndEscapesTheRest) {
    struct Case {
        std::string in, exec, shell;
    };
    const Case cases[] = {
        {"/opt/app/Quorvane", "/opt/app/Quorvane", "'/opt/app/Quorvane'"},
        {"/my apps/Q", "\"/my apps/Q\"", "'/my apps/Q'"},
        {"/a\"b$c`d\\e", "\"/a\\\"b\\$c\\`d\\\\e\"", "'/a\"b$c`d\\e'"},
        {"/it's", "\"/it's\"", "'/it'\\''s'"},
        {"/100%", "/100%%", "'/100%'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xdg::DesktopExecArg(c.in), c.exec) << c.in;
        EXPECT_EQ(xdg::ShellQuote(c.in), c.shell) << c.in;
    }
    EXPECT_EQ(xdg::KeyFileEscape(" a\\b\nc"), "\\sa\\\\b\\nc");
    EXPECT_EQ(xdg::XmlEscape("<a & 'b' \"c\">"), "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;");
    // Named placeholders only: shell and XML braces around them stay as they are.
    EXPECT_EQ(xdg::Fill("${{v}:-} {x} {a}{a} ${PWD%/} {} {", {{"v", "P"}, {"a", "{v}"}}),
              "${P:-} {x} {v}{v} ${PWD%/} {} {");
}

}  // namespace
}  // namespace qrvn
