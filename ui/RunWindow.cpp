#include "ui/RunWindow.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QStyleFactory>

#include "app/CommandLine.h"
#include "app/f1.h"
#include "base/mFunctions.h"
#include "qtplatform/DesktopNotifier.h"
#include "qtplatform/QtPlatform.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/QtMessageBoxes.h"
#include "ui/StopSignals.h"

namespace qrvn::ui {

namespace {
constexpr int kUsageError = 64;
}

void PresetChoices(MainWindow& window, app::f1& form, const app::TerminalOptions& o) {
    // The cipher buttons and the compression box exist for encryption only.
    if (app::TerminalMode(o.rest) != "-e") return;
    window.SetChecked(app::Ctl::optEnc0, !o.aes);
    window.SetChecked(app::Ctl::optEnc1, o.aes);
    form.optEnc_Click(o.aes ? 1 : 0);
    window.SetChecked(app::Ctl::chkZip, o.zip);
}

int RunWindow(int argc, char** argv) {
    // Taken before Qt looks at the command line, so that no path is read as a Qt option.
    const app::ParsedTerminalOptions parsed =
        app::ParseTerminalOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Usage errors, --help and --version never get here (WantsTerminal).
    const app::TerminalOptions& o = parsed.options;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InitResources();
    QApplication::setWindowIcon(QIcon(Icon("quorvane")));

    MainWindow window;
    app::QtPlatform platform(o.rest);
    app::f1 form(window, platform);
    window.Attach(&form);
    app::DesktopNotifier notifier;
    window.SetNotifier(&notifier);
    form.FileDone = [&platform](const app::FileResult& r) { platform.LinkFileDone(r); };
    QtMessageBoxes boxes(&window);
    mFunctions::SetMessageBoxes(&boxes);
    // The encryption switches preset the password view's choices; the user may still
    // change them there. As in the window, they exist for encryption only.
    const bool encrypting = app::TerminalMode(o.rest) == "-e";
    if (encrypting && o.masking && !app::ApplyMaskingSettings(*o.masking)) {
        mFunctions::SetMessageBoxes(nullptr);
        return kUsageError;
    }
    form.Form_Load();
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
    PresetChoices(window, form, o);
    window.show();
    // A password view that is up from the start gets its focus once the window is there.
    if (window.Control(app::Ctl::picPassword)->isVisibleTo(&window))
        window.SetFocus(app::Ctl::txtPwd);
    // So is a reminder of files an earlier start left readable, for tests that act on it.
    if (window.Control(app::Ctl::picOpen)->isVisibleTo(&window))
        window.SetVisible(app::Ctl::picOpen, true);
    const int code = QApplication::exec();
    mFunctions::SetMessageBoxes(nullptr);
    return code;
}

}  // namespace qrvn::ui
