// The home view of a start without files: ENCRYPT or DECRYPT files or a folder, a drop
// anywhere on the window, and the file-manager integration's check box.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include "app/f1.h"
#include "shell/DesktopFiles.h"
#include "ui/ChameleonButton.h"
#include "ui/MainWindow.h"

namespace qrvn::ui {

using app::Ctl;

namespace {

// A caption at 85% of the label's font size, in grey. The palette's WindowText is set rather than
// a style sheet.
QLabel* SmallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, QColor(0x55, 0x5f, 0x6a));
    label->setPalette(grey);
    return label;
}

}  // namespace

void MainWindow::BuildHomePanel() {
    QFrame* home = Panel(Ctl::picInstall);
    // Two rows of wide and narrow buttons. The wide ones span x 16 to 212 and the FOLDER ones x
    // 220 to 324, at y 10 and y 50, each 34 high.
    const PanelButton buttons[] = {
        {Ctl::cmdEncryptFiles, "ENCRYPT FILES...", nullptr, "Choose files to encrypt",
         QRect(16, 10, 196, 34), &app::f1::cmdEncryptFiles_Click},
        {Ctl::cmdEncryptFolder, "FOLDER...", nullptr,
         "Choose a folder: every file in it is encrypted", QRect(220, 10, 104, 34),
         &app::f1::cmdEncryptFolder_Click},
        {Ctl::cmdDecryptFiles, "DECRYPT FILES...", nullptr, "Choose encrypted files to decrypt",
         QRect(16, 50, 196, 34), &app::f1::cmdDecryptFiles_Click},
        {Ctl::cmdDecryptFolder, "FOLDER...", nullptr,
         "Choose a folder: every encrypted file in it is decrypted", QRect(220, 50, 104, 34),
         &app::f1::cmdDecryptFolder_Click},
    };
    // Chains the four buttons in table order for Tab. After the loop this holds the last one,
    // DECRYPT's FOLDER.
    chameleonButton* previous = nullptr;
    for (const PanelButton& b : buttons) {
        chameleonButton* button = AddButton(home, b);
        // Two buttons read "FOLDER...": a screen reader says which.
        if (b.ctl == Ctl::cmdEncryptFolder) button->setAccessibleName("Encrypt a folder...");
        if (b.ctl == Ctl::cmdDecryptFolder) button->setAccessibleName("Decrypt a folder...");
        if (previous) setTabOrder(previous, button);
        previous = button;
    }
    // Sits in the gap from y 84 to 102, between the second row of buttons (bottom 84) and the
    // integration frame (top 102).
    auto* drop = Add(Ctl::lblHomeDrop,
                     SmallLabel(QStringLiteral("or drop files and folders on this window"), home));
    drop->setGeometry(16, 84, kWidth - 32, 18);
    drop->setAlignment(Qt::AlignCenter);

    // The integration, in a frame of its own.
    auto* shape = new QFrame(home);
    // Draws only an outline around the check box and its note, from y 102 to 167. Both are created
    // after it, so they lie above it.
    shape->setGeometry(10, 102, kWidth - 20, 65);
    shape->setFrameShape(QFrame::StyledPanel);
    shape->setStyleSheet(
        QStringLiteral("QFrame { border: 2px solid #2a9d7f; border-radius: 8px; }"));
    // Presses inside the outline pass through to the panel beneath instead of stopping at the
    // frame.
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* assoc =
        Add(Ctl::chkAssocia, new QCheckBox(QStringLiteral("Install the \"QRVN\" extension"), home));
    assoc->setGeometry(22, 104, kWidth - 44, 22);
    // `clicked` comes only from the user (or `click()`), not from `setChecked`. Setting the box
    // from the logic therefore does not call the handler again.
    connect(assoc, &QAbstractButton::clicked, this,
            [this] { Forward(&app::f1::chkAssocia_Click); });
    // The note's wording depends on which file-manager menus the package provides.
    const std::string text = desktop::IntegrationText(desktop::PackageNativeMenus());
    auto* what = Add(Ctl::lblAssocia, SmallLabel(QString::fromStdString(text), home));
    what->setWordWrap(true);
    // Three lines: what it adds in which file manager.
    what->setGeometry(42, 125, kWidth - 58, 40);
    // Tab leaves the last FOLDER button for the check box. The drop label and note take no focus.
    setTabOrder(previous, assoc);
}

}  // namespace qrvn::ui
