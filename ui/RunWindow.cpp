#include "ui/RunWindow.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QStyleFactory>
#include <QTimer>

#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "app/f1.h"
#include "base/Secrets.h"
#include "qtplatform/DesktopNotifier.h"
#include "qtplatform/QtPlatform.h"
#include "ui/ListWindow.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/QtMessageBoxes.h"
#include "ui/StopSignals.h"

namespace qrvn::ui {

namespace {

// A run with a password of its own (DECRYPT from the list) runs its own batch: its files are
// not handed to another copy, nor others' taken into it.
class OwnOrSharedPlatform final : public qtplatform::QtPlatform {
  public:
    OwnOrSharedPlatform(std::vector<std::string> args, bool own)
        : QtPlatform(std::move(args)), m_own(own) {}
    bool PrevInstance() override { return !m_own && QtPlatform::PrevInstance(); }
    void ServeLinks(app::LinkHandlers handlers) override {
        if (!m_own) QtPlatform::ServeLinks(std::move(handlers));
    }

  private:
    bool m_own;
};

// Types the password into the password view once the run shows it, as the person would
// have, and presses OK: the run checks it as any other.
void SubmitWhenAsked(MainWindow& window, app::f1& form, std::string& password) {
    form.StartNow();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &form, &password, poll] {
        if (!window.Control(app::Ctl::picPassword)->isVisibleTo(&window)) return;
        poll->stop();
        poll->deleteLater();
        // The box masks what it holds once it has the focus.
        window.SetFocus(app::Ctl::txtPwd);
        window.SetText(app::Ctl::txtPwd, password);
        WipeSecret(password);
        form.cmdOk_Click();
        window.SetText(app::Ctl::txtPwd, {});
    });
    poll->start(20);
}

}  // namespace

int RunWindow(int argc, char** argv) {
    // Taken before Qt looks at the command line, so that no path is read as a Qt option.
    const app::ParsedCommandLine parsed =
        app::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version never get here (WantsTerminal).
    app::Options o = parsed.options;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InitResources();
    QApplication::setWindowIcon(QIcon(Icon("quorvane")));

    // --list: the list first; DECRYPT makes this a decryption of the files selected, with
    // the password typed there, run by the window below as any other.
    std::string listPassword;
    const WipeOnExit wipeListPassword(listPassword);
    if (o.list) {
        std::vector<std::string> paths;
        {
            ListWindow list(o.rest);
            QtMessageBoxes listBoxes(&list);
            const app::ScopedMessageBoxes listInstalled(listBoxes);
            if (list.exec() != QDialog::Accepted)
                return list.AllListed() ? app::kExitDone : app::kExitNotDone;
            listPassword.swap(list.Password());
            paths = list.ToDecrypt();
        }
        o.list = false;
        o.rest = {"-d"};
        o.rest.insert(o.rest.end(), paths.begin(), paths.end());
    }

    MainWindow window;
    OwnOrSharedPlatform platform(o.rest, !listPassword.empty());
    platform.OpenHomeBesideOthers();
    app::f1 form(window, platform);
    window.Attach(&form);
    qtplatform::DesktopNotifier notifier;
    window.SetNotifier(&notifier);
    QtMessageBoxes boxes(&window);
    const app::ScopedMessageBoxes installed(boxes);
    if (!app::ApplyMaskingSwitches(o)) return app::kExitUsage;
    app::StartForm(window, form, o);
    // From here on (a copy waiting for another one's answer still ends at once), a logout
    // (SIGHUP, SIGTERM) stops the way Ctrl-C does in the terminal: between two chunks,
    // files still open kept with their encrypted files.
    StopSignals stopSignals([&form] { form.Interrupt(); });
    // A session manager that lets us ask before the session ends (X11 sessions) gets the
    // exit button's question; choosing to stay cancels the logout.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         const bool mayAsk = manager.allowsInteraction();
                         const bool stay = window.SessionEnding(mayAsk);
                         if (!mayAsk) return;
                         if (stay)
                             manager.cancel();
                         else
                             manager.release();
                     });
    window.show();
    if (!listPassword.empty()) SubmitWhenAsked(window, form, listPassword);
    // A password view that is up from the start gets its focus once the window is there.
    if (window.Control(app::Ctl::picPassword)->isVisibleTo(&window))
        window.SetFocus(app::Ctl::txtPwd);
    // So is a reminder of files an earlier start left readable, for tests that act on it.
    if (window.Control(app::Ctl::picOpen)->isVisibleTo(&window))
        window.SetVisible(app::Ctl::picOpen, true);
    return QApplication::exec();
}

}  // namespace qrvn::ui
