/*
 * Rewrites a reason line that starts with an engine error prefix so that it starts with words a
 * person reads, keeping the rest of the line, such as the path, as it was. Lines with no known
 * prefix pass through unchanged.
 */
#include "app/PlainWords.h"

#include <iterator>

#include "app/RunText.h"
#include "engine/cFile.h"

namespace qrvn::app {

namespace {

struct Words {
    int32_t code;
    const char* words;
};

constexpr Words kWords[] = {
    {PASSWORD_ERROR, "NOT PROCESSED, WRONG PASSWORD: "},
    {FILE_ALREADY_ENCRYPTED, "NOT PROCESSED, ALREADY ENCRYPTED: "},
    {FILE_NO_ENCRYPTED, "NOT PROCESSED, NOT ENCRYPTED OR OF ANOTHER VERSION: "},
    {FILE_AREADY_EXIST, "NOT PROCESSED, ITS WORK FILE EXISTS ALREADY: "},
    {FILE_NOT_EXIST, "NOT PROCESSED, NOT FOUND: "},
    {FILE_IS_READ_ONLY, "NOT PROCESSED, IT COULD NOT BE OPENED: "},
    {PROC_STOPPED, RunText::kStoppedBefore},
    {FILE_ZIP_ERR, "NOT PROCESSED, IT COULD NOT BE COMPRESSED: "},
    {FILE_UNZIP_ERR, "NOT PROCESSED, ITS ARCHIVE COULD NOT BE UNPACKED: "},
    {FILE_DELETE_ERR, "A FILE COULD NOT BE REMOVED: "},
    {FILE_RENAME_ERR, "NOT PROCESSED, THE RESULT COULD NOT BE PUT IN PLACE: "},
};

}  // namespace

std::string PlainWords(const std::string& reason) {
    for (const Words& w : kWords) {
        const std::string code = FileErrPrefix(w.code);
        // The first table entry whose prefix starts the line wins, so the table's order decides
        // which words are used when one prefix begins another.
        if (!code.empty() && reason.starts_with(code)) return w.words + reason.substr(code.size());
    }
    return reason;
}

}  // namespace qrvn::app
