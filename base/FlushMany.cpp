#include "base/FlushMany.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "base/FileIo.h"

namespace qrvn {

namespace {

// Enough flushes in flight for the journal to take them together; more only wait.
constexpr size_t kFlushers = 16;

}  // namespace

std::vector<int> SyncFilesData(const std::vector<std::string>& paths) {
    std::vector<int> errors(paths.size(), 0);
    std::atomic<size_t> next{0};
    auto flush = [&] {
        for (size_t i; (i = next.fetch_add(1)) < paths.size();)
            if (!SyncFileData(paths[i])) errors[i] = errno ? errno : EIO;
    };
    std::vector<std::thread> flushers;
    const size_t helpers = std::min(kFlushers, paths.size()) - (paths.empty() ? 0 : 1);
    try {
        for (size_t t = 0; t < helpers; ++t) flushers.emplace_back(flush);
    } catch (...) {
        // Without threads the flushes are only slower.
    }
    flush();
    for (std::thread& t : flushers) t.join();
    return errors;
}

}  // namespace qrvn
