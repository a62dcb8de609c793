#include "app/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/RunSummary.h"

namespace qrvn::app {

namespace {

// The rate is the work over the last reports that span this long: a chunk that waited
// on the disk moves the estimate, but does not throw it, and what the page cache took in
// at the start is forgotten once the window has moved past it.
constexpr int64_t kWindowMs = 8000;
// Reports closer together than this measure the cache, not the disk.
constexpr int64_t kMinSpanMs = 500;

}  // namespace

std::string TimeLeftText(double seconds) {
    const auto s = std::llround(std::max(seconds, 0.0));
    char buf[48];
    if (s < 60)
        std::snprintf(buf, sizeof buf, "%lld s left", s);
    else if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld min %02lld s left", s / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld h %02lld min left", s / 3600, s / 60 % 60);
    return buf;
}

void ProgressMeter::Start(int64_t nowMs) {
    m_startMs = nowMs;
    m_work = 0;
    m_samples.clear();
    m_rate = 0;
    m_measured = false;
}

void ProgressMeter::AddFile(uint64_t bytes) {
    m_totalBytes += bytes;
    ++m_totalFiles;
}

void ProgressMeter::BeginFile(uint64_t bytes, int passes) {
    m_inFile = true;
    m_fileBytes = bytes;
    m_passes = std::max(passes, 1);
    m_pass = 0;
    m_operation.clear();
    m_passFraction = 0;
    m_fileDone = 0;
}

void ProgressMeter::SetPasses(int passes) {
    m_passes = std::max({passes, m_pass + 1, 1});
}

void ProgressMeter::Status(const std::string& operation, int64_t size, int64_t remaining,
                           int64_t nowMs) {
    if (!m_inFile) return;
    const double fraction =
        size > 0 ? std::clamp(static_cast<double>(size - remaining) / static_cast<double>(size),
                              0.0, 1.0)
                 : 1.0;
    // A new tag, or a pass that starts over under the same one, is the file's next pass.
    const bool nextPass =
        !m_operation.empty() && (operation != m_operation || fraction < m_passFraction);
    if (nextPass && m_pass + 1 < m_passes) ++m_pass;
    m_operation = operation;
    m_passFraction = fraction;
    const double done =
        static_cast<double>(m_fileBytes) * (m_pass + fraction) / static_cast<double>(m_passes);
    if (done > m_fileDone) {
        m_work += done - m_fileDone;
        m_fileDone = done;
    }
    if (!m_samples.empty() && nowMs <= m_samples.back().ms)
        m_samples.back().work = m_work;
    else
        m_samples.push_back({nowMs, m_work});
    // The oldest report kept is the last one at least the window back.
    while (m_samples.size() > 2 && m_samples[1].ms <= nowMs - kWindowMs) m_samples.pop_front();
    const int64_t span = nowMs - m_samples.front().ms;
    if (span < kMinSpanMs) return;
    m_rate = (m_work - m_samples.front().work) * 1000.0 / static_cast<double>(span);
    m_measured = true;
}

void ProgressMeter::EndFile() {
    if (!m_inFile) return;
    m_inFile = false;
    m_passedBytes += m_fileBytes;
    ++m_passedFiles;
    m_fileDone = 0;
}

double ProgressMeter::Fraction() const {
    if (m_totalBytes > 0) {
        const double behind = static_cast<double>(m_passedBytes) + m_fileDone;
        // Inputs that grew since they were counted must not take the bar past its end.
        return std::clamp(behind / std::max(static_cast<double>(m_totalBytes), behind), 0.0, 1.0);
    }
    if (m_totalFiles == 0) return 0;
    return std::min(1.0, static_cast<double>(m_passedFiles) / static_cast<double>(m_totalFiles));
}

double ProgressMeter::SecondsLeft() const {
    if (!m_measured || m_rate <= 0) return 0;
    const double left =
        static_cast<double>(m_totalBytes) - static_cast<double>(m_passedBytes) - m_fileDone;
    return std::max(left, 0.0) / m_rate;
}

std::string ProgressMeter::SpeedText(int64_t nowMs) const {
    if (!m_measured || m_rate <= 0 || nowMs - m_startMs < kSettleMs) return {};
    const std::string speed = SizeText(static_cast<uint64_t>(std::llround(m_rate))) + "/s";
    // Under half a second left is no time worth telling.
    if (SecondsLeft() < 0.5) return speed;
    return speed + ", " + TimeLeftText(SecondsLeft());
}

}  // namespace qrvn::app
