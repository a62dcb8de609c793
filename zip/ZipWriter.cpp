// The writing side of cZipArchive: AddFile and CompressArchive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include "base/FileIo.h"
#include "base/SystemMessage.h"
#include "zip/Crc32.h"
#include "zip/ParallelDeflate.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn {

using namespace zipfmt;

namespace {

// These are the version-needed values 1.0, 2.0 and 4.5.
constexpr uint16_t kVersionStored = 10;
constexpr uint16_t kVersionDeflated = 20;
constexpr uint16_t kVersionZip64 = 45;

// Attribute bits as the DOS/Windows world knows them.
uint32_t AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return 0x10;
    uint32_t a = 0x20;
    if ((st.st_mode & S_IWUSR) == 0) a |= 0x01;
    return a;
}

// With Zip64, both 32-bit sizes are 0xFFFFFFFF and a 20-byte extra (tag 1, length 16, size then
// compressed size) comes before the caller's extra. The header is built twice per entry and
// rewritten in place, so both builds must have the same name, extra and zip64 flag to keep the
// same length.
std::string LocalHeader(uint16_t version, uint16_t flags, uint16_t method, uint16_t time,
                        uint16_t date, uint32_t crc, uint64_t csize, uint64_t size,
                        const std::string& name, bool zip64, const std::string& extra) {
    std::string h;
    h.reserve(30 + name.size() + 20 + extra.size());
    Put32(h, kLocalSig);
    Put16(h, version);
    Put16(h, flags);
    Put16(h, method);
    Put16(h, time);
    Put16(h, date);
    Put32(h, crc);
    Put32(h, zip64 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(csize));
    Put32(h, zip64 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(size));
    Put16(h, static_cast<uint16_t>(name.size()));
    Put16(h, static_cast<uint16_t>((zip64 ? 20 : 0) + extra.size()));
    h += name;
    if (zip64) {
        Put16(h, 0x0001);
        Put16(h, 16);
        Put64(h, size);
        Put64(h, csize);
    }
    h += extra;
    return h;
}

// For example, a deflated entry without Zip64 needs 20, and any Zip64 entry needs 45.
uint16_t VersionNeeded(bool zip64, uint16_t method) {
    return zip64 ? kVersionZip64 : method == 8 ? kVersionDeflated : kVersionStored;
}

// The descriptor is 16 bytes, or 24 with the 8-byte Zip64 sizes.
std::string DataDescriptor(uint32_t crc, uint64_t csize, uint64_t size, bool zip64) {
    std::string dd;
    Put32(dd, kDescriptorSig);
    Put32(dd, crc);
    if (zip64) {
        Put64(dd, csize);
        Put64(dd, size);
    } else {
        Put32(dd, static_cast<uint32_t>(csize));
        Put32(dd, static_cast<uint32_t>(size));
    }
    return dd;
}

// Owns a raw deflate state. ready is set only after deflateInit2 succeeds, so deflateEnd runs only
// on a started stream.
struct DeflateStream {
    z_stream zs{};
    bool ready = false;
    ~DeflateStream() {
        if (ready) deflateEnd(&zs);
    }
};

// One entry's data as it is written: its source, the running CRC and counts, and the
// cipher when it is encrypted.
struct EntryData {
    // Not owned; the caller's FileHandle closes it.
    int src = -1;
    const std::string* source = nullptr;  // its path, for messages
    int64_t total = 0;                    // the size AddFile saw, for progress
    PkwareCipher* cipher = nullptr;
    uint32_t crc = crc32(0L, Z_NULL, 0);
    // size counts source bytes read and csize counts bytes written after the local header. The
    // encryption header's 12 bytes are added afterwards.
    uint64_t size = 0, csize = 0;
};

}  // namespace

// The state of one CompressArchive call. For useUtf8 and useZip64, -1 forces the feature, 0
// forbids it and -2 decides per entry. highest is the largest version needed by any entry written,
// and central headers without a Zip64 extra report it. pos is the next write offset.
struct cZipArchive::Writer {
    Writer(cZipArchive& owner, std::string archive) : zip(owner), path(std::move(archive)) {}
    cZipArchive& zip;
    std::string path;
    IArchiveSink* sink = nullptr;
    uint64_t pos = 0;
    int level = 6;
    int useUtf8 = -2;
    int useZip64 = -2;
    uint16_t highest = kVersionStored;
    std::vector<uint8_t> in[2];
    std::vector<uint8_t> packed;
    std::vector<std::string> names;  // name bytes as written, per entry
    std::vector<std::string> comments;

    // errno must still hold the failing call's error when this runs.
    void Fail(const char* call) { zip.ThrowFile(errno, path, call); }
    // Advances pos. WriteAt below leaves pos alone, which is how local headers are patched after
    // their data.
    void Write(const void* p, size_t n) {
        if (!sink->WriteAt(pos, static_cast<const uint8_t*>(p), n)) Fail("write");
        pos += n;
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    void WriteAt(uint64_t at, const std::string& s) {
        if (!sink->WriteAt(at, reinterpret_cast<const uint8_t*>(s.data()), s.size()))
            Fail("pwrite");
    }
    // Only moves pos, so the following writes overwrite whatever lies from there on.
    void Seek(uint64_t at) { pos = at; }

    // 0 means the source has ended, and an error aborts the entry.
    size_t ReadSource(EntryData& d, std::vector<uint8_t>& buf) {
        const ssize_t n = ReadFull(d.src, buf.data(), buf.size());
        if (n < 0) zip.ThrowFile(errno, *d.source, "read");
        return static_cast<size_t>(n);
    }
    // Compressed (or stored) bytes of the entry, encrypted when it is.
    void WriteData(EntryData& d, uint8_t* p, size_t n) {
        if (d.cipher) d.cipher->Encrypt(p, n);
        Write(p, n);
        d.csize += n;
    }
    // Encodes the entry's name and comment for the records; true when they are UTF-8.
    bool EncodeTexts(const Entry& e, size_t i);
    PkwareCipher WriteEncryptionHeader(const Entry& e);
    FileHandle OpenSource(const Entry& e, uint64_t& size);
    // Deflates the source; the method the entry ends with (stored: nothing to deflate, or
    // mayStore and the deflated data came out larger).
    uint16_t Deflate(EntryData& d, int lvl, uint64_t srcSize, bool mayStore, uint64_t dataStart,
                     int32_t threadSetting);
    void Store(EntryData& d);
    void DeflateHere(EntryData& d, int level);
    void DeflateInParallel(EntryData& d, int level, unsigned threads, size_t blockSize);
    std::string CentralHeader(const Entry& e, size_t i) const;
    void WriteEndRecords(uint64_t cdStart, uint64_t count, const std::string& comment);
};

// A password is allowed only with strength 0, the traditional cipher. A trailing "/" marks a
// folder. A file is opened here only to check it and stat it, and it is opened again when the
// archive is written.
bool cZipArchive::AddFile(const std::string& File, const std::string& Name,
                          const std::string& Comment, std::string_view Password, int EncrStrength,
                          int Level) {
    m_lastError.clear();
    m_lastErrno = 0;
    try {
        if (!Password.empty() && EncrStrength != 0) Throw("Unsupported encryption");
        const bool folder = !File.empty() && File.back() == '/';
        struct stat st {};
        if (folder) {
            if (::stat(File.c_str(), &st) != 0) ThrowFile(errno, File, "stat");
        } else {
            FileHandle f(::open(File.c_str(), O_RDONLY | O_CLOEXEC));
            if (!f) ThrowFile(errno, File, "open");
            if (::fstat(f.get(), &st) != 0) ThrowFile(errno, File, "fstat");
            if (S_ISDIR(st.st_mode)) ThrowFile(EISDIR, File, "open");
        }
        std::string name = Name;
        if (name.empty()) {
            // The default name is the last path component, with a folder keeping its slash.
            // "/tmp/a/b/" gives "b/" and "/tmp/x.txt" gives "x.txt".
            const std::string trimmed = folder ? File.substr(0, File.size() - 1) : File;
            const auto slash = trimmed.rfind('/');
            name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
            if (folder) name += '/';
        }
        // Only queues the entry. Nothing is read until CompressArchive runs.
        return AddEntry(st, File, -1, name, Comment, Password, EncrStrength, Level);
    } catch (const Abort& a) {
        Report("AddFile", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("AddFile");
    }
    return false;
}

// The descriptor is only recorded, so it must stay open until CompressArchive. It is then
// duplicated and rewound to its start.
bool cZipArchive::AddOpenFile(int Fd, const std::string& Name, std::string_view Password,
                              int Level) {
    m_lastError.clear();
    m_lastErrno = 0;
    try {
        struct stat st {};
        if (::fstat(Fd, &st) != 0) ThrowFile(errno, Name, "fstat");
        if (!S_ISREG(st.st_mode)) ThrowFile(EISDIR, Name, "open");
        return AddEntry(st, Name, Fd, Name, {}, Password, 0, Level);
    } catch (const Abort& a) {
        Report("AddFile", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("AddFile");
    }
    return false;
}

// Builds a stat with the given Size and the current time. The Stream flag makes OpenSource take
// Size instead of fstat and skip the rewind, and it rules out the stored fallback because the data
// cannot be read twice.
bool cZipArchive::AddStream(int Fd, int64_t Size, const std::string& Name,
                            std::string_view Password, int Level) {
    m_lastError.clear();
    m_lastErrno = 0;
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    st.st_size = Size;
    st.st_mtime = std::time(nullptr);
    AddEntry(st, Name, Fd, Name, {}, Password, 0, Level);
    m_entries.back().Stream = true;
    return true;
}

// Records the entry for later. A negative Level means the archive's level, chosen in WriteEntry.
bool cZipArchive::AddEntry(const struct stat& st, const std::string& source, int fd,
                           const std::string& Name, const std::string& Comment,
                           std::string_view Password, int EncrStrength, int Level) {
    Entry e;
    const bool folder = S_ISDIR(st.st_mode);
    e.Attributes = folder ? 0x10 : AttributesOf(st);
    if (!folder) e.Size = st.st_size;
    ToDosDateTime(st.st_mtime, e.DosDate, e.DosTime, e.LastModified);
    e.FileName = Name;
    e.Comment = Comment;
    e.Password = Password;
    e.EncrStrength = static_cast<uint8_t>(EncrStrength);
    e.Level = Level;
    e.Source = source;
    e.SourceFd = fd;
    m_entries.push_back(std::move(e));
    return true;
}

namespace {

// Creates the folders above path one by one.
void CreateParents(const std::string& path, std::string& failure) {
    // The search starts at index 1, so the leading "/" of an absolute path is not taken as a
    // folder to create. "/a/b/c.zip" tries "/a" and then "/a/b". An existing folder is fine, an
    // existing non-folder is an error, and any other failure reports mkdir's errno.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
        const std::string dir = path.substr(0, p);
        if (::mkdir(dir.c_str(), 0777) == 0) continue;
        const int err = errno;
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            failure = "File already exists (" + dir + ")";
            return;
        }
        failure = FileErrorText(err, dir);
        return;
    }
}

}  // namespace

namespace {

// The archive as a file of its own, replacing whatever held its name.
class FileSink : public IArchiveSink {
  public:
    // m_durable adds an fsync before the close in Finish.
    FileSink(FileHandle fd, bool durable) : m_out(std::move(fd)), m_durable(durable) {}
    bool WriteAt(uint64_t at, const uint8_t* data, size_t n) override {
        return qrvn::WriteAt(m_out.get(), data, n, at);
    }
    bool Finish(uint64_t size) override {
        // A stored fallback may have left longer deflated data behind the last entry.
        if (::ftruncate(m_out.get(), static_cast<off_t>(size)) != 0) return false;
        // The caller may delete the source next: the archive must be on the disk first.
        if (m_durable && ::fsync(m_out.get()) != 0) return false;
        return m_out.Close();
    }

  private:
    FileHandle m_out;
    bool m_durable;
};

}  // namespace

bool cZipArchive::CompressArchive(const std::string& ArchiveFile, const std::string& Comment,
                                  int Level, int UseUtf8, int UseZip64) {
    m_lastError.clear();
    m_lastErrno = 0;
    m_current = -1;
    try {
        Writer w(*this, ArchiveFile);
        w.level = Level;
        w.useUtf8 = UseUtf8;
        w.useZip64 = UseZip64;
        std::string failure;
        CreateParents(ArchiveFile, failure);
        if (!failure.empty()) Throw(failure, "mkdir");
        // O_TRUNC reuses and empties a file that already has this name.
        FileHandle out(::open(ArchiveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!out) w.Fail("open");
        FileSink sink(std::move(out), m_durable);
        w.sink = &sink;
        WriteArchive(w, Comment);
        // Also makes the archive's folder entry durable.
        if (m_durable) SyncFolderOf(ArchiveFile);
        return true;
    } catch (const Abort& a) {
        Report("CompressArchive", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("CompressArchive");
    }
    m_current = -1;
    return false;
}

// Writes to a caller's sink, so no parent folders are created and no folder sync is done. Finish
// is still called on Sink.
bool cZipArchive::CompressArchive(IArchiveSink& Sink, const std::string& label,
                                  const std::string& Comment, int Level, int UseUtf8,
                                  int UseZip64) {
    m_lastError.clear();
    m_lastErrno = 0;
    m_current = -1;
    try {
        Writer w(*this, label);
        w.level = Level;
        w.useUtf8 = UseUtf8;
        w.useZip64 = UseZip64;
        w.sink = &Sink;
        WriteArchive(w, Comment);
        return true;
    } catch (const Abort& a) {
        Report("CompressArchive", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("CompressArchive");
    }
    m_current = -1;
    return false;
}

// Entries are written in order, then the central directory follows for every entry not skipped,
// flushed in chunks of about 64 KiB. The sink is finished with pos as the archive's final size.
void cZipArchive::WriteArchive(Writer& w, const std::string& Comment) {
    w.in[0].resize(kBlock);
    w.in[1].resize(kBlock);
    w.names.resize(m_entries.size());
    w.comments.resize(m_entries.size());

    for (size_t i = 0; i < m_entries.size(); ++i) WriteEntry(w, i);
    m_current = -1;

    const uint64_t cdStart = w.pos;
    uint64_t count = 0;
    std::string cd;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // A negative Offset marks an entry that BeforeCompress skipped.
        if (m_entries[i].Offset < 0) continue;
        cd += w.CentralHeader(m_entries[i], i);
        ++count;
        if (cd.size() >= kBlock) {
            w.Write(cd);
            cd.clear();
        }
    }
    w.Write(cd);
    if (count == 0) Throw("Empty archive");
    w.WriteEndRecords(cdStart, count, Comment);
    if (!w.sink->Finish(w.pos)) w.Fail("close");
}

// The Zip64 extra holds only the saturated fields, in the order size, compressed size, offset, at
// 8 bytes each. For example, a 5 GiB entry at a small offset gets length 16. When Zip64 is forced
// or the local header used it but nothing is saturated, the extra is just the tag with length 0.
std::string cZipArchive::Writer::CentralHeader(const Entry& e, size_t i) const {
    const uint64_t size = static_cast<uint64_t>(e.Size);
    const uint64_t csize = static_cast<uint64_t>(e.CompressedSize);
    const uint64_t offset = static_cast<uint64_t>(e.Offset);
    const bool bigSize = size >= kMax32, bigCsize = csize >= kMax32, bigOffset = offset >= kMax32;
    const bool needed = bigSize || bigCsize || bigOffset;
    if (needed && useZip64 == 0) zip.Throw("Missing Zip64 extension above 4GB limit");
    std::string x;
    // An entry written with Zip64 from its local header on says so here too.
    if (needed || useZip64 == -1 || e.LocalZip64) {
        Put16(x, 0x0001);
        Put16(x, static_cast<uint16_t>(8 * (bigSize + bigCsize + bigOffset)));
        if (bigSize) Put64(x, size);
        if (bigCsize) Put64(x, csize);
        if (bigOffset) Put64(x, offset);
    }
    const std::string& name = names[i];
    const std::string& comment = comments[i];
    std::string cd;
    Put32(cd, kCentralSig);
    Put16(cd, kVersionZip64);  // made by: 4.5, host 0
    // Central headers are built after all entries, so highest is the largest version needed in the
    // whole archive.
    Put16(cd, x.empty() ? highest : kVersionZip64);
    Put16(cd, e.Flags);
    Put16(cd, e.Method);
    Put16(cd, e.DosTime);
    Put16(cd, e.DosDate);
    Put32(cd, e.Crc32);
    // A field is saturated exactly when its 8-byte value is in the extra, and ">=" sends
    // 0xFFFFFFFF itself there too.
    Put32(cd, bigCsize ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(csize));
    Put32(cd, bigSize ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(size));
    Put16(cd, static_cast<uint16_t>(name.size()));
    Put16(cd, static_cast<uint16_t>(x.size() + e.Extra.size()));
    Put16(cd, static_cast<uint16_t>(comment.size()));
    Put16(cd, 0);  // disk number start
    Put16(cd, 0);  // internal attributes
    Put32(cd, e.Attributes);
    Put32(cd, bigOffset ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(offset));
    cd += name;
    cd += x;
    cd += e.Extra;
    cd += comment;
    return cd;
}

void cZipArchive::Writer::WriteEndRecords(uint64_t cdStart, uint64_t count,
                                          const std::string& archiveComment) {
    const uint64_t cdSize = pos - cdStart;
    // More than 65534 entries needs Zip64 because 0xFFFF is the value that sends readers to the
    // Zip64 records.
    const bool needed = count > 65534 || cdSize >= kMax32 || cdStart >= kMax32;
    if (needed && useZip64 == 0) zip.Throw("Missing Zip64 extension above 4GB limit");
    // The archive comment is always code-page text, which matches how the reader decodes it.
    const std::string comment = EncodeCodePage(archiveComment, zip.m_codePage);
    if (comment.size() > 0xFFFF) zip.Throw("Comment too long");
    std::string end;
    if (needed || useZip64 == -1) {
        const uint64_t z64At = pos;
        Put32(end, kZip64EndSig);
        // 44 is the record's 56 bytes minus the 12 bytes of signature and this size field.
        Put64(end, 44);
        Put16(end, kVersionZip64);
        Put16(end, kVersionZip64);
        Put32(end, 0);
        Put32(end, 0);
        Put64(end, count);
        Put64(end, count);
        Put64(end, cdSize);
        Put64(end, cdStart);
        Put32(end, kZip64LocatorSig);
        Put32(end, 0);
        // The locator points back at the Zip64 end record that starts at z64At.
        Put64(end, z64At);
        Put32(end, 1);  // total number of disks: unzip rejects the records with 0
    }
    // For example, 70000 entries are written as 0xFFFF in both count fields.
    const uint16_t count16 = count > 65534 ? 0xFFFF : static_cast<uint16_t>(count);
    Put32(end, kEndSig);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, count16);
    Put16(end, count16);
    Put32(end, cdSize >= kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(cdSize));
    Put32(end, cdStart >= kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(cdStart));
    Put16(end, static_cast<uint16_t>(comment.size()));
    end += comment;
    Write(end);
}

void cZipArchive::WriteEntry(Writer& w, size_t i) {
    Entry& e = m_entries[i];
    m_current = static_cast<int32_t>(i);
    // A negative entry level falls back to the archive's level. BeforeCompress may still change
    // the level or skip the entry.
    int32_t level = e.Level < 0 ? w.level : e.Level;
    bool skip = false;
    if (BeforeCompress) BeforeCompress(m_current, level, skip, m_bCancel);
    CheckCancel();
    if (skip) {
        // A skipped entry writes nothing and is left out of the central directory.
        e.Offset = -1;
        return;
    }
    // Clamped only after the handler, so any level it sets ends up between 0 and 9.
    level = std::clamp(level, 0, 9);
    // Either attribute bit 0x10 or 0x08 is treated as a folder, which has no source and no data.
    const bool isFolder = (e.Attributes & 0x18) != 0;

    uint64_t srcSize = 0;
    const FileHandle src = isFolder ? FileHandle() : w.OpenSource(e, srcSize);

    const bool utf8 = w.EncodeTexts(e, i);
    const std::string& name = w.names[i];
    const bool encrypt = !e.Password.empty();
    // Encrypted entries always use a data descriptor. The check byte then comes from the time,
    // which is known before the CRC is.
    const uint16_t flags = static_cast<uint16_t>((utf8 ? kFlagUtf8 : 0) |
                                                 (encrypt ? kFlagEncrypted | kFlagDescriptor : 0));
    if (w.useZip64 == 0 && srcSize >= kMax32) Throw("Missing Zip64 extension above 4GB limit");
    uint16_t method = (level > 0 && !isFolder) ? 8 : 0;
    // Unencrypted data that deflate makes larger is stored instead, when it can be read again.
    const bool mayStore = !encrypt && !e.Stream;
    const unsigned threads = DeflateThreads(m_deflateThreads);
    // The worst case counts deflate only when the stored fallback is not possible. The block size
    // is passed only when Deflate will take the parallel path, using the same test.
    const uint64_t most = EntryDataAtMost(
        srcSize, method == 8 && !mayStore, encrypt,
        threads > 1 && srcSize > DeflateBlockSize(threads) ? DeflateBlockSize(threads) : 0);
    // Zip64 is decided before any bytes are written, because the local header's length depends on
    // it and the header is later rewritten in place.
    const bool zip64 =
        w.useZip64 == -1 || (w.useZip64 == -2 && (srcSize >= kMax32 || most >= kMax32));
    e.LocalZip64 = zip64;

    e.Offset = static_cast<int64_t>(w.pos);
    // A placeholder header with CRC and sizes 0, the same length as the final one written at
    // e.Offset.
    w.Write(LocalHeader(VersionNeeded(zip64, method), flags, method, e.DosTime, e.DosDate, 0, 0, 0,
                        name, zip64, e.Extra));

    std::optional<PkwareCipher> cipher;
    // The encryption header directly follows the local header, and the returned cipher continues
    // into the data.
    if (encrypt) cipher.emplace(w.WriteEncryptionHeader(e));
    const uint64_t dataStart = w.pos;

    EntryData d;
    d.src = src.get();
    d.source = &e.Source;
    d.total = e.Size;
    d.cipher = cipher ? &*cipher : nullptr;
    if (!isFolder && method == 8)
        method = w.Deflate(d, level, srcSize, mayStore, dataStart, m_deflateThreads);
    else if (!isFolder)
        w.Store(d);
    // The compressed size includes the 12-byte encryption header.
    if (encrypt) d.csize += 12;
    // Checks the actual sizes once more, since data can come out larger than the worst case
    // allowed for.
    if (!zip64 && (d.size >= kMax32 || d.csize >= kMax32))
        Throw("Missing Zip64 extension above 4GB limit");

    e.Crc32 = d.crc;
    e.Size = static_cast<int64_t>(d.size);
    e.CompressedSize = static_cast<int64_t>(d.csize);
    e.Method = method;
    e.Flags = flags;
    // The descriptor follows the data, and its sizes are 8 bytes when the entry uses Zip64.
    if (flags & kFlagDescriptor) w.Write(DataDescriptor(d.crc, d.csize, d.size, zip64));
    const uint16_t version = VersionNeeded(zip64, method);
    // Patches the header in place without moving pos. Its CRC stays 0 when a descriptor carries
    // it.
    w.WriteAt(
        static_cast<uint64_t>(e.Offset),
        LocalHeader(version, flags, method, e.DosTime, e.DosDate,
                    (flags & kFlagDescriptor) ? 0 : d.crc, d.csize, d.size, name, zip64, e.Extra));
    w.highest = std::max(w.highest, version);
}

bool cZipArchive::Writer::EncodeTexts(const Entry& e, size_t i) {
    std::string name = e.FileName;
    // Backslashes become "/" before encoding, so both separators are stored as "/".
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool utf8 = useUtf8 == -1 || (useUtf8 == -2 && !FitsCodePage(name, zip.m_codePage));
    if (!utf8) name = EncodeCodePage(name, zip.m_codePage);
    std::string comment = utf8 ? e.Comment : EncodeCodePage(e.Comment, zip.m_codePage);
    // Checked after encoding because the code-page bytes may differ in length from the UTF-8 text.
    if (name.size() > 0xFFFF) zip.ThrowFile(ENAMETOOLONG, e.FileName);
    if (comment.size() > 0xFFFF) zip.Throw("Comment too long");
    names[i] = std::move(name);
    comments[i] = std::move(comment);
    return utf8;
}

// Eleven random bytes plus the check byte are encrypted as one 12-byte run. The returned cipher
// holds the key state after them, so the data encrypts as a continuation.
PkwareCipher cZipArchive::Writer::WriteEncryptionHeader(const Entry& e) {
    PkwareCipher cipher(e.Password);
    uint8_t head[12];
    const auto status = zip.m_provider.RandomBytes(std::span<uint8_t>(head, 11));
    if (status != crypto::kOk) zip.Throw(GetSystemMessage(status), "RandomBytes");
    // With a data descriptor the time, not the CRC, is the password check byte.
    head[11] = static_cast<uint8_t>(e.DosTime >> 8);
    cipher.Encrypt(head, sizeof head);
    Write(head, sizeof head);
    return cipher;
}

FileHandle cZipArchive::Writer::OpenSource(const Entry& e, uint64_t& size) {
    // A file given open is read through a copy of its descriptor, from its start.
    FileHandle src(e.SourceFd >= 0 ? ::fcntl(e.SourceFd, F_DUPFD_CLOEXEC, 0)
                                   : ::open(e.Source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!src) zip.ThrowFile(errno, e.Source, "open");
    // A stream is not rewound because it may not support seeking.
    if (e.SourceFd >= 0 && !e.Stream && ::lseek(src.get(), 0, SEEK_SET) < 0)
        zip.ThrowFile(errno, e.Source, "lseek");
    struct stat st {};
    if (::fstat(src.get(), &st) != 0) zip.ThrowFile(errno, e.Source, "fstat");
    // A stream's size is the one given to AddStream, and any other source's comes from fstat.
    size = static_cast<uint64_t>(e.Stream ? e.Size : st.st_size);
    ::posix_fadvise(src.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return src;
}

uint16_t cZipArchive::Writer::Deflate(EntryData& d, int lvl, uint64_t srcSize, bool mayStore,
                                      uint64_t dataStart, int32_t threadSetting) {
    const unsigned threads = DeflateThreads(threadSetting);
    const size_t blockSize = DeflateBlockSize(threads);
    // The parallel path runs only with more than one thread and more than one block of input.
    if (threads > 1 && srcSize > blockSize)
        DeflateInParallel(d, lvl, threads, blockSize);
    else
        DeflateHere(d, lvl);
    // An empty source reads and writes nothing, not even an empty deflate stream, so the entry is
    // stored with no data.
    if (d.size == 0 && d.csize == 0) return 0;
    // Deflate is kept unless the stored fallback is allowed and the output grew. For example, 1000
    // bytes that deflate to 1005 are stored instead.
    if (!mayStore || d.csize <= d.size) return 8;
    // Incompressible: store it instead, over the deflated bytes.
    if (::lseek(d.src, 0, SEEK_SET) < 0) zip.ThrowFile(errno, *d.source, "lseek");
    Seek(dataStart);
    d.crc = crc32(0L, Z_NULL, 0);
    d.size = d.csize = 0;
    Store(d);
    return 0;
}

void cZipArchive::Writer::Store(EntryData& d) {
    for (;;) {
        // Progress is raised before each read, so the last call reports the full size.
        zip.RaiseProgress(static_cast<int64_t>(d.size), d.total);
        const size_t n = ReadSource(d, in[0]);
        if (n == 0) break;
        d.crc = zipfmt::Crc32(d.crc, in[0].data(), static_cast<size_t>(n));
        WriteData(d, in[0].data(), n);
        d.size += n;
    }
}

void cZipArchive::Writer::DeflateHere(EntryData& d, int lvl) {
    DeflateStream ds;
    if (deflateInit2(&ds.zs, lvl, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        zip.Throw("Cannot init deflate compressor");
    ds.ready = true;
    // deflateBound for one 64 KiB input, rounded up to a multiple of 2048. A larger buffer is
    // never shrunk.
    const size_t bound = deflateBound(&ds.zs, kBlock);
    if (packed.size() < bound) packed.resize((bound + 2047) / 2048 * 2048);
    // One block of look-ahead tells the compressor which block is the last.
    int cur = 0;
    size_t curN = ReadSource(d, in[cur]);
    while (curN > 0) {
        const size_t nextN = ReadSource(d, in[1 - cur]);
        const bool last = nextN == 0;
        d.crc = zipfmt::Crc32(d.crc, in[cur].data(), curN);
        ds.zs.next_in = in[cur].data();
        ds.zs.avail_in = static_cast<uInt>(curN);
        int rc = Z_OK;
        do {
            ds.zs.next_out = packed.data();
            ds.zs.avail_out = static_cast<uInt>(packed.size());
            // Z_FINISH is used only with the last block, so the stream's final block is marked in
            // the same call that compresses it.
            rc = deflate(&ds.zs, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t produced = packed.size() - ds.zs.avail_out;
            // Z_BUF_ERROR is fatal only when finishing produced nothing, since otherwise it just
            // means no progress was possible.
            if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && last && produced == 0))
                zip.Throw("Error compressing");
            WriteData(d, packed.data(), produced);
        } while (ds.zs.avail_out == 0 || (last && rc != Z_STREAM_END));
        d.size += curN;
        zip.RaiseProgress(static_cast<int64_t>(d.size), d.total);
        cur = 1 - cur;
        curN = nextN;
    }
}

// read and written index a ring of pd.Slots() blocks. Blocks are written strictly in order, and
// the CRCs are joined with crc32_combine in that same order.
void cZipArchive::Writer::DeflateInParallel(EntryData& d, int lvl, unsigned threads,
                                            size_t blockSize) {
    ParallelDeflate pd(threads, blockSize, lvl);
    uint64_t read = 0, written = 0;  // blocks read from the source, blocks written
    auto writeNext = [&] {
        ParallelDeflate::Block& b = pd.At(written);
        if (!pd.Finish(written)) zip.Throw("Error compressing");
        d.crc = static_cast<uint32_t>(crc32_combine(d.crc, b.crc, static_cast<z_off_t>(b.dataLen)));
        WriteData(d, b.out.data(), b.outLen);
        ++written;
        // Progress in the same 64 KiB steps as the serial path.
        const uint64_t end = d.size + b.dataLen;
        // For example, with d.size 0 and a 200000-byte block, this reports 65536, 131072 and
        // 196608, then 200000 below.
        for (uint64_t at = (d.size / kBlock + 1) * kBlock; at < end; at += kBlock)
            zip.RaiseProgress(static_cast<int64_t>(at), d.total);
        d.size = end;
        zip.RaiseProgress(static_cast<int64_t>(d.size), d.total);
    };
    // A block is handed over once the next read shows whether it is the last.
    for (;;) {
        // The ring is full, so the oldest block is written before its slot is reused.
        if (read - written == pd.Slots()) writeNext();
        ParallelDeflate::Block& b = pd.At(read);
        const ssize_t n = ReadFull(d.src, b.Data(), pd.BlockSize());
        if (n < 0) zip.ThrowFile(errno, *d.source, "read");
        // At the end of input the previous block is marked last and submitted. If the source was
        // empty, nothing is submitted and nothing is written.
        if (n == 0) {
            if (read > 0) {
                pd.At(read - 1).last = true;
                pd.Submit(read - 1);
            }
            break;
        }
        b.dataLen = static_cast<size_t>(n);
        b.last = false;
        pd.PrimeFromPrevious(read);
        // The previous block is submitted only now, because this read shows it is not the last.
        if (read > 0) pd.Submit(read - 1);
        ++read;
    }
    while (written < read) writeNext();
}

}  // namespace qrvn
