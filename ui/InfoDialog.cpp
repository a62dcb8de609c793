#include "ui/InfoDialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <filesystem>

#include "app/Version.h"
#include "base/mFunctions.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"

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
        mFunctions::MsgWarning("The document \"" + fs::path(relative).filename().string() +
                               "\" is not installed with the program.");
        return;
    }
    mFunctions::ShellOpen(path, 1);
}

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
    InitResources();
    using Scheme = chameleonButton::Scheme;
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(QIcon(Icon("quorvane")));
    setModal(true);
    setFixedSize(380, 230);
    SetBackground(this, colors::kWindow);

    auto* logo = new QLabel(this);
    logo->setGeometry(20, 20, 64, 64);
    QPixmap pix(64 * devicePixelRatio(), 64 * devicePixelRatio());
    pix.setDevicePixelRatio(devicePixelRatio());
    pix.fill(Qt::transparent);
    {
        QPainter p(&pix);
        QSvgRenderer(Icon("quorvane")).render(&p, QRectF(0, 0, 64, 64));
    }
    logo->setPixmap(pix);

    m_info = new QLabel(
        QStringLiteral("Welcome to ") + QString::fromStdString(mVars::GetVersionCaption()), this);
    m_info->setGeometry(100, 20, 260, 64);
    m_info->setWordWrap(true);
    QFont f = m_info->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_info->setFont(f);

    m_howTo = new chameleonButton(this, Scheme::Accent);
    m_howTo->setText(QStringLiteral("How To"));
    m_howTo->setToolTip(QStringLiteral("Open the user guide"));
    m_howTo->setGeometry(20, 104, 120, 34);

    m_license = new chameleonButton(this, Scheme::Light);
    m_license->setText(QStringLiteral("License"));
    m_license->setToolTip(QStringLiteral("Open the licence"));
    m_license->setGeometry(150, 104, 110, 34);

    m_web = new chameleonButton(this, Scheme::Light);
    m_web->SetPicture(Icon("web"));
    m_web->setToolTip(QStringLiteral("The project's page"));
    m_web->setGeometry(270, 104, 90, 34);

    m_author = new chameleonButton(this, Scheme::Light);
    m_author->setText(QStringLiteral("Made by the Quorvane team"));
    m_author->setToolTip(QStringLiteral("The project's page"));
    m_author->setGeometry(20, 160, 340, 34);

    connect(m_howTo, &QAbstractButton::clicked, this, [] { OpenDocument("docs/user-guide.md"); });
    connect(m_license, &QAbstractButton::clicked, this, [] { OpenDocument("LICENSE"); });
    connect(m_web, &QAbstractButton::clicked, this, [] { OpenDocument("README.md"); });
    connect(m_author, &QAbstractButton::clicked, this, [] { OpenDocument("README.md"); });
}

void InfoDialog::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace qrvn::ui
