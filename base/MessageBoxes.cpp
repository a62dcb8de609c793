#include "base/MessageBoxes.h"

#include "base/Say.h"

namespace qrvn {

bool StderrMessageBoxes::Question(const std::string& text) {
    Say(text + " [answered No]");
    return false;
}

void StderrMessageBoxes::Info(const std::string& text) {
    Say(text);
}

void StderrMessageBoxes::Warning(const std::string& text) {
    Say("warning: " + text);
}

}  // namespace qrvn
