/*
 * Writes engine failure entries to a log file named for the current day, appending one entry per
 * call. The three-argument form builds the entry text. The label-only form asks
 * DescribeCurrentException for the code and text of the exception being handled and passes them
 * on.
 */
#include "engine/EngineLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/Failure.h"
#include "base/LogFolder.h"
#include "base/SystemMessage.h"
#include "base/mFunctions.h"

namespace qrvn {

void LogEngineFailure(const std::string& label, long long code,
                      const std::string& description) noexcept {
    try {
        // errno is saved before any other call can change it, so a blank description gets the
        // system text of the failure being logged.
        const int lastError = errno;
        const std::string systemText = GetSystemMessage(static_cast<uint32_t>(lastError));
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char day[32], time[16];
        // Day-month-year in the file name gives each local day its own log.
        std::strftime(day, sizeof day, "arch_%d_%m_%Y.log", &tm);
        std::strftime(time, sizeof time, "%H.%M.%S", &tm);
        // A description of only spaces and tabs counts as blank, and so does an empty one.
        const bool blank = description.find_first_not_of(" \t") == std::string::npos;
        std::string entry = std::string(time) + "- " + label +
                            "\r\nErrore N.: " + std::to_string(code) +
                            "\r\n Desc.: " + (blank ? systemText : description) + "\r\n\r\n";
        mFunctions::AppendToFile(LogFolder() + "/" + day, entry);
    } catch (...) {
        // The log writer must never take its caller down.
    }
}

void LogEngineFailure(const std::string& label) noexcept {
    try {
        int64_t code = 0;
        std::string description;
        DescribeCurrentException(code, description);
        LogEngineFailure(label, code, description);
    } catch (...) {
    }
}

}  // namespace qrvn
