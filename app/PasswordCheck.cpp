/*
 * Reads each queued input's header through one cFile probe before anything is written, to tell
 * whether the batch holds anything this job can process and whether a typed password opens any
 * encrypted input. Both loops skip inputs that the refusal callback names, and each stops at the
 * first input that settles its answer. NothingToProcessText turns the reasons gathered by the
 * first loop into a message that names at most ten lines.
 */
#include "app/PasswordCheck.h"

#include "app/RunText.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "engine/cFile.h"

namespace qrvn::app {

using mFunctions::GetFileName;
using mFunctions::GetFilePath;

namespace {

// Message boxes stay readable: the rest of a long list is only counted.
constexpr size_t kNamedInMessage = 10;

}  // namespace

std::optional<std::vector<std::string>> NothingToProcess(const std::deque<QueuedFile>& files,
                                                         bool decrypting,
                                                         const InputRefusal& refusal,
                                                         crypto::KeyMaterialCache& keys) {
    std::vector<std::string> reasons;
    cFile probe(keys);
    for (const QueuedFile& f : files) {
        const std::string why = refusal(f.path);
        if (!why.empty()) {
            reasons.push_back(why + f.path);
            continue;
        }
        // The header is read with no password: only whether the input is encrypted is needed here.
        probe.FileCheckSum(GetFilePath(f.path), GetFileName(f.path), {});
        // An input that fits the job (encrypted when decrypting, plain when encrypting) ends the
        // look, since the run has something to do.
        if (probe.IsEncrypted() == decrypting) return std::nullopt;
        reasons.push_back((decrypting ? RunText::kNotEncrypted : RunText::kAlreadyEncrypted) +
                          f.path);
    }
    return reasons;
}

std::string NothingToProcessText(const std::vector<std::string>& reasons, bool decrypting,
                                 const std::vector<std::string>& emptyFolders) {
    std::string text = reasons.empty() ? RunText::kNoFileFound
                       : decrypting    ? RunText::kNothingToDecrypt
                                       : RunText::kNothingToEncrypt;
    std::vector<std::string> lines = reasons;
    if (reasons.empty())
        for (const std::string& folder : emptyFolders)
            lines.push_back(RunText::kEmptyFolder + folder);
    // One line per input, whatever its name holds (a line break, a terminal's codes).
    for (size_t i = 0; i < lines.size() && i < kNamedInMessage; ++i)
        text += "\n" + text::Printable(lines[i]);
    // With 13 lines, for example, ten are named and the message ends with "... and 3 more".
    if (lines.size() > kNamedInMessage)
        text += "\n... and " + std::to_string(lines.size() - kNamedInMessage) + " more";
    return text;
}

PasswordFit TryPassword(const std::deque<QueuedFile>& files, const std::string& pwd,
                        const InputRefusal& refusal, crypto::KeyMaterialCache& keys) {
    bool encrypted = false;
    cFile probe(keys);
    for (const QueuedFile& f : files) {
        if (!refusal(f.path).empty()) continue;
        probe.FileCheckSum(GetFilePath(f.path), GetFileName(f.path), pwd);
        if (!probe.IsEncrypted()) continue;
        if (probe.IsPwdChecked()) return PasswordFit::Opens;
        encrypted = true;
    }
    // Encrypted inputs were read, but none opened with this password, so keys is cleared rather
    // than carried on into the run.
    if (encrypted) keys.Clear();
    return encrypted ? PasswordFit::OpensNone : PasswordFit::NoneToTry;
}

}  // namespace qrvn::app
