#include "UiTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qrvn::ui::test::QtEnvironment);
    return RUN_ALL_TESTS();
}
