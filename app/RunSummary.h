#pragma once
// What a run did, in one line that both faces show: counts by outcome, the amount and
// the time, or after a stop how far it got.
#include <cstdint>
#include <string>
#include <vector>

#include "app/FileResult.h"

namespace qrvn::app {

// A byte count as people read it: "512 B", "1.5 KiB", "12.0 MiB", "1.2 GiB".
std::string SizeText(uint64_t bytes);

// "4.1 s" under a minute, "2 min 05 s" above.
std::string DurationText(double seconds);

struct RunTotals {
    bool encrypting = true;
    bool stopped = false;
    uint64_t bytes = 0;  // the inputs that were processed
    double seconds = 0;
    // Errors of the run that belong to no input (its work folder), counted with the
    // inputs that failed: the exit status counts them too.
    size_t runErrors = 0;
    // Processed files whose ACL or user attributes the result could not keep: they count
    // against the exit status, so the line names them too.
    size_t rightsNotKept = 0;
};

// Every input counted once, by what became of it: "3 files encrypted, 1 saved under
// another name, 1 not removed, 1 skipped (already encrypted), 1 link skipped, 1 kept at
// your word, 0 errors - 1.2 GiB in 4.1 s";
// after a stop "stopped: 2 of 5 files done".
std::string SummaryLine(const std::vector<FileResult>& results, const RunTotals& totals);

// What the window shows at the end of a run.
struct RunEnd {
    std::string summary;
    std::vector<std::string> notProcessed;  // one line each: why, and which file
    // Files processed with something worth knowing (a name that differs from what the
    // input's name promises), one line each.
    std::vector<std::string> notes;
    bool errors = false;  // the run log has lines of this run
    bool remind = false;  // files were left readable: always notified
    bool stopped = false;
    // Every input was processed and nothing is worth a look: the view may end by itself.
    // Otherwise it stays until the person closes it.
    bool closesByItself = false;
};

// The number of errors the summary line states: failed inputs and the run's own.
size_t ErrorCount(const std::vector<FileResult>& results, const RunTotals& totals);

}  // namespace qrvn::app
