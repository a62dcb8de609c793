#include "ui/RunWindow.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QStyleFactory>

#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "app/f1.h"
#include "qtplatform/DesktopNotifier.h"
#include "qtplatform/QtPlatform.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/QtMessageBoxes.h"
#include "ui/StopSignals.h"

namespace qrvn::ui {

int RunWindow(int argc, char** argv) {
    // Taken before Qt looks at the command line, so that no path is read as a Qt option.
    const app::ParsedCommandLine parsed =
        app::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version never get here (WantsTerminal).
    const app::Options& o = parsed.options;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InitResources();
    QApplication::setWindowIcon(QIcon(Icon("quorvane")));

    MainWindow window;
    qtplatform::QtPlatform platform(o.rest);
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
    // A password view that is up from the start gets its focus once the window is there.
    if (window.Control(app::Ctl::picPassword)->isVisibleTo(&window))
        window.SetFocus(app::Ctl::txtPwd);
    // So is a reminder of files an earlier start left readable, for tests that act on it.
    if (window.Control(app::Ctl::picOpen)->isVisibleTo(&window))
        window.SetVisible(app::Ctl::picOpen, true);
    return QApplication::exec();
}

}  // namespace qrvn::ui
