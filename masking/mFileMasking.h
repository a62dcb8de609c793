#pragma once
// The rules that choose an encrypted file's name from the masking settings: a kept,
// random or fixed-and-indexed base name, a kept, removed, random or fixed extension,
// and an optional ".QRVN" suffix. Decryption restores the stored name, so any of
// these can be undone.
#include <cstdint>
#include <string>
#include <vector>

#include "masking/MaskingSettings.h"

namespace qrvn::mFileMasking {

// The full output path for folder (ending with "/") & fileName under
// mVars::MaskingSettings; empty when masking is off, when all 301 candidates already
// exist, or after a failure (logged).
std::string GetDestMaskFileName(const std::string& folder, const std::string& fileName,
                                int32_t index);
// The output base name by the file-name rule (the index is added by the caller).
std::string GetDestFileName(const std::string& baseName);
// The output extension by the extension rule.
std::string GetDestExtName(const std::string& extension);
// {folder with its "/", base name, extension in lower case with its dot or empty};
// an empty list (and a log entry) when the name cannot be split, e.g. "abc.".
std::vector<std::string> SplitPathFileName(const std::string& fullPath);
// One entry of RandomExtensionTable(), drawn uniformly.
std::string GetRandomExtension();
// length characters drawn uniformly from A-Z, a-z and 0-9; empty for length <= 0.
std::string GenerateRandomString(int16_t length);

// The 397 entries that random extensions are drawn from, duplicates as they stand.
const std::vector<std::string>& RandomExtensionTable();

}  // namespace qrvn::mFileMasking
