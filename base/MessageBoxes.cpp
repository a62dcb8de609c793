#include "base/MessageBoxes.h"

#include <iostream>

#include "base/mVars.h"

namespace qrvn {

bool StderrMessageBoxes::Question(const std::string& text) {
    std::cerr << mVars::gsAppTitle << ": " << text << " [answered No]\n";
    return false;
}

void StderrMessageBoxes::Info(const std::string& text) {
    std::cerr << mVars::gsAppTitle << ": " << text << '\n';
}

void StderrMessageBoxes::Warning(const std::string& text) {
    std::cerr << mVars::gsAppTitle << ": warning: " << text << '\n';
}

}  // namespace qrvn
