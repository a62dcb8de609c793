#include "ui/InfoDialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <filesystem>

#include "app/Version.h"
#include "base/mFunctions.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"
#include "ui/MessageBox.h"

#ifndef QRVN_SOURCE_DIR
#define QRVN_SOURCE_DIR ""
#endif

namespace qrvn::ui {

namespace fs = std::filesystem;

std::string FindDocument(const std::string& relative) {
    const fs::path app = QCoreApplication::applicationDirPath().toStdString();
    const fs::path name = fs::path(relative).filename();
    std::vector<fs::path> candidates = {
        app / ".." / "share" / "doc" / "quorvane" / name,
        app / ".." / relative,
        app / ".." / ".." / relative,
    };
    if (*QRVN_SOURCE_DIR) candidates.push_back(fs::path(QRVN_SOURCE_DIR) / relative);
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
    }
    return {};
}

void InfoDialog::OpenDocument(const std::string& relative) {
    const std::string path = FindDocument(relative);
    if (path.empty()) {
        // Not waited for: a run behind this window goes on.
        MessageBox::Notify(MessageBox::Kind::Warning,
                           QStringLiteral("The document \"") +
                               QString::fromStdString(fs::path(relative).filename().string()) +
                               QStringLiteral("\" is not installed with the program."),
                           this);
        return;
    }
    mFunctions::ShellOpen(path, 1);
}

InfoDialog::InfoDialog(QWidget* parent)
    : FramelessDialog(parent, QStringLiteral("Info"), QStringLiteral("Close")) {
    using Scheme = chameleonButton::Scheme;
    setWindowIcon(QIcon(Icon("quorvane")));
    constexpr int top = TitleStrip::kHeight;
    setFixedSize(380, top + 230);

    auto* logo = PictureLabel("quorvane", 64, this);
    logo->move(20, top + 20);

    m_info = new QLabel(
        QStringLiteral("Welcome to ") + QString::fromStdString(mVars::GetVersionCaption()), this);
    m_info->setGeometry(100, top + 20, 260, 64);
    m_info->setWordWrap(true);
    QFont f = m_info->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_info->setFont(f);

    m_howTo = new chameleonButton(this, Scheme::Accent);
    m_howTo->setText(QStringLiteral("How To"));
    m_howTo->setToolTip(QStringLiteral("Open the user guide"));
    m_howTo->setGeometry(20, top + 104, 120, 34);

    m_license = new chameleonButton(this, Scheme::Light);
    m_license->setText(QStringLiteral("License"));
    m_license->setToolTip(QStringLiteral("Open the licence"));
    m_license->setGeometry(150, top + 104, 110, 34);

    m_web = new chameleonButton(this, Scheme::Light);
    m_web->SetPicture(Icon("web"));
    m_web->setToolTip(QStringLiteral("The project's page"));
    m_web->setGeometry(270, top + 104, 90, 34);

    m_author = new chameleonButton(this, Scheme::Light);
    m_author->setText(QStringLiteral("Made by the Quorvane team"));
    m_author->setToolTip(QStringLiteral("The project's page"));
    m_author->setGeometry(20, top + 160, 340, 34);

    connect(m_howTo, &QAbstractButton::clicked, this,
            [this] { OpenDocument("docs/user-guide.md"); });
    connect(m_license, &QAbstractButton::clicked, this, [this] { OpenDocument("LICENSE"); });
    connect(m_web, &QAbstractButton::clicked, this, [this] { OpenDocument("README.md"); });
    connect(m_author, &QAbstractButton::clicked, this, [this] { OpenDocument("README.md"); });
}

void InfoDialog::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace qrvn::ui
