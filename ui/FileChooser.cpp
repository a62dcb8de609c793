#include "ui/FileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace qrvn::ui {

std::vector<std::string> ChooseFiles(QWidget* parent, bool encrypt, bool folder) {
    QStringList chosen;
    if (folder) {
        const QString dir = QFileDialog::getExistingDirectory(
            parent,
            encrypt ? QStringLiteral("Encrypt a folder") : QStringLiteral("Decrypt a folder"),
            QDir::homePath());
        if (!dir.isEmpty()) chosen << dir;
    } else {
        // Masked names need not end in .QRVN: every file is one choice away.
        const QString filter = encrypt ? QString()
                                       : QStringLiteral(
                                             "Encrypted files (*.QRVN *.qrvn);;"
                                             "All files (*)");
        chosen = QFileDialog::getOpenFileNames(
            parent, encrypt ? QStringLiteral("Encrypt files") : QStringLiteral("Decrypt files"),
            QDir::homePath(), filter);
    }
    std::vector<std::string> paths;
    for (const QString& path : chosen) {
        // Only local files can be worked on in place; a portal hands over local paths.
        const QByteArray bytes = QFile::encodeName(QDir::cleanPath(path));
        paths.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return paths;
}

}  // namespace qrvn::ui
