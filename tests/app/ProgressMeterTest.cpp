// The overall bar by bytes over the batch, and the speed and time left, on a clock the
// test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgressMeter.h"

namespace qrvn::app::test {
namespace {

constexpr int64_t MiB = 1 << 20;

TEST(ProgressMeter, TheBarGoesByBytesOverTheWholeBatch) {
    struct Case {
        const char* what;
        std::function<void(ProgressMeter&)> steps;
        double fraction;
    };
    const Case cases[] = {
        {"a large file first moves the bar during it",
         [](ProgressMeter& m) {
             m.AddFile(90);
             m.AddFile(10);
             m.BeginFile(90);
             m.Status("ENC", 90, 45, 0);
         },
         0.45},
        {"small files done before a large one are little of it",
         [](ProgressMeter& m) {
             for (int i = 0; i < 9; ++i) m.AddFile(1);
             m.AddFile(91);
             for (int i = 0; i < 9; ++i) {
                 m.BeginFile(1);
                 m.Status("ENC", 1, 0, 0);
                 m.EndFile();
             }
         },
         0.09},
        {"a file skipped or failed without a chunk counts as passed",
         [](ProgressMeter& m) {
             m.AddFile(30);
             m.AddFile(70);
             m.BeginFile(30);
             m.EndFile();
         },
         0.30},
        {"a file that joins later adds to the total",
         [](ProgressMeter& m) {
             m.AddFile(50);
             m.BeginFile(50);
             m.Status("ENC", 50, 0, 0);
             m.EndFile();
             m.AddFile(50);
         },
         0.50},
        {"the ZIP step is a pass of its own: half the file per pass",
         [](ProgressMeter& m) {
             m.AddFile(100);
             m.BeginFile(100, 2);
             m.Status("ARC", 100, 0, 0);
             m.Status("ENC", 60, 30, 0);
         },
         0.75},
        {"a decryption found compressed gets its second pass from the header",
         [](ProgressMeter& m) {
             m.AddFile(100);
             m.BeginFile(100);
             m.SetPasses(2);
             m.Status("DEC", 80, 40, 0);
         },
         0.25},
        {"a pass that was not announced never takes the bar back",
         [](ProgressMeter& m) {
             m.AddFile(100);
             m.BeginFile(100);
             m.Status("ARC", 100, 20, 0);
             m.Status("ENC", 60, 50, 0);
         },
         0.80},
        {"an input that grew never takes the bar past its end",
         [](ProgressMeter& m) {
             m.AddFile(10);
             m.BeginFile(40);
             m.Status("ENC", 40, 0, 0);
         },
         1.0},
        {"empty files only: by files",
         [](ProgressMeter& m) {
             for (int i = 0; i < 4; ++i) m.AddFile(0);
             m.BeginFile(0);
             m.EndFile();
         },
         0.25},
        {"nothing in the batch", [](ProgressMeter&) {}, 0.0},
    };
    for (const Case& c : cases) {
        ProgressMeter m;
        m.Start(0);
        c.steps(m);
        EXPECT_NEAR(m.Fraction(), c.fraction, 1e-9) << c.what;
    }
}

TEST(ProgressMeter, SpeedAndTimeLeftOnceSettled) {
    ProgressMeter m;
    m.Start(10000);
    m.AddFile(100 * MiB);
    m.BeginFile(100 * MiB);
    // 10 MiB a second, reported every half second.
    int64_t now = 10000, done = 0;
    auto chunk = [&](int64_t ms, int64_t bytes) {
        now += ms;
        done += bytes;
        m.Status("ENC", 100 * MiB, 100 * MiB - done, now);
    };
    chunk(500, 5 * MiB);
    chunk(500, 5 * MiB);
    chunk(500, 5 * MiB);
    EXPECT_EQ(m.SpeedText(now), "") << "said before the run has settled";
    chunk(500, 5 * MiB);
    EXPECT_EQ(m.SpeedText(now), "10.0 MiB/s, 8 s left");
    // One chunk that waited on the disk moves the estimate, but does not throw it.
    chunk(3000, 5 * MiB);
    const double afterStall = m.Rate();
    EXPECT_LT(afterStall, 10.0 * MiB);
    EXPECT_GT(afterStall, 2.0 * MiB) << "thrown to the stalled chunk's own speed";
    // Back at speed, the estimate comes back to it.
    for (int i = 0; i < 20; ++i) chunk(500, 2 * MiB);
    EXPECT_NEAR(m.Rate(), 4.0 * MiB, 0.5 * MiB);
    // Nothing left: the speed alone.
    chunk(500, 100 * MiB - done);
    EXPECT_EQ(m.SpeedText(now).find("left"), std::string::npos) << m.SpeedText(now);
}

TEST(ProgressMeter, TimeLeftWithinAThirdAfterFiveSecondsOnASteadyDisk) {
    // The engine reports a chunk once it is written to the cache, then waits for the disk
    // to take it; the first report comes after the keys are derived. Slow and fast disks,
    // small and large chunks, one file and many.
    struct Case {
        const char* what;
        double mibPerS;
        int64_t chunkMiB;
        int files;
        int64_t fileMiB;
        int64_t startMs;    // deriving keys before the first chunk
        int64_t betweenMs;  // opening, placing, flushing between two files
    };
    const Case cases[] = {
        {"a USB stick, large chunks", 4, 8, 1, 400, 1500, 0},
        {"a hard disk", 80, 8, 1, 4000, 300, 0},
        {"small files on a hard disk", 60, 1, 1000, 1, 300, 20},
        {"a network share, files of a few chunks", 10, 8, 12, 30, 800, 150},
    };
    for (const Case& c : cases) {
        ProgressMeter m;
        m.Start(0);
        for (int i = 0; i < c.files; ++i) m.AddFile(static_cast<uint64_t>(c.fileMiB * MiB));
        const double msPerMiB = 1000.0 / c.mibPerS;
        double flushedAt = static_cast<double>(c.startMs);
        const double end =
            flushedAt + c.files * (c.fileMiB * msPerMiB + static_cast<double>(c.betweenMs));
        bool checked = false;
        for (int f = 0; f < c.files; ++f) {
            m.BeginFile(static_cast<uint64_t>(c.fileMiB * MiB));
            for (int64_t done = 0; done < c.fileMiB;) {
                const int64_t n = std::min(c.chunkMiB, c.fileMiB - done);
                done += n;
                // Reported as soon as it is written, before its flush.
                const auto now = static_cast<int64_t>(flushedAt) + 1;
                m.Status("ENC", c.fileMiB * MiB, (c.fileMiB - done) * MiB, now);
                flushedAt += static_cast<double>(n) * msPerMiB;
                const std::string text = m.SpeedText(now);
                // The last chunk's flush is not known ahead: a few seconds at the end are not
                // judged.
                if (now < 5000 || end - static_cast<double>(now) < 10000) continue;
                ASSERT_NE(text.find("left"), std::string::npos) << c.what << " at " << now;
                const double truth = (end - static_cast<double>(now)) / 1000.0;
                EXPECT_NEAR(m.SecondsLeft(), truth, truth / 3)
                    << c.what << " at " << now << " ms: " << text;
                checked = true;
            }
            m.EndFile();
            flushedAt += static_cast<double>(c.betweenMs);
        }
        EXPECT_TRUE(checked) << c.what;
    }
}

TEST(ProgressMeter, NoSpeedWithoutWork) {
    // Skipped inputs pass no bytes through the engine: there is no rate to tell.
    ProgressMeter m;
    m.Start(0);
    m.AddFile(10 * MiB);
    m.AddFile(10 * MiB);
    m.BeginFile(10 * MiB);
    m.EndFile();
    m.BeginFile(10 * MiB);
    EXPECT_EQ(m.SpeedText(5000), "");
}

TEST(ProgressMeter, TimeLeftReads) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 s left"},           {1.4, "1 s left"},        {59, "59 s left"},
        {59.5, "1 min 00 s left"}, {125, "2 min 05 s left"}, {3599, "59 min 59 s left"},
        {4200, "1 h 10 min left"}, {-3, "0 s left"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(TimeLeftText(seconds), text) << seconds;
}

}  // namespace
}  // namespace qrvn::app::test
