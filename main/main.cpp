#include <signal.h>

#include "app/CommandLine.h"
#include "main/WindowFace.h"
#include "terminal/TerminalFrontEnd.h"

int main(int argc, char** argv) {
    // A file size limit fails the write (EFBIG) like a full disk, so the run removes the
    // partial output, goes on with the next file and ends with its summary.
    ::signal(SIGXFSZ, SIG_IGN);
    if (!qrvn::app::WantsTerminal(argc, argv)) return qrvn::launch::RunWindowModule(argc, argv);
    return qrvn::terminal::RunTerminal(argc, argv);
}
