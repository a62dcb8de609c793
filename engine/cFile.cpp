/*
 * Checks an encrypted file's header against a password, encrypts a plain file into a header
 * followed by its payload, and decrypts such a file back. FileCheckSum fills m_isEncrypted,
 * m_isPwdChecked, m_encFileName, m_isZip and m_encType, and both OpenForEncryption and
 * OpenEncrypted decide by that state, so it must run on the same input first. Both directions open
 * the input through OpenInput, create the output exclusively through CreateNoted, then stream the
 * payload through Transform and ChunkLoop. Refusals go to ErrorTracer with a FileErrPrefix prefix.
 * Exceptions are caught and logged, leaving an empty result, while m_lastOutput and m_lastErrno
 * tell the caller what was made and why it failed.
 */
#include "engine/cFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/AccessRights.h"
#include "base/Failure.h"
#include "base/FileIo.h"
#include "base/Secrets.h"
#include "base/TextCodec.h"
#include "base/mFunctions.h"
#include "engine/EngineLog.h"
#include "engine/PayloadCipher.h"
#include "zip/cZipArchive.h"

namespace qrvn {
namespace {

// Indexed by code minus one, so the order must follow FileErr: PASSWORD_ERROR (1) takes the first
// entry and FILE_RENAME_ERR (11) the last.
const char* const kPrefixes[] = {
    "PASSWORD_ERROR: ",    "FILE_ALREADY_ENCRYPTED: ", "FILE_NO_ENCRYPTED OR WRONG VERSION: ",
    "FILE_AREADY_EXIST: ", "FILE_NOT_EXIST: ",         "FILE_IS_READ_ONLY: ",
    "PROC_STOPPED: ",      "FILE_ZIP_ERR: ",           "FILE_UNZIP_ERR: ",
    "FILE_DELETE_ERR: ",   "FILE_RENAME_ERR: "};

// Also true for an empty string, as find_first_not_of then finds nothing: "" and "   " are both
// blank.
bool Blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// A name that would leave the destination folder, or name the folder itself.
bool UnsafeName(const std::string& name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos;
}

// Created exclusively, never through a link, with the input's owner, permission bits and
// access rights; `rightsLost` says what of the last could not be kept.
FileHandle CreateOutput(const std::string& path, int inputFd, std::string& rightsLost) {
    // The input's stat supplies the owner and bits that CopyOwnership gives the new file.
    struct stat st {};
    if (::fstat(inputFd, &st) != 0) return FileHandle();
    // O_EXCL refuses any existing name and O_NOFOLLOW refuses a link. Mode 0600 keeps the file
    // owner-only until the input's bits are copied.
    FileHandle out(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The umask must not widen or narrow what the input allowed.
    if (out && !CopyOwnership(out.get(), st)) {
        // The caller gets no handle for a file that could not take the input's ownership, so the
        // half-made file is removed here.
        out.Close();
        ::unlink(path.c_str());
        return FileHandle();
    }
    // Losing ACLs or attributes does not fail the creation; it is only reported through
    // rightsLost.
    if (out) CopyAccessRights(inputFd, out.get(), rightsLost);
    return out;
}

}  // namespace

std::string FileErrPrefix(int32_t code) {
    // The range matches the eleven entries of kPrefixes: code 3 gives kPrefixes[2], while 0 or 12
    // gives "".
    return code >= 1 && code <= 11 ? kPrefixes[code - 1] : "";
}

// m_ownKeys is declared before m_keys, so the owned cache exists when m_keys is bound to it.
cFile::cFile(crypto::ICryptoProvider& archiveRandom)
    : m_ownKeys(std::make_unique<crypto::KeyMaterialCache>()),
      m_keys(*m_ownKeys),
      m_archiveRandom(archiveRandom) {
    // Registers the material for KeySuffix(), which the key check in FileCheckSum decrypts with.
    m_keys.Know(KeySuffix(), kKeySuffixMaterial);
    ResetState();
}

cFile::cFile(crypto::KeyMaterialCache& keys, crypto::ICryptoProvider& archiveRandom)
    : m_keys(keys), m_archiveRandom(archiveRandom) {
    m_keys.Know(KeySuffix(), kKeySuffixMaterial);
    ResetState();
}

cFile::~cFile() {
    WipeSecret(m_keyText);
}

std::vector<uint8_t>& cFile::IoBuffer() {
    // Sized only once, on first use, to 1 MiB, and then reused by every call.
    if (m_io.size() != kIoSize) m_io.resize(kIoSize);
    return m_io;
}

// Leaves m_rightsLost, m_lastOutput, m_lastErrno and the expected input untouched; the callers
// clear those themselves.
void cFile::ResetState() {
    m_stop = false;
    m_curName.clear();
    m_curFolder.clear();
    WipeSecret(m_keyText);
    m_isEncrypted = m_isZip = m_isPwdChecked = false;
    m_encType = encNone;
    m_encFileName.clear();
}

void cFile::ExpectInput(const std::string& path, const FileState& state) {
    m_expectedPath = path;
    m_expected = state;
}

FileHandle cFile::OpenInput(const std::string& path, bool& replaced) {
    replaced = false;
    // Never through a link; and the file that was looked at, not one put in its place since.
    FileHandle in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Under O_NOFOLLOW, ELOOP means the path is now a link. If the expected entry was a regular
    // file, it was replaced.
    if (!in && errno == ELOOP && path == m_expectedPath) replaced = m_expected.IsRegular();
    // The opened descriptor is compared, not the path again, so the file checked is the file read.
    if (in && path == m_expectedPath) {
        FileState now;
        now.exists = ::fstat(in.get(), &now.st) == 0;
        if (!now.IsRegular() || !m_expected.IsRegular() || !m_expected.Unchanged(now)) {
            // A closed handle is returned, so the caller sees a failure with replaced set.
            in.Close();
            replaced = true;
        }
    }
    return in;
}

void cFile::RaiseOpenError(const std::string& path, bool replaced) {
    // Same code either way, but a replaced input gets its own message; it is sent straight to
    // ErrorTracer, not through RaiseError.
    if (!replaced) return RaiseError(FILE_IS_READ_ONLY, path);
    if (ErrorTracer)
        ErrorTracer(FILE_IS_READ_ONLY,
                    FileErrPrefix(FILE_IS_READ_ONLY) + path + " (replaced since it was checked)");
}

void cFile::NoteRightsLost(const std::string& why) {
    // Only the first loss since the last clear is kept.
    if (!why.empty() && m_rightsLost.empty()) m_rightsLost = why;
}

FileHandle cFile::CreateNoted(const std::string& output, int inputFd) {
    std::string rights;
    FileHandle out = CreateOutput(output, inputFd, rights);
    // Kept before anything else can change it: the run names why the file failed.
    if (!out) m_lastErrno = errno;
    NoteRightsLost(rights);
    return out;
}

void cFile::RaiseError(int32_t code, const std::string& path) {
    // A blank path leaves the message as the bare prefix.
    const std::string message = FileErrPrefix(code) + (Blank(path) ? std::string() : path);
    if (ErrorTracer) ErrorTracer(code, message);
}

void cFile::StopProcess() {
    m_stop = true;
    // m_stop is only checked by ChunkLoop after a whole chunk is flushed; a running ZIP step is
    // cancelled through its own flag.
    if (m_zip) m_zip->m_bCancel = true;
}

void cFile::FileCheckSum(const std::string& fPathOrigin, const std::string& fNameOrigin,
                         const std::string& pwd) {
    try {
        ResetState();
        // ResetState keeps m_rightsLost, so it is cleared here: the rights lost are tracked from
        // this check onward.
        m_rightsLost.clear();
        const std::string path = fPathOrigin + fNameOrigin;
        bool replaced = false;
        FileHandle in = OpenInput(path, replaced);
        if (!in) {
            RaiseOpenError(path, replaced);
            return;
        }
        EncHeader h;
        // On a read error the whole header is zeroed rather than left partly filled.
        if (ReadFull(in.get(), h.bytes.data(), h.bytes.size()) < 0) h.bytes.fill(0);
        // Only the header is needed, so the file is closed before any decryption work.
        in.Close();
        auto field = [&](size_t off, size_t n) {
            return std::vector<uint8_t>(h.bytes.begin() + static_cast<long>(off),
                                        h.bytes.begin() + static_cast<long>(off + n));
        };

        std::vector<uint8_t> keyCheck = field(EncHeader::kKeyCheckOffset, EncHeader::kKeyCheckSize);
        m_keys.Crypt(keyCheck, KeySuffix());
        // A mismatch means the file is not one of ours. It returns with m_isEncrypted false and
        // raises no event; OpenEncrypted reports it later.
        if (text::FromSingleByte(ArrayToString(keyCheck)) != text::TrimSpaces(KeySuffix())) return;
        m_isEncrypted = true;

        SecretString keyText, keyBytes;
        MakeKeyText(pwd, keyText);
        text::ToSingleByte(keyText, keyBytes);
        // The field holds the key text's bytes once decrypted: kept where it is wiped. A
        // key text the field cannot hold exactly never matches, as its reader skips zeros.
        SecretBytes pwdCheck(
            h.bytes.begin() + EncHeader::kPwdCheckOffset,
            h.bytes.begin() + EncHeader::kPwdCheckOffset + EncHeader::kPwdCheckSize);
        m_keys.Crypt(pwdCheck, keyText);
        SecretString stored;
        for (uint8_t b : pwdCheck)
            if (b != 0) stored += static_cast<char>(b);
        // Wrong password: returns with m_isPwdChecked false, which OpenEncrypted turns into
        // PASSWORD_ERROR.
        if (!HeaderHoldsExactly(keyText) || std::string_view(stored) != std::string_view(keyBytes))
            return;
        m_isPwdChecked = true;

        std::vector<uint8_t> name = field(EncHeader::kOrigNameOffset, EncHeader::kOrigNameSize);
        // The name and the flags are decrypted with RC4 under the key text, whatever cipher the
        // payload uses.
        m_rc4.DecryptByte(name, keyText);
        m_encFileName = ArrayToString(name);

        std::vector<uint8_t> flags = field(EncHeader::kFlagsOffset, EncHeader::kFlagsSize);
        m_rc4.DecryptByte(flags, keyText);
        // Two digit characters: "02" gives no zip and type 2 (encAES), "11" gives zip and encRC4.
        // A shorter field or a non-digit throws, and any value set before the throw stays.
        const std::string s = ArrayToString(flags);
        auto digit = [](char c) {
            if (c < '0' || c > '9') throw Failure(failcode::kTypeMismatch, "Type mismatch");
            return c - '0';
        };
        if (s.size() < 2) throw Failure(failcode::kTypeMismatch, "Type mismatch");
        m_isZip = digit(s[0]) != 0;
        m_encType = digit(s[1]);
    } catch (...) {
        // Swallowed, so the caller only sees the flags as they stand.
        LogEngineFailure("cFile.FileCheckSum()");
    }
}

bool cFile::FlushOutput(int out) {
    // Without deferral, the output counts as flushed only when fdatasync succeeds.
    if (!m_deferFlush) return ::fdatasync(out) == 0;
    // A failure shows again in the caller's flush, which decides.
    ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

cFile::Outcome cFile::ChunkLoop(int in, int out, int64_t total, int32_t type,
                                const char* operation) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Built for each call. It places each byte in the keystream by its offset, not by a running
    // state.
    PayloadCipher cipher(type, m_keyText, m_rc4, m_keys);
    std::vector<uint8_t>& buf = IoBuffer();
    // Where the payload starts in the output, after the header; if lseek fails (-1), the per-piece
    // write-back below is skipped.
    const off_t outStart = ::lseek(out, 0, SEEK_CUR);
    int64_t done = 0;
    while (done != total) {
        // CalcBuffSz caps a chunk at 8 MiB. For a 20 MiB payload, chunkEnd goes 8, 16, then min(8,
        // 4) + 16 = 20 MiB.
        const int64_t chunkEnd = done + std::min(CalcBuffSz(total), total - done);
        // The chunk goes through the buffer in pieces, the keystream carried across them.
        while (done != chunkEnd) {
            // At most 1 MiB per piece, so a full chunk takes eight passes.
            const auto n = static_cast<size_t>(std::min<int64_t>(kIoSize, chunkEnd - done));
            // An input that ends early aborts without setting m_lastErrno.
            if (ReadFull(in, buf.data(), n) != static_cast<ssize_t>(n)) return Outcome::Aborted;
            // The offset counts from the payload's start; from it the cipher finds the place
            // inside the current chunk.
            cipher.Apply(static_cast<uint64_t>(done), buf.data(), n);
            if (!WriteAll(out, buf.data(), n)) {
                m_lastErrno = errno;
                return Outcome::Aborted;
            }
            // The disk starts on it while the next piece is read; the chunk's flush waits.
            if (outStart >= 0)
                ::sync_file_range(out, outStart + done, static_cast<off_t>(n),
                                  SYNC_FILE_RANGE_WRITE);
            done += static_cast<int64_t>(n);
        }
        std::string op = operation;
        // bytesRemaining is total minus done, so it reaches 0 on the last chunk.
        if (FileStatus) FileStatus(m_curFolder, m_curName, total, total - done, op);
        if (!FlushOutput(out)) {
            m_lastErrno = errno;
            return Outcome::Aborted;
        }
        // A stop takes effect only here, after the chunk is written and flushed, so the output
        // ends on a chunk boundary.
        if (m_stop) return Outcome::Stopped;
    }
    // The header alone is data too: an empty payload is made durable as well.
    if (total == 0 && !FlushOutput(out)) {
        m_lastErrno = errno;
        return Outcome::Aborted;
    }
    return Outcome::Done;
}

bool cFile::Transform(FileHandle& in, FileHandle& out, int64_t total, int32_t type,
                      const char* operation, const std::string& outputPath) {
    // Both handles are closed whatever the outcome, the input first.
    const Outcome outcome = ChunkLoop(in.get(), out.get(), total, type, operation);
    in.Close();
    const bool closed = out.Close();
    // errno from a failed close is kept only when the loop succeeded, so a loop failure's errno is
    // not overwritten.
    if (!closed && outcome == Outcome::Done) m_lastErrno = errno;
    if (outcome == Outcome::Stopped) {
        RaiseError(PROC_STOPPED, outputPath);
        // After a stop the header state is cleared, so a further decryption needs a new
        // FileCheckSum.
        ResetState();
        return false;
    }
    return outcome == Outcome::Done && closed;
}

void cFile::SetKeyText(const std::string& Password) {
    MakeKeyText(Password, m_keyText);
    // A key text that the password check cannot hold would give a file no password opens.
    SecretString keyBytes;
    text::ToSingleByte(m_keyText, keyBytes);
    // The key text must survive the single-byte form exactly and fit kPwdCheckSize bytes. The
    // Failure is thrown into the caller's catch.
    if (!HeaderHoldsExactly(m_keyText) || keyBytes.size() > EncHeader::kPwdCheckSize)
        throw Failure(failcode::kInvalidCall, "The password cannot be stored in the file header");
}

std::string cFile::FileEncrypt(const std::string& fPathOrigin, const std::string& fNameOrigin,
                               const std::string& fPathDest, const std::string& fNameDest,
                               const std::string& Password, bool bZip, int32_t eEncTP) {
    // Holds fNameDest on success and stays empty on any refusal or failure.
    std::string result;
    try {
        const std::string input = fPathOrigin + fNameOrigin;
        const std::string output = fPathDest + fNameDest;
        // An existing output is not ours to delete: creating it exclusively refuses it.
        m_lastOutput.clear();
        m_lastErrno = 0;
        m_zipFailed = false;
        if (!mFunctions::FileExists(input)) {
            RaiseError(FILE_NOT_EXIST, input);
            return result;
        }
        // A blank name would make the output the folder itself.
        if (Blank(fNameDest) || fNameDest.find('/') != std::string::npos) {
            RaiseError(FILE_AREADY_EXIST, output);
            return result;
        }
        FileHandle in, out;
        if (!OpenForEncryption(fPathOrigin, fNameOrigin, output, Password, bZip, eEncTP, in, out))
            return result;
        struct stat st {};
        // A failed fstat counts as size 0, which is both what the header records and what is
        // copied.
        const int64_t size = ::fstat(in.get(), &st) == 0 ? st.st_size : 0;
        const EncHeader h = BuildHeader(fNameOrigin, Password, bZip, eEncTP, size, m_rc4, m_keys);
        if (!WriteAll(out.get(), h.bytes.data(), h.bytes.size())) {
            m_lastErrno = errno;
            return result;
        }
        // On a failed Transform the partial output stays, named by m_lastOutput for the caller to
        // remove.
        if (!Transform(in, out, size, eEncTP, "ENC", output)) return result;
        result = fNameDest;
    } catch (...) {
        LogEngineFailure("cFile.FileEncrypt()");
    }
    return result;
}

bool cFile::OpenForEncryption(const std::string& fPathOrigin, const std::string& fNameOrigin,
                              const std::string& output, const std::string& Password, bool bZip,
                              int32_t eEncTP, FileHandle& in, FileHandle& out) {
    const std::string input = fPathOrigin + fNameOrigin;
    // Uses the state the last FileCheckSum left: a file it recognised as encrypted is not
    // encrypted again.
    if (m_isEncrypted) {
        RaiseError(FILE_ALREADY_ENCRYPTED, input);
        return false;
    }
    // Any type but RC4 or AES is refused without an event.
    if (eEncTP != encRC4 && eEncTP != encAES) return false;
    m_stop = false;
    // Set before any file is opened, so a key text the header cannot hold creates nothing.
    SetKeyText(Password);
    m_isZip = bZip;
    m_encType = eEncTP;
    m_curName = fNameOrigin;
    m_curFolder = fPathOrigin;
    bool replaced = false;
    in = OpenInput(input, replaced);
    if (!in) {
        RaiseOpenError(input, replaced);
        return false;
    }
    out = CreateNoted(output, in.get());
    if (!out) {
        in.Close();
        RaiseError(FILE_AREADY_EXIST, output);
        return false;
    }
    // Set only once the output exists, so the caller never removes a file this call did not
    // create.
    m_lastOutput = output;
    return true;
}

bool cFile::OpenEncrypted(const std::string& fPathOrigin, const std::string& fNameOrigin,
                          const std::string& fNameDest, const std::string& Password, FileHandle& in,
                          EncHeader& h) {
    const std::string input = fPathOrigin + fNameOrigin;
    if (!mFunctions::FileExists(input)) {
        RaiseError(FILE_NOT_EXIST, input);
        return false;
    }
    m_lastOutput.clear();
    m_lastErrno = 0;
    m_zipFailed = false;
    // The stored name and sizes come from the file: a damaged or hostile header must not
    // name a path outside the destination, and the file must hold exactly the payload
    // its header vouches for, no byte less and none more.
    bool replaced = false;
    in = OpenInput(input, replaced);
    // The header is checked only when FileCheckSum accepted the key and the password; other files
    // are refused by the status checks below.
    if (m_isEncrypted && m_isPwdChecked) {
        struct stat st {};
        const bool headerRead = in &&
                                ReadFull(in.get(), h.bytes.data(), h.bytes.size()) ==
                                    static_cast<ssize_t>(h.bytes.size()) &&
                                ::fstat(in.get(), &st) == 0;
        const int64_t dataSize = HeaderDataSize(h), dataOffset = HeaderDataOffset(h);
        const bool unsafe =
            UnsafeName(m_encFileName) || (!Blank(fNameDest) && UnsafeName(fNameDest));
        // If the open failed, the size checks are skipped and the failure is reported at the end.
        // A single byte past the payload makes dataSize differ from st_size - dataOffset and is
        // refused.
        if (unsafe || (in && (!headerRead || dataOffset != static_cast<int64_t>(EncHeader::kSize) ||
                              dataSize < 0 || dataSize != st.st_size - dataOffset))) {
            RaiseError(FILE_NO_ENCRYPTED, input);
            return false;
        }
    }
    if (!m_isEncrypted) {
        RaiseError(FILE_NO_ENCRYPTED, input);
        return false;
    }
    if (!m_isPwdChecked) {
        RaiseError(PASSWORD_ERROR, input);
        return false;
    }
    if (m_encType == encNone) {
        RaiseError(FILE_NO_ENCRYPTED, input);
        return false;
    }
    // Any other type is refused without an event.
    if (m_encType != encRC4 && m_encType != encAES) return false;

    m_stop = false;
    // No SetKeyText here: the header's password check has already matched this key text.
    MakeKeyText(Password, m_keyText);
    m_curName = fNameOrigin;
    m_curFolder = fPathOrigin;
    // Reported only after the status checks, so an unrecognised file or a wrong password wins over
    // an open failure.
    if (!in) {
        RaiseOpenError(input, replaced);
        return false;
    }
    return true;
}

std::string cFile::FileDecrypt(const std::string& fPathOrigin, const std::string& fNameOrigin,
                               const std::string& fPathDest, const std::string& fNameDest,
                               const std::string& Password) {
    std::string result;
    try {
        FileHandle in;
        EncHeader h;
        if (!OpenEncrypted(fPathOrigin, fNameOrigin, fNameDest, Password, in, h)) return result;
        // A blank destination name takes the name stored in the header.
        const std::string name = Blank(fNameDest) ? m_encFileName : fNameDest;
        if (UnsafeName(name)) {
            RaiseError(FILE_NO_ENCRYPTED, fPathOrigin + fNameOrigin);
            return result;
        }
        const std::string output = fPathDest + name;
        FileHandle out = CreateNoted(output, in.get());
        // No event is raised here; CreateNoted has already kept the errno.
        if (!out) return result;
        m_lastOutput = output;
        // OpenEncrypted made sure this equals the file's size minus the header.
        const int64_t total = HeaderDataSize(h);
        if (::lseek(in.get(), HeaderDataOffset(h), SEEK_SET) < 0) return result;
        if (!Transform(in, out, total, m_encType, "DEC", output)) return result;
        result = name;
    } catch (...) {
        LogEngineFailure("cFile.FileDecrypt()");
    }
    return result;
}

}  // namespace qrvn
