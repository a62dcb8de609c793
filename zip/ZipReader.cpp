// The reading side of cZipArchive: OpenArchive and Extract.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "zip/Crc32.h"
#include "zip/ExtractTarget.h"
#include "zip/ReadAhead.h"
#include "zip/WriteBehind.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn {

using namespace zipfmt;

namespace {

// Sizes out to exactly n bytes before reading, so on success it holds just the requested range.
// Every caller treats false as a short or failed read.
bool ReadAt(IArchiveSource& source, uint64_t at, size_t n, std::string& out) {
    out.resize(n);
    return ReadExactly(source, at, reinterpret_cast<uint8_t*>(out.data()), n);
}

// Sequential reads of the central directory through one buffer.
class SeqReader {
  public:
    // m_at is the archive offset of the next refill. The buffer starts empty, so the first Read
    // fetches a block before it copies anything.
    SeqReader(IArchiveSource& source, uint64_t at) : m_source(source), m_at(at) {}
    // False when the archive ends first or cannot be read.
    bool Read(size_t n, std::string& out) {
        out.clear();
        while (out.size() < n) {
            // The buffer is used up, which is also the case at the start when both sizes are 0. It
            // is refilled with up to kBlock bytes from m_at. For example, a 100000-byte directory
            // at offset 0 is fetched as 65536 bytes and then 34464.
            if (m_pos == m_buf.size()) {
                const uint64_t size = m_source.Size();
                // A record that would run past the end of the archive fails here instead of coming
                // back short.
                if (m_at >= size) return false;
                const size_t len = static_cast<size_t>(std::min<uint64_t>(kBlock, size - m_at));
                if (!ReadAt(m_source, m_at, len, m_buf)) return false;
                m_at += len;
                m_pos = 0;
            }
            // Takes what is still needed or what is buffered, whichever is less. A record that
            // straddles two blocks is therefore pieced together from the tail of one block and the
            // head of the next.
            const size_t take = std::min(n - out.size(), m_buf.size() - m_pos);
            out.append(m_buf, m_pos, take);
            m_pos += take;
        }
        return true;
    }

  private:
    // Not owned; the source must outlive the reader.
    IArchiveSource& m_source;
    uint64_t m_at;
    // The block fetched last; m_pos is how much of it has been handed out.
    std::string m_buf;
    size_t m_pos = 0;
};

// Owns a raw inflate state. ready is set only after inflateInit2 succeeds, so the destructor never
// ends a stream that was never started.
struct InflateStream {
    z_stream zs{};
    bool ready = false;
    ~InflateStream() {
        if (ready) inflateEnd(&zs);
    }
};

// An empty path means the current folder. stat follows symbolic links, so a link to a folder also
// counts as one.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the first occurrence is replaced, so a pattern with two stars keeps the second one as it
// is.
std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
    const auto p = s.find(what);
    if (p != std::string::npos) s.replace(p, what.size(), with);
    return s;
}

// A dot counts only after the last slash. "a.b/c" is returned unchanged, while "dir/x.tar.gz"
// becomes "dir/x.tar".
std::string WithoutExtension(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

// The entry's name under a name pattern: "*.*" is the name, "*" the name without its
// extension, and a pattern without a star replaces it.
std::string PatternName(const std::string& pattern, const std::string& name) {
    // "*.*" is tested before "*" because the bare star would also match inside it. For example,
    // pattern "out_*.bak" with the name "docs/r.txt" gives "out_docs/r.bak".
    if (pattern.empty()) return name;
    if (pattern.find("*.*") != std::string::npos) return ReplaceFirst(pattern, "*.*", name);
    if (pattern.find('*') != std::string::npos)
        return ReplaceFirst(pattern, "*", WithoutExtension(name));
    return pattern;
}

// A new file beside the target, renamed over it once it is complete, so a failed entry
// neither leaves a partial file nor spoils an existing one.
class PartFile {
  public:
    // Tries hidden random names with O_EXCL, so an existing file is never opened or truncated, and
    // O_NOFOLLOW refuses a symbolic link left at the name. Only EEXIST is retried, for at most 101
    // attempts. The attempt number in the name keeps the names distinct even if the random bytes
    // repeat.
    PartFile(int folder, crypto::ICryptoProvider& random) : m_folder(folder) {
        for (int attempt = 0; !m_out; ++attempt) {
            uint8_t rnd[6] = {};
            (void)random.RandomBytes(rnd);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2],
                          rnd[3], rnd[4], rnd[5]);
            m_name = ".unzip-" + std::string(hex) + "-" + std::to_string(attempt) + ".part";
            m_out =
                FileHandle(::openat(m_folder, m_name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!m_out) {
                m_error = errno;
                // Cleared so the destructor never unlinks a name this object did not create.
                m_name.clear();
                if (m_error != EEXIST || attempt >= 100) return;
            }
        }
        // Success drops any EEXIST left over from earlier attempts.
        m_error = 0;
    }
    // Removes the part file whenever Commit did not rename it, for instance when decoding threw.
    ~PartFile() {
        if (!m_name.empty()) ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // errno of a failed creation, else 0.
    int Error() const { return m_error; }
    int get() const { return m_out.get(); }
    // Flushes, closes and renames the file to leaf; the name of the failed call, or null.
    const char* Commit(const std::string& leaf) {
        // The data is flushed before the rename, so the final name only ever refers to a complete
        // file.
        if (::fsync(m_out.get()) != 0) return "fsync";
        if (!m_out.Close()) return "close";
        if (::renameat(m_folder, m_name.c_str(), m_folder, leaf.c_str()) != 0) return "rename";
        // Cleared once renamed, so the destructor does not delete the finished file.
        m_name.clear();
        ::fsync(m_folder);
        return nullptr;
    }

  private:
    // A folder descriptor that is used but not closed here. It must stay open for the object's
    // lifetime.
    int m_folder;
    FileHandle m_out;
    std::string m_name;
    int m_error = 0;
};

}  // namespace

std::string cZipArchive::DecodeName(const std::string& bytes, bool utf8) const {
    return DecodeEntryText(bytes, utf8, m_codePage);
}

// Clears all state first, so a failed open leaves the archive unopened and empty. The file is open
// only while the directory is read. Extract reopens it by m_archivePath because m_source stays
// null.
bool cZipArchive::OpenArchive(const std::string& ArchiveFile) {
    m_lastError.clear();
    m_lastErrno = 0;
    m_current = -1;
    m_opened = false;
    m_source = nullptr;
    m_entries.clear();
    m_comment.clear();
    try {
        FileHandle f(::open(ArchiveFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!f) ThrowFile(errno, ArchiveFile, "open");
        struct stat st {};
        if (::fstat(f.get(), &st) != 0) ThrowFile(errno, ArchiveFile, "fstat");
        FileArchiveSource source(f.get(), static_cast<uint64_t>(st.st_size));
        ReadDirectory(source, ArchiveFile);
        m_archivePath = ArchiveFile;
        m_opened = true;
        return true;
    } catch (const Abort& a) {
        // An Abort that was already raised through the Error event is not reported a second time.
        if (!a.Reported) Report("OpenArchive", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("OpenArchive");
    }
    // Guarantees that no entries survive a failed open.
    m_entries.clear();
    return false;
}

// Keeps a pointer to Source, so the caller must keep it alive for as long as Extract may use it.
bool cZipArchive::OpenArchive(IArchiveSource& Source, const std::string& label) {
    m_lastError.clear();
    m_lastErrno = 0;
    m_current = -1;
    m_opened = false;
    m_source = nullptr;
    m_entries.clear();
    m_comment.clear();
    try {
        ReadDirectory(Source, label);
        m_archivePath = label;
        m_source = &Source;
        m_opened = true;
        return true;
    } catch (const Abort& a) {
        if (!a.Reported) Report("OpenArchive", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("OpenArchive");
    }
    m_entries.clear();
    return false;
}

// Entries are collected in a local vector and moved in only after every record has been read. A
// failure partway through therefore leaves m_entries empty. The reserve is capped at 65536 because
// count comes from the archive and may be huge or false.
void cZipArchive::ReadDirectory(IArchiveSource& source, const std::string& label) {
    uint64_t count = 0, cdOffset = 0;
    FindDirectory(source, label, count, cdOffset);
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(std::min<uint64_t>(count, 65536)));
    SeqReader cd(source, cdOffset);
    std::string fixed, name, extra, comment;
    // n counts from 1 because it only numbers entries in messages.
    for (uint64_t n = 1; n <= count; ++n) {
        const std::string num = std::to_string(n);
        CentralRecord c;
        // Central records lie back to back, so each record's fixed part, name, extra and comment
        // are read in that order from one sequential reader.
        if (!cd.Read(CentralRecord::kSize, fixed) || !c.Read(fixed))
            Throw("Invalid archive. Entry " + num + " has invalid signature");
        if (!cd.Read(c.NameLength, name) || !cd.Read(c.ExtraLength, extra) ||
            !cd.Read(c.CommentLength, comment))
            Throw("Error reading archive");
        entries.push_back(DirectoryEntry(c, name, extra, comment, num));
    }
    m_entries = std::move(entries);
}

void cZipArchive::FindDirectory(IArchiveSource& source, const std::string& path, uint64_t& count,
                                uint64_t& cdOffset) {
    const uint64_t fileSize = source.Size();
    // Archives without an end record (damaged or streamed) are not read.
    if (fileSize < EndRecord::kSize) Throw("Invalid archive");

    // The end record must be followed exactly by its comment.
    const size_t tailLen =
        static_cast<size_t>(std::min<uint64_t>(fileSize, EndRecord::kSize + 10000));
    std::string tail;
    if (!ReadAt(source, fileSize - tailLen, tailLen, tail)) ThrowFile(errno, path, "pread");
    EndRecord end;
    std::optional<size_t> at;
    // Scans from the last possible position toward the front. k is the number of bytes after the
    // candidate record, and it must equal that record's CommentLength. A record with a 5-byte
    // comment is found at tailLen - 27 when k = 5. The earlier size check keeps tailLen - 22 from
    // going below zero.
    for (size_t k = 0; k <= tailLen - EndRecord::kSize; ++k) {
        const size_t p = tailLen - EndRecord::kSize - k;
        if (end.Read(std::string_view(tail).substr(p)) && end.CommentLength == k) {
            at = p;
            break;
        }
    }
    if (!at) Throw("Invalid archive");
    // The absolute offset of the end record, used to find the Zip64 locator just in front of it.
    const uint64_t endPos = fileSize - tailLen + *at;
    // The archive comment carries no UTF-8 flag, so it is always decoded from the code page.
    m_comment = DecodeCodePage(tail.substr(*at + EndRecord::kSize), m_codePage);
    count = end.Entries;
    cdOffset = end.DirectoryOffset;
    // The Zip64 records are consulted only when one of the 32-bit fields is saturated at
    // 0xFFFFFFFF or the count at 0xFFFF.
    if (cdOffset != kMax32 && count != 0xFFFF && end.DirectorySize != kMax32) return;

    std::string bytes;
    Zip64Locator loc;
    Zip64EndRecord z64;
    // 76 is the 20-byte locator plus the 56-byte Zip64 end record that must both fit in front of
    // the end record. The locator's disk must match the end record's disk.
    if (endPos >= 76 && ReadAt(source, endPos - Zip64Locator::kSize, Zip64Locator::kSize, bytes) &&
        loc.Read(bytes) && loc.Disk == end.Disk &&
        ReadAt(source, loc.EndOffset, Zip64EndRecord::kSize, bytes) && z64.Read(bytes)) {
        count = z64.Entries;
        cdOffset = z64.DirectoryOffset;
    } else if (cdOffset == kMax32) {
        Throw("Invalid archive");
    }
}

// c is taken by value, so ApplyZip64 widens a private copy.
cZipArchive::Entry cZipArchive::DirectoryEntry(CentralRecord c, const std::string& name,
                                               const std::string& extra, const std::string& comment,
                                               const std::string& num) {
    Entry e;
    e.Flags = c.Flags;
    e.Method = c.Method;
    e.DosTime = c.DosTime;
    e.DosDate = c.DosDate;
    e.Crc32 = c.Crc32;
    e.Attributes = c.Attributes;
    const bool utf8 = (e.Flags & kFlagUtf8) != 0;
    // A missing name is reported but is not fatal. The entry is kept as "[entry N]" unless
    // cancellation is set after the report, in which case opening stops with the error marked as
    // already reported.
    if (name.empty()) {
        Report("OpenArchive", "Invalid archive. Entry " + num + " has no filename", {});
        if (m_bCancel) throw Abort(m_lastError, {}, true);
        e.FileName = "[entry " + num + "]";
    } else {
        e.StoredName = DecodeName(name, utf8);
        // FileName is the sanitized path used for extraction, while StoredName keeps the decoded
        // text as it was stored.
        e.FileName = SanitizeEntryName(e.StoredName);
    }
    e.Extra = extra;
    c.ApplyZip64(extra);
    // Entry keeps these values as int64_t, so anything above INT64_MAX would turn negative.
    if (c.Size > INT64_MAX || c.CompressedSize > INT64_MAX || c.Offset > INT64_MAX)
        Throw("Invalid archive. Entry " + num + " has invalid signature");
    e.Size = static_cast<int64_t>(c.Size);
    e.CompressedSize = static_cast<int64_t>(c.CompressedSize);
    e.Offset = static_cast<int64_t>(c.Offset);
    e.Comment = DecodeName(comment, utf8);
    e.LastModified = FromDosDateTime(e.DosDate, e.DosTime);
    // The password check byte is the high byte of the DOS time when a data descriptor is used,
    // otherwise the high byte of the CRC. For example, a CRC of 0xA1B2C3D4 gives 0xA1, and a
    // DosTime of 0x7C21 gives 0x7C.
    e.CheckByte =
        static_cast<uint8_t>((e.Flags & kFlagDescriptor) ? e.DosTime >> 8 : e.Crc32 >> 24);
    return e;
}

bool cZipArchive::Extract(const std::string& OutputTarget, const ExtractFilter& Filter,
                          std::string_view Password) {
    m_lastError.clear();
    m_lastErrno = 0;
    m_current = -1;
    try {
        if (!m_opened) Throw("Archive not opened");
        FileHandle arc;
        std::optional<FileArchiveSource> file;
        // An archive opened by path is reopened here for this call and closed again when arc goes
        // out of scope.
        if (!m_source) {
            arc = FileHandle(::open(m_archivePath.c_str(), O_RDONLY | O_CLOEXEC));
            struct stat st {};
            if (!arc || ::fstat(arc.get(), &st) != 0) ThrowFile(errno, m_archivePath, "open");
            file.emplace(arc.get(), static_cast<uint64_t>(st.st_size));
        }
        IArchiveSource& source = m_source ? *m_source : *file;
        std::string folder = OutputTarget, pattern;
        if (!folder.empty() && !IsFolder(folder)) {
            const auto slash = folder.rfind('/');
            const std::string parent =
                slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
            if (IsFolder(parent)) {
                pattern = folder.substr(parent.size());
                folder = parent;
            }
        }
        // The trailing slash lets folder + name form a path directly.
        if (!folder.empty() && folder.back() != '/') folder += '/';

        bool any = false;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (Filter && !Filter(static_cast<int32_t>(i), m_entries[i].FileName)) continue;
            // Each entry reports its own failure, so one bad entry does not stop the rest unless
            // cancellation is set.
            if (ExtractEntry(source, i, folder, pattern, Password)) any = true;
            if (m_bCancel) break;
        }
        m_current = -1;
        // A cancelled extraction is never a success, whatever it finished before.
        return any && !m_bCancel;
    } catch (const Abort& a) {
        Report("Extract", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("Extract");
    }
    m_current = -1;
    return false;
}

// Uses the local header's own name and extra lengths, which may differ from those in the central
// record.
uint64_t cZipArchive::LocalDataStart(IArchiveSource& archive, size_t i) {
    const Entry& e = m_entries[i];
    std::string bytes;
    LocalRecord local;
    if (!ReadAt(archive, static_cast<uint64_t>(e.Offset), LocalRecord::kSize, bytes) ||
        !local.Read(bytes))
        Throw("Invalid local header. Entry " + std::to_string(i + 1) + " has invalid signature");
    return static_cast<uint64_t>(e.Offset) + LocalRecord::kSize + local.NameLength +
           local.ExtraLength;
}

bool cZipArchive::ExtractEntry(IArchiveSource& archive, size_t i, const std::string& folder,
                               const std::string& pattern, std::string_view password) {
    const Entry& e = m_entries[i];
    m_current = static_cast<int32_t>(i);
    try {
        const uint64_t dataStart = LocalDataStart(archive, i);
        bool stored = e.Method == 0;
        // An unknown method is reported. Unless that report leads to cancellation, the entry's
        // bytes are copied as if they were stored.
        if (e.Method != 0 && e.Method != 8) {
            Report("Extract", "Unsupported compression method " + std::to_string(e.Method), {});
            if (m_bCancel) throw Abort(m_lastError, {}, true);
            stored = true;
        }

        std::string outPath = folder + PatternName(pattern, e.FileName);
        bool skip = false;
        if (BeforeExtract) BeforeExtract(m_current, outPath, skip, m_bCancel);
        CheckCancel();
        // A skipped entry returns false, so it does not count toward Extract's success.
        if (skip) return false;

        ExtractTarget target = OpenExtractTarget(folder, outPath);
        if (target.Error != 0) ThrowFile(target.Error, target.FailedPath, target.Call);
        // An empty Leaf marks a folder entry. The folders were already created while the target
        // was opened.
        if (target.Leaf.empty()) {
            RaiseProgress(1, 1);  // a folder entry: the walk made it
        } else {
            // The part file is created in the target's own folder, so Commit's rename never
            // crosses folders.
            PartFile out(target.Folder.get(), m_provider);
            if (out.Error() != 0) ThrowFile(out.Error(), outPath, "open");
            DecodeEntry(archive, dataStart, e, stored, password, out.get(), outPath);
            // Commit names the call that failed, and errno still holds that call's error.
            if (const char* call = out.Commit(target.Leaf)) ThrowFile(errno, outPath, call);
        }
        if (ExtractComplete) ExtractComplete(m_current, outPath);
        return true;
    } catch (const Abort& a) {
        if (!a.Reported) Report("Extract", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("Extract");
    }
    return false;
}

void cZipArchive::DecodeEntry(IArchiveSource& archive, uint64_t dataStart, const Entry& e,
                              bool stored, std::string_view password, int out,
                              const std::string& outPath) {
    // declared is the size from the central directory. Both output paths refuse to go past it.
    const uint64_t declared = static_cast<uint64_t>(e.Size);
    const uint64_t csize = static_cast<uint64_t>(e.CompressedSize);
    // A second thread pays off only for an entry of some size; small ones stay on this one.
    const bool pipelined = csize > 4 * kBlock;
    uint32_t crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    // Used only for stored data. Inflated output is written and checksummed by WriteBehind.
    auto emit = [&](const uint8_t* p, size_t n) {
        // Never write more than the entry declares.
        if (n > declared - written) Throw("Error decompressing");
        crc = zipfmt::Crc32(crc, p, n);
        if (!WriteAll(out, p, n)) ThrowFile(errno, outPath, "write");
        written += n;
    };

    // An empty entry reads nothing. It passes only if the declared size is 0 and the stored CRC
    // equals the CRC of no bytes.
    if (csize == 0) {
        RaiseProgress(1, 1);
    } else {
        uint64_t consumed = 0;
        std::optional<PkwareCipher> cipher;
        if (e.Flags & kFlagEncrypted) {
            RaiseProgress(0, e.CompressedSize);
            if (e.Flags & kFlagStrong) Throw("Unsupported encryption");
            if (password.empty()) Throw("Password required");
            cipher.emplace(password);
            std::string head;
            // Decrypting the 12-byte header advances the cipher keys. The same cipher object is
            // then handed to ReadAhead, so the data decrypts as a continuation of that stream.
            if (csize < 12 || !ReadAt(archive, dataStart, 12, head)) Throw("Error reading archive");
            cipher->Decrypt(reinterpret_cast<uint8_t*>(head.data()), 12);
            // The last decrypted header byte must equal CheckByte, otherwise the password is taken
            // as wrong.
            if (static_cast<uint8_t>(head[11]) != e.CheckByte) Throw("Invalid password");
            consumed = 12;
        }
        InflateStream is;
        if (!stored) {
            // Negative window bits select raw deflate data with no zlib header.
            if (inflateInit2(&is.zs, -MAX_WBITS) != Z_OK) Throw("Cannot init inflate decompressor");
            is.ready = true;
        }
        bool streamEnd = false;
        // Inflated bytes are summed and written behind the inflater.
        WriteBehind behind(out, stored ? 0 : 16 * kBlock, 4, pipelined && !stored);
        auto writeFailed = [&] { ThrowFile(behind.Error(), outPath, "write"); };
        // Reads only the bytes after the encryption header, decrypting as it goes when a cipher is
        // given.
        ReadAhead ahead(archive, dataStart + consumed, csize - consumed,
                        cipher ? &*cipher : nullptr, 4 * kBlock, 4, pipelined);
        for (;;) {
            // Progress is raised before the end check, so the last call reports consumed equal to
            // the compressed size.
            RaiseProgress(static_cast<int64_t>(consumed), e.CompressedSize);
            if (consumed >= csize) break;
            std::span<uint8_t> in;
            if (!ahead.Next(in)) Throw("Error reading archive");
            consumed += in.size();
            if (stored) {
                emit(in.data(), in.size());
                continue;
            }
            if (streamEnd) continue;  // bytes after the end of the stream are ignored
            is.zs.next_in = in.data();
            is.zs.avail_in = static_cast<uInt>(in.size());
            // Inflation repeats while input remains or while the output buffer came back full,
            // since a full buffer can mean more output is pending.
            do {
                const std::span<uint8_t> buf = behind.Free();
                is.zs.next_out = buf.data();
                is.zs.avail_out = static_cast<uInt>(buf.size());
                const int rc = inflate(&is.zs, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    Throw("Error decompressing");
                const size_t n = buf.size() - is.zs.avail_out;
                // Never write more than the entry declares.
                if (n > declared - written) Throw("Error decompressing");
                written += n;
                behind.Submit(n);
                if (behind.Failed()) writeFailed();
                if (rc == Z_STREAM_END) {
                    streamEnd = true;
                    break;
                }
                // Z_BUF_ERROR with room still left in the output means inflate needs more input,
                // so the next chunk is read.
                if (rc == Z_BUF_ERROR && is.zs.avail_out != 0) break;
            } while (is.zs.avail_in > 0 || is.zs.avail_out == 0);
        }
        // Input ran out before the deflate stream ended, which means the data is truncated.
        if (!stored && !streamEnd) Throw("Error decompressing");
        if (!behind.Finish()) writeFailed();
        // Deflated data gets its CRC from the writer side. Stored data keeps the CRC that emit
        // accumulated.
        if (!stored) crc = behind.Crc();
    }
    // The written size must match exactly, so both short and over-long data fail here.
    if (written != declared) Throw("Error decompressing");
    if (crc != e.Crc32) Throw("CRC check failed");
}

}  // namespace qrvn
