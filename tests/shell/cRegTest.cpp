/*
 * Checks how cReg writes and removes the file association and the context-menu verbs in an
 * in-memory MemoryKeyStore. A RecordingExporter captures a dump of the store at each notification.
 * Installing writes the association under HKEY_CLASSES_ROOT and two verbs under HKEY_CURRENT_USER,
 * closes every handle it opens, notifies once per part, and repeats without change. Removal takes
 * the installed keys and any sub-keys below them, but leaves unrelated keys and a neighbouring
 * verb. FlakyStore and a failing exporter show that refused writes or exports return false and are
 * recorded in LastError and the error log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/cReg.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

namespace qrvn {
namespace {

using app::test::FlakyStore;
using app::test::RecordingExporter;
using test::ReadFileBytes;
using test::ScopedLogDir;

// Short names for the two roots that the tests create keys in directly.
constexpr RegRoot CR = RegRoot::ClassesRoot;
constexpr RegRoot CU = RegRoot::CurrentUser;

// Contains a space and ends in a slash. Command values append the program name unquoted, as in
// "/opt/my apps/Quorvane -f %1".
const std::string kP = "/opt/my apps/";
// The association part of Dump: each key appears alone, and again as "key = default value" when it
// has one.
const std::vector<std::string> kAssociation = {
    "HKEY_CLASSES_ROOT\\.QRVN",
    "HKEY_CLASSES_ROOT\\.QRVN = Quorvane",
    "HKEY_CLASSES_ROOT\\Quorvane",
    "HKEY_CLASSES_ROOT\\Quorvane = Quorvane Encryptor",
    "HKEY_CLASSES_ROOT\\Quorvane\\DefaultIcon",
    "HKEY_CLASSES_ROOT\\Quorvane\\DefaultIcon = /opt/my apps/Quorvane,-1",
    "HKEY_CLASSES_ROOT\\Quorvane\\Shell",
    "HKEY_CLASSES_ROOT\\Quorvane\\Shell\\Open",
    "HKEY_CLASSES_ROOT\\Quorvane\\Shell\\Open\\Command",
    "HKEY_CLASSES_ROOT\\Quorvane\\Shell\\Open\\Command = /opt/my apps/Quorvane -f %1",
};

// The keys that one verb writes. For example, verb "ENCRYPT" with option "-e" gives a command
// value of "/opt/my apps/Quorvane -e". The ddeexec value is "%1", with the application and topic
// below it.
std::vector<std::string> VerbKeys(const std::string& verb, const std::string& option) {
    const std::string b =
        "HKEY_CURRENT_USER\\Software\\Classes\\AllFileSystemObjects\\shell\\" + verb;
    return {b,
            b + "\\command",
            b + "\\command = /opt/my apps/Quorvane " + option,
            b + "\\ddeexec",
            b + "\\ddeexec = %1",
            b + "\\ddeexec\\application",
            b + "\\ddeexec\\application = Quorvane",
            b + "\\ddeexec\\topic",
            b + "\\ddeexec\\topic = MyTopic"};
}

// Intermediate keys that appear in Dump without values, because they exist only as parents of the
// verbs.
std::vector<std::string> MenuParents() {
    return {"HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER\\Software\\Classes",
            "HKEY_CURRENT_USER\\Software\\Classes\\AllFileSystemObjects",
            "HKEY_CURRENT_USER\\Software\\Classes\\AllFileSystemObjects\\shell"};
}

// Lets the comparisons ignore the order in which Dump lists keys.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool Install(cReg& reg) {
    // The context menu is attempted only when the association succeeded, so a false result may
    // come from either step.
    const bool ok = reg.AssociateIcon("QRVN", kP, "Quorvane", "Quorvane Encryptor", "MyTopic",
                                      kP + "Quorvane.QRVN");
    if (!ok) return false;
    return reg.CreateContextMenu("QRVN", kP, "Quorvane", "Quorvane Encryptor", "MyTopic",
                                 kP + "Quorvane.QRVN");
}

TEST(cReg, InstallWritesTheLayoutAndNotifiesAfterEachPart) {
    MemoryKeyStore store;
    RecordingExporter exporter;
    cReg reg(store, &exporter);
    ASSERT_TRUE(Install(reg));

    std::vector<std::string> expected = kAssociation;
    for (auto& k : MenuParents()) expected.push_back(k);
    for (auto& k : VerbKeys("DE-CRYPT", "-d")) expected.push_back(k);
    for (auto& k : VerbKeys("ENCRYPT", "-e")) expected.push_back(k);
    EXPECT_EQ(Sorted(store.Dump()), Sorted(expected));
    // Every handle that installing opened has been closed again.
    EXPECT_EQ(store.OpenHandleCount(), 0u);

    // Each exporter run sees its part complete: the association before the verbs exist.
    ASSERT_EQ(exporter.calls.size(), 2u);
    EXPECT_EQ(exporter.calls[0].change, ShellChange::Association);
    // The first notification sees only the association keys, because the verbs are written after
    // it.
    EXPECT_EQ(Sorted(exporter.calls[0].keys), Sorted(kAssociation));
    EXPECT_EQ(exporter.calls[1].change, ShellChange::ContextMenu);
    // The second notification runs last, so it sees the whole store.
    EXPECT_EQ(exporter.calls[1].keys, store.Dump());

    EXPECT_TRUE(reg.CheckFileAssociation("QRVN"));
    // A lower-case extension finds the ".QRVN" key.
    EXPECT_TRUE(reg.CheckFileAssociation("qrvn"));  // key names ignore case

    const auto once = store.Dump();
    ASSERT_TRUE(Install(reg));
    // A second install leaves the store exactly as the first did, with no duplicate keys or
    // values.
    EXPECT_EQ(store.Dump(), once);
}

TEST(cReg, CommandsRunTheProgramFileTheKeysStayNamedAfterTheApplication) {
    // An installed program is the lower-case command, not the application's name.
    MemoryKeyStore store;
    cReg reg(store, nullptr);
    // Changes only the file named in command and icon values. The class key and the ddeexec
    // application keep the name "Quorvane".
    reg.SetProgramFile("quorvane");
    ASSERT_TRUE(Install(reg));
    const auto keys = store.Dump();
    auto has = [&](const std::string& k) {
        return std::find(keys.begin(), keys.end(), k) != keys.end();
    };
    EXPECT_TRUE(has("HKEY_CLASSES_ROOT\\.QRVN = Quorvane"));
    EXPECT_TRUE(
        has("HKEY_CLASSES_ROOT\\Quorvane\\Shell\\Open\\Command = /opt/my apps/quorvane -f %1"));
    EXPECT_TRUE(has("HKEY_CLASSES_ROOT\\Quorvane\\DefaultIcon = /opt/my apps/quorvane,-1"));
    for (const auto& [verb, option] : {std::pair{"ENCRYPT", "-e"}, std::pair{"DE-CRYPT", "-d"}}) {
        // kMenuBase ends in a separator, so the verb is appended directly; dropping its last
        // character gives the shell key, as the removal test expects.
        const std::string b = cReg::kMenuBase + verb;
        EXPECT_TRUE(has("HKEY_CURRENT_USER\\" + b + "\\command = /opt/my apps/quorvane " + option));
        EXPECT_TRUE(has("HKEY_CURRENT_USER\\" + b + "\\ddeexec\\application = Quorvane"));
    }
}

TEST(cReg, RemovalTakesEverythingInstallingWroteAndLeavesOthersKeys) {
    // Sub-keys that others may add below ours go too; a neighbour verb and its parents stay.
    const std::string base = cReg::kMenuBase;
    // Runs once without and once with a neighbouring verb whose name starts with "ENCRYPT". This
    // checks that removal matches whole key names, not prefixes.
    for (bool neighbour : {false, true}) {
        MemoryKeyStore store;
        RecordingExporter exporter;
        cReg reg(store, &exporter);
        KeyHandle h = 0;
        // A pre-existing option key outside the installed layout. Because it sits under Software,
        // the Software key survives removal in both rounds.
        ASSERT_EQ(store.CreateKey(CU, "Software\\Quorvane\\Options", h), 0);
        ASSERT_EQ(store.SetValue(h, "LockAgainAfterOpen", REG_SZ, "0"), 0);
        store.CloseKey(h);
        const auto before = store.Dump();
        ASSERT_TRUE(Install(reg));
        // Keys that others add under the association; removal takes them along with it.
        std::vector<std::string> others = {".QRVN\\ShellNew\\Config", ".QRVN\\OpenWithProgids",
                                           "Quorvane\\Shell\\Edit"};
        for (const auto& k : others) {
            ASSERT_EQ(store.CreateKey(CR, k, h), 0);
            store.CloseKey(h);
        }
        // A deeper sub-key below an installed verb, which removal must take too.
        ASSERT_EQ(store.CreateKey(CU, base + "ENCRYPT\\ddeexec\\ifexec\\x", h), 0);
        store.CloseKey(h);
        if (neighbour) {
            ASSERT_EQ(store.CreateKey(CU, base + "ENCRYPTION", h), 0);
            store.CloseKey(h);
        }
        // Clears the install's notifications, so only the two removal notifications are counted.
        exporter.calls.clear();

        EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
        EXPECT_FALSE(reg.CheckFileAssociation("QRVN"));
        EXPECT_TRUE(reg.RemoveContextMenu());

        // Without the neighbour, the store returns to its state before install. With it, the shell
        // key and its parents stay to hold ENCRYPTION.
        std::vector<std::string> expected = before;
        if (neighbour) {
            expected.push_back("HKEY_CURRENT_USER\\Software\\Classes");
            expected.push_back("HKEY_CURRENT_USER\\Software\\Classes\\AllFileSystemObjects");
            expected.push_back("HKEY_CURRENT_USER\\" + base.substr(0, base.size() - 1));
            expected.push_back("HKEY_CURRENT_USER\\" + base + "ENCRYPTION");
        }
        EXPECT_EQ(Sorted(store.Dump()), Sorted(expected)) << neighbour;
        EXPECT_EQ(store.OpenHandleCount(), 0u);
        ASSERT_EQ(exporter.calls.size(), 2u);
        EXPECT_EQ(exporter.calls[0].change, ShellChange::Association);
        EXPECT_EQ(exporter.calls[1].change, ShellChange::ContextMenu);
    }
}

// Removal on an empty store succeeds, and the exporter is still told of both parts.
TEST(cReg, RemovingWhatNeverExistedSucceedsAndLeavesNoKey) {
    MemoryKeyStore store;
    RecordingExporter exporter;
    cReg reg(store, &exporter);
    EXPECT_FALSE(reg.CheckFileAssociation("QRVN"));
    EXPECT_TRUE(reg.RemoveFileAssociation("QRVN"));
    EXPECT_TRUE(reg.RemoveContextMenu());
    // Not even the parents that opening the keys created.
    EXPECT_EQ(store.Dump(), std::vector<std::string>{});
    ASSERT_EQ(exporter.calls.size(), 2u);
    EXPECT_EQ(exporter.calls[0].change, ShellChange::Association);
}

TEST(cReg, ARefusedWriteOrExportIsNotReportedAsSuccess) {
    ScopedLogDir logs;
    {
        FlakyStore store;
        // Each commit returns kRegistryIoFailed, while the in-memory writes are still made.
        store.fail = true;
        RecordingExporter exporter;
        cReg reg(store, &exporter);
        EXPECT_FALSE(reg.AssociateIcon("QRVN", kP, "Quorvane", "Quorvane Encryptor", "MyTopic"));
        // What failed, and where, for the message the window shows.
        EXPECT_EQ(reg.LastError(), "the key store refused a write (/home/u/.config/quorvane/keys)");
        EXPECT_FALSE(
            reg.CreateContextMenu("QRVN", kP, "Quorvane", "Quorvane Encryptor", "MyTopic"));
        // Every step still ran, and the exporter was still told.
        EXPECT_EQ(exporter.calls.size(), 2u);
        EXPECT_EQ(store.OpenHandleCount(), 0u);
    }
    {
        MemoryKeyStore store;
        RecordingExporter exporter;
        // The keys are written, but publishing them fails. Installing reports false, and so does
        // each removal.
        exporter.result = false;
        cReg reg(store, &exporter);
        EXPECT_FALSE(reg.AssociateIcon("QRVN", kP, "Quorvane", "Quorvane Encryptor", "MyTopic"));
        EXPECT_TRUE(reg.CheckFileAssociation("QRVN"));  // the keys stay
        EXPECT_NE(reg.LastError().find("file-manager files"), std::string::npos);
        EXPECT_FALSE(reg.RemoveFileAssociation("QRVN"));
        EXPECT_FALSE(reg.RemoveContextMenu());
    }
    const std::string log = logs.ErrorLog();
    // Each failing routine leaves its name in the error log, ended by CRLF.
    EXPECT_NE(log.find("modReg.AssociateIcon()\r\n"), std::string::npos);
    EXPECT_NE(log.find("cReg.CreateContextMenu()\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qrvn
