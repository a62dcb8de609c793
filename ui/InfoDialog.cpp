/*
 * Builds the About window and opens the project's shipped documents with the desktop's viewer.
 * `FindDocument` resolves a relative document name to the first existing file among install,
 * build-tree and source-tree locations. `OpenDocument` either warns that the file is missing or
 * hands it to `ShellOpen` and shows a busy pointer. `ShowBusy` and `EndBusy` share `m_busy`, so
 * the override cursor is pushed once and popped once. The pop happens on whichever comes first:
 * the timeout, the application losing activation, or destruction.
 */
#include "ui/InfoDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <filesystem>

#include "app/Version.h"
#include "base/mFunctions.h"
#include "ui/ChameleonButton.h"
#include "ui/Look.h"
#include "ui/MakeButton.h"
#include "ui/MessageBox.h"

#ifndef QRVN_SOURCE_DIR
// Left empty when the build does not define it; `FindDocument` then skips that location.
#define QRVN_SOURCE_DIR ""
#endif
#ifndef QRVN_BINARY_DIR
#define QRVN_BINARY_DIR ""
#endif

namespace qrvn::ui {

namespace fs = std::filesystem;

// Returns the first candidate that is a regular file, made canonical. For
// "docs/help/user-guide.html" the first try is `<app>/../share/quorvane/help/user-guide.html`. For
// "LICENSE" it is `<app>/../share/quorvane/LICENSE`, since the empty folder component adds
// nothing.
std::string FindDocument(const std::string& relative) {
    const fs::path app = QCoreApplication::applicationDirPath().toStdString();
    const fs::path name = fs::path(relative).filename();
    // The guide's page needs its pictures beside it: it has a folder of its own.
    const bool help = relative.starts_with("docs/help/");
    std::vector<fs::path> candidates = {
        app / ".." / "share" / "quorvane" / (help ? "help" : "") / name,
        app / ".." / "share" / "doc" / "quorvane" / name,
        app / ".." / relative,
        app / ".." / ".." / relative,
    };
    // Dereferencing tests the first character, so an empty macro adds no candidate.
    if (*QRVN_BINARY_DIR) candidates.push_back(fs::path(QRVN_BINARY_DIR) / relative);
    if (*QRVN_SOURCE_DIR) candidates.push_back(fs::path(QRVN_SOURCE_DIR) / relative);
    for (const fs::path& p : candidates) {
        // The `error_code` overloads make an unreadable or missing path count as absent instead of
        // throwing.
        std::error_code ec;
        // `weakly_canonical` folds the ".." steps, so the viewer gets a plain absolute path.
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
    // The browser may take seconds to come up: the pointer says it is on its way until
    // another program's window takes over (or a while has passed, or About closes).
    if (mFunctions::ShellOpen(path, 1) == 0) ShowBusy();
}

// The guard keeps the override-cursor stack one deep. A second document opened while busy neither
// pushes another cursor nor adds a second connection.
void InfoDialog::ShowBusy() {
    if (m_busy) return;
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QTimer::singleShot(kBusyMs, this, [this] { EndBusy(); });
    // The application leaving the active state is taken as the viewer's window taking over.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) EndBusy();
    });
}

// Returns early when not busy, so the late timer or a repeated call does nothing. Disconnecting
// keeps later activation changes from reaching a finished wait.
void InfoDialog::EndBusy() {
    if (!m_busy) return;
    m_busy = false;
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
    QApplication::restoreOverrideCursor();
}

// Restores the pointer if the dialog goes while a viewer is still starting. The timer, bound to
// this object, does not fire after that.
InfoDialog::~InfoDialog() {
    EndBusy();
}

InfoDialog::InfoDialog(QWidget* parent)
    : FramelessDialog(parent, QStringLiteral("Info"), QStringLiteral("Close")) {
    using Scheme = chameleonButton::Scheme;
    setWindowIcon(QIcon(Icon("quorvane")));
    constexpr int top = TitleStrip::kHeight;
    // 380 wide and 260 high in all, 230 of it below the strip.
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

    // Each entry names the member it fills through a pointer to member, so one loop creates and
    // stores every button.
    struct Button {
        chameleonButton* InfoDialog::*member;
        Scheme scheme;
        const char* caption;
        const char* picture;
        const char* tip;
        QRect area;  // below the strip
        const char* document;
    };
    const Button buttons[] = {
        {&InfoDialog::m_howTo, Scheme::Accent, "How To", nullptr, "Open the user guide",
         QRect(20, 104, 120, 34), "docs/help/user-guide.html"},
        {&InfoDialog::m_license, Scheme::Light, "License", nullptr, "Open the licence",
         QRect(150, 104, 110, 34), "LICENSE"},
        {&InfoDialog::m_web, Scheme::Light, nullptr, "web", "The project's page",
         QRect(270, 104, 90, 34), "README.md"},
        {&InfoDialog::m_author, Scheme::Light, "Made by the Quorvane team", nullptr,
         "The project's page", QRect(20, 160, 340, 34), "README.md"},
    };
    for (const Button& b : buttons) {
        // Table areas are measured from the strip's bottom. For example, y 104 becomes 134.
        auto* button = this->*b.member = MakeButton(this, b.scheme, {b.caption, b.picture, b.tip},
                                                    b.area.translated(0, top));
        // Copied into a `std::string` so the lambda owns its document name.
        const std::string document = b.document;
        connect(button, &QAbstractButton::clicked, this,
                [this, document] { OpenDocument(document); });
    }
    // Enter opens the guide; Tab goes on to the others.
    m_howTo->setFocus(Qt::OtherFocusReason);
}

// Esc is handled on release and rejects the dialog. Every other key goes to `QDialog`.
void InfoDialog::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace qrvn::ui
