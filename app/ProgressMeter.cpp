#include "app/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/RunSummary.h"

namespace qrvn::app {

namespace {

// The rate is sampled at most this often, and older samples fade over the second span:
// a chunk that waited on the disk moves the estimate, but does not throw it.
constexpr int64_t kSampleMs = 500;
constexpr double kFadeMs = 4000;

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
    m_startMs = m_sampleMs = nowMs;
    m_work = m_sampleWork = 0;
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
    const int64_t dt = nowMs - m_sampleMs;
    if (dt < kSampleMs) return;
    const double rate = (m_work - m_sampleWork) * 1000.0 / static_cast<double>(dt);
    if (!m_measured)
        m_rate = rate;
    else
        m_rate += (rate - m_rate) * (1.0 - std::exp(-static_cast<double>(dt) / kFadeMs));
    m_measured = true;
    m_sampleMs = nowMs;
    m_sampleWork = m_work;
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

std::string ProgressMeter::SpeedText(int64_t nowMs) const {
    if (!m_measured || m_rate <= 0 || nowMs - m_startMs < kSettleMs) return {};
    const std::string speed = SizeText(static_cast<uint64_t>(std::llround(m_rate))) + "/s";
    const double left =
        static_cast<double>(m_totalBytes) - static_cast<double>(m_passedBytes) - m_fileDone;
    // Under half a second left is no time worth telling.
    if (left / m_rate < 0.5) return speed;
    return speed + ", " + TimeLeftText(left / m_rate);
}

}  // namespace qrvn::app
