#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include "app/Notifier.h"
#include "app/TestPause.h"
#include "app/f1.h"
#include "base/Secrets.h"
#include "base/mFunctions.h"
#include "base/mVars.h"
#include "ui/AdvProgressBar.h"
#include "ui/ChameleonButton.h"
#include "ui/Frameless.h"
#include "ui/InfoDialog.h"
#include "ui/Look.h"
#include "ui/OptionsDialog.h"
#include "ui/PlainWatcher.h"

namespace qrvn::ui {

using app::Ctl;

namespace {

constexpr int kWidth = 340, kTitleHeight = TitleStrip::kHeight, kPanelHeight = 170;

// Password boxes mask with "*" whatever the style's own mask character is.
class StarStyle : public QProxyStyle {
  public:
    StarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* Stars() {
    static StarStyle* style = new StarStyle;
    return style;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// ---- PasswordBox

PasswordBox::PasswordBox(const QString& hint, QWidget* parent)
    : QLineEdit(hint, parent),
      m_hintFont(font()),
      m_fullNote(new QLabel(QStringLiteral("10 characters at most"), parent)) {
    setStyle(Stars());
    setMaxLength(kMaxLength);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Text, colors::kPwdText);
    setPalette(pal);
    SetBackground(this, colors::kPwdBack);
    setFrame(true);
    QFont small = m_fullNote->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_fullNote->setFont(small);
    m_fullNote->setStyleSheet(QStringLiteral("color: #3b4a5a;"));
    m_fullNote->hide();
    connect(this, &QLineEdit::textChanged, this, [this] { UpdateNote(); });
}

void PasswordBox::Enter() {
    clear();
    setEchoMode(QLineEdit::Password);
    // The asterisks, not the hint, must be easy to count.
    QFont stars = m_hintFont;
    stars.setPointSizeF(m_hintFont.pointSizeF() * 1.6);
    stars.setBold(true);
    stars.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    setFont(stars);
    SetBackground(this, colors::kPwdFocusBack);
}

void PasswordBox::focusInEvent(QFocusEvent* event) {
    // Coming back from another window or a message box is no new entry.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        SetBackground(this, colors::kPwdFocusBack);
    else
        Enter();
    QLineEdit::focusInEvent(event);
}

void PasswordBox::focusOutEvent(QFocusEvent* event) {
    SetBackground(this, colors::kPwdBack);
    QLineEdit::focusOutEvent(event);
}

void PasswordBox::UpdateNote() {
    m_fullNote->setVisible(isVisible() && echoMode() == QLineEdit::Password &&
                           text().size() >= maxLength());
}

void PasswordBox::PlaceNote() {
    m_fullNote->setGeometry(x() + 2, y() + height(), width() + 40, 14);
}

void PasswordBox::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceNote();
}

void PasswordBox::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceNote();
}

void PasswordBox::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    m_fullNote->hide();
}

void PasswordBox::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    UpdateNote();
}

// ---- MainWindow

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    InitResources();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(Icon("quorvane")));
    setFixedSize(kWidth, kTitleHeight + kPanelHeight);
    SetBackground(this, colors::kWindow);
    Build();
}

MainWindow::~MainWindow() = default;

void MainWindow::Forward(void (app::f1::*handler)()) {
    if (m_form) (m_form->*handler)();
}

void MainWindow::Build() {
    using Scheme = chameleonButton::Scheme;

    // Title strip.
    auto* strip = new TitleStrip(this, QString());
    Add(Ctl::lblTitle, strip->Caption());
    struct TitleButton {
        Ctl ctl;
        const char* icon;
        const char* tip;
        void (app::f1::*handler)();
    };
    for (const TitleButton& b :
         {TitleButton{Ctl::cmdInfo, "info", "About", &app::f1::cmdInfo_Click},
          TitleButton{Ctl::cmdMinimize, "minimize", "Minimize", &app::f1::cmdMinimize_Click},
          TitleButton{Ctl::cmdClose, "close", "Exit", &app::f1::cmdClose_Click}}) {
        auto* button = Add(b.ctl, strip->AddButton(b.icon, QString::fromLatin1(b.tip)));
        const auto handler = b.handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Forward(handler); });
    }

    auto panel = [this](Ctl c) {
        auto* frame = Add(c, new QFrame(this));
        frame->setGeometry(0, kTitleHeight, kWidth, kPanelHeight);
        return frame;
    };

    // Password view.
    QFrame* pwd = panel(Ctl::picPassword);
    auto* label1 = Add(Ctl::Label1, new QLabel(QStringLiteral("PASSWORD (5-10)"), pwd));
    label1->setGeometry(16, 6, 160, 20);
    // Each box leaves a line under it for the note that it is full.
    auto* txtPwd = Add(Ctl::txtPwd, new PasswordBox(QStringLiteral("PWD"), pwd));
    txtPwd->setGeometry(16, 28, 156, 30);
    auto* txtPwd2 = Add(Ctl::txtPwd2, new PasswordBox(QStringLiteral("PWD CONF"), pwd));
    txtPwd2->setGeometry(16, 76, 156, 30);
    auto* rc4 = Add(Ctl::optEnc0, new QRadioButton(QStringLiteral("RC4"), pwd));
    rc4->setToolTip(QStringLiteral("Fast encryption"));
    rc4->setGeometry(188, 30, 66, 22);
    rc4->setChecked(true);
    auto* aes = Add(Ctl::optEnc1, new QRadioButton(QStringLiteral("AES"), pwd));
    aes->setToolTip(QStringLiteral("More safely encryption"));
    aes->setGeometry(188, 54, 66, 22);
    auto* zip = Add(Ctl::chkZip, new QCheckBox(QStringLiteral("ZIP"), pwd));
    zip->setToolTip(QStringLiteral("Deflating (reduce file size)"));
    zip->setGeometry(188, 78, 66, 22);
    auto* ok = Add(Ctl::cmdOk, new chameleonButton(pwd, Scheme::Light));
    ok->SetPicture(Icon("ok"));
    ok->setToolTip(QStringLiteral("Encrypt / Decrypt files"));
    ok->setGeometry(264, 30, 60, 60);
    auto* cancel = Add(Ctl::cmdCancel, new chameleonButton(pwd, Scheme::Light));
    cancel->setText(QStringLiteral("EXIT"));
    cancel->setToolTip(QStringLiteral("Exit"));
    cancel->setGeometry(16, 126, 100, 32);
    auto* opt = Add(Ctl::cmdOpt, new chameleonButton(pwd, Scheme::Light));
    opt->SetPicture(Icon("options"));
    opt->setToolTip(QStringLiteral("Advanced options"));
    opt->setGeometry(282, 126, 42, 32);
    setTabOrder(txtPwd, txtPwd2);
    setTabOrder(txtPwd2, ok);

    connect(ok, &QAbstractButton::clicked, this, [this] { Forward(&app::f1::cmdOk_Click); });
    connect(cancel, &QAbstractButton::clicked, this,
            [this] { Forward(&app::f1::cmdCancel_Click); });
    connect(opt, &QAbstractButton::clicked, this, [this] { Forward(&app::f1::cmdOpt_Click); });
    connect(rc4, &QAbstractButton::clicked, this, [this] {
        if (m_form) m_form->optEnc_Click(0);
    });
    connect(aes, &QAbstractButton::clicked, this, [this] {
        if (m_form) m_form->optEnc_Click(1);
    });
    // Enter moves on to the confirmation when there is one, else it is the OK button.
    connect(txtPwd, &QLineEdit::returnPressed, this, [this, txtPwd2] {
        if (txtPwd2->isVisibleTo(this))
            txtPwd2->setFocus(Qt::TabFocusReason);
        else
            Forward(&app::f1::cmdOk_Click);
    });
    connect(txtPwd2, &QLineEdit::returnPressed, this, [this] { Forward(&app::f1::cmdOk_Click); });

    // Status view.
    QFrame* status = panel(Ctl::picStatus);
    auto* file = Add(Ctl::lblFile, new QLabel(status));
    file->setGeometry(16, 12, kWidth - 32, 34);
    file->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetText(Ctl::lblFile, "PLEASE WAIT.....");
    auto* total = Add(Ctl::pgbTotal, new AdvProgressBar(status));
    total->setGeometry(16, 56, kWidth - 32, 16);
    total->SetShowPercent(true);
    auto* partial = Add(Ctl::pgbPartial, new AdvProgressBar(status));
    partial->setGeometry(16, 82, kWidth - 32, 16);
    partial->SetShowPercent(true);
    auto* stat = Add(Ctl::chkShowStat, new QCheckBox(QStringLiteral("Details"), status));
    stat->setToolTip(QStringLiteral("Show statistics (little slow)"));
    stat->setGeometry(16, 112, 120, 22);
    stat->setChecked(true);
    connect(stat, &QAbstractButton::clicked, this,
            [this] { Forward(&app::f1::chkShowStat_Click); });
    // The end of a run: the summary in lblFile, what was not processed below it.
    m_leftList = new QListWidget(status);
    m_leftList->setGeometry(16, 52, kWidth - 32, 64);
    m_leftList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    // Cut in the middle: the start says why, the end names the file.
    m_leftList->setTextElideMode(Qt::ElideMiddle);
    m_leftList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_leftList->hide();
    auto* runLog = Add(Ctl::cmdRunLog, new chameleonButton(status, Scheme::Light));
    runLog->setText(QStringLiteral("RUN LOG"));
    runLog->setToolTip(QStringLiteral("Open the run log"));
    runLog->setGeometry(16, 124, 100, 32);
    runLog->hide();
    connect(runLog, &QAbstractButton::clicked, this, [this] {
        Forward(&app::f1::cmdRunLog_Click);
        Forward(&app::f1::RunEndClosed);
    });
    // Reading the list holds the end on screen; a click anywhere else ends it.
    connect(m_leftList, &QListWidget::itemPressed, this, [this] {
        if (m_runEndTimer) m_runEndTimer->stop();
    });
    status->installEventFilter(this);
    file->installEventFilter(this);

    // Installation view.
    QFrame* install = panel(Ctl::picInstall);
    auto* shape = new QFrame(install);
    shape->setGeometry(16, 40, kWidth - 32, 70);
    shape->setFrameShape(QFrame::StyledPanel);
    shape->setStyleSheet(
        QStringLiteral("QFrame { border: 2px solid #2a9d7f; border-radius: 8px; }"));
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* assoc = Add(Ctl::chkAssocia,
                      new QCheckBox(QStringLiteral("Install the \"QRVN\" extension"), install));
    assoc->setGeometry(40, 62, kWidth - 80, 26);
    connect(assoc, &QAbstractButton::clicked, this,
            [this] { Forward(&app::f1::chkAssocia_Click); });

    // Waiting view.
    QFrame* waiting = panel(Ctl::picWaiting);
    auto* label2 = Add(Ctl::Label2, new QLabel(QStringLiteral("Wait..."), waiting));
    label2->setGeometry(0, 0, kWidth, kPanelHeight);
    label2->setAlignment(Qt::AlignCenter);
    QFont big = label2->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    label2->setFont(big);

    // Open view: the files "-f" opened, until they are locked again or kept.
    QFrame* openView = panel(Ctl::picOpen);
    m_openList = new QListWidget(openView);
    m_openList->setGeometry(16, 8, kWidth - 32, 74);
    m_openList->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    m_openList->setWordWrap(true);
    auto* warning = m_openNote = new QLabel(
        QStringLiteral("Closing without locking leaves the files readable by anyone who can "
                       "read this folder."),
        openView);
    warning->setWordWrap(true);
    warning->setGeometry(16, 84, kWidth - 32, 34);
    QFont small = warning->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    warning->setFont(small);
    struct OpenButton {
        Ctl ctl;
        const char* caption;
        const char* tip;
        int x, width;
        void (app::f1::*handler)();
    };
    for (const OpenButton& b :
         {OpenButton{Ctl::cmdLockAgain, "LOCK AGAIN", "Encrypt the file again as it was opened", 16,
                     104, &app::f1::cmdLockAgain_Click},
          OpenButton{Ctl::cmdLockAll, "LOCK ALL", "Encrypt every open file again", 126, 86,
                     &app::f1::cmdLockAll_Click},
          OpenButton{Ctl::cmdKeepOpen, "KEEP OPEN", "Leave the files decrypted and end", 218, 106,
                     &app::f1::cmdKeepOpen_Click}}) {
        auto* button = Add(b.ctl, new chameleonButton(openView, Scheme::Light));
        button->setText(QString::fromLatin1(b.caption));
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setGeometry(b.x, 122, b.width, 32);
        const auto handler = b.handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Forward(handler); });
    }
    m_watcher = new PlainWatcher(this);
    m_watcher->changed = [this](const std::string& plain) {
        m_changedAt[plain] = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
        RenderOpenFiles();
        // A file locked again and written back by its editor is readable again.
        if (m_form) m_form->PlainWritten(plain);
    };

    for (Ctl c : {Ctl::picPassword, Ctl::picStatus, Ctl::picInstall, Ctl::picOpen})
        m_controls[c]->hide();
}

void MainWindow::ShowOpenFiles(const std::vector<app::OpenedFile>& files) {
    const int row = m_openList->currentRow();
    m_openFiles = files;
    // Locked files too: an editor that still holds the text may write it back.
    std::vector<std::string> watched;
    for (const app::OpenedFile& f : files)
        if (f.state == app::OpenedFile::State::Open || f.state == app::OpenedFile::State::Locked)
            watched.push_back(f.plain);
    m_watcher->Watch(watched);
    bool open = false;
    for (const app::OpenedFile& f : files) open = open || f.state == app::OpenedFile::State::Open;
    m_openNote->setText(open
                            ? QStringLiteral("Closing without locking leaves the files readable by "
                                             "anyone who can read this folder.")
                            : QStringLiteral("Watching the names: an editor that writes one "
                                             "again in plain text is shown here."));
    RenderOpenFiles();
    // The next file still open is the one LOCK AGAIN acts on.
    int next = row < 0 ? 0 : row;
    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
        const int j = (next + i) % static_cast<int>(files.size());
        if (files[j].state == app::OpenedFile::State::Open) {
            next = j;
            break;
        }
    }
    if (!files.empty()) m_openList->setCurrentRow(next);
}

void MainWindow::RenderOpenFiles() {
    const int row = m_openList->currentRow();
    m_openList->clear();
    for (const app::OpenedFile& f : m_openFiles) {
        QString line =
            QString::fromStdString(f.plain).section(QLatin1Char('/'), -1) + QStringLiteral("  -  ");
        if (f.state == app::OpenedFile::State::Open && !f.writtenAgainAt.empty()) {
            line = Q(f.note);
        } else if (f.state == app::OpenedFile::State::Open) {
            const auto it = m_changedAt.find(f.plain);
            line += it == m_changedAt.end() ? QStringLiteral("open")
                                            : QStringLiteral("Changed at ") + it->second;
        } else {
            // The note names the file itself.
            line = Q(f.note);
        }
        auto* item = new QListWidgetItem(line, m_openList);
        item->setToolTip(Q(f.plain));
    }
    if (row >= 0 && row < m_openList->count()) m_openList->setCurrentRow(row);
}

int MainWindow::SelectedOpenFile() const {
    const int row = m_openList->currentRow();
    return row < 0 ? 0 : row;
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    PaintFrame(this);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // The background moves the window, as the title strip does.
    if (!MoveOnLeftPress(this, event)) QWidget::mousePressEvent(event);
}

bool MainWindow::ShowRunEnd(const app::RunEnd& end) {
    for (Ctl c : {Ctl::pgbTotal, Ctl::pgbPartial, Ctl::chkShowStat}) m_controls[c]->hide();
    auto* label = static_cast<QLabel*>(m_controls[Ctl::lblFile]);
    m_fileText = end.summary;
    label->setWordWrap(true);
    label->setText(Q(end.summary));
    label->setToolTip({});
    m_leftList->clear();
    for (const std::string& line : end.notProcessed) {
        auto* item = new QListWidgetItem(Q(line), m_leftList);
        item->setToolTip(Q(line));
    }
    // Files that were processed but whose names are worth a look: below the files left,
    // and quieter than they are.
    for (const std::string& line : end.notes) {
        auto* item = new QListWidgetItem(Q(line), m_leftList);
        item->setToolTip(Q(line));
        item->setForeground(colors::kTitleStrip);
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
    }
    m_leftList->setVisible(!end.notProcessed.empty() || !end.notes.empty());
    m_controls[Ctl::cmdRunLog]->setVisible(end.errors);
    m_controls[Ctl::picStatus]->show();
    // Someone who looks elsewhere while a long run ends still learns how it went.
    // Files left readable are named there too, even to someone looking at the window.
    if (m_notifier && (end.remind || !isActiveWindow())) {
        std::string body = end.summary;
        if (end.remind)
            for (const std::string& line : end.notProcessed) body += "\n" + line;
        m_notifier->Notify(mVars::gsAppTitle, body);
    }
    if (isVisible()) {
        app::PauseForTests(app::stop::kRunEnd, [] {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
        });
    }
    // Started after the stop point: a test that held the program there still has the
    // whole time to act.
    m_runEndTimer = new QTimer(this);
    m_runEndTimer->setSingleShot(true);
    connect(m_runEndTimer, &QTimer::timeout, this, [this] { Forward(&app::f1::RunEndClosed); });
    m_runEndTimer->start(m_runEndMs);
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_runEndTimer && event->type() == QEvent::MouseButtonRelease &&
        (watched == m_controls[Ctl::picStatus] || watched == m_controls[Ctl::lblFile])) {
        m_runEndTimer->stop();
        Forward(&app::f1::RunEndClosed);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only the logic closes the window itself (after the installation box); anything
    // else asks the way the exit button does: the interrupt question during a run, the
    // end of the program otherwise. Hiding alone would leave an invisible copy running.
    if (event->spontaneous() && m_form) {
        event->ignore();
        Forward(&app::f1::cmdClose_Click);
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::SetVisible(Ctl c, bool visible) {
    m_controls.at(c)->setVisible(visible);
    if ((c == Ctl::picInstall || c == Ctl::picOpen) && visible && isVisible()) {
        app::PauseForTests(c == Ctl::picOpen ? app::stop::kOpenView : app::stop::kInstallView, [] {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
        });
    }
}

void MainWindow::SetEnabled(Ctl c, bool enabled) {
    m_controls.at(c)->setEnabled(enabled);
}

void MainWindow::SetText(Ctl c, const std::string& text) {
    QWidget* w = m_controls.at(c);
    if (c == Ctl::lblFile) {
        // Long paths are shortened in the middle, where they say least.
        m_fileText = text;
        auto* label = static_cast<QLabel*>(w);
        label->setText(label->fontMetrics().elidedText(Q(text), Qt::ElideMiddle, label->width()));
        label->setToolTip(Q(text));
        if (text != "PLEASE WAIT.....") app::PauseForTests(app::stop::kFirstStatus);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(Q(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(Q(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(Q(text));
    }
}

std::string MainWindow::Text(Ctl c) const {
    QWidget* w = m_controls.at(c);
    if (c == Ctl::lblFile) return m_fileText;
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
    auto* button = qobject_cast<QAbstractButton*>(m_controls.at(c));
    if (!button) return;
    // An exclusive option button cannot be cleared directly.
    const bool exclusive = button->autoExclusive();
    if (!checked && exclusive) button->setAutoExclusive(false);
    button->setChecked(checked);
    if (!checked && exclusive) button->setAutoExclusive(true);
}

void MainWindow::SetFocus(Ctl c) {
    QWidget* w = m_controls.at(c);
    if (auto* box = dynamic_cast<PasswordBox*>(w)) box->Enter();
    w->setFocus(Qt::OtherFocusReason);
    if (c == Ctl::txtPwd && isVisible()) {
        // Whatever the window asked of the X server must reach it before the stop.
        app::PauseForTests(app::stop::kPasswordView, [] {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
        });
    }
}

void MainWindow::SetCaption(const std::string& caption) {
    setWindowTitle(Q(caption));
}

void MainWindow::HideWindow() {
    hide();
}

void MainWindow::Minimize() {
    showMinimized();
}

void MainWindow::CloseWindow() {
    close();
}

InfoDialog* MainWindow::About() const {
    return m_about;
}

void MainWindow::ShowStillReadable(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    text +=
        "\nTo lock such a file again, open its encrypted file if it is still there: the open "
        "view offers LOCK AGAIN. Otherwise ENCRYPT the file.";
    // Once the window is up, over it.
    QTimer::singleShot(0, this, [text] { mFunctions::MsgWarning(text); });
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
    app::PauseForTests(app::stop::kAboutShown, [] {
        QCoreApplication::processEvents();
        QGuiApplication::sync();
    });
}

void MainWindow::ShowOptions() {
    OptionsDialog options(this);
    options.exec();
}

}  // namespace qrvn::ui
