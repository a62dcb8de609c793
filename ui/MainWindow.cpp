#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "app/Notifier.h"
#include "app/TestPause.h"
#include "app/f1.h"
#include "base/Secrets.h"
#include "base/mVars.h"
#include "ui/AdvProgressBar.h"
#include "ui/CheckedState.h"
#include "ui/FileChooser.h"
#include "ui/Frameless.h"
#include "ui/InfoDialog.h"
#include "ui/Look.h"
#include "ui/OpenFilesView.h"
#include "ui/OptionsDialog.h"
#include "ui/PasswordBox.h"
#include "ui/PauseAfterDrawing.h"
#include "ui/RunEndView.h"
#include "ui/RunLogView.h"

namespace qrvn::ui {

using app::Ctl;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The file in work as it fits in width: the whole path, else the file's name with its
// folder's last part ("…/Holiday plans/passport-scan (2).txt"), that folder shortened in its
// middle before the name is. Other texts are shortened in their middle.
QString FileLine(const QString& text, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    if (!text.startsWith(QLatin1Char('/')) || slash <= 0)
        return fm.elidedText(text, Qt::ElideMiddle, width);
    const QString name = text.mid(slash + 1);
    const QString folder = text.left(slash).section(QLatin1Char('/'), -1);
    const QString head = QStringLiteral("\u2026/");
    const int room = width - fm.horizontalAdvance(head + QLatin1Char('/') + name);
    if (room >= fm.horizontalAdvance(folder)) return head + folder + QLatin1Char('/') + name;
    if (room >= fm.horizontalAdvance(QStringLiteral("MMM\u2026")))
        return head + fm.elidedText(folder, Qt::ElideMiddle, room) + QLatin1Char('/') + name;
    return fm.elidedText(folder + QLatin1Char('/') + name, Qt::ElideMiddle, width);
}

// The job in the title strip as it fits: whole; else with the count in short ("3/7"); else
// the job shortened in its middle before the count is.
QString TitleLine(const QString& text, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    const QString dash = QStringLiteral(" \u2014 ");
    const int at = text.lastIndexOf(dash);
    const QStringList count = text.mid(at + dash.size()).split(QStringLiteral(" of "));
    if (at < 0 || count.size() != 2) return fm.elidedText(text, Qt::ElideMiddle, width);
    const QString tail = QStringLiteral(" \u00b7 ") + count[0] + QLatin1Char('/') + count[1];
    const QString job = text.left(at);
    return fm.elidedText(job, Qt::ElideMiddle, width - fm.horizontalAdvance(tail)) + tail;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    InitResources();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(Icon("quorvane")));
    setFixedSize(kWidth, TitleStrip::kHeight + kPanelHeight);
    SetBackground(this, colors::kWindow);
    Build();
    setAcceptDrops(true);
}

MainWindow::~MainWindow() = default;

void MainWindow::Forward(void (app::f1::*handler)()) {
    if (m_form) (m_form->*handler)();
}

void MainWindow::ShowOpenFiles(const std::vector<app::OpenedFile>& files) {
    m_openView->ShowOpenFiles(files);
}

int MainWindow::SelectedOpenFile() const {
    return m_openView->SelectedOpenFile();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    PaintFrame(this);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // The background moves the window, as the title strip does.
    if (!MoveOnLeftPress(this, event)) QWidget::mousePressEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            // What EXIT does in each view: it asks during a run, ends the end of a run,
            // and asks about opened files.
            ExitAsAsked();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The password boxes answer Enter themselves (and pass it on).
            if (m_controls[Ctl::picPassword]->isVisible() &&
                !qobject_cast<QLineEdit*>(focusWidget())) {
                Forward(&app::f1::cmdOk_Click);
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

bool MainWindow::ShowRunEnd(const app::RunEnd& end) {
    for (Ctl c : {Ctl::pgbTotal, Ctl::pgbPartial, Ctl::chkShowStat, Ctl::lblSpeed})
        m_controls[c]->hide();
    auto* label = static_cast<QLabel*>(m_controls[Ctl::lblFile]);
    m_fileText = end.summary;
    label->setWordWrap(true);
    label->setText(Q(end.summary));
    label->setToolTip({});
    label->setAccessibleDescription({});
    // The window grows to show every word of what was left, as far as the screen lets it.
    const QScreen* on = screen();
    const int screenRoom =
        on ? on->availableGeometry().height() - TitleStrip::kHeight - 60 : kMaxEndHeight;
    const int height =
        m_runEnd->Show(end, std::clamp(screenRoom, RunEndView::kMinHeight, kMaxEndHeight));
    QWidget* status = m_controls[Ctl::picStatus];
    status->resize(kWidth, height);
    setFixedSize(kWidth, TitleStrip::kHeight + height);
    for (Ctl c : {Ctl::cmdRunLog, Ctl::cmdEndClose}) {
        QWidget* b = m_controls[c];
        b->move(b->x(), height - 14 - b->height());
    }
    m_controls[Ctl::cmdRunLog]->setVisible(end.errors);
    m_controls[Ctl::cmdEndClose]->show();
    // The end follows any view, the open view's too.
    ShowPanel(Ctl::picStatus);
    // The keyboard (and a screen reader with it) goes to what is left to read; Enter and
    // Escape end the view from there or from CLOSE.
    if (!m_runEnd->FocusList()) m_controls[Ctl::cmdEndClose]->setFocus(Qt::OtherFocusReason);
    // Someone who looks elsewhere while a long run ends still learns how it went.
    // Files left readable are named there too, even to someone looking at the window.
    if (m_notifier && (end.remind || !isActiveWindow())) {
        std::string body = end.summary;
        if (end.remind)
            for (const std::string& line : end.notProcessed) body += "\n" + line;
        m_notifier->Notify(mVars::gsAppTitle, body);
    }
    if (isVisible()) PauseAfterDrawing(app::stop::kRunEnd);
    // What was left, and why, stays until it is read. Started after the stop point: a test
    // that held the program there still has the whole time to act.
    if (end.closesByItself || m_sessionEnding)
        m_runEnd->StartTimer(m_sessionEnding ? 0 : m_runEndMs);
    return true;
}

bool MainWindow::ShowRunLog(const std::vector<std::string>& lines) {
    // One at a time, as About: not waited for, so the end's view goes on meanwhile.
    delete m_runLog;
    m_runLog = new RunLogView(this, lines, mVars::gsRunLog);
    m_runLog->setAttribute(Qt::WA_DeleteOnClose);
    m_runLog->setWindowModality(Qt::WindowModal);
    m_runLog->show();
    m_runLog->raise();
    m_runLog->activateWindow();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only the logic closes the window itself (after the installation box); any other
    // close is the exit button, whoever sends it and however Qt marks it (the Wayland
    // plugin delivers the compositor's close as an ordinary one, and so does a quit at
    // the session's end). Letting it through would hide the window and leave an
    // invisible copy running, holding the hand-over channel and any opened files.
    if (m_closingItself || !m_form) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    ExitAsAsked();
}

namespace {

// The local paths of a drag, or none when any of it is not a local file or folder.
std::vector<std::string> LocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        const QByteArray bytes = QFile::encodeName(url.toLocalFile());
        paths.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return paths;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (m_form && m_form->AtHome() && !LocalPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (!m_form || !m_form->AtHome() || paths.empty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the drop's source must not wait for a question asked here.
    QTimer::singleShot(0, this, [this, paths] {
        if (m_form) m_form->FilesDropped(paths);
    });
}

std::vector<std::string> MainWindow::ChooseFiles(bool encrypt, bool folder) {
    return ui::ChooseFiles(this, encrypt, folder);
}

void MainWindow::ExitAsAsked() {
    // A second close while the first one's question is up, or after the stop has hidden
    // the window, asks nothing more: the answer or the stop decides.
    if (m_exitAsked || !isVisible()) return;
    m_exitAsked = true;
    Forward(&app::f1::cmdClose_Click);
    m_exitAsked = false;
}

bool MainWindow::SessionEnding(bool mayAsk) {
    // Without leave to ask, the quit that follows the session's end closes the window,
    // which asks then if it must.
    if (!mayAsk || !m_form) return false;
    ExitAsAsked();
    // Yes to the interrupt: the run ends after its chunk, and its end then goes by itself.
    if (m_form->Stopping()) {
        m_sessionEnding = true;
        return false;
    }
    // Still shown: the person chose to go on (No to the interrupt, Cancel to locking).
    return isVisible();
}

namespace {

// The panels under the title strip, and what a screen reader calls each. They lie on top
// of each other: one shows at a time.
struct PanelName {
    Ctl panel;
    const char* name;
};
constexpr PanelName kPanels[] = {
    {Ctl::picPassword, "Password view"}, {Ctl::picStatus, "Status view"},
    {Ctl::picInstall, "Home view"},      {Ctl::picWaiting, "Waiting view"},
    {Ctl::picOpen, "Open files view"},
};

}  // namespace

void MainWindow::ShowPanel(Ctl panel) {
    for (const PanelName& p : kPanels)
        if (p.panel != panel) m_controls.at(p.panel)->hide();
    // Only the end of a run grows the window; any other view has the panels' own size.
    if (panel != Ctl::picStatus && height() != TitleStrip::kHeight + kPanelHeight) {
        m_controls.at(Ctl::picStatus)->resize(kWidth, kPanelHeight);
        setFixedSize(kWidth, TitleStrip::kHeight + kPanelHeight);
    }
    m_controls.at(panel)->show();
}

void MainWindow::NamePanels() {
    for (const PanelName& p : kPanels)
        m_controls.at(p.panel)->setAccessibleName(QString::fromLatin1(p.name));
}

void MainWindow::SetVisible(Ctl c, bool visible) {
    const bool panel = std::any_of(std::begin(kPanels), std::end(kPanels),
                                   [c](const PanelName& p) { return p.panel == c; });
    // Showing a view hides every other, whatever the logic asked before.
    if (panel && visible)
        ShowPanel(c);
    else
        m_controls.at(c)->setVisible(visible);
    // A view without a password box starts with the focus on its first control, so that
    // the keyboard works there at once.
    if (visible && c == Ctl::picInstall)
        m_controls[Ctl::cmdEncryptFiles]->setFocus(Qt::OtherFocusReason);
    if (visible && c == Ctl::picOpen) m_openView->FocusList();
    if (visible && c == Ctl::picStatus)
        m_controls[Ctl::chkShowStat]->setFocus(Qt::OtherFocusReason);
    if ((c == Ctl::picInstall || c == Ctl::picOpen) && visible && isVisible()) {
        PauseAfterDrawing(c == Ctl::picOpen ? app::stop::kOpenView : app::stop::kHomeView);
    }
}

void MainWindow::SetEnabled(Ctl c, bool enabled) {
    m_controls.at(c)->setEnabled(enabled);
}

void MainWindow::SetText(Ctl c, const std::string& text) {
    QWidget* w = m_controls.at(c);
    if (c == Ctl::lblFile) {
        m_fileText = text;
        auto* label = static_cast<QLabel*>(w);
        label->setText(FileLine(Q(text), label->fontMetrics(), label->width()));
        label->setToolTip(Q(text));
        label->setAccessibleDescription(label->text() == Q(text) ? QString() : Q(text));
        if (text != "PLEASE WAIT.....") app::PauseForTests(app::stop::kFirstStatus);
    } else if (c == Ctl::lblTitle) {
        // A long job is shortened in the middle too; the caption bar has the whole of it.
        m_titleText = text;
        auto* label = static_cast<QLabel*>(w);
        QFont bold = label->font();  // the strip draws its caption bold
        bold.setBold(true);
        label->setText(TitleLine(Q(text), QFontMetrics(bold), label->width()));
        label->setToolTip(label->text() == Q(text) ? QString() : Q(text));
    } else if (c == Ctl::Label1) {
        // It may name a file: shortened in the middle, whole in its tooltip.
        auto* label = static_cast<QLabel*>(w);
        label->setText(label->fontMetrics().elidedText(Q(text), Qt::ElideMiddle, label->width()));
        label->setToolTip(label->text() == Q(text) ? QString() : Q(text));
        label->setAccessibleName(Q(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(Q(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Q(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(Q(text));
        // The open view's last button changes its meaning with its caption.
        if (c == Ctl::cmdKeepOpen) {
            button->setToolTip(text == "LATER" ? QStringLiteral("Leave the files as they are: the "
                                                                "next start reminds you again")
                               : text == "CLOSE"
                                   ? QStringLiteral("Stop watching the names")
                                   : QStringLiteral("Leave the files decrypted and end"));
            button->setAccessibleDescription(button->toolTip());
        }
    }
}

std::string MainWindow::Text(Ctl c) const {
    QWidget* w = m_controls.at(c);
    if (c == Ctl::lblFile) return m_fileText;
    if (c == Ctl::lblTitle) return m_titleText;
    if (c == Ctl::Label1) return w->accessibleName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // The UTF-8 copy of a password goes back to the allocator wiped.
        QByteArray utf8 = edit->text().toUtf8();
        std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));
        if (c == Ctl::txtPwd || c == Ctl::txtPwd2)
            WipeBytes(utf8.data(), static_cast<size_t>(utf8.size()));
        return text;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
    return {};
}

void MainWindow::SetValue(Ctl c, int value) {
    if (auto* bar = dynamic_cast<AdvProgressBar*>(m_controls.at(c))) bar->SetValue(value);
}

bool MainWindow::Checked(Ctl c) const {
    auto* button = qobject_cast<QAbstractButton*>(m_controls.at(c));
    return button && button->isChecked();
}

void MainWindow::SetChecked(Ctl c, bool checked) {
    SetCheckedState(m_controls.at(c), checked);
}

void MainWindow::SetFocus(Ctl c) {
    QWidget* w = m_controls.at(c);
    if (auto* box = dynamic_cast<PasswordBox*>(w)) box->Enter();
    w->setFocus(Qt::OtherFocusReason);
    if (c == Ctl::txtPwd && isVisible()) PauseAfterDrawing(app::stop::kPasswordView);
}

void MainWindow::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

void MainWindow::SetPasswordNote(const std::string& text) {
    static_cast<PasswordBox*>(m_controls.at(Ctl::txtPwd))->ShowRefusal(Q(text));
}

void MainWindow::HideWindow() {
    hide();
}

void MainWindow::Minimize() {
    showMinimized();
}

void MainWindow::CloseWindow() {
    m_closingItself = true;
    close();
}

InfoDialog* MainWindow::About() const {
    return m_about;
}

RunLogView* MainWindow::RunLog() const {
    return m_runLog;
}

void MainWindow::ShowAbout() {
    // Not waited for: a click on About reaches here from the run's event pumping, and
    // waiting would hold the run still until About closed. The main window takes no
    // input meanwhile, as under a modal box.
    if (!m_about) {
        m_about = new InfoDialog(this);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
        m_about->setWindowModality(Qt::WindowModal);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    PauseAfterDrawing(app::stop::kAboutShown);
}

void MainWindow::ShowOptions() {
    OptionsDialog options(this);
    options.exec();
}

}  // namespace qrvn::ui
