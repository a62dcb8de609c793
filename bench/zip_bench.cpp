// Packs and unpacks a compressible and an incompressible 256 MiB file with cZipArchive
// (level 6, password) and with Info-ZIP (zip -6 -P, unzip -P) in the same run, and
// prints the throughput, the ratio to Info-ZIP and the peak resident memory.
// Usage: zip_bench [folder]   (default $TMPDIR, else /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "zip/cZipArchive.h"

extern char** environ;

namespace {

using qrvn::bench::Now;
// The header's function under a shorter name; peer programs run with their output thrown away, and
// a failing one ends the benchmark.
const auto Run = qrvn::bench::RunTimed;

// 256 MiB: 268435456 bytes.
constexpr size_t kSize = size_t{256} << 20;
const std::string kPassword = "pw";

// Writes the file in 1 MiB pieces so that the generator itself stays small.
void MakeFile(const std::string& path, bool text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(2);
    std::string chunk;
    // xorshift64 stays at zero forever once it is zero, so its state starts from a nonzero
    // constant.
    uint64_t x = 0x9E3779B97F4A7C15ull, line = 0;
    for (size_t done = 0; done < kSize; done += chunk.size()) {
        chunk.clear();
        // A text chunk ends after the record that passes 1 MiB, so it may be a little longer; a
        // random one grows 8 bytes at a time and ends exactly at 1 MiB.
        while (chunk.size() < (1 << 20)) {
            if (text) {
                ++line;
                // The records repeat a fixed phrase and differ only in their numbers, which is
                // what makes this file compress well.
                chunk += "record " + std::to_string(line) +
                         ": status=ok user=" + std::to_string(line * 7919 % 100003) +
                         " the quick brown fox jumps over the lazy dog\n";
            } else {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                chunk.append(reinterpret_cast<const char*>(&x), sizeof x);
            }
        }
        // Cuts the last chunk so the file is exactly kSize bytes, since text chunks can run past 1
        // MiB.
        chunk.resize(std::min(chunk.size(), kSize - done));
        if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) std::exit(2);
    }
    if (std::fclose(f) != 0) std::exit(2);
}

double SizeMiB(const std::string& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // The folder is the argument, else TMPDIR, else /tmp.
    const std::string base = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    std::string dir = base + "/zip_bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in the string's own buffer, so dir then names the folder it
    // made.
    if (!mkdtemp(dir.data())) return 2;
    dir += "/";
    const double mib = static_cast<double>(kSize) / (1 << 20);

    std::printf("%-6s %-7s %9s %9s %7s %9s\n", "file", "step", "ours MB/s", "zip MB/s", "ratio",
                "size MiB");
    for (const bool text : {true, false}) {
        const std::string kind = text ? "text" : "random";
        const std::string src = dir + kind + ".dat";
        MakeFile(src, text);

        double t0 = Now();
        {
            qrvn::cZipArchive zip;
            if (!zip.AddFile(src, {}, {}, kPassword) ||
                !zip.CompressArchive(dir + kind + "-ours.zip", {}, 6, -2, -2)) {
                std::fprintf(stderr, "pack failed: %s\n", zip.LastError().c_str());
                return 1;
            }
        }
        const double oursPack = Now() - t0;
        // -j stores the file without its folders, so both archives hold the same bare name.
        const double zipPack =
            Run({"zip", "-q", "-j", "-6", "-P", kPassword, dir + kind + "-info.zip", src});

        t0 = Now();
        {
            qrvn::cZipArchive zip;
            if (!zip.OpenArchive(dir + kind + "-ours.zip") ||
                !zip.Extract(dir + "ours-out/", {}, kPassword)) {
                std::fprintf(stderr, "unpack failed: %s\n", zip.LastError().c_str());
                return 1;
            }
        }
        const double oursUnpack = Now() - t0;
        // -o overwrites without asking, so unzip never stops on a prompt.
        const double zipUnpack = Run({"unzip", "-q", "-o", "-P", kPassword, "-d", dir + "info-out",
                                      dir + kind + "-info.zip"});

        // The ratio is Info-ZIP's time over ours, so above 1 means ours was faster; the last
        // column is our archive's size, then Info-ZIP's.
        std::printf("%-6s %-7s %9.1f %9.1f %7.2f %4.1f/%4.1f\n", kind.c_str(), "pack",
                    mib / oursPack, mib / zipPack, zipPack / oursPack,
                    SizeMiB(dir + kind + "-ours.zip"), SizeMiB(dir + kind + "-info.zip"));
        std::printf("%-6s %-7s %9.1f %9.1f %7.2f\n", kind.c_str(), "unpack", mib / oursUnpack,
                    mib / zipUnpack, zipUnpack / oursUnpack);
        std::filesystem::remove_all(dir + "ours-out");
        std::filesystem::remove_all(dir + "info-out");
        std::filesystem::remove(src);
        std::filesystem::remove(dir + kind + "-ours.zip");
        std::filesystem::remove(dir + kind + "-info.zip");
    }
    // RUSAGE_SELF leaves out the zip and unzip children, which is why the figure is labelled as
    // ours alone.
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak RSS of this process (ours): %.1f MiB for %.0f MiB files\n",
                static_cast<double>(ru.ru_maxrss) / 1024, mib);
    std::filesystem::remove_all(dir);
    return 0;
}
