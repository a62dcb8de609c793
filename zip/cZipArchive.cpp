/*
 * Raises failures as Abort exceptions that carry a description and a detail, keeps the errno of
 * failed file operations, and passes reported failures to LastError and the Error event. Progress
 * is reported through the Progress event, and each report also checks for cancellation. FileInfo
 * reads fields of the listed entries, chosen by entry index or by name.
 */
#include "zip/cZipArchive.h"

#include <cctype>

#include "base/Failure.h"
#include "base/SystemMessage.h"
#include "base/mFunctions.h"
#include "zip/ZipFormat.h"

namespace qrvn {

// The system's text for err followed by the path in parentheses, as "<text> (a.txt)".
std::string zipfmt::FileErrorText(int err, const std::string& path) {
    return GetSystemMessage(static_cast<uint32_t>(err)) + " (" + path + ")";
}

cZipArchive::cZipArchive(crypto::ICryptoProvider& provider) : m_provider(provider) {}

void cZipArchive::Throw(const std::string& description, const std::string& detail) {
    throw Abort(description, detail);
}

void cZipArchive::ThrowFile(int err, const std::string& path, const std::string& call) {
    // Stored before the throw so that LastErrno still holds it after the Abort has been caught.
    m_lastErrno = err;
    throw Abort(zipfmt::FileErrorText(err, path), call);
}

void cZipArchive::Report(const std::string& operation, const std::string& description,
                         const std::string& detail) {
    // LastError is set even when no Error handler is attached; a handler may set Cancel, which is
    // m_bCancel itself.
    m_lastError = description;
    if (Error) {
        std::string source = "cZipArchive." + operation;
        if (!detail.empty()) source += "\n" + detail;
        Error(m_current, source, description, m_bCancel);
    }
}

void cZipArchive::ReportUnexpected(const std::string& operation) {
    mFunctions::LogProcError("cZipArchive." + operation + "()");
    int64_t code = 0;
    std::string description;
    DescribeCurrentException(code, description);
    // An empty description becomes "Unknown failure", so neither LastError nor the event is left
    // blank.
    Report(operation, description.empty() ? "Unknown failure" : description, {});
}

void cZipArchive::RaiseProgress(int64_t current, int64_t total) {
    if (Progress) Progress(m_current, current, total, m_bCancel);
    // The check comes after the event so that a handler that sets Cancel stops the operation at
    // once.
    CheckCancel();
}

void cZipArchive::CheckCancel() {
    if (m_bCancel) Throw("User cancelled");
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Unsigned fields are widened to int64_t to fit the variant; an index outside 0..9 gives an empty
// field.
ZipField Field(const cZipArchive::Entry& e, int infoIdx) {
    switch (infoIdx) {
        case 0:
            return e.FileName;
        case 1:
            return static_cast<int64_t>(e.Attributes);
        case 2:
            return static_cast<int64_t>(e.Crc32);
        case 3:
            return e.Size;
        case 4:
            return e.CompressedSize;
        case 5:
            return e.Comment;
        case 6:
            return e.LastModified;
        case 7:
            return static_cast<int64_t>(e.Method);
        case 8:
            return e.Offset;
        case 9:
            return static_cast<int64_t>(e.Flags);
        default:
            return {};
    }
}

}  // namespace

ZipInfo cZipArchive::FileInfo(int64_t FileIdx, int InfoIdx) const {
    if (FileIdx < 0 || FileIdx >= static_cast<int64_t>(m_entries.size())) return {};
    const Entry& e = m_entries[static_cast<size_t>(FileIdx)];
    if (InfoIdx < 0) {
        std::vector<ZipField> all;
        for (int k = 0; k < 10; ++k) all.push_back(Field(e, k));
        return all;
    }
    ZipInfo out;
    // The ZipField alternative is copied into the matching ZipInfo alternative, so InfoIdx 3 gives
    // Size as an int64_t.
    std::visit([&](auto&& v) { out = v; }, Field(e, InfoIdx));
    return out;
}

ZipInfo cZipArchive::FileInfo(const std::string& FileName, int InfoIdx) const {
    // Names are compared the way a case-insensitive file system would see them.
    const std::string wanted = Lower(FileName);
    // A linear scan in which the first match wins, so a later entry with the same name is never
    // found.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (Lower(m_entries[i].FileName) == wanted)
            return FileInfo(static_cast<int64_t>(i), InfoIdx);
    }
    return {};
}

}  // namespace qrvn
