// The RC4 cipher alone, beside OpenSSL's rc4 (legacy provider) in the same process: rounds
// alternate the two on the same buffer, each starting the keystream again every 8 MiB as
// the file format does, and the ratio is taken within each round.
// Usage: rc4_bench [MiB per round=256] [rounds=9]
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/cRC4.h"

namespace {

// 8 MiB, the length after which both sides start the keystream again.
constexpr size_t kChunk = 8388608;
const std::string kKey = "Bench-pw1suffix";  // ASCII, so its bytes are its characters

// Wall time and this process's CPU time taken together, so each round yields both ratios from one
// pair of readings.
struct Clock {
    double wall, cpu;
    static Clock Now() {
        timespec w{}, c{};
        clock_gettime(CLOCK_MONOTONIC, &w);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        return {static_cast<double>(w.tv_sec) + static_cast<double>(w.tv_nsec) * 1e-9,
                static_cast<double>(c.tv_sec) + static_cast<double>(c.tv_nsec) * 1e-9};
    }
    Clock operator-(const Clock& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

// The key is set once; a new Stream for each 8 MiB piece starts the keystream again at the piece's
// first byte, and the last piece may be shorter.
void Ours(std::vector<uint8_t>& buf) {
    qrvn::crypto::cRC4 rc4;
    rc4.Key(kKey);
    for (size_t at = 0; at < buf.size(); at += kChunk) {
        qrvn::crypto::cRC4::Stream s(rc4);
        s.Xor(buf.data() + at, std::min(kChunk, buf.size() - at));
    }
}

// Initialising the context again for each piece is what restarts OpenSSL's keystream, matching
// Ours; it encrypts in place.
void Theirs(std::vector<uint8_t>& buf, const EVP_CIPHER* cipher) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
    for (size_t at = 0; at < buf.size(); at += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, buf.size() - at));
        int out = 0;
        // The key length is set before the key, as rc4's default length is 16 bytes.
        if (!EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) ||
            !EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(kKey.size())) ||
            !EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr) ||
            !EVP_EncryptUpdate(ctx, buf.data() + at, &out, buf.data() + at, n)) {
            std::fprintf(stderr, "OpenSSL's rc4 failed\n");
            std::exit(2);
        }
    }
    EVP_CIPHER_CTX_free(ctx);
}

// Takes a copy to sort; with an even count it averages the two middle values, e.g. 1, 2, 3, 4
// gives 2.5. Callers pass at least one value, as main refuses zero rounds.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is refused below.
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    if (mib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: rc4_bench [MiB per round] [rounds]\n");
        return 2;
    }
    // Loading any provider by hand stops OpenSSL from loading the default one on its own, so
    // default is loaded too beside legacy, which holds RC4.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!legacy || !base || !cipher) {
        std::fprintf(stderr, "OpenSSL's legacy provider (rc4) is not available\n");
        return 2;
    }
    // mib << 20 is the size in bytes: 256 gives 268435456.
    std::vector<uint8_t> data(mib << 20);
    std::mt19937_64 gen(7);
    for (auto& b : data) b = static_cast<uint8_t>(gen());
    // Separate copies of the same input; the two outputs must match byte for byte before any
    // timing counts.
    std::vector<uint8_t> a = data, b = data;
    Ours(a);
    Theirs(b, cipher);
    if (a != b) {
        std::fprintf(stderr, "cRC4 and OpenSSL's rc4 give different bytes\n");
        return 1;
    }

    std::vector<double> wall, cpu, ourSpeed, theirSpeed, ourCpuSpeed, theirCpuSpeed;
    const double size = static_cast<double>(mib);
    // Each round XORs both buffers again in place, which turns them back and forth between plain
    // and encrypted but keeps them equal; OpenSSL runs first each round and the ratio is taken
    // within the round, so drift in clock speed between rounds cancels.
    for (int r = 0; r < rounds; ++r) {
        const Clock t0 = Clock::Now();
        Theirs(b, cipher);
        const Clock t1 = Clock::Now();
        Ours(a);
        const Clock t2 = Clock::Now();
        const Clock theirs = t1 - t0, ours = t2 - t1;
        // Speed of cRC4 as a fraction of OpenSSL's: above 1 is faster.
        wall.push_back(theirs.wall / ours.wall);
        cpu.push_back(theirs.cpu / ours.cpu);
        ourSpeed.push_back(size / ours.wall);
        theirSpeed.push_back(size / theirs.wall);
        ourCpuSpeed.push_back(size / ours.cpu);
        theirCpuSpeed.push_back(size / theirs.cpu);
        std::printf(
            "round %d: OpenSSL rc4 %.0f MiB/s, cRC4 %.0f MiB/s, speed ratio %.2f (cpu %.2f)\n",
            r + 1, theirSpeed.back(), ourSpeed.back(), wall.back(), cpu.back());
    }
    // Besides the medians, the lowest and highest ratio of all rounds show how much the rounds
    // spread.
    std::printf(
        "rc4 cipher, %zu MiB x %d rounds: cRC4 %.0f MiB/s (%.0f per CPU second), OpenSSL %.0f "
        "MiB/s (%.0f) (medians); "
        "cRC4's speed over OpenSSL's: wall %.2f (%.2f-%.2f), cpu %.2f (%.2f-%.2f)\n",
        mib, rounds, Median(ourSpeed), Median(ourCpuSpeed), Median(theirSpeed),
        Median(theirCpuSpeed), Median(wall), *std::min_element(wall.begin(), wall.end()),
        *std::max_element(wall.begin(), wall.end()), Median(cpu),
        *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
    // Freed in the reverse of the order of fetching and loading.
    EVP_CIPHER_free(cipher);
    OSSL_PROVIDER_unload(base);
    OSSL_PROVIDER_unload(legacy);
    return 0;
}
