// Encrypts and decrypts one file of random bytes with each cipher through the engine,
// beside dd (the same write-and-flush pattern), cp and openssl enc on the same file.
// Usage: engine_bench [MiB=1024] [folder=$TMPDIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/cFile.h"

namespace {

// Wall-clock seconds by the steady clock, so changes to the system time during the run do not skew
// a figure.
double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fixed seed gives every run the same bytes; each pass fills 131072 64-bit values, exactly 1
// MiB, and writes them, so the file is mib MiB.
void MakeRandomFile(const std::string& path, size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 gen(42);
    std::vector<uint64_t> buf((1 << 20) / 8);
    for (size_t i = 0; i < mib; ++i) {
        for (auto& v : buf) v = gen();
        out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(1 << 20));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, which makes an empty file rather than an error.
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    std::string folder =
        argc > 2 ? argv[2] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    // The process id keeps runs started side by side from sharing a folder; everything below is
    // made inside it and removed at the end.
    folder += "/qrvn-bench-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string plain = folder + "data.bin";
    MakeRandomFile(plain, mib);
    // Throughput is in decimal megabytes: 1024 MiB is 1073.74 MB.
    const double mb = static_cast<double>(mib) * 1048576.0 / 1e6;

    const double dd = qrvn::bench::RunTimed(
        {"dd", "if=" + plain, "of=" + folder + "dd.out", "bs=8M", "oflag=dsync"});
    std::filesystem::remove(folder + "dd.out");
    const double cp = qrvn::bench::RunTimed({"cp", plain, folder + "cp.out"});
    std::filesystem::remove(folder + "cp.out");
    const double ossl = qrvn::bench::RunTimed({"openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter",
                                               "10000", "-md", "sha512", "-pass", "pass:benchmark",
                                               "-in", plain, "-out", folder + "ossl.out"});
    std::filesystem::remove(folder + "ossl.out");

    std::printf("file: %zu MiB in %s\n", mib, folder.c_str());
    std::printf("%-22s %8s %9s %9s %9s %9s\n", "", "seconds", "MB/s", "/dd", "/cp", "/openssl");
    // Each ratio column is this row's seconds over a peer's, so a value above 1 means slower than
    // that peer.
    auto row = [&](const char* name, double s) {
        std::printf("%-22s %8.2f %9.1f %9.2f %9.2f %9.2f\n", name, s, mb / s, s / dd, s / cp,
                    s / ossl);
    };
    row("dd bs=8M oflag=dsync", dd);
    row("cp", cp);
    row("openssl enc aes-ctr", ossl);

    // A fresh engine for each cipher, so no state of the RC4 run carries into the AES one.
    for (int32_t type : {qrvn::encRC4, qrvn::encAES}) {
        qrvn::cFile engine;
        const char* name = type == qrvn::encRC4 ? "RC4" : "AES";
        const double enc = Seconds([&] {
            // The checksum call sits inside the timed block, so its cost is part of the encryption
            // figure.
            engine.FileCheckSum(folder, "data.bin", "benchmark");
            if (engine
                    .FileEncrypt(folder, "data.bin", folder, "data.QRVN", "benchmark", false, type)
                    .empty())
                std::fprintf(stderr, "encryption failed\n");
        });
        // Made before the timer starts, so the decryption figure holds no folder creation.
        std::filesystem::create_directories(folder + "out");
        const double dec = Seconds([&] {
            engine.FileCheckSum(folder, "data.QRVN", "benchmark");
            if (engine.FileDecrypt(folder, "data.QRVN", folder + "out/", {}, "benchmark").empty())
                std::fprintf(stderr, "decryption failed\n");
        });
        row((std::string("engine ") + name + " encrypt").c_str(), enc);
        row((std::string("engine ") + name + " decrypt").c_str(), dec);
        std::filesystem::remove(folder + "data.QRVN");
        std::filesystem::remove_all(folder + "out");
    }
    // RUSAGE_SELF leaves out the children, so dd, cp and openssl are not in this peak; on Linux
    // ru_maxrss counts KiB, hence the division by 1024.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak RSS of this process: %.1f MiB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
