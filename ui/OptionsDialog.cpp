#include "ui/OptionsDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>

#include "ui/ChameleonButton.h"
#include "ui/Look.h"

namespace qrvn::ui {

using masking::OptCtl;

namespace {
constexpr int kWidth = 440, kHeight = 480;
}

OptionsDialog::OptionsDialog(QWidget* parent)
    : FramelessDialog(parent, QString::fromLatin1(masking::fOptText::kTitle),
                      QStringLiteral("Close advanced options")) {
    setModal(true);
    setFixedSize(kWidth, kHeight);
    ui::SetBackground(this, colors::kWindow);
    Build();
    m_logic.Form_Load();
}

void OptionsDialog::Build() {
    using Scheme = chameleonButton::Scheme;
    auto check = [this](OptCtl c, const char* caption, const char* tip, int y) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        if (tip) box->setToolTip(QString::fromUtf8(tip));
        box->setGeometry(16, y, kWidth - 32, 24);
        m_controls[c] = box;
        return box;
    };
    auto option = [this](OptCtl c, QWidget* panel, const char* caption, const char* tip, int y) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), panel);
        if (tip) button->setToolTip(QString::fromUtf8(tip));
        button->setGeometry(10, y, panel->width() - 20, 22);
        m_controls[c] = button;
        return button;
    };
    auto panel = [this](OptCtl c, int y, int height) {
        auto* frame = new QFrame(this);
        frame->setGeometry(16, y, kWidth - 32, height);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        m_controls[c] = frame;
        return frame;
    };
    auto text = [this](OptCtl c, QWidget* panel, int y, int max) {
        auto* edit = new QLineEdit(panel);
        edit->setGeometry(32, y, 280, 24);
        edit->setMaxLength(max);
        m_controls[c] = edit;
        return edit;
    };

    auto* fileMasking = check(OptCtl::chkFileMasking, "ENABLE FILENAME MASKING",
                              "Enable the output filename options", 40);
    QFrame* fileName = panel(OptCtl::picFileName, 66, 112);
    option(OptCtl::optFileName0, fileName, "KEEP THE ORIGINAL FILENAME",
           "Encrypt file and keep the original name but encrypted", 6);
    option(OptCtl::optFileName1, fileName, "RANDOM FILENAME",
           "Generate random alphanumeric filename (The decryption process restores the "
           "original file name)",
           30);
    option(OptCtl::optFileName2, fileName, "ONE FILENAME WITH AUTOMATIC INDEX",
           "Generate an automatic incremental file name (The decryption process restores the "
           "original file name)",
           54);
    text(OptCtl::txtManualFileName, fileName, 80, masking::fOptText::kManualFileNameMax);

    auto* extMasking = check(OptCtl::chkExtMasking, "ENABLE FILE EXTENSION MASKING",
                             "Enable the output extension filename options", 188);
    QFrame* extName = panel(OptCtl::picExtensionName, 214, 136);
    option(OptCtl::optExtensionFile0, extName, "KEEP ORIGINAL EXTENSION",
           "Encrypt file and keep the original extension", 6);
    option(OptCtl::optExtensionFile1, extName, "REMOVE EXTENSION (FILENAME ONLY)",
           "The encrypted file will be without extension (The output filename must be "
           "different from orignal)",
           30);
    option(OptCtl::optExtensionFile2, extName, "RANDOM EXTENSION",
           "The extension of the output file will be randomly generated and replaced", 54);
    option(OptCtl::optExtensionFile3, extName, "A UNIQUE EXTENSION FOR ALL FILE", nullptr, 78);
    text(OptCtl::txtManualExtName, extName, 104, masking::fOptText::kManualExtNameMax);

    check(OptCtl::chkAddQrvnExt, "ALWAYS ADD THE \".QRVN\" EXTENSION",
          "Always add .QRVN extension after the filename.ext.QRVN", 360);
    check(OptCtl::chkLockAgain, "AFTER OPENING AN ENCRYPTED FILE, ASK TO LOCK IT AGAIN",
          "Unticked: an opened file is left decrypted, as before", 386);

    auto* ok = new chameleonButton(this, Scheme::Light);
    ok->SetPicture(Icon("save"));
    ok->setToolTip(QStringLiteral("Save options and close this window"));
    ok->setGeometry(kWidth - 16 - 2 * 48 - 8, kHeight - 56, 48, 42);
    m_ok = ok;
    auto* cancel = new chameleonButton(this, Scheme::Light);
    cancel->SetPicture(Icon("cancel"));
    cancel->setToolTip(QStringLiteral("Cancel (close window without saving)"));
    cancel->setGeometry(kWidth - 16 - 48, kHeight - 56, 48, 42);
    m_cancel = cancel;

    connect(ok, &QAbstractButton::clicked, this, [this] { m_logic.cmdOk_Click(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_logic.cmdCancel_Click(); });
    connect(fileMasking, &QAbstractButton::clicked, this,
            [this] { m_logic.chkFileMasking_Click(); });
    connect(extMasking, &QAbstractButton::clicked, this, [this] { m_logic.chkExtMasking_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(static_cast<QAbstractButton*>(m_controls[masking::OptFileName(i)]),
                &QAbstractButton::clicked, this, [this, i] { m_logic.optFileName_Click(i); });
    for (int i = 0; i < 4; ++i)
        connect(static_cast<QAbstractButton*>(m_controls[masking::OptExtensionFile(i)]),
                &QAbstractButton::clicked, this, [this, i] { m_logic.optExtensionFile_Click(i); });
}

bool OptionsDialog::Checked(OptCtl c) const {
    auto* button = qobject_cast<QAbstractButton*>(m_controls.at(c));
    // A partly ticked box counts as ticked.
    if (auto* box = qobject_cast<QCheckBox*>(button)) return box->checkState() != Qt::Unchecked;
    return button && button->isChecked();
}

void OptionsDialog::SetChecked(OptCtl c, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(m_controls.at(c));
    if (!button) return;
    const bool exclusive = button->autoExclusive();
    if (!checked && exclusive) button->setAutoExclusive(false);
    button->setChecked(checked);
    if (!checked && exclusive) button->setAutoExclusive(true);
}

std::string OptionsDialog::Text(OptCtl c) const {
    if (auto* edit = qobject_cast<QLineEdit*>(m_controls.at(c))) return edit->text().toStdString();
    return {};
}

void OptionsDialog::SetText(OptCtl c, const std::string& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(m_controls.at(c)))
        edit->setText(QString::fromStdString(text));
}

void OptionsDialog::SetControlStyle(OptCtl c, bool enabled) {
    ui::SetControlStyle(m_controls.at(c), enabled);
}

void OptionsDialog::SetEnabled(OptCtl c, bool enabled) {
    m_controls.at(c)->setEnabled(enabled);
}

void OptionsDialog::SetBackground(OptCtl c, uint32_t rgb) {
    ui::SetBackground(m_controls.at(c), QColor::fromRgb(rgb));
}

void OptionsDialog::SetFocus(OptCtl c) {
    m_controls.at(c)->setFocus(Qt::OtherFocusReason);
}

void OptionsDialog::reject() {
    m_logic.cmdCancel_Click();
}

void OptionsDialog::Close() {
    done(QDialog::Accepted);
}

}  // namespace qrvn::ui
