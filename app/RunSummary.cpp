/*
 * Formats the texts shown at the end of a run: byte sizes in binary units, durations, the error
 * count, and the one-line summary. SummaryLine counts the results once by kind. After a stop it
 * reports only how many were done; otherwise it lists the counts that are not zero in a fixed
 * order and ends with errors, size and time.
 */
#include "app/RunSummary.h"

#include <cmath>
#include <cstdio>

#include "app/RunText.h"

namespace qrvn::app {

namespace {

// Count(1, "file", "files") gives "1 file"; 0 and 2 both take the plural.
std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // 1536 bytes gives 1.5 after the first division, which is under 1023.95, so the result is "1.5
    // KiB". The units stop at TiB however large the value.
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
    // Negative values and NaN, which fails every comparison, read as 0.
    if (!(seconds >= 0)) seconds = 0;
    char buf[32];
    // The limit is 59.95 so that a value that would print as "60.0 s" moves to minutes. For
    // example, 125.4 rounds to 125, giving "2 min 05 s".
    if (seconds < 59.95) {
        std::snprintf(buf, sizeof buf, "%.1f s", seconds);
    } else {
        const auto whole = static_cast<long long>(std::llround(seconds));
        std::snprintf(buf, sizeof buf, "%lld min %02lld s", whole / 60, whole % 60);
    }
    return buf;
}

size_t ErrorCount(const std::vector<FileResult>& results, const RunTotals& totals) {
    size_t failed = totals.runErrors;
    // Failed inputs plus the run's own errors; the bool adds 1 or 0.
    for (const FileResult& r : results) failed += r.kind == FileResult::Kind::Failed;
    return failed;
}

std::string SummaryLine(const std::vector<FileResult>& results, const RunTotals& totals) {
    size_t done = 0, renamed = 0, notRemoved = 0, skipped = 0, kept = 0, links = 0;
    for (const FileResult& r : results) {
        switch (r.kind) {
            case FileResult::Kind::Done:
                ++done;
                break;
            case FileResult::Kind::Renamed:
                ++renamed;
                break;
            case FileResult::Kind::NotRemoved:
                ++notRemoved;
                break;
            case FileResult::Kind::Skipped:
                // Skips whose reason begins with the symbolic-link text count as links, the rest
                // as plain skips.
                ++(r.reason.starts_with(RunText::kSymbolicLink) ? links : skipped);
                break;
            case FileResult::Kind::Kept:
                ++kept;
                break;
            case FileResult::Kind::Failed:
                break;
        }
    }
    // After a stop, done, renamed and not-removed inputs all count as done, out of every input.
    if (totals.stopped)
        return "stopped: " + std::to_string(done + renamed + notRemoved) + " of " +
               Count(results.size(), "file", "files") + " done";
    std::string line =
        Count(done, "file", "files") + (totals.encrypting ? " encrypted" : " decrypted");
    if (renamed) line += ", " + std::to_string(renamed) + " saved under another name";
    if (notRemoved) line += ", " + std::to_string(notRemoved) + " not removed";
    if (totals.rightsNotKept)
        line += ", " + std::to_string(totals.rightsNotKept) + " with access rights not kept";
    if (skipped)
        line += ", " + std::to_string(skipped) +
                (totals.encrypting ? " skipped (already encrypted)" : " skipped (not encrypted)");
    if (links) line += ", " + Count(links, "link skipped", "links skipped");
    if (kept) line += ", " + std::to_string(kept) + " kept at your word";
    // The error count is always stated, even when it is 0.
    line += ", " + Count(ErrorCount(results, totals), "error", "errors");
    return line + " - " + SizeText(totals.bytes) + " in " + DurationText(totals.seconds);
}

}  // namespace qrvn::app
