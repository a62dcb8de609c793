// The engine's compression step: a file becomes a one-entry encrypted ZIP archive before
// encryption, and the archive becomes the file again after decryption.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/EngineLog.h"
#include "engine/Failure.h"
#include "engine/cFile.h"
#include "engine/mFunctions.h"
#include "zip/cZipArchive.h"

namespace qrvn {
namespace {

// A private file stays private through the ZIP step: the new file takes the old one's bits.
void CopyMode(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0 && ::chmod(to.c_str(), st.st_mode & 0777) != 0)
        throw Failure(errno, "The permissions of " + to + " could not be set");
}

}  // namespace

void cFile::NewZip(const std::string& folder, const std::string& name) {
    m_zip = std::make_unique<cZipArchive>();
    m_zip->Progress = [this](int32_t idx, int64_t current, int64_t total, bool& cancel) {
        cZip_Progress(idx, current, total, cancel);
    };
    m_curFolder = folder;
    m_curName = name;
}

std::string cFile::ZipFile(const std::string& fPathOrigin, const std::string& fNameOrigin,
                           const std::string& fPathDest, const std::string& fNameDest,
                           const std::string& Password, bool bDelOriginalFile) {
    std::string result;
    try {
        NewZip(fPathOrigin, fNameOrigin);
        const std::string archive = fPathDest + fNameDest;
        if (m_zip->AddFile(fPathOrigin + fNameOrigin, {}, {}, Password + KeySuffix(), 0, -1) &&
            m_zip->CompressArchive(archive, {}, 6, -2, -2)) {
            m_zip.reset();
            if (mFunctions::FileExists(archive)) {
                CopyMode(fPathOrigin + fNameOrigin, archive);
                if (bDelOriginalFile) mFunctions::FileDelete(fPathOrigin + fNameOrigin);
                result = fNameDest;
            }
        }
    } catch (...) {
        LogEngineFailure("mFunctions.ZipFile()");
    }
    m_zip.reset();
    return result;
}

std::string cFile::UnzipFile(const std::string& fPathOrigin, const std::string& fNameOrigin,
                             const std::string& fPathDest, const std::string& Password) {
    std::string result;
    try {
        NewZip(fPathOrigin, fNameOrigin);
        if (m_zip->OpenArchive(fPathOrigin + fNameOrigin) &&
            m_zip->Extract(fPathDest, {}, Password + KeySuffix())) {
            const ZipInfo name = m_zip->FileInfo(int64_t{0}, 0);
            if (const auto* s = std::get_if<std::string>(&name)) {
                CopyMode(fPathOrigin + fNameOrigin, fPathDest + *s);
                result = *s;
            }
        }
    } catch (...) {
        LogEngineFailure("mFunctions.UnzipFile()");
    }
    m_zip.reset();
    return result;
}

void cFile::cZip_Progress(int32_t /*fileIdx*/, int64_t current, int64_t total, bool& /*cancel*/) {
    std::string op = "ARC";
    if (FileStatus) FileStatus(m_curFolder, m_curName, total, total - current, op);
}

}  // namespace qrvn
