#include "app/RunSummary.h"

#include <cmath>
#include <cstdio>

namespace qrvn::app {

namespace {

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double v = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB": the next unit reads better.
    while (v >= 1023.95 && unit + 1 < std::size(kUnits)) {
        v /= 1024.0;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
    return buf;
}

std::string DurationText(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    char buf[32];
    if (seconds < 59.95) {
        std::snprintf(buf, sizeof buf, "%.1f s", seconds);
    } else {
        const auto whole = static_cast<long long>(std::llround(seconds));
        std::snprintf(buf, sizeof buf, "%lld min %02lld s", whole / 60, whole % 60);
    }
    return buf;
}

std::string SummaryLine(const std::vector<FileResult>& results, const RunTotals& totals) {
    size_t done = 0, skipped = 0, failed = 0;
    for (const FileResult& r : results) {
        switch (r.kind) {
            case FileResult::Kind::Done:
            case FileResult::Kind::Renamed:
                ++done;
                break;
            case FileResult::Kind::Skipped:
                ++skipped;
                break;
            case FileResult::Kind::Failed:
                ++failed;
                break;
        }
    }
    if (totals.stopped)
        return "stopped: " + std::to_string(done) + " of " +
               Count(results.size(), "file", "files") + " done";
    std::string line =
        Count(done, "file", "files") + (totals.encrypting ? " encrypted" : " decrypted");
    if (skipped)
        line += ", " + std::to_string(skipped) +
                (totals.encrypting ? " skipped (already encrypted)" : " skipped (not encrypted)");
    line += ", " + Count(failed, "error", "errors");
    return line + " - " + SizeText(totals.bytes) + " in " + DurationText(totals.seconds);
}

}  // namespace qrvn::app
