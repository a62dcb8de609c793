#include "ui/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

#include "qtplatform/PortalChooser.h"

namespace qrvn::ui {

namespace {

// The window the portal's dialog belongs to; a Wayland surface would need exporting first,
// so there the dialog is placed by the compositor alone.
std::string PortalParent(QWidget* parent) {
    if (!parent || QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
    return "x11:" + QString::number(parent->window()->winId(), 16).toStdString();
}

}  // namespace

std::vector<std::string> ChooseFiles(QWidget* parent, bool encrypt, bool folder) {
    const QString title =
        folder ? encrypt ? QStringLiteral("Encrypt a folder") : QStringLiteral("Decrypt a folder")
        : encrypt ? QStringLiteral("Encrypt files")
                  : QStringLiteral("Decrypt files");
    qtplatform::PortalChoice choice;
    choice.title = title.toStdString();
    choice.acceptLabel = encrypt ? "Encrypt" : "Decrypt";
    choice.folder = folder;
    choice.multiple = !folder;
    choice.parentWindow = PortalParent(parent);
    // Masked names need not end in .QRVN: every file is one choice away.
    if (!encrypt && !folder)
        choice.filters = {{"Encrypted files", {"*.QRVN", "*.qrvn"}}, {"All files", {"*"}}};
    choice.currentFolder = QFile::encodeName(QDir::homePath()).toStdString();
    // The desktop's own chooser when its portal answers.
    if (auto chosen = qtplatform::PortalOpenFile(choice)) return *chosen;

    QStringList chosen;
    if (folder) {
        const QString dir = QFileDialog::getExistingDirectory(parent, title, QDir::homePath());
        if (!dir.isEmpty()) chosen << dir;
    } else {
        const QString filter = encrypt ? QString()
                                       : QStringLiteral(
                                             "Encrypted files (*.QRVN *.qrvn);;"
                                             "All files (*)");
        chosen = QFileDialog::getOpenFileNames(parent, title, QDir::homePath(), filter);
    }
    std::vector<std::string> paths;
    for (const QString& path : chosen) {
        // Only local files can be worked on in place.
        const QByteArray bytes = QFile::encodeName(QDir::cleanPath(path));
        paths.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return paths;
}

}  // namespace qrvn::ui
