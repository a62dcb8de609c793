#pragma once
// One ZIP archive: entries are added and written in one pass (AddFile, CompressArchive),
// or an existing archive is listed and extracted (OpenArchive, FileInfo, Extract).
// Entries use raw DEFLATE or are stored, protected with the traditional PKWARE cipher
// when a password is given. Failures give False, a LastError text and the Error event.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Secrets.h"
#include "crypto/CryptoProvider.h"
#include "zip/ArchiveIo.h"

namespace qrvn {

namespace zipfmt {
struct CentralRecord;
}

// A local date and time as a DOS date/time holds it (even seconds, years 1980 to 2107).
struct ZipDateTime {
    int Year = 1980;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    bool operator==(const ZipDateTime&) const = default;
};

// One field of an entry: empty, text (name, comment), number or date.
using ZipField = std::variant<std::monostate, std::string, int64_t, ZipDateTime>;
// FileInfo's answer: one field, or all ten fields in their order.
using ZipInfo =
    std::variant<std::monostate, std::string, int64_t, ZipDateTime, std::vector<ZipField>>;

class cZipArchive {
  public:
    // The provider supplies the random bytes of the encryption headers.
    explicit cZipArchive(crypto::ICryptoProvider& provider = crypto::DefaultCryptoProvider());
    cZipArchive(const cZipArchive&) = delete;
    cZipArchive& operator=(const cZipArchive&) = delete;

    // Events, raised synchronously inside the calls. Cancel is m_bCancel itself.
    std::function<void(int32_t FileIdx, int64_t Current, int64_t Total, bool& Cancel)> Progress;
    std::function<void(int32_t FileIdx, const std::string& Source, const std::string& Description,
                       bool& Cancel)>
        Error;
    std::function<void(int32_t FileIdx, int32_t& Level, bool& SkipFile, bool& Cancel)>
        BeforeCompress;
    std::function<void(int32_t FileIdx, std::string& File, bool& SkipFile, bool& Cancel)>
        BeforeExtract;
    std::function<void(int32_t FileIdx, const std::string& File)> ExtractComplete;

    // Set by the owner or an event handler; the running operation then fails with
    // "User cancelled" at its next check.
    bool m_bCancel = false;

    // Records one entry; nothing is read beyond the file's details until CompressArchive.
    // Name empty: the part of File after its last "/". Level -1: the archive's level.
    // Only EncrStrength 0 (traditional encryption) is supported.
    bool AddFile(const std::string& File, const std::string& Name = {},
                 const std::string& Comment = {}, std::string_view Password = {},
                 int EncrStrength = 0, int Level = -1);
    // The same for a file that is already open: it is read from its start through the
    // descriptor, which stays the caller's and must stay open until CompressArchive ends.
    bool AddOpenFile(int Fd, const std::string& Name, std::string_view Password = {},
                     int Level = -1);
    // An entry read once from a stream (a pipe), from where it stands, whose size the
    // caller gives: the format is chosen from it. Deflated, it is never stored instead.
    bool AddStream(int Fd, int64_t Size, const std::string& Name, std::string_view Password = {},
                   int Level = -1);
    // UseUtf8, UseZip64: -1 always, 0 never, -2 when it may be needed.
    bool CompressArchive(const std::string& ArchiveFile, const std::string& Comment = {},
                         int Level = 6, int UseUtf8 = -2, int UseZip64 = -2);
    // The same archive's bytes into a sink; `label` names it in messages.
    bool CompressArchive(IArchiveSink& Sink, const std::string& label,
                         const std::string& Comment = {}, int Level = 6, int UseUtf8 = -2,
                         int UseZip64 = -2);

    bool OpenArchive(const std::string& ArchiveFile);
    // An archive read from a source, which must outlive every Extract of it; `label`
    // names it in messages.
    bool OpenArchive(IArchiveSource& Source, const std::string& label);
    // InfoIdx 0..9: name, attributes, CRC-32, size, compressed size, comment, last
    // modified, method, offset, flags; negative: all ten. Unknown entry or index: empty.
    ZipInfo FileInfo(int64_t FileIdx, int InfoIdx) const;
    // The first entry whose name matches without regard to case.
    ZipInfo FileInfo(const std::string& FileName, int InfoIdx) const;

    // Filter: which entries to extract (all when empty).
    using ExtractFilter = std::function<bool(int32_t FileIdx, const std::string& FileName)>;
    // OutputTarget: the target folder, or a folder followed by a name pattern ("*.*" is
    // the entry name, "*" its name without extension). Entries never land outside it.
    bool Extract(const std::string& OutputTarget, const ExtractFilter& Filter = {},
                 std::string_view Password = {});

    // Deflate workers for CompressArchive: 0 (the default) one per core, 1 none.
    void SetDeflateThreads(int32_t threads) { m_deflateThreads = threads; }
    // Whether CompressArchive puts the archive on the disk before it returns (the default).
    // A caller that deletes the source next needs that; one that only reads the archive
    // back and makes its own result durable, while the source stays, does not.
    void SetDurable(bool durable) { m_durable = durable; }

    const std::string& LastError() const { return m_lastError; }
    // The errno of the file operation that ended the last call, when one did (a full
    // disk, a size limit, a name too long), else 0. Set on the caller's thread, whichever
    // thread the failure happened on.
    int LastErrno() const { return m_lastErrno; }
    int32_t FileCount() const { return static_cast<int32_t>(m_entries.size()); }
    // An entry's name as the archive holds it, before it was made safe to extract under;
    // empty for an unknown entry.
    std::string StoredName(int64_t FileIdx) const {
        return FileIdx >= 0 && FileIdx < FileCount() ? m_entries[FileIdx].StoredName : "";
    }
    // Code page of names and comments without the UTF-8 flag: 1 or 437 IBM PC (the
    // default), 0 or 1252 Windows Latin 1, 65001 UTF-8.
    int32_t CodePage() const { return m_codePage; }
    void SetCodePage(int32_t cp) { m_codePage = cp; }
    const std::string& Comment() const { return m_comment; }
    static std::string SemVersion() { return "0.3.0"; }

    struct Entry {
        std::string FileName;  // folders separated by "/"; a folder entry ends with "/"
        uint32_t Attributes = 0;
        uint32_t Crc32 = 0;
        int64_t Size = 0;
        int64_t CompressedSize = 0;
        std::string Comment;
        ZipDateTime LastModified;
        uint16_t Method = 8;
        int64_t Offset = 0;
        uint16_t Flags = 0;
        // Not reported by FileInfo.
        std::string StoredName;
        std::string Extra;
        std::string Source;
        int SourceFd = -1;        // an open file given instead of a path; not owned
        bool Stream = false;      // SourceFd is read once, as it stands; Size is the caller's
        bool LocalZip64 = false;  // written with the Zip64 field in its local header
        int32_t Level = -1;
        uint8_t EncrStrength = 0;
        SecretString Password;
        uint16_t DosTime = 0;
        uint16_t DosDate = 0;
        uint8_t CheckByte = 0;
    };

  private:
    class Abort;
    struct Writer;
    friend struct Writer;

    [[noreturn]] void Throw(const std::string& description, const std::string& detail = {});
    // A failed file operation: its errno is kept for LastErrno.
    [[noreturn]] void ThrowFile(int err, const std::string& path, const std::string& call = {});
    void Report(const std::string& operation, const std::string& description,
                const std::string& detail);
    void ReportUnexpected(const std::string& operation);
    void RaiseProgress(int64_t current, int64_t total);
    void CheckCancel();

    void WriteEntry(Writer& w, size_t i);
    void WriteArchive(Writer& w, const std::string& Comment);
    bool AddEntry(const struct stat& st, const std::string& source, int fd, const std::string& Name,
                  const std::string& Comment, std::string_view Password, int EncrStrength,
                  int Level);

    void ReadDirectory(IArchiveSource& source, const std::string& label);
    // The entry count and central directory offset from the end records.
    void FindDirectory(IArchiveSource& source, const std::string& path, uint64_t& count,
                       uint64_t& cdOffset);
    Entry DirectoryEntry(zipfmt::CentralRecord c, const std::string& name, const std::string& extra,
                         const std::string& comment, const std::string& num);
    bool ExtractEntry(IArchiveSource& archive, size_t i, const std::string& folder,
                      const std::string& pattern, std::string_view password);
    uint64_t LocalDataStart(IArchiveSource& archive, size_t i);
    // Decrypts, inflates and checks one entry's data into out.
    void DecodeEntry(IArchiveSource& archive, uint64_t dataStart, const Entry& e, bool stored,
                     std::string_view password, int out, const std::string& outPath);
    std::string DecodeName(const std::string& bytes, bool utf8) const;

    crypto::ICryptoProvider& m_provider;
    std::vector<Entry> m_entries;
    std::string m_lastError;
    int m_lastErrno = 0;
    std::string m_comment;
    std::string m_archivePath;           // set once an archive was opened
    IArchiveSource* m_source = nullptr;  // the archive when it is not a file of its own
    int32_t m_codePage = 1;
    int32_t m_current = -1;
    bool m_opened = false;
    int32_t m_deflateThreads = 0;
    bool m_durable = true;
};

}  // namespace qrvn
