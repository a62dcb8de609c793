#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "app/FrontEnds.h"
#include "app/QtPlatform.h"
#include "app/f1.h"
#include "engine/mFunctions.h"
#include "ui/Look.h"
#include "ui/MainWindow.h"
#include "ui/QtMessageBoxes.h"

namespace qrvn::ui {

int RunWindow(int argc, char** argv) {
    // Taken before Qt looks at the command line, so that no path is read as a Qt option.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InitResources();
    QApplication::setWindowIcon(QIcon(Icon("quorvane")));

    MainWindow window;
    app::QtPlatform platform(std::move(args));
    app::f1 form(window, platform);
    window.Attach(&form);
    form.FileDone = [&platform](const app::FileResult& r) { platform.LinkFileDone(r); };
    QtMessageBoxes boxes(&window);
    mFunctions::SetMessageBoxes(&boxes);
    form.Form_Load();
    window.show();
    const int code = QApplication::exec();
    mFunctions::SetMessageBoxes(nullptr);
    return code;
}

}  // namespace qrvn::ui
