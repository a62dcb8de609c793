#include "app/FrontEnds.h"

int main(int argc, char** argv) {
#ifdef QRVN_HAVE_WINDOW
    if (!qrvn::app::WantsTerminal(argc, argv)) return qrvn::ui::RunWindow(argc, argv);
#endif
    return qrvn::app::RunTerminal(argc, argv);
}
