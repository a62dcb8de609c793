/*
 * Builds the options window's widgets and registers each under an OptCtl name in m_controls;
 * masking::fOpt reads and changes them only through the IfOptView methods here, which look the
 * name up with at(). Build must run before Form_Load so that every name the logic touches is
 * already registered. Clicks, Enter, Esc and the window's close are all handed to the logic
 * through member-function pointers and lambdas, and the dialog ends only when the logic calls
 * Close.
 */
#include "ui/OptionsDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <vector>

#include "ui/ChameleonButton.h"
#include "ui/CheckedState.h"
#include "ui/Look.h"
#include "ui/MakeButton.h"

namespace qrvn::ui {

using masking::OptCtl;

namespace {
// Every position in Build is worked out from this size, so changing it moves the groups and the
// two buttons.
constexpr int kWidth = 440, kHeight = 506;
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

// A masking group: the box that enables it, the panel of its choices, and the text box
// that its last choice (a fixed name) uses.
struct OptionsDialog::MaskingGroup {
    // One radio button in a group: its name, caption and tip, where a null tip leaves it without
    // one.
    struct Option {
        OptCtl ctl;
        const char* caption;
        const char* tip;
    };
    OptCtl check;
    const char* caption;
    const char* tip;
    // The check box's top; the panel starts 26 below it.
    int y;
    // Called on m_logic when the check box is clicked.
    void (masking::fOpt::*checkClicked)();
    OptCtl panel;
    std::vector<Option> options;
    // Called on m_logic with the clicked radio button's position in options, from 0.
    void (masking::fOpt::*optionClicked)(int index);
    OptCtl text;
    // Passed to the line edit's setMaxLength.
    int maxLength;
    const char* textName;  // for screen readers: the box has no caption
};

// Each check box is 408 wide (kWidth less 16 on each side) and 24 tall; a null tip sets no
// tooltip.
QCheckBox* OptionsDialog::AddCheck(OptCtl c, const char* caption, const char* tip, int y) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), this);
    if (tip) box->setToolTip(QString::fromUtf8(tip));
    box->setGeometry(16, y, kWidth - 32, 24);
    m_controls[c] = box;
    return box;
}

void OptionsDialog::AddGroup(const MaskingGroup& g) {
    constexpr int kRow = 24;
    auto* check = AddCheck(g.check, g.caption, g.tip, g.y);
    // The member pointer is copied out because g refers to a temporary in Build that is gone
    // before any click.
    const auto checkClicked = g.checkClicked;
    connect(check, &QAbstractButton::clicked, this,
            [this, checkClicked] { (m_logic.*checkClicked)(); });

    const int rows = static_cast<int>(g.options.size());
    auto* panel = new QFrame(this);
    // The panel grows 24 per radio button plus 40 for margins and the text box: the file group at
    // 40 has 3 rows, so its panel is 112 tall from 66 to 178; the extension group at 188 has 4
    // rows, 136 tall from 214 to 350, just above the check box at 360.
    panel->setGeometry(16, g.y + 26, kWidth - 32, 40 + kRow * rows);
    panel->setFrameShape(QFrame::Box);
    panel->setLineWidth(1);
    m_controls[g.panel] = panel;
    for (int i = 0; i < rows; ++i) {
        const MaskingGroup::Option& o = g.options[i];
        auto* button = new QRadioButton(QString::fromUtf8(o.caption), panel);
        if (o.tip) button->setToolTip(QString::fromUtf8(o.tip));
        // Radio i sits at 6 + 24 × i inside the panel, so three buttons start at 6, 30 and 54.
        button->setGeometry(10, 6 + kRow * i, panel->width() - 20, 22);
        m_controls[o.ctl] = button;
        const auto optionClicked = g.optionClicked;
        connect(button, &QAbstractButton::clicked, this,
                [this, optionClicked, i] { (m_logic.*optionClicked)(i); });
    }

    auto* edit = new QLineEdit(panel);
    // The text box goes below the last radio button, indented to 32: for 3 rows it sits at 80, 8
    // above the panel's 112 bottom edge.
    edit->setGeometry(32, 8 + kRow * rows, 280, 24);
    edit->setAccessibleName(QString::fromUtf8(g.textName));
    edit->setMaxLength(g.maxLength);
    m_controls[g.text] = edit;
}

void OptionsDialog::Build() {
    using Scheme = chameleonButton::Scheme;
    // The order of the options in each list gives the index the logic receives, so it must match
    // optFileName0 to 2 and optExtensionFile0 to 3.
    AddGroup({OptCtl::chkFileMasking,
              "ENABLE FILENAME MASKING",
              "Enable the output filename options",
              40,
              &masking::fOpt::chkFileMasking_Click,
              OptCtl::picFileName,
              {{OptCtl::optFileName0, "KEEP THE ORIGINAL FILENAME",
                "Encrypt file and keep the original name but encrypted"},
               {OptCtl::optFileName1, "RANDOM FILENAME",
                "Generate random alphanumeric filename (The decryption process restores the "
                "original file name)"},
               {OptCtl::optFileName2, "ONE FILENAME WITH AUTOMATIC INDEX",
                "Generate an automatic incremental file name (The decryption process restores "
                "the original file name)"}},
              &masking::fOpt::optFileName_Click,
              OptCtl::txtManualFileName,
              masking::fOptText::kManualFileNameMax,
              "Fixed file name"});
    AddGroup({OptCtl::chkExtMasking,
              "ENABLE FILE EXTENSION MASKING",
              "Enable the output extension filename options",
              188,
              &masking::fOpt::chkExtMasking_Click,
              OptCtl::picExtensionName,
              {{OptCtl::optExtensionFile0, "KEEP ORIGINAL EXTENSION",
                "Encrypt file and keep the original extension"},
               {OptCtl::optExtensionFile1, "REMOVE EXTENSION (FILENAME ONLY)",
                "The encrypted file will be without extension (The output filename must be "
                "different from orignal)"},
               {OptCtl::optExtensionFile2, "RANDOM EXTENSION",
                "The extension of the output file will be randomly generated and replaced"},
               {OptCtl::optExtensionFile3, "A UNIQUE EXTENSION FOR ALL FILE", nullptr}},
              &masking::fOpt::optExtensionFile_Click,
              OptCtl::txtManualExtName,
              masking::fOptText::kManualExtNameMax,
              "Fixed extension"});

    AddCheck(OptCtl::chkAddQrvnExt, "ALWAYS ADD THE \".QRVN\" EXTENSION",
             "Always add .QRVN extension after the filename.ext.QRVN", 360);
    AddCheck(OptCtl::chkLockAgain, "AFTER OPENING AN ENCRYPTED FILE, ASK TO LOCK IT AGAIN",
             "Unticked: an opened file is left decrypted, as before", 386);
    AddCheck(OptCtl::chkShowNames, "OFFER \"SHOW NAMES\" IN THE FILE MANAGER MENUS",
             "On encrypted files and folders: the names they were encrypted from, without "
             "decrypting them (Dolphin, Nemo, Thunar)",
             412);

    // Save is at x 440 − 16 − 96 − 8 = 320, ending at 368; Cancel at 376, 16 from the right edge;
    // both run from y 450 to 492.
    auto* ok =
        MakeButton(this, Scheme::Light, {nullptr, "save", "Save options and close this window"},
                   QRect(kWidth - 16 - 2 * 48 - 8, kHeight - 56, 48, 42));
    m_ok = ok;
    auto* cancel =
        MakeButton(this, Scheme::Light, {nullptr, "cancel", "Cancel (close window without saving)"},
                   QRect(kWidth - 16 - 48, kHeight - 56, 48, 42));
    m_cancel = cancel;

    // The buttons only call the logic; closing is left to it, through Close.
    connect(ok, &QAbstractButton::clicked, this, [this] { m_logic.cmdOk_Click(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_logic.cmdCancel_Click(); });
}

bool OptionsDialog::Checked(OptCtl c) const {
    // Panels and line edits are not buttons, so the cast gives null and they read as unticked.
    auto* button = qobject_cast<QAbstractButton*>(m_controls.at(c));
    // A partly ticked box counts as ticked.
    if (auto* box = qobject_cast<QCheckBox*>(button)) return box->checkState() != Qt::Unchecked;
    return button && button->isChecked();
}

void OptionsDialog::SetChecked(OptCtl c, bool checked) {
    SetCheckedState(m_controls.at(c), checked);
}

std::string OptionsDialog::Text(OptCtl c) const {
    // Any control but a line edit reads as an empty string.
    if (auto* edit = qobject_cast<QLineEdit*>(m_controls.at(c))) return edit->text().toStdString();
    return {};
}

void OptionsDialog::SetText(OptCtl c, const std::string& text) {
    // Any control but a line edit is left as it is.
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
    // QColor::fromRgb with a single value ignores its top byte, so the colour is always opaque.
    ui::SetBackground(m_controls.at(c), QColor::fromRgb(rgb));
}

void OptionsDialog::SetFocus(OptCtl c) {
    m_controls.at(c)->setFocus(Qt::OtherFocusReason);
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
    // A focused button has taken its own Enter already.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter in a text box or on a check box saves.
        m_logic.cmdOk_Click();
        return;
    }
    FramelessDialog::keyPressEvent(event);
}

// Esc and the window manager's close do not close the dialog themselves; the Cancel logic decides.
void OptionsDialog::reject() {
    m_logic.cmdCancel_Click();
}

// Each close the logic asks for ends the dialog as Accepted, whether it saved or cancelled.
void OptionsDialog::Close() {
    done(QDialog::Accepted);
}

}  // namespace qrvn::ui
