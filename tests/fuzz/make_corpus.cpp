// Writes the seed corpora of the fuzz targets with the project's own writers:
// make_corpus <folder> fills <folder>/header, <folder>/zip and <folder>/handover.
// Archives of other writers (zip, 7z, Python) are added by scripts/make-fuzz-corpus.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "FuzzPassword.h"
#include "FuzzSupport.h"
#include "app/HandOverProtocol.h"
#include "engine/cFile.h"
#include "zip/cZipArchive.h"

using namespace qrvn;
using namespace qrvn::fuzz;

namespace {

// Builds `lines` numbered copies of one sentence, so the seeds hold readable, repetitive text that
// compresses; 0 lines gives an empty string.
std::string Text(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i)
        s += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    return s;
}

// Writes the string's bytes to the path; it is used both for working inputs and for the seed files
// themselves.
void Put(const std::string& path, const std::string& bytes) {
    WriteBytes(path, bytes.data(), bytes.size());
}

void Copy(const std::string& from, const std::string& to) {
    const std::string bytes = ReadBytes(from);
    // A read that yields the text "<missing>" is treated as an absent source, and the run stops
    // through Fail instead of writing that text as a seed.
    if (bytes == "<missing>") Fail("missing " + from);
    Put(to, bytes);
}

// Writes the seeds of the header target with the engine's own FileEncrypt: plain and zip-flagged
// files for both encryption types, an empty input, one file under a different password, and one
// unencrypted file.
void Headers(const std::string& work, const std::string& dest) {
    Put(work + "notes.txt", Text(6));
    Put(work + "empty.txt", "");
    // seed is the file name under dest, input the file in work, zip the flag passed to
    // FileEncrypt, type the encryption type, and password the one it encrypts with; the last case
    // uses "Other99" rather than kFilePassword.
    struct Case {
        const char* seed;
        const char* input;
        bool zip;
        int32_t type;
        const char* password;
    };
    const Case cases[] = {
        {"rc4.qrvn", "notes.txt", false, encRC4, kFilePassword},
        {"aes.qrvn", "notes.txt", false, encAES, kFilePassword},
        {"rc4-empty.qrvn", "empty.txt", false, encRC4, kFilePassword},
        {"rc4-zip.qrvn", "notes.zip", true, encRC4, kFilePassword},
        {"aes-zip.qrvn", "notes.zip", true, encAES, kFilePassword},
        {"rc4-other-password.qrvn", "notes.txt", false, encRC4, "Other99"},
    };
    cFile engine;
    // notes.zip must exist before the loop because the two zip-flagged cases encrypt it; an empty
    // result from ZipFile counts as failure.
    if (engine.ZipFile(work, "notes.txt", work, "notes.zip", kFilePassword).empty())
        Fail("ZipFile");
    for (const Case& c : cases) {
        engine.FileCheckSum(work, c.input, c.password);
        // Every case writes to the same out.qrvn, which is copied under the seed name and then
        // removed, so the next case never finds an earlier output there.
        if (engine.FileEncrypt(work, c.input, work, "out.qrvn", c.password, c.zip, c.type).empty())
            Fail(std::string("FileEncrypt for ") + c.seed);
        Copy(work + "out.qrvn", dest + c.seed);
        RemoveTree(work + "out.qrvn");
    }
    Copy(work + "notes.txt", dest + "plain.txt");
}

// Writes the ZIP seeds with cZipArchive: encrypted deflated and stored entries, two plain entries
// under folder names, an empty entry, and an archive built with a different useZip64 value.
void Archives(const std::string& work, const std::string& dest) {
    Put(work + "notes.txt", Text(8));
    Put(work + "empty.txt", "");
    // The explicit length 5 keeps the leading NUL byte, which a plain char-pointer constructor
    // would treat as the end of the string.
    Put(work + "binary.bin", std::string("\x00\x01\x02\xff\xfe", 5) + Text(2));
    // file is the source in work, name the name stored in the archive, password the entry's
    // password ("" in the plain case), and level the level passed to AddFile (-1 or 0 here).
    struct Entry {
        const char* file;
        const char* name;
        const char* password;
        int level;
    };
    struct Case {
        const char* seed;
        std::vector<Entry> entries;
        int useZip64;
    };
    const Case cases[] = {
        {"ours-encrypted.zip", {{"notes.txt", "", kZipPassword, -1}}, -2},
        {"ours-stored-encrypted.zip", {{"notes.txt", "", kZipPassword, 0}}, -2},
        {"ours-plain-two.zip",
         {{"notes.txt", "docs/notes.txt", "", -1}, {"binary.bin", "data/b.bin", "", 0}},
         -2},
        {"ours-empty-entry.zip", {{"empty.txt", "", kZipPassword, -1}}, -2},
        {"ours-zip64.zip", {{"notes.txt", "", kZipPassword, -1}}, -1},
    };
    for (const Case& c : cases) {
        // A fresh archive object per case, so entries of earlier cases are not added again.
        cZipArchive zip;
        for (const Entry& e : c.entries)
            if (!zip.AddFile(work + e.file, e.name, {}, e.password, 0, e.level))
                Fail("AddFile: " + zip.LastError());
        if (!zip.CompressArchive(work + "out.zip", {}, 6, -2, c.useZip64))
            Fail("CompressArchive: " + zip.LastError());
        Copy(work + "out.zip", dest + c.seed);
        RemoveTree(work + "out.zip");
    }
}

// Writes handover-protocol seeds: well-formed conversations and variants that are cut off, carry a
// relative path or an embedded NUL, run past the end, or hold a 4097-character path, plus the
// frames of the answering side.
void Requests(const std::string& dest) {
    using app::EncodeConversation;
    using app::EncodeFrame;
    using app::EncodeRequest;
    Put(dest + "one.bin", EncodeConversation("-e", {"/home/user/report.doc"}));
    Put(dest + "three.bin",
        EncodeConversation("-d", {"/tmp/a b/ç.txt", "/srv/x", "/home/user/Documents/"}));
    Put(dest + "refused-path.bin",
        EncodeConversation("-e", {"/kept", "relative/path", std::string("/with\0nul", 9)}));
    // Keeps only the first 20 bytes, so the conversation is cut off partway through.
    Put(dest + "truncated.bin", EncodeConversation("-e", {"/home/user/x"}).substr(0, 20));
    Put(dest + "first-version.bin", EncodeRequest("/ok") + EncodeRequest("/after"));
    Put(dest + "second-version.bin",
        EncodeFrame("QRVN/2 -e") + EncodeRequest("/ok") + EncodeFrame({}));
    Put(dest + "after-the-end.bin", EncodeConversation("-e", {"/ok"}) + EncodeRequest("/after"));
    Put(dest + "too-long.bin", EncodeConversation("-e", {std::string(4097, '/')}));
    Put(dest + "answers.bin",
        app::EncodeAccepted() +
            app::EncodeOutcome({"/x/a", app::FileResult::Kind::Skipped, "NOT ENCRYPTED: a", 1}) +
            app::EncodeOutcome({"/x/b", app::FileResult::Kind::Done, "", 2}) +
            app::EncodeFinished());
    Put(dest + "refusal.bin", app::EncodeRefusal("it decrypts") + EncodeFrame("Z"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <folder>\n");
        return 2;
    }
    const std::string dest = std::string(argv[1]) + "/";
    // The log folder sits inside the working root, so engine logs written while the seeds are made
    // go away with RemoveTree(work).
    const std::string work = MakeRoot("corpus");
    ::setenv("QUORVANE_LOG_DIR", (work + "logs").c_str(), 1);
    // mkdir's result is not checked, so folders that already exist are reused and same-named seeds
    // in them are overwritten.
    for (const char* sub : {"header", "zip", "handover"}) ::mkdir((dest + sub).c_str(), 0777);
    Headers(work, dest + "header/");
    Archives(work, dest + "zip/");
    Requests(dest + "handover/");
    RemoveTree(work);
    return 0;
}
