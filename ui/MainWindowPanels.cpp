// The main window's title strip and the panels under it, each built by its own function
// (the home view's in HomeView.cpp); the window's behaviour is in MainWindow.cpp.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <iterator>

#include "app/f1.h"
#include "ui/AdvProgressBar.h"
#include "ui/ChameleonButton.h"
#include "ui/Frameless.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/MakeButton.h"
#include "ui/OpenFilesView.h"
#include "ui/PasswordBox.h"
#include "ui/RunEndView.h"

namespace qrvn::ui {

using app::Ctl;

void MainWindow::Build() {
    // The title strip comes first because BuildPasswordPanel reads its three buttons from
    // m_controls for the tab order. Built later, operator[] would put null entries there.
    BuildTitleStrip();
    BuildPasswordPanel();
    BuildStatusPanel();
    BuildHomePanel();
    BuildWaitingPanel();
    BuildOpenPanel();
    // Until the logic picks a view, the waiting view is the one seen.
    NamePanels();
    // ShowPanel and NamePanels look up every panel with at(), so they must follow all five Build
    // calls or they throw out_of_range.
    ShowPanel(Ctl::picWaiting);
}

// Every panel and the open view get this same rectangle, 340 by 170 below the title strip, so they
// overlap and ShowPanel picks the one shown.
QRect MainWindow::PanelArea() {
    return {0, TitleStrip::kHeight, kWidth, kPanelHeight};
}

QFrame* MainWindow::Panel(Ctl c) {
    // Registering the frame under its name is how ShowPanel and SetVisible find it later.
    auto* frame = Add(c, new QFrame(this));
    frame->setGeometry(PanelArea());
    return frame;
}

chameleonButton* MainWindow::AddButton(QWidget* panel, const PanelButton& b) {
    auto* button = Add(b.ctl, MakeButton(panel, chameleonButton::Scheme::Light,
                                         {b.caption, b.picture, b.tip}, b.area));
    // The handler is copied out because b may refer to a temporary, such as the braced arguments
    // at the call sites, that is gone when the click comes.
    const auto handler = b.handler;
    connect(button, &QAbstractButton::clicked, this, [this, handler] { Forward(handler); });
    return button;
}

void MainWindow::BuildTitleStrip() {
    // The strip starts without a caption; its label is registered as lblTitle, and SetText fills
    // it later.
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
        // Copied for the same reason: b is a loop element of a temporary initializer list.
        const auto handler = b.handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Forward(handler); });
    }
}

void MainWindow::BuildPasswordPanel() {
    QFrame* pwd = Panel(Ctl::picPassword);
    auto* label1 = Add(Ctl::Label1, new QLabel(QStringLiteral("PASSWORD (5-10)"), pwd));
    // Wide enough to say whose password it is when an opened file is locked again.
    label1->setGeometry(16, 6, kWidth - 32, 20);
    // Each box leaves a line under it for the note that it is full.
    auto* txtPwd = Add(Ctl::txtPwd, new PasswordBox(QStringLiteral("PWD"), pwd));
    // txtPwd ends at y 58 and txtPwd2 starts at 76, leaving the 18-pixel note line under the first
    // box.
    txtPwd->setGeometry(16, 28, 156, 30);
    auto* txtPwd2 = Add(Ctl::txtPwd2, new PasswordBox(QStringLiteral("PWD CONF"), pwd));
    txtPwd2->setGeometry(16, 76, 156, 30);
    auto* rc4 = Add(Ctl::optEnc0, new QRadioButton(QStringLiteral("RC4"), pwd));
    rc4->setToolTip(QStringLiteral("Fast encryption"));
    rc4->setGeometry(188, 30, 66, 22);
    // RC4 and AES share the parent pwd, so Qt's auto-exclusive radio buttons make them one choice.
    // ZIP is a check box and stays outside it.
    rc4->setChecked(true);
    auto* aes = Add(Ctl::optEnc1, new QRadioButton(QStringLiteral("AES"), pwd));
    aes->setToolTip(QStringLiteral("More safely encryption"));
    aes->setGeometry(188, 54, 66, 22);
    auto* zip = Add(Ctl::chkZip, new QCheckBox(QStringLiteral("ZIP"), pwd));
    zip->setToolTip(QStringLiteral("Deflating (reduce file size)"));
    zip->setGeometry(188, 78, 66, 22);
    // OK shows only the "ok" picture, so its tip is its only text.
    auto* ok = AddButton(pwd, {Ctl::cmdOk, nullptr, "ok", "Encrypt / Decrypt files",
                               QRect(264, 30, 60, 60), &app::f1::cmdOk_Click});
    AddButton(pwd, {Ctl::cmdCancel, "EXIT", nullptr, "Exit", QRect(16, 126, 100, 32),
                    &app::f1::cmdCancel_Click});
    AddButton(pwd, {Ctl::cmdOpt, nullptr, "options", "Advanced options", QRect(282, 126, 42, 32),
                    &app::f1::cmdOpt_Click});
    // These two are fetched back from m_controls because their AddButton results were not kept.
    auto* cancel = m_controls[Ctl::cmdCancel];
    auto* opt = m_controls[Ctl::cmdOpt];
    // The boxes have no caption of their own for a screen reader to read.
    txtPwd->setAccessibleName(QStringLiteral("Password"));
    txtPwd->setAccessibleDescription(QStringLiteral("5 to 10 characters, no spaces"));
    txtPwd2->setAccessibleName(QStringLiteral("Confirm password"));
    label1->setBuddy(txtPwd);
    // SetText(Label1) later replaces both the text and this name, and Text(Label1) reads the name
    // back because the shown text may be shortened.
    label1->setAccessibleName(label1->text());
    // As it reads: the boxes, the choices, OK, then the bottom row and the title strip.
    QWidget* order[] = {txtPwd,
                        txtPwd2,
                        rc4,
                        aes,
                        zip,
                        ok,
                        cancel,
                        opt,
                        m_controls[Ctl::cmdInfo],
                        m_controls[Ctl::cmdMinimize],
                        m_controls[Ctl::cmdClose]};
    // Each pair of neighbours is chained: the 11 widgets take 10 calls, and starting at 1 keeps i
    // - 1 in range.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // The index matches the control: 0 for optEnc0 (RC4), 1 for optEnc1 (AES).
    connect(rc4, &QAbstractButton::clicked, this, [this] {
        if (m_form) m_form->optEnc_Click(0);
    });
    connect(aes, &QAbstractButton::clicked, this, [this] {
        if (m_form) m_form->optEnc_Click(1);
    });
    // Enter moves on to the confirmation when there is one, else it is the OK button.
    connect(txtPwd, &QLineEdit::returnPressed, this, [this, txtPwd2] {
        // isVisibleTo asks whether the logic has hidden the box, independent of whether the window
        // itself is shown yet.
        if (txtPwd2->isVisibleTo(this))
            txtPwd2->setFocus(Qt::TabFocusReason);
        else
            Forward(&app::f1::cmdOk_Click);
    });
    // The confirmation box has nothing after it, so its Enter is always OK.
    connect(txtPwd2, &QLineEdit::returnPressed, this, [this] { Forward(&app::f1::cmdOk_Click); });
}

void MainWindow::BuildStatusPanel() {
    QFrame* status = Panel(Ctl::picStatus);
    auto* file = Add(Ctl::lblFile, new QLabel(status));
    file->setGeometry(16, 12, kWidth - 32, 34);
    file->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Going through SetText keeps m_fileText, the tooltip and the shortening in step. This exact
    // text is also the one SetText excludes from the first-status test stop.
    SetText(Ctl::lblFile, "PLEASE WAIT.....");
    auto* total = Add(Ctl::pgbTotal, new AdvProgressBar(status));
    total->setGeometry(16, 56, kWidth - 32, 16);
    total->SetShowPercent(true);
    auto* partial = Add(Ctl::pgbPartial, new AdvProgressBar(status));
    partial->setGeometry(16, 82, kWidth - 32, 16);
    partial->SetShowPercent(true);
    total->setAccessibleName(QStringLiteral("All files"));
    partial->setAccessibleName(QStringLiteral("Current file"));
    auto* stat = Add(Ctl::chkShowStat, new QCheckBox(QStringLiteral("Details"), status));
    stat->setToolTip(QStringLiteral("Show statistics (little slow)"));
    stat->setGeometry(16, 112, 120, 22);
    stat->setChecked(true);
    auto* speed = Add(Ctl::lblSpeed, new QLabel(status));
    speed->setGeometry(120, 112, kWidth - 136, 22);
    speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(stat, &QAbstractButton::clicked, this,
            [this] { Forward(&app::f1::chkShowStat_Click); });
    // The end of a run: the summary in lblFile, what was not processed below it.
    m_runEnd = new RunEndView(status, file, [this] { Forward(&app::f1::RunEndClosed); });
    // y 124 fits the 170-high panel. ShowRunEnd moves both buttons to height - 14 - their height
    // when the window grows: at 300, a 32-high button goes to 254.
    auto* runLog = AddButton(status, {Ctl::cmdRunLog,
                                      "RUN LOG",
                                      nullptr,
                                      "Open the run log",
                                      {16, 124, 100, 32},
                                      &app::f1::cmdRunLog_Click});
    // Hidden until ShowRunEnd, which shows RUN LOG only when the run had errors.
    runLog->hide();
    auto* close = AddButton(status, {Ctl::cmdEndClose,
                                     "CLOSE",
                                     nullptr,
                                     "Close the window",
                                     {kWidth - 116, 124, 100, 32},
                                     &app::f1::RunEndClosed});
    // ShowRunEnd shows CLOSE at every run end.
    close->hide();
}

void MainWindow::BuildWaitingPanel() {
    QFrame* waiting = Panel(Ctl::picWaiting);
    auto* label2 = Add(Ctl::Label2, new QLabel(QStringLiteral("Wait..."), waiting));
    // The label covers the whole panel, so centring its text centres it in the panel.
    label2->setGeometry(0, 0, kWidth, kPanelHeight);
    label2->setAlignment(Qt::AlignCenter);
    QFont big = label2->font();
    // At 1.4 times, a 9-point font becomes 12.6 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    label2->setFont(big);
}

void MainWindow::BuildOpenPanel() {
    // The files "-f" opened, until they are locked again or kept.
    m_openView = Add(Ctl::picOpen, new OpenFilesView(this, PanelArea()));
    m_openView->plainWritten = [this](const std::string& plain) {
        // A file locked again and written back by its editor is readable again.
        if (m_form) m_form->PlainWritten(plain);
    };
    // The row runs 16 to 120, 126 to 212 and 218 to 324: a 6-pixel gap between buttons and 16
    // pixels to each edge of the 340-wide window.
    const PanelButton buttons[] = {
        {Ctl::cmdLockAgain, "LOCK AGAIN", nullptr, "Encrypt the file again as it was opened",
         QRect(16, 122, 104, 32), &app::f1::cmdLockAgain_Click},
        {Ctl::cmdLockAll, "LOCK ALL", nullptr, "Encrypt every open file again",
         QRect(126, 122, 86, 32), &app::f1::cmdLockAll_Click},
        {Ctl::cmdKeepOpen, "KEEP OPEN", nullptr, "Leave the files decrypted and end",
         QRect(218, 122, 106, 32), &app::f1::cmdKeepOpen_Click},
    };
    // The buttons are children of the open view, so they show and hide with it. SetText replaces
    // KEEP OPEN's tip whenever its caption changes.
    for (const PanelButton& b : buttons) AddButton(m_openView, b);
}

}  // namespace qrvn::ui
