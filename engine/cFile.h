#pragma once
// The file engine: turns one plain file into one encrypted file and back, in chunks of
// at most 8 MiB, each transformed from the start of the keystream.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "crypto/KeyMaterialCache.h"
#include "crypto/cAES.h"
#include "crypto/cRC4.h"
#include "engine/EncHeader.h"

namespace qrvn {

enum EncTP : int32_t { encNone = 0, encRC4 = 1, encAES = 2 };

enum FileErr : int32_t {
    PASSWORD_ERROR = 1,
    FILE_ALREADY_ENCRYPTED = 2,
    FILE_NO_ENCRYPTED = 3,
    FILE_AREADY_EXIST = 4,
    FILE_NOT_EXIST = 5,
    FILE_IS_READ_ONLY = 6,
    PROC_STOPPED = 7,
    FILE_ZIP_ERR = 8,
    FILE_UNZIP_ERR = 9,
    FILE_DELETE_ERR = 10,
    FILE_RENAME_ERR = 11,
};

// The message prefix of an error code; empty outside 1 to 11.
std::string FileErrPrefix(int32_t code);

class cZipArchive;

class PayloadCipher;

class cFile {
  public:
    static constexpr int64_t kChunkSize = 8388608;
    // What is read and written at a time: the chunk is a unit of the keystream, not of I/O.
    static constexpr size_t kIoSize = size_t{1} << 20;

    // archiveRandom: the source of the random bytes in the compression step's archives.
    explicit cFile(crypto::ICryptoProvider& archiveRandom = crypto::DefaultCryptoProvider());
    // Engines that share `keys` (a run's look at the headers and the run itself) derive
    // each key text once between them; `keys` outlives the engine.
    explicit cFile(crypto::KeyMaterialCache& keys,
                   crypto::ICryptoProvider& archiveRandom = crypto::DefaultCryptoProvider());
    ~cFile();
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    // Raised after every chunk; `operation` is "ENC", "DEC" or "ARC".
    std::function<void(const std::string& fPath, const std::string& fName, int64_t fSize,
                       int64_t bytesRemaining, std::string& operation)>
        FileStatus;
    std::function<void(int32_t eErr, const std::string& errDescription)> ErrorTracer;

    void FileCheckSum(const std::string& fPathOrigin, const std::string& fNameOrigin,
                      const std::string& pwd);
    std::string FileEncrypt(const std::string& fPathOrigin, const std::string& fNameOrigin,
                            const std::string& fPathDest, const std::string& fNameDest,
                            const std::string& Password = {}, bool bZip = false,
                            int32_t eEncTP = encRC4);
    std::string FileDecrypt(const std::string& fPathOrigin, const std::string& fNameOrigin,
                            const std::string& fPathDest, const std::string& fNameDest = {},
                            const std::string& Password = {});
    // Packs one file into a one-entry encrypted archive, and unpacks it again.
    std::string ZipFile(const std::string& fPathOrigin, const std::string& fNameOrigin,
                        const std::string& fPathDest, const std::string& fNameDest,
                        const std::string& Password = {}, bool bDelOriginalFile = false);
    std::string UnzipFile(const std::string& fPathOrigin, const std::string& fNameOrigin,
                          const std::string& fPathDest, const std::string& Password = {});
    // ZipFile and FileEncrypt in one pass, with no archive file on the way: the input is
    // deflated into the archive that ZipFile would make of it, and that archive encrypted
    // into fPathDest & fNameDest as FileEncrypt would with the zip flag, storing the
    // input's name. The progress is the compression step's ("ARC").
    std::string FileEncryptZip(const std::string& fPathOrigin, const std::string& fNameOrigin,
                               const std::string& fPathDest, const std::string& fNameDest,
                               const std::string& Password, int32_t eEncTP);
    // FileDecrypt and UnzipFile in one pass: the archive inside the encrypted file is read
    // through the cipher and its entry extracted into fPathDest; the entry's name, or empty.
    std::string FileDecryptZip(const std::string& fPathOrigin, const std::string& fNameOrigin,
                               const std::string& fPathDest, const std::string& Password);
    // Whether the last call failed in its compression step (the archive could not be made,
    // or read, or held something else than the one file), rather than being refused.
    bool ZipStepFailed() const { return m_zipFailed; }
    void StopProcess();
    // When set, outputs are only sent towards the disk, not waited for: the caller makes
    // them durable, many at once, before it relies on them.
    void DeferFlush(bool defer) { m_deferFlush = defer; }
    // The input at `path` is the file that was looked at in `state` (links not followed):
    // opened from now on, it is refused as replaced unless it is still that regular file,
    // unchanged.
    void ExpectInput(const std::string& path, const FileState& state);

    bool IsEncrypted() const { return m_isEncrypted; }
    bool IsZip() const { return m_isZip; }
    int32_t EncType() const { return m_encType; }
    const std::string& EncFileName() const { return m_encFileName; }
    bool IsPwdChecked() const { return m_isPwdChecked; }
    // The file that the last encrypt, decrypt or compression call created, complete or not,
    // or empty: the caller removes exactly that, never a file of the same name it did not
    // see made.
    const std::string& LastOutput() const { return m_lastOutput; }
    // Why the last encrypt, decrypt or compression call could not create or write its
    // output, as errno (a full disk, a size limit, a name too long), or 0.
    int LastErrno() const { return m_lastErrno; }

    // What of the input's ACL and user.* attributes an output of the file in hand (since
    // its FileCheckSum) could not keep; empty when all was kept.
    const std::string& AccessRightsLost() const { return m_rightsLost; }

    static int64_t CalcBuffSz(int64_t size) { return size > kChunkSize ? kChunkSize : size; }

  private:
    enum class Outcome { Done, Stopped, Aborted };

    void ResetState();
    void RaiseError(int32_t code, const std::string& path);
    // Creates an output as CreateOutput does, keeping why it failed and what of the
    // input's rights it lost.
    FileHandle CreateNoted(const std::string& output, int inputFd);
    void NoteRightsLost(const std::string& why);
    FileHandle OpenInput(const std::string& path, bool& replaced);
    void RaiseOpenError(const std::string& path, bool replaced);
    // The chunk loop shared by both directions: reads `total` bytes from `in`, XORs the
    // keystream of KeyText into each chunk, writes and flushes each one.
    Outcome ChunkLoop(int in, int out, int64_t total, int32_t type, const char* operation);
    // The chunk loop, then closing both files; false unless the output is whole and durable.
    bool Transform(FileHandle& in, FileHandle& out, int64_t total, int32_t type,
                   const char* operation, const std::string& outputPath);
    // The steps of both encryptions once the names are checked: the input opened as it was
    // checked, the output created exclusively; false when it was refused (the event raised).
    bool OpenForEncryption(const std::string& fPathOrigin, const std::string& fNameOrigin,
                           const std::string& output, const std::string& Password, bool bZip,
                           int32_t eEncTP, FileHandle& in, FileHandle& out);
    // The checks of a decryption before anything is written: the input opened, its header
    // read, and the key text set; false when it was refused (the event raised).
    bool OpenEncrypted(const std::string& fPathOrigin, const std::string& fNameOrigin,
                       const std::string& fNameDest, const std::string& Password, FileHandle& in,
                       EncHeader& h);
    // The key text as the header's password check holds it; throws when it cannot.
    void SetKeyText(const std::string& Password);
    // The I/O buffer, made when first needed.
    std::vector<uint8_t>& IoBuffer();
    // A fresh ZIP object for one step, its progress relayed as the given input's.
    void NewZip(const std::string& folder, const std::string& name);
    void cZip_Progress(int32_t fileIdx, int64_t current, int64_t total, bool& cancel);

    crypto::cRC4 m_rc4;
    crypto::cAES m_aes;
    // The key check, the password check and the payload keystream of a run all come from
    // one derivation per key text; wiped with the engine, or with the shared cache.
    std::unique_ptr<crypto::KeyMaterialCache> m_ownKeys;
    crypto::KeyMaterialCache& m_keys;
    bool m_stop = false;
    bool m_deferFlush = false;
    std::string m_curName;
    std::string m_curFolder;
    SecretString m_keyText;
    bool m_isEncrypted = false;
    bool m_isZip = false;
    int32_t m_encType = encNone;
    std::string m_encFileName;
    bool m_isPwdChecked = false;
    std::string m_lastOutput;
    int m_lastErrno = 0;
    std::string m_rightsLost;
    std::string m_expectedPath;
    FileState m_expected;

    // fdatasync, or with DeferFlush the start of the write-back only.
    bool FlushOutput(int out);

    crypto::ICryptoProvider& m_archiveRandom;
    bool m_zipFailed = false;
    std::vector<uint8_t> m_io;
    // Present only while a compression step runs.
    std::unique_ptr<cZipArchive> m_zip;
};

}  // namespace qrvn
