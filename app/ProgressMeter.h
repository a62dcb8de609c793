#pragma once
// How far a run has got over its whole batch, by bytes rather than by files (one large file
// among small ones is most of the work), and how fast it goes: the overall bar, and the
// speed and time left that both faces show. Time comes in from the caller, so that a test
// drives it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace qrvn::app {

// "45 s left", "2 min 05 s left", "1 h 10 min left".
std::string TimeLeftText(double seconds);

class ProgressMeter {
  public:
    // No speed is said before the run has gone this long: the first chunks are dominated
    // by opening files and deriving keys.
    static constexpr int64_t kSettleMs = 2000;

    // The run's clock starts; the rate is measured from here.
    void Start(int64_t nowMs);
    // An input joined the batch: at the start, or later from another copy.
    void AddFile(uint64_t bytes);
    // An input is taken up: its size, and how many passes the engine makes over it (the
    // ZIP step reads it once more).
    void BeginFile(uint64_t bytes, int passes = 1);
    // Known once the input's header is read (a compressed encrypted file).
    void SetPasses(int passes);
    // The engine's report after a chunk: the pass's tag ("ENC", "DEC", "ARC") and how much
    // of that pass is left. A new tag is the file's next pass.
    void Status(const std::string& operation, int64_t size, int64_t remaining, int64_t nowMs);
    // The input is finished, whatever became of it: all of it now counts as passed.
    void EndFile();

    // How much of the batch is behind, from 0 to 1: by bytes, or by files when the batch
    // holds no bytes at all.
    double Fraction() const;
    // Input bytes a second over the last reports; 0 until measured.
    double Rate() const { return m_rate; }
    // The time the rest of the batch takes at the rate measured, in seconds; 0 until
    // measured.
    double SecondsLeft() const;
    // "12.3 MiB/s, 1 min 05 s left" once the rate is measured and settled; only the speed
    // when nothing is left; empty before.
    std::string SpeedText(int64_t nowMs) const;

  private:
    uint64_t m_totalBytes = 0, m_passedBytes = 0;
    size_t m_totalFiles = 0, m_passedFiles = 0;
    // The input in work.
    bool m_inFile = false;
    uint64_t m_fileBytes = 0;
    int m_passes = 1, m_pass = 0;
    std::string m_operation;
    double m_passFraction = 0;
    double m_fileDone = 0;  // bytes of it counted as done; never goes back
    // The rate: work done (input bytes, passes weighed) against the clock, between the
    // engine's reports only (the time before the first one is deriving keys, and each
    // report comes before its chunk is flushed).
    struct Sample {
        int64_t ms;
        double work;
    };
    int64_t m_startMs = 0;
    double m_work = 0;
    std::deque<Sample> m_samples;
    double m_rate = 0;
    bool m_measured = false;
};

}  // namespace qrvn::app
