#include "base/Say.h"

#include <unistd.h>

#include "base/FileIo.h"
#include "base/mVars.h"

namespace qrvn {

std::string Prefixed(const std::string& text) {
    return mVars::gsAppTitle + ": " + text;
}

void Say(const std::string& text) {
    const std::string line = Prefixed(text) + "\n";
    // A closed terminal leaves nothing to tell.
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace qrvn
