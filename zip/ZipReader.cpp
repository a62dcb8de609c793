// The reading side of cZipArchive: OpenArchive and Extract.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/FileHandle.h"
#include "base/TextCodec.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn {

using namespace zipfmt;

namespace {

// Reads exactly n bytes at an offset; false on a short read or an error (errno set).
bool ReadAt(int fd, uint64_t at, size_t n, std::string& out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            errno = 0;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// Sequential reads of the central directory through one buffer.
class SeqReader {
  public:
    SeqReader(int fd, uint64_t at) : m_fd(fd), m_at(at) {}
    bool Read(size_t n, std::string& out) {
        out.clear();
        while (out.size() < n) {
            if (m_pos == m_buf.size()) {
                m_buf.resize(kBlock);
                const ssize_t r = ReadFull(m_fd, m_buf.data(), m_buf.size());
                if (r <= 0) return false;
                m_buf.resize(static_cast<size_t>(r));
                m_pos = 0;
            }
            const size_t take = std::min(n - out.size(), m_buf.size() - m_pos);
            out.append(m_buf, m_pos, take);
            m_pos += take;
        }
        return true;
    }
    bool Start() { return ::lseek(m_fd, static_cast<off_t>(m_at), SEEK_SET) >= 0; }

  private:
    int m_fd;
    uint64_t m_at;
    std::string m_buf;
    size_t m_pos = 0;
};

struct InflateStream {
    z_stream zs{};
    bool ready = false;
    ~InflateStream() {
        if (ready) inflateEnd(&zs);
    }
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
    const auto p = s.find(what);
    if (p != std::string::npos) s.replace(p, what.size(), with);
    return s;
}

std::string WithoutExtension(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

}  // namespace

std::string cZipArchive::DecodeName(const std::string& bytes, bool utf8) const {
    return utf8 ? text::ToValidUtf8(bytes) : DecodeCodePage(bytes, m_codePage);
}

bool cZipArchive::OpenArchive(const std::string& ArchiveFile) {
    m_lastError.clear();
    m_current = -1;
    m_opened = false;
    m_entries.clear();
    m_comment.clear();
    try {
        FileHandle f(::open(ArchiveFile.c_str(), O_RDONLY | O_CLOEXEC));
        auto fail = [&](const char* call) { Throw(FileErrorText(errno, ArchiveFile), call); };
        if (!f) fail("open");
        struct stat st {};
        if (::fstat(f.get(), &st) != 0) fail("fstat");
        const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // Archives without an end record (damaged or streamed) are not read.
        if (fileSize < 22) Throw("Invalid archive");

        // The end record must be followed exactly by its comment.
        const size_t tailLen = static_cast<size_t>(std::min<uint64_t>(fileSize, 22 + 10000));
        std::string tail;
        if (!ReadAt(f.get(), fileSize - tailLen, tailLen, tail)) fail("pread");
        std::optional<size_t> at;
        for (size_t k = 0; k <= tailLen - 22; ++k) {
            const size_t p = tailLen - 22 - k;
            if (Get32(tail, p) == kEndSig && Get16(tail, p + 20) == k) {
                at = p;
                break;
            }
        }
        if (!at) Throw("Invalid archive");
        const uint64_t endPos = fileSize - tailLen + *at;
        const std::string_view end(tail.data() + *at, 22);
        m_comment = DecodeCodePage(tail.substr(*at + 22), m_codePage);
        uint64_t count = Get16(end, 8);
        uint64_t cdOffset = Get32(end, 16);
        const bool wantZip64 = cdOffset == kMax32 || count == 0xFFFF || Get32(end, 12) == kMax32;
        if (wantZip64) {
            bool found = false;
            std::string loc, rec;
            if (endPos >= 76 && ReadAt(f.get(), endPos - 20, 20, loc) &&
                Get32(loc, 0) == kZip64LocatorSig && Get32(loc, 4) == Get16(end, 4) &&
                ReadAt(f.get(), Get64(loc, 8), 56, rec) && Get32(rec, 0) == kZip64EndSig) {
                count = Get64(rec, 24);
                cdOffset = Get64(rec, 48);
                found = true;
            }
            if (!found && cdOffset == kMax32) Throw("Invalid archive");
        }

        SeqReader cd(f.get(), cdOffset);
        if (!cd.Start()) fail("lseek");
        std::vector<Entry> entries;
        entries.reserve(static_cast<size_t>(std::min<uint64_t>(count, 65536)));
        std::string h, name, extra, comment;
        for (uint64_t n = 1; n <= count; ++n) {
            const std::string num = std::to_string(n);
            if (!cd.Read(46, h) || Get32(h, 0) != kCentralSig)
                Throw("Invalid archive. Entry " + num + " has invalid signature");
            Entry e;
            e.Flags = Get16(h, 8);
            e.Method = Get16(h, 10);
            e.DosTime = Get16(h, 12);
            e.DosDate = Get16(h, 14);
            e.Crc32 = Get32(h, 16);
            uint64_t csize = Get32(h, 20), size = Get32(h, 24), offset = Get32(h, 42);
            e.Attributes = Get32(h, 38);
            if (!cd.Read(Get16(h, 28), name) || !cd.Read(Get16(h, 30), extra) ||
                !cd.Read(Get16(h, 32), comment))
                Throw("Error reading archive");
            const bool utf8 = (e.Flags & kFlagUtf8) != 0;
            if (name.empty()) {
                Report("OpenArchive", "Invalid archive. Entry " + num + " has no filename", {});
                if (m_bCancel) throw Abort(m_lastError, {}, true);
                e.FileName = "[entry " + num + "]";
            } else {
                e.StoredName = DecodeName(name, utf8);
                e.FileName = SanitizeEntryName(e.StoredName);
            }
            e.Extra = extra;
            // Zip64: 8-byte values for exactly the fields that hold 0xFFFFFFFF, in order.
            for (size_t p = 0; p + 4 <= extra.size();) {
                const uint16_t tag = Get16(extra, p), len = Get16(extra, p + 2);
                if (tag == 0x0001 && len >= 8) {
                    size_t q = p + 4;
                    const size_t stop = std::min(extra.size(), p + 4 + len);
                    for (uint64_t* v : {&size, &csize, &offset}) {
                        if (*v != kMax32) continue;
                        if (q + 8 > stop) break;
                        *v = Get64(extra, q);
                        q += 8;
                    }
                    break;
                }
                p += 4 + len;
            }
            if (size > INT64_MAX || csize > INT64_MAX || offset > INT64_MAX)
                Throw("Invalid archive. Entry " + num + " has invalid signature");
            e.Size = static_cast<int64_t>(size);
            e.CompressedSize = static_cast<int64_t>(csize);
            e.Offset = static_cast<int64_t>(offset);
            e.Comment = DecodeName(comment, utf8);
            e.LastModified = FromDosDateTime(e.DosDate, e.DosTime);
            e.CheckByte =
                static_cast<uint8_t>((e.Flags & kFlagDescriptor) ? e.DosTime >> 8 : e.Crc32 >> 24);
            entries.push_back(std::move(e));
        }
        m_entries = std::move(entries);
        m_archivePath = ArchiveFile;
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

bool cZipArchive::Extract(const std::string& OutputTarget, const ExtractFilter& Filter,
                          const std::string& Password) {
    m_lastError.clear();
    m_current = -1;
    try {
        if (!m_opened) Throw("Archive not opened");
        FileHandle arc(::open(m_archivePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!arc) Throw(FileErrorText(errno, m_archivePath), "open");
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
        if (!folder.empty() && folder.back() != '/') folder += '/';

        bool any = false;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (Filter && !Filter(static_cast<int32_t>(i), m_entries[i].FileName)) continue;
            if (ExtractEntry(arc.get(), i, folder, pattern, Password)) any = true;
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

bool cZipArchive::ExtractEntry(int archive, size_t i, const std::string& folder,
                               const std::string& pattern, const std::string& password) {
    Entry& e = m_entries[i];
    m_current = static_cast<int32_t>(i);
    FileHandle dir, out;
    std::string tmpName;
    try {
        auto arcFail = [&](const char* call) { Throw(FileErrorText(errno, m_archivePath), call); };
        const std::string num = std::to_string(i + 1);
        std::string local;
        if (!ReadAt(archive, static_cast<uint64_t>(e.Offset), 30, local) ||
            Get32(local, 0) != kLocalSig)
            Throw("Invalid local header. Entry " + num + " has invalid signature");
        const uint64_t dataStart =
            static_cast<uint64_t>(e.Offset) + 30 + Get16(local, 26) + Get16(local, 28);

        bool stored = e.Method == 0;
        if (e.Method != 0 && e.Method != 8) {
            Report("Extract", "Unsupported compression method " + std::to_string(e.Method), {});
            if (m_bCancel) throw Abort(m_lastError, {}, true);
            stored = true;
        }

        std::string name = e.FileName;
        if (!pattern.empty()) {
            if (pattern.find("*.*") != std::string::npos)
                name = ReplaceFirst(pattern, "*.*", name);
            else if (pattern.find('*') != std::string::npos)
                name = ReplaceFirst(pattern, "*", WithoutExtension(name));
            else
                name = pattern;
        }
        std::string outPath = folder + name;
        bool skip = false;
        if (BeforeExtract) BeforeExtract(m_current, outPath, skip, m_bCancel);
        CheckCancel();
        if (skip) return false;

        // The target folder is the caller's; below it nothing follows a symbolic link,
        // so an entry can only land inside it.
        std::string root, rel;
        if (!folder.empty() && outPath.starts_with(folder)) {
            root = folder;
            rel = outPath.substr(folder.size());
        } else {
            const auto slash = outPath.rfind('/', outPath.size() >= 2 ? outPath.size() - 2 : 0);
            root = slash == std::string::npos ? std::string() : outPath.substr(0, slash + 1);
            rel = outPath.substr(root.size());
        }
        if (!MakeFolders(root, 0777)) Throw(FileErrorText(errno, root), "mkdir");
        dir = FileHandle(
            ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) Throw(FileErrorText(errno, root), "open");
        std::string leaf, walked = root;
        for (size_t p = 0; p < rel.size();) {
            const auto slash = rel.find('/', p);
            if (slash == std::string::npos) {
                leaf = rel.substr(p);
                break;
            }
            const std::string part = rel.substr(p, slash - p);
            p = slash + 1;
            if (part.empty() || part == ".") continue;
            walked += part + "/";
            if (part == "..") Throw(FileErrorText(EACCES, walked), "open");
            if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                Throw(FileErrorText(errno, walked), "mkdir");
            FileHandle next(
                ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) Throw(FileErrorText(errno, walked), "open");
            dir = std::move(next);
        }
        if (leaf == "." || leaf == "..") Throw(FileErrorText(EACCES, outPath), "open");

        uint32_t crc = crc32(0L, Z_NULL, 0);
        uint64_t written = 0;
        const uint64_t declared = static_cast<uint64_t>(e.Size);
        const uint64_t csize = static_cast<uint64_t>(e.CompressedSize);
        if (!leaf.empty()) {
            // A new file beside the target, renamed over it once it is complete, so a
            // failed entry neither leaves a partial file nor spoils an existing one.
            for (int attempt = 0; !out; ++attempt) {
                uint8_t rnd[6] = {};
                (void)m_provider.RandomBytes(rnd);
                char hex[16];
                std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2],
                              rnd[3], rnd[4], rnd[5]);
                tmpName = ".unzip-" + std::string(hex) + "-" + std::to_string(attempt) + ".part";
                out = FileHandle(::openat(dir.get(), tmpName.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          0666));
                if (!out) {
                    const int err = errno;
                    tmpName.clear();
                    if (err != EEXIST || attempt >= 100) Throw(FileErrorText(err, outPath), "open");
                }
            }
            auto outFail = [&](const char* call) { Throw(FileErrorText(errno, outPath), call); };
            auto emit = [&](const uint8_t* p, size_t n) {
                // Never write more than the entry declares.
                if (n > declared - written) Throw("Error decompressing");
                crc = crc32(crc, p, static_cast<uInt>(n));
                if (!WriteAll(out.get(), p, n)) outFail("write");
                written += n;
            };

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
                    if (csize < 12 || !ReadAt(archive, dataStart, 12, head))
                        Throw("Error reading archive");
                    cipher->Decrypt(reinterpret_cast<uint8_t*>(head.data()), 12);
                    if (static_cast<uint8_t>(head[11]) != e.CheckByte) Throw("Invalid password");
                    consumed = 12;
                }
                InflateStream is;
                if (!stored) {
                    if (inflateInit2(&is.zs, -MAX_WBITS) != Z_OK)
                        Throw("Cannot init inflate decompressor");
                    is.ready = true;
                }
                bool streamEnd = false;
                std::vector<uint8_t> in(kBlock), inflated(stored ? 0 : 4 * kBlock);
                if (::lseek(archive, static_cast<off_t>(dataStart + consumed), SEEK_SET) < 0)
                    arcFail("lseek");
                for (;;) {
                    RaiseProgress(static_cast<int64_t>(consumed), e.CompressedSize);
                    if (consumed >= csize) break;
                    const size_t want =
                        static_cast<size_t>(std::min<uint64_t>(kBlock, csize - consumed));
                    const ssize_t r = ReadFull(archive, in.data(), want);
                    if (r <= 0) Throw("Error reading archive");
                    const size_t n = static_cast<size_t>(r);
                    if (cipher) cipher->Decrypt(in.data(), n);
                    consumed += n;
                    if (stored) {
                        emit(in.data(), n);
                        continue;
                    }
                    if (streamEnd) continue;  // bytes after the end of the stream are ignored
                    is.zs.next_in = in.data();
                    is.zs.avail_in = static_cast<uInt>(n);
                    do {
                        is.zs.next_out = inflated.data();
                        is.zs.avail_out = static_cast<uInt>(inflated.size());
                        const int rc = inflate(&is.zs, Z_NO_FLUSH);
                        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                            Throw("Error decompressing");
                        emit(inflated.data(), inflated.size() - is.zs.avail_out);
                        if (rc == Z_STREAM_END) {
                            streamEnd = true;
                            break;
                        }
                        if (rc == Z_BUF_ERROR && is.zs.avail_out != 0) break;
                    } while (is.zs.avail_in > 0 || is.zs.avail_out == 0);
                }
                if (!stored && !streamEnd) Throw("Error decompressing");
            }
            if (written != declared) Throw("Error decompressing");
            if (crc != e.Crc32) Throw("CRC check failed");
            if (::fsync(out.get()) != 0) outFail("fsync");
            if (!out.Close()) outFail("close");
            if (::renameat(dir.get(), tmpName.c_str(), dir.get(), leaf.c_str()) != 0)
                outFail("rename");
            tmpName.clear();
            ::fsync(dir.get());
        } else {
            RaiseProgress(1, 1);
        }
        if (ExtractComplete) ExtractComplete(m_current, outPath);
        return true;
    } catch (const Abort& a) {
        if (!tmpName.empty()) ::unlinkat(dir.get(), tmpName.c_str(), 0);
        if (!a.Reported) Report("Extract", a.Description, a.Detail);
    } catch (...) {
        if (!tmpName.empty()) ::unlinkat(dir.get(), tmpName.c_str(), 0);
        ReportUnexpected("Extract");
    }
    return false;
}

}  // namespace qrvn
