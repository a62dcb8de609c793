#pragma once
// What a person reads of why a file was not processed. The run log keeps the engine's codes
// ("PROC_STOPPED: path"), since it is read later beside older logs; the end view, the
// terminal and a copy that handed its paths over say it in words.
#include <string>

namespace qrvn::app {

// The line with a leading engine code put in words ("STOPPED BEFORE IT WAS PROCESSED:
// path"); any other line as it is.
std::string PlainWords(const std::string& reason);

}  // namespace qrvn::app
