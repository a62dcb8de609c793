// The writer behind the extractor's inflater: the bytes reach the file in order from
// where its position stood, the CRC is that of all of them, and a failed write is told
// and stops the writing without leaving the inflater waiting.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "base/FileIo.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"
#include "zip/WriteBehind.h"

namespace qrvn::test {
namespace {

// Hands `data` in through the writer in pieces of the given sizes, cycling through them.
bool Feed(zipfmt::WriteBehind& w, const std::string& data, std::initializer_list<size_t> sizes) {
    size_t at = 0;
    for (auto it = sizes.begin(); at < data.size();
         it = std::next(it) == sizes.end() ? sizes.begin() : std::next(it)) {
        const std::span<uint8_t> buf = w.Free();
        const size_t n = std::min({*it, buf.size(), data.size() - at});
        std::memcpy(buf.data(), data.data() + at, n);
        w.Submit(n);
        at += n;
        if (w.Failed()) return false;
    }
    return w.Finish();
}

TEST(WriteBehind, BytesInOrderFromThePositionWithTheirCrc) {
    TempDir dir;
    const std::string data = RandomBytes(3 << 20, 5);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        const std::string path = dir / (threaded ? "t" : "i");
        FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(WriteAll(fd.get(), "head", 4));
        zipfmt::WriteBehind w(fd.get(), 65536, 3, threaded);
        // Empty and short pieces among full ones, as inflate gives them.
        ASSERT_TRUE(Feed(w, data, {65536, 0, 17, 65536, 40000}));
        EXPECT_EQ(w.Crc(), crc);
        EXPECT_EQ(ReadFileBytes(path), "head" + data);
    }
}

TEST(WriteBehind, AFailedWriteIsToldAndTheRestIsNotWritten) {
    TempDir dir;
    const std::string data = RandomBytes(2 << 20, 9);
    for (bool threaded : {true, false}) {
        const std::string path = dir / (threaded ? "t" : "i");
        const int status = RunWithFileSizeLimit(1 << 20, [&] {
            FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            zipfmt::WriteBehind w(fd.get(), 65536, 3, threaded);
            // Once the writer failed, buffers still come free: the feed ends on its own.
            if (Feed(w, data, {65536})) return 1;
            if (w.Finish()) return 2;
            return w.Error() == EFBIG ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << (threaded ? "threaded" : "inline");
        EXPECT_LE(ReadFileBytes(path).size(), size_t{1} << 20);
    }
}

TEST(WriteBehind, AbandonedWithBuffersInFlightStopsItsWriter) {
    TempDir dir;
    FileHandle fd(::open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    {
        zipfmt::WriteBehind w(fd.get(), 4096, 2);
        for (int i = 0; i < 2; ++i) {
            std::span<uint8_t> buf = w.Free();
            std::memset(buf.data(), 'x', buf.size());
            w.Submit(buf.size());
        }
    }  // the destructor waits for what was handed in, then returns
    EXPECT_EQ(ReadFileBytes(dir / "f"), std::string(8192, 'x'));
}

}  // namespace
}  // namespace qrvn::test
