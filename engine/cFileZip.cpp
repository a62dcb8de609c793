// The engine's compression step: a file becomes a one-entry encrypted ZIP archive before
// encryption, and the archive becomes the file again after decryption.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/AccessRights.h"
#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/mFunctions.h"
#include "engine/EngineLog.h"
#include "engine/PayloadCipher.h"
#include "engine/PayloadIo.h"
#include "engine/cFile.h"
#include "zip/cZipArchive.h"

namespace qrvn {
namespace {

// A private file stays private through the ZIP step: the new file takes the old one's
// owner, bits and access rights. What of the last could not be kept goes to `rightsLost`.
void CopyOwnershipByPath(const std::string& from, const std::string& to, std::string& rightsLost) {
    struct stat st {};
    FileHandle src(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    FileHandle fd(::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!src || ::fstat(src.get(), &st) != 0 || !fd || !CopyOwnership(fd.get(), st))
        throw Failure(errno, "The permissions of " + to + " could not be set");
    CopyAccessRights(src.get(), fd.get(), rightsLost);
}

// What the compression step wrote is one plain file: no folder part, nothing that names
// the folder itself.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

void cFile::NewZip(const std::string& folder, const std::string& name) {
    m_zip = std::make_unique<cZipArchive>(m_archiveRandom);
    m_zipFailed = false;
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
        m_lastOutput.clear();
        m_lastErrno = 0;
        const std::string archive = fPathDest + fNameDest;
        // The archive is written over whatever holds its name: only a free name is ours.
        if (!PlainName(fNameDest) || mFunctions::FileExists(archive)) {
            m_zip.reset();
            m_zipFailed = true;
            return result;
        }
        // The archive class reads the input by its name: it must be the file that was
        // looked at, which the caller compares again once the archive is made.
        bool replaced = false;
        if (!OpenInput(fPathOrigin + fNameOrigin, replaced)) {
            if (replaced) RaiseOpenError(fPathOrigin + fNameOrigin, replaced);
            m_zip.reset();
            return result;
        }
        // Kept beside its source, the archive is only read back to be encrypted, and
        // that result is made durable: flushing the archive as well would write it twice.
        m_zip->SetDurable(bDelOriginalFile);
        SecretString keyText;
        MakeKeyText(Password, keyText);
        const bool added = m_zip->AddFile(fPathOrigin + fNameOrigin, {}, {}, keyText, 0, -1);
        if (added) m_lastOutput = archive;
        const bool compressed = added && m_zip->CompressArchive(archive, {}, 6, -2, -2);
        // What stopped the archive's writing, when it was the file system.
        if (added && !compressed) m_lastErrno = m_zip->LastErrno();
        m_zipFailed = !compressed;
        if (compressed) {
            m_zip.reset();
            if (mFunctions::FileExists(archive)) {
                std::string rights;
                CopyOwnershipByPath(fPathOrigin + fNameOrigin, archive, rights);
                NoteRightsLost(rights);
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
        m_lastOutput.clear();
        m_lastErrno = 0;
        // The archive is outside input: only one entry, and only under a plain name of its
        // own, which must not be taken, may come out of it.
        if (!m_zip->OpenArchive(fPathOrigin + fNameOrigin) || m_zip->FileCount() != 1) {
            m_zip.reset();
            m_zipFailed = true;
            return result;
        }
        // Our archives keep a "\" of a name as "/", as the format wants; such an entry is
        // still the file whose name the header stores.
        std::string name = m_zip->StoredName(0);
        std::string slashed = m_encFileName;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (!PlainName(name) && PlainName(m_encFileName) && name == slashed) name = m_encFileName;
        const std::string target = fPathDest + name;
        if (!PlainName(name) || mFunctions::FileExists(target)) {
            m_zip.reset();
            m_zipFailed = true;
            return result;
        }
        // Where the bytes land is decided here, not by the archive's name rules.
        m_zip->BeforeExtract = [&target](int32_t, std::string& file, bool&, bool&) {
            file = target;
        };
        SecretString keyText;
        MakeKeyText(Password, keyText);
        if (m_zip->Extract(fPathDest, {}, keyText)) {
            m_lastOutput = target;
            std::string rights;
            CopyOwnershipByPath(fPathOrigin + fNameOrigin, target, rights);
            NoteRightsLost(rights);
            result = name;
        } else {
            m_lastErrno = m_zip->LastErrno();
            m_zipFailed = true;
        }
    } catch (...) {
        LogEngineFailure("mFunctions.UnzipFile()");
    }
    m_zip.reset();
    return result;
}

std::string cFile::FileEncryptZip(const std::string& fPathOrigin, const std::string& fNameOrigin,
                                  const std::string& fPathDest, const std::string& fNameDest,
                                  const std::string& Password, int32_t eEncTP) {
    std::string result;
    try {
        const std::string input = fPathOrigin + fNameOrigin;
        const std::string output = fPathDest + fNameDest;
        m_lastOutput.clear();
        m_lastErrno = 0;
        m_zipFailed = false;
        if (!mFunctions::FileExists(input)) {
            RaiseError(FILE_NOT_EXIST, input);
            return result;
        }
        if (!PlainName(fNameDest) || !PlainName(fNameOrigin)) {
            RaiseError(FILE_AREADY_EXIST, output);
            return result;
        }
        FileHandle in, out;
        if (!OpenForEncryption(fPathOrigin, fNameOrigin, output, Password, true, eEncTP, in, out))
            return result;
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

        // The header goes first with no size, and again once the archive's size is known.
        EncHeader h = BuildHeader(fNameOrigin, Password, true, eEncTP, 0, m_rc4, m_keys);
        if (!WriteAll(out.get(), h.bytes.data(), h.bytes.size())) {
            m_lastErrno = errno;
            return result;
        }
        PayloadCipher cipher(eEncTP, m_keyText, m_rc4, m_keys);
        EncryptingSink sink(out.get(), EncHeader::kSize, cipher, IoBuffer());
        NewZip(fPathOrigin, fNameOrigin);
        // The archive's bytes go nowhere else than into the encrypted file.
        m_zip->SetDurable(false);
        const bool compressed = m_zip->AddOpenFile(in.get(), fNameOrigin, m_keyText, -1) &&
                                m_zip->CompressArchive(sink, output, {}, 6, -2, -2);
        const int zipErrno = m_zip->LastErrno();
        m_zip.reset();
        if (!compressed) {
            m_lastErrno = zipErrno;
            m_zipFailed = true;
            return result;
        }
        struct stat st {};
        if (::fstat(out.get(), &st) != 0) throw Failure(errno, "fstat " + output);
        const int64_t size = st.st_size - static_cast<int64_t>(EncHeader::kSize);
        h = BuildHeader(fNameOrigin, Password, true, eEncTP, size, m_rc4, m_keys);
        if (!WriteAt(out.get(), h.bytes.data(), h.bytes.size(), 0) || ::fdatasync(out.get()) != 0 ||
            !out.Close()) {
            m_lastErrno = errno;
            return result;
        }
        result = fNameDest;
    } catch (...) {
        LogEngineFailure("cFile.FileEncryptZip()");
    }
    m_zip.reset();
    return result;
}

std::string cFile::FileDecryptZip(const std::string& fPathOrigin, const std::string& fNameOrigin,
                                  const std::string& fPathDest, const std::string& Password) {
    std::string result;
    try {
        FileHandle in;
        EncHeader h;
        if (!OpenEncrypted(fPathOrigin, fNameOrigin, {}, Password, in, h)) return result;
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        PayloadCipher cipher(m_encType, m_keyText, m_rc4, m_keys);
        DecryptingSource source(in.get(), EncHeader::kSize,
                                static_cast<uint64_t>(HeaderDataSize(h)), cipher);
        NewZip(fPathOrigin, fNameOrigin);
        m_zipFailed = true;  // until the entry is out
        // The archive is outside input: only one entry, and only under a plain name of its
        // own, which must not be taken, may come out of it.
        if (!m_zip->OpenArchive(source, fPathOrigin + fNameOrigin) || m_zip->FileCount() != 1) {
            m_zip.reset();
            return result;
        }
        // Our archives keep a "\" of a name as "/", as the format wants; such an entry is
        // still the file whose name the header stores.
        std::string name = m_zip->StoredName(0);
        std::string slashed = m_encFileName;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (!PlainName(name) && PlainName(m_encFileName) && name == slashed) name = m_encFileName;
        const std::string target = fPathDest + name;
        if (!PlainName(name) || mFunctions::FileExists(target)) {
            m_zip.reset();
            return result;
        }
        m_zip->BeforeExtract = [&target](int32_t, std::string& file, bool&, bool&) {
            file = target;
        };
        // The writer thread's errno comes back through the archive, not through errno.
        if (!m_zip->Extract(fPathDest, {}, m_keyText)) {
            m_lastErrno = m_zip->LastErrno();
            m_zip.reset();
            return result;
        }
        m_zip.reset();
        m_zipFailed = false;
        m_lastOutput = target;
        // The plain file takes the encrypted one's owner, bits and access rights.
        FileHandle made(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!made || ::fstat(in.get(), &st) != 0 || !CopyOwnership(made.get(), st))
            throw Failure(errno, "The permissions of " + target + " could not be set");
        std::string rights;
        CopyAccessRights(in.get(), made.get(), rights);
        NoteRightsLost(rights);
        result = name;
    } catch (...) {
        LogEngineFailure("cFile.FileDecryptZip()");
    }
    m_zip.reset();
    return result;
}

void cFile::cZip_Progress(int32_t /*fileIdx*/, int64_t current, int64_t total, bool& /*cancel*/) {
    std::string op = "ARC";
    if (FileStatus) FileStatus(m_curFolder, m_curName, total, total - current, op);
}

}  // namespace qrvn
