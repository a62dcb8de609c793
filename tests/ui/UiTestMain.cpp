/*
 * Runs the registered GoogleTest cases, with a global environment that provides a QApplication.
 */
#include <QApplication>

#include "UiTestSupport.h"
#include "support/QtApplication.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qrvn::test::QtApplication<QApplication>);
    return RUN_ALL_TESTS();
}
