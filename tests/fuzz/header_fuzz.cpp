// The encrypted-file reader on an arbitrary file: the header check with the seed password
// and, when both checks pass, the decrypt loop and (for a zip-flagged file) the engine's
// unpacking step, both from the decrypted archive and in one pass from the encrypted file,
// which must agree. Outputs may only appear in the destination folder, under the stored
// name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzPassword.h"
#include "FuzzSupport.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"

using namespace qrvn;
using namespace qrvn::fuzz;

namespace {

std::string g_root;  // holds in/, out/, unz/ and logs/ while the process runs

void Cleanup() {
    if (!g_root.empty()) RemoveTree(g_root);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = MakeRoot("header");
    std::atexit(Cleanup);
    MakeFolder(g_root + "in");
    MakeFolder(g_root + "logs");
    ::setenv("QUORVANE_LOG_DIR", (g_root + "logs").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static unsigned runs = 0;
    const std::string in = g_root + "in/", out = g_root + "out/", name = "input.QRVN";
    WriteBytes(in + name, data, size);
    MakeFolder(out);

    cFile engine;
    engine.FileCheckSum(in, name, kFilePassword);
    std::string result;
    if (engine.IsEncrypted() && engine.IsPwdChecked()) {
        result = engine.FileDecrypt(in, name, out, {}, kFilePassword);
        if (!result.empty()) {
            if (result != engine.EncFileName()) Fail("result is not the stored name: " + result);
            EncHeader h;
            std::copy_n(data, std::min(size, h.bytes.size()), h.bytes.begin());
            const auto written = ReadBytes(out + result).size();
            if (static_cast<int64_t>(written) != HeaderDataSize(h))
                Fail("decrypted " + std::to_string(written) + " bytes, header says " +
                     std::to_string(HeaderDataSize(h)));
            if (engine.IsZip()) {
                MakeFolder(g_root + "unz");
                MakeFolder(g_root + "one");
                const std::string u = engine.UnzipFile(out, result, g_root + "unz/", kFilePassword);
                engine.FileCheckSum(in, name, kFilePassword);
                const std::string o =
                    engine.FileDecryptZip(in, name, g_root + "one/", kFilePassword);
                if (u != o) Fail("one pass gave \"" + o + "\", two steps \"" + u + "\"");
                if (!o.empty() && ReadBytes(g_root + "one/" + o) != ReadBytes(g_root + "unz/" + u))
                    Fail("one pass and two steps extracted different bytes");
                if (ListFolder(g_root + "one").size() > (o.empty() ? 0u : 1u))
                    Fail("stray output of the one pass");
            }
        }
    }

    // A failed decryption may leave its partial output, but only under the stored name.
    const bool unzipped = ListFolder(g_root).size() == 5;
    ExpectListing(g_root, unzipped ? std::vector<std::string>{"in", "logs", "one", "out", "unz"}
                                   : std::vector<std::string>{"in", "logs", "out"});
    for (const auto& n : ListFolder(out))
        if (n != engine.EncFileName()) Fail("stray output " + n);
    RemoveTree(out);
    RemoveTree(g_root + "unz");
    RemoveTree(g_root + "one");
    if (++runs % 512 == 0)
        for (const auto& n : ListFolder(g_root + "logs")) RemoveTree(g_root + "logs/" + n);
    return 0;
}
