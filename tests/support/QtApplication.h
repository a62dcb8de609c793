#pragma once
// The Qt application of a test binary or tool, made the same way everywhere: offscreen
// unless the caller chose a platform, and widgets in Fusion, so pictures and sizes do not
// depend on the machine's style. Header-only: only binaries that link Qt include it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <memory>

namespace qrvn::test {

template <class App>
std::unique_ptr<App> MakeApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<App>(argc, argv);
    if constexpr (requires { App::setStyle(QStringLiteral("Fusion")); })
        App::setStyle(QStringLiteral("Fusion"));
    return app;
}

// One application for all the tests of a binary, from before the first to after the last:
//   const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApplication<QApplication>);
template <class App>
class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        m_app = MakeApplication<App>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    std::unique_ptr<App> m_app;
};

}  // namespace qrvn::test
