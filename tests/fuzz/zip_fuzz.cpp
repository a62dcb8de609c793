// The ZIP reader on an arbitrary archive: OpenArchive, FileInfo on every entry, and
// Extract into a fresh target folder. The target's parent also holds a sentinel file and
// a sentinel folder; whatever the archive says, they must stay as they were, nothing may
// appear beside the target, and no half-written entry may stay inside it.
#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "FuzzPassword.h"
#include "FuzzSupport.h"
#include "zip/cZipArchive.h"

using namespace qrvn;
using namespace qrvn::fuzz;

namespace {

std::string g_root;  // holds the archive, logs/ and parent/
const std::string kSentinel = "sentinel: must never change\n";

void Cleanup() {
    if (!g_root.empty()) RemoveTree(g_root);
}

// The extractor writes each entry beside its target under a temporary name and renames
// it when complete; an archive may of course hold a file of such a name itself.
std::set<std::string> g_entryNames;

void CheckNoPartFiles(const std::string& folder) {
    auto check = [](const char* p, const struct stat*, int, FTW* f) {
        const std::string name = p + f->base;
        if (name.starts_with(".unzip-") && name.ends_with(".part") && !g_entryNames.count(name))
            Fail("partial file left: " + name);
        return 0;
    };
    ::nftw(folder.c_str(), check, 16, FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = MakeRoot("zip");
    std::atexit(Cleanup);
    MakeFolder(g_root + "logs");
    MakeFolder(g_root + "parent");
    MakeFolder(g_root + "parent/sentinel.d");
    WriteBytes(g_root + "parent/sentinel.txt", kSentinel.data(), kSentinel.size());
    WriteBytes(g_root + "parent/sentinel.d/inner.txt", kSentinel.data(), kSentinel.size());
    ::setenv("QUORVANE_LOG_DIR", (g_root + "logs").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string parent = g_root + "parent/", target = parent + "target/";
    WriteBytes(g_root + "input.zip", data, size);
    MakeFolder(target);

    g_entryNames.clear();
    cZipArchive zip;
    if (zip.OpenArchive(g_root + "input.zip")) {
        for (int32_t i = 0; i < zip.FileCount(); ++i) {
            (void)zip.FileInfo(int64_t{i}, -1);
            const ZipInfo name = zip.FileInfo(int64_t{i}, 0);
            if (const auto* s = std::get_if<std::string>(&name)) {
                if (i < 64) (void)zip.FileInfo(*s, 6);  // a linear search
                g_entryNames.insert(s->substr(s->rfind('/') + 1));
            }
        }
        zip.Extract(target, {}, kZipPassword);
    }

    // Unexpected failures (not the reader's own refusals) are logged: each one is a fault.
    const std::string procLog = g_root + "logs/QRVN_error.log";
    if (::access(procLog.c_str(), F_OK) == 0)
        Fail("unexpected failure logged:\n" + ReadBytes(procLog));
    ExpectListing(g_root, {"input.zip", "logs", "parent"});
    ExpectListing(parent, {"sentinel.d", "sentinel.txt", "target"});
    ExpectListing(parent + "sentinel.d", {"inner.txt"});
    if (ReadBytes(parent + "sentinel.txt") != kSentinel ||
        ReadBytes(parent + "sentinel.d/inner.txt") != kSentinel)
        Fail("a sentinel changed");
    CheckNoPartFiles(target);
    RemoveTree(target);
    return 0;
}
