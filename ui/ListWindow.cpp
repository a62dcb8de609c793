/*
 * Shows what each encrypted file of a `--list` run holds, once a password is given, and lets lines
 * be picked for decryption. `ShowList` checks the password, stores it in `m_password` and has app
 * read every path into `m_files`. It also records in `m_named` whether each file was given itself,
 * then fills one list line per file in the same order. `SelectionChanged` enables DECRYPT, and
 * `Decrypt` turns the selected lines into `m_toDecrypt` and accepts. The caller reads
 * `ToDecrypt()` and `Password()` after that.
 */
#include "ui/ListWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "app/PasswordRule.h"
#include "app/RunSummary.h"
#include "app/RunText.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"
#include "ui/MakeButton.h"
#include "ui/PasswordBox.h"

namespace qrvn::ui {

namespace {

// The list starts at y 132 and ends 62 above the bottom (y 268). That leaves room below for the
// summary at y 280.
constexpr int kWidth = 560, kHeight = 330, kListTop = 132;

// Every name from a file passes through `text::Printable` before it is shown.
QString Q(const std::string& s) {
    return QString::fromStdString(text::Printable(s));
}

}  // namespace

ListWindow::ListWindow(std::vector<std::string> paths, QWidget* parent)
    : FramelessDialog(parent, QStringLiteral("Quorvane Encryptor - SHOW NAMES"),
                      QStringLiteral("Close")),
      m_paths(std::move(paths)) {
    setFixedSize(kWidth, kHeight);
    m_prompt = new QLabel(QStringLiteral("PASSWORD (5-10) of the encrypted files"), this);
    m_prompt->setGeometry(16, 40, 300, 20);
    m_pwd = new PasswordBox(QStringLiteral("PWD"), this);
    m_pwd->setGeometry(16, 62, 156, 30);
    m_show = MakeButton(this, chameleonButton::Scheme::Light,
                        {"SHOW NAMES", nullptr, "Read the names stored in the files"},
                        QRect(184, 62, 120, 30));
    connect(m_show, &QAbstractButton::clicked, this, [this] { ShowList(); });
    connect(m_pwd, &QLineEdit::returnPressed, this, [this] { ShowList(); });

    m_list = new QTreeWidget(this);
    // Below the box's notes: full, and a refused password.
    m_list->setGeometry(16, kListTop, kWidth - 32, kHeight - kListTop - 62);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Encrypted from"),
                             QStringLiteral("Cipher"), QStringLiteral("Size")});
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // Stays disabled until a password has produced a listing.
    m_list->setEnabled(false);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });

    m_summary = new QLabel(this);
    m_summary->setGeometry(16, kHeight - 50, kWidth - 32 - 140, 36);
    m_summary->setWordWrap(true);
    m_decrypt = MakeButton(this, chameleonButton::Scheme::Light,
                           {"DECRYPT", nullptr, "Decrypt the files selected, in place"},
                           QRect(kWidth - 16 - 120, kHeight - 48, 120, 32));
    m_decrypt->setEnabled(false);
    connect(m_decrypt, &QAbstractButton::clicked, this, [this] { Decrypt(); });
    m_pwd->setFocus();
}

// Wipes the password the window still holds, whether or not the caller took it.
ListWindow::~ListWindow() {
    WipeSecret(m_password);
}

// False when nothing was listed, so an empty run does not count as success.
bool ListWindow::AllListed() const {
    if (m_files.empty()) return false;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (app::ListFailed(m_files[i], m_named[i])) return false;
    return true;
}

bool ListWindow::ShowList() {
    // The UTF-8 copy is wiped as soon as the `std::string` holds it. `wipe` then clears `pwd` on
    // every return below.
    QByteArray utf8 = m_pwd->text().toUtf8();
    std::string pwd(utf8.constData(), static_cast<size_t>(utf8.size()));
    WipeBytes(utf8.data(), static_cast<size_t>(utf8.size()));
    const WipeOnExit wipe(pwd);
    const std::string refusal = app::PasswordRefusal(pwd);
    // A refused password leaves any earlier listing and stored password as they were.
    if (!refusal.empty()) {
        mFunctions::MsgWarning(refusal);
        m_pwd->Enter();
        m_pwd->setFocus();
        return false;
    }
    ProtectSecrets();
    // The old password is wiped before being overwritten, so no stale copy remains in the string's
    // buffer.
    WipeSecret(m_password);
    m_password = pwd;
    m_pwd->clear();

    // All three are rebuilt together; a second SHOW NAMES replaces the first listing.
    m_files.clear();
    m_named.clear();
    m_list->clear();
    StoredInfoReader reader(m_password);
    for (const app::ListInput& in : app::ListInputsNamed(m_paths)) {
        m_files.push_back(app::ListOne(reader, in.path));
        m_named.push_back(in.named);
    }
    size_t listed = 0, wrong = 0;
    for (const app::ListedFile& f : m_files) {
        // The comparison adds 1 for each file the password failed to open.
        wrong += f.info.status == StoredInfo::Status::WrongPassword;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, Q(mFunctions::GetFileName(f.path)));
        item->setToolTip(0, Q(f.path));
        if (f.Listed()) {
            ++listed;
            item->setText(1, Q(f.restoredName));
            item->setToolTip(1, Q(f.restoredName));
            item->setText(2, QString::fromStdString(app::CipherText(f.info.encType)) +
                                 (f.info.zip ? QStringLiteral(" ZIP") : QString()));
            item->setText(
                3, QString::fromStdString(app::SizeText(static_cast<uint64_t>(f.info.size))));
            item->setToolTip(3, QString::number(f.info.size) + QStringLiteral(" bytes"));
        } else {
            // Said in the line itself; it cannot be decrypted from here.
            item->setText(1, QString::fromStdString(app::ListFailure(f)));
            // A failed line cannot be selected, so it never reaches `Decrypt`'s rows.
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            item->setForeground(1, QColor(0x99, 0x22, 0x22));
        }
    }
    m_list->setEnabled(true);
    m_decrypt->setEnabled(false);
    // A password that opens none of them is said by the box, as in the main window, and
    // asked again; nothing invites a DECRYPT that cannot be done.
    const bool refused = listed == 0 && wrong > 0;
    m_pwd->ShowRefusal(refused ? QString::fromLatin1(app::RunText::kWrongPassword) : QString());
    if (m_files.empty())
        m_summary->setText(QString::fromLatin1(app::ListText::kNoFile));
    else if (refused)
        m_summary->setText(
            QStringLiteral("The password opens none of the %1 encrypted files.").arg(wrong));
    else if (listed == 0)
        m_summary->setText(
            QStringLiteral("None of the %1 files could be listed.").arg(m_files.size()));
    else
        m_summary->setText(
            QStringLiteral("%1 of %2 files listed. Select lines and DECRYPT to decrypt them.")
                .arg(listed)
                .arg(m_files.size()));
    // Focus goes to the list when there is something to select, and back to the box when the
    // password was refused.
    if (listed > 0) {
        m_list->setFocus();
    } else if (refused) {
        m_pwd->Enter();
        m_pwd->setFocus();
    }
    // True even when nothing was listed; only the password rules make it false.
    return true;
}

void ListWindow::SelectionChanged() {
    // Only lines that were listed can be decrypted; the others cannot be selected.
    m_decrypt->setEnabled(!m_list->selectedItems().isEmpty());
}

void ListWindow::Decrypt() {
    std::vector<size_t> rows;
    // Line i is file i, since `ShowList` adds one top-level item per file in order.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected()) rows.push_back(static_cast<size_t>(i));
    m_toDecrypt = app::DecryptPaths(m_files, rows);
    // Accepts only when `DecryptPaths` returns something; otherwise the window stays open.
    if (!m_toDecrypt.empty()) accept();
}

}  // namespace qrvn::ui
