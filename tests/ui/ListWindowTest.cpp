// The --list window: the password under the run's rules, a line per file with what it
// holds or why not, and DECRYPT for the listed lines selected, nothing written meanwhile.
#include <QLabel>
#include <QTreeWidget>
#include <fstream>

#include "UiTestSupport.h"
#include "engine/cFile.h"
#include "support/Fakes.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"
#include "ui/ChameleonButton.h"
#include "ui/ListWindow.h"
#include "ui/PasswordBox.h"

namespace qrvn::ui::test {
namespace {

using qrvn::test::ReadFileBytes;
using qrvn::test::TempDir;
using qrvn::test::WriteFileBytes;

TEST(ListWindow, PasswordThenListAndDecryptForTheListedLinesSelected) {
    qrvn::test::ScopedLogDir logs;
    app::test::ScriptedBoxes boxes;
    qrvn::test::ScopedProcessState state{&boxes};
    TempDir dir;
    const std::string sample = std::string(QRVN_SAMPLES_DIR) + "/aes.txt.QRVN";
    WriteFileBytes(dir / "k3f9q.QRVN", ReadFileBytes(sample));
    WriteFileBytes(dir / "notes.txt", "plain");
    WriteFileBytes(dir / "rc4.txt.QRVN",
                   ReadFileBytes(std::string(QRVN_SAMPLES_DIR) + "/rc4.txt.QRVN"));
    const std::string before = ReadFileBytes(dir / "k3f9q.QRVN");

    ListWindow list({dir.path()});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    Type(list.PasswordField(), "abc");
    Click(list.ShowButton());
    EXPECT_EQ(boxes.warnings,
              std::vector<std::string>{"The password length must be between 5 and 10 characters"});
    EXPECT_EQ(list.List()->topLevelItemCount(), 0);

    // A password that opens none of them: said by the box, nothing to DECRYPT, asked again.
    Type(list.PasswordField(), "wrong12");
    QTest::keyClick(list.PasswordField(), Qt::Key_Return);
    EXPECT_TRUE(list.PasswordField()->Refusal()->isVisible());
    EXPECT_EQ(list.PasswordField()->Refusal()->text(), "Wrong password");
    EXPECT_TRUE(list.PasswordField()->hasFocus());
    EXPECT_EQ(list.List()->topLevelItemCount(), 3);
    EXPECT_FALSE(list.DecryptButton()->isEnabled());
    list.List()->selectAll();
    EXPECT_FALSE(list.DecryptButton()->isEnabled());
    for (QLabel* l : list.findChildren<QLabel*>())
        EXPECT_FALSE(l->text().contains(QStringLiteral("DECRYPT"))) << l->text().toStdString();

    Type(list.PasswordField(), "secret1");
    QTest::keyClick(list.PasswordField(), Qt::Key_Return);
    EXPECT_FALSE(list.PasswordField()->Refusal()->isVisible());
    QTreeWidget* rows = list.List();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "k3f9q.QRVN");
    EXPECT_EQ(rows->topLevelItem(0)->text(1), "aes.txt");
    EXPECT_EQ(rows->topLevelItem(0)->text(2), "AES");
    EXPECT_EQ(rows->topLevelItem(1)->text(1), "not encrypted");
    EXPECT_EQ(rows->topLevelItem(2)->text(1), "rc4.txt");
    // A plain file found in the folder is named, not counted against the listing.
    EXPECT_TRUE(list.AllListed());
    // Nothing to decrypt until a line is chosen; a line that was not listed cannot be.
    EXPECT_FALSE(list.DecryptButton()->isEnabled());
    EXPECT_FALSE(rows->topLevelItem(1)->flags() & Qt::ItemIsSelectable);
    rows->selectAll();
    ASSERT_TRUE(list.DecryptButton()->isEnabled());
    Click(list.DecryptButton());
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_EQ(list.ToDecrypt(),
              (std::vector<std::string>{dir / "k3f9q.QRVN", dir / "rc4.txt.QRVN"}));
    EXPECT_EQ(list.Password(), "secret1");
    EXPECT_EQ(ReadFileBytes(dir / "k3f9q.QRVN"), before);
    EXPECT_EQ(logs.ErrorLog(), "");
}

TEST(ListWindow, APlainFileNamedItselfIsNotAllListed) {
    qrvn::test::ScopedLogDir logs;
    app::test::ScriptedBoxes boxes;
    qrvn::test::ScopedProcessState state{&boxes};
    TempDir dir;
    WriteFileBytes(dir / "k3f9q.QRVN",
                   ReadFileBytes(std::string(QRVN_SAMPLES_DIR) + "/aes.txt.QRVN"));
    WriteFileBytes(dir / "notes.txt", "plain");
    ListWindow list({dir / "k3f9q.QRVN", dir / "notes.txt"});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    Type(list.PasswordField(), "secret1");
    QTest::keyClick(list.PasswordField(), Qt::Key_Return);
    ASSERT_EQ(list.List()->topLevelItemCount(), 2);
    EXPECT_FALSE(list.AllListed());
}

}  // namespace
}  // namespace qrvn::ui::test
