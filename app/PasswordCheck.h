#pragma once
// What the batch holds, read from the inputs' headers alone before anything is written:
// whether any input can be processed at all (said before a password is asked), and
// whether a typed password opens any encrypted input (a wrong one is typed again rather
// than costing a run).
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/FileResult.h"
#include "crypto/KeyMaterialCache.h"

namespace qrvn::app {

// Why an input must not be processed whatever it holds (missing, a link...), or empty.
using InputRefusal = std::function<std::string(const std::string& path)>;

// The headers are read with `keys`, which the run goes on with.
// Empty when some input can be processed: the look stops at the first one. Otherwise the
// reason for every input, in order, as the run would have said it (an empty list: there
// are no inputs).
std::optional<std::vector<std::string>> NothingToProcess(const std::deque<QueuedFile>& files,
                                                         bool decrypting,
                                                         const InputRefusal& refusal,
                                                         crypto::KeyMaterialCache& keys);

// The message that says so: what kind of job found nothing, and why, the first few inputs
// named; with no input at all, the folders given that held no file.
std::string NothingToProcessText(const std::vector<std::string>& reasons, bool decrypting,
                                 const std::vector<std::string>& emptyFolders = {});

enum class PasswordFit {
    Opens,      // it opens an encrypted input (the look stops there)
    OpensNone,  // there are encrypted inputs, and it opens none of them
    NoneToTry,  // no input is an encrypted file
};

// The key is derived once for the whole look, whatever the number of inputs, and kept in
// `keys` for the run when it opens something; a password that opens nothing is not kept.
PasswordFit TryPassword(const std::deque<QueuedFile>& files, const std::string& pwd,
                        const InputRefusal& refusal, crypto::KeyMaterialCache& keys);

}  // namespace qrvn::app
