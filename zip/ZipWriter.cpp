// The writing side of cZipArchive: AddFile and CompressArchive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <vector>

#include "base/FileHandle.h"
#include "base/SystemMessage.h"
#include "zip/ParallelDeflate.h"
#include "zip/ZipFormat.h"
#include "zip/cZipArchive.h"

namespace qrvn {

using namespace zipfmt;

namespace {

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

struct DeflateStream {
    z_stream zs{};
    bool ready = false;
    ~DeflateStream() {
        if (ready) deflateEnd(&zs);
    }
};

}  // namespace

struct cZipArchive::Writer {
    Writer(cZipArchive& owner, std::string archive) : zip(owner), path(std::move(archive)) {}
    cZipArchive& zip;
    std::string path;
    FileHandle out;
    uint64_t pos = 0;
    int level = 6;
    int useUtf8 = -2;
    int useZip64 = -2;
    uint16_t highest = kVersionStored;
    std::vector<uint8_t> in[2];
    std::vector<uint8_t> packed;
    std::vector<std::string> names;  // name bytes as written, per entry
    std::vector<std::string> comments;

    void Fail(const char* call) { zip.Throw(FileErrorText(errno, path), call); }
    void Write(const void* p, size_t n) {
        if (!WriteAll(out.get(), p, n)) Fail("write");
        pos += n;
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    void WriteAt(uint64_t at, const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const ssize_t w = ::pwrite(out.get(), s.data() + done, s.size() - done,
                                       static_cast<off_t>(at + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) Fail("pwrite");
            done += static_cast<size_t>(w);
        }
    }
    void Seek(uint64_t at) {
        if (::lseek(out.get(), static_cast<off_t>(at), SEEK_SET) < 0) Fail("lseek");
        pos = at;
    }
};

bool cZipArchive::AddFile(const std::string& File, const std::string& Name,
                          const std::string& Comment, const std::string& Password, int EncrStrength,
                          int Level) {
    m_lastError.clear();
    try {
        if (!Password.empty() && EncrStrength != 0) Throw("Unsupported encryption");
        Entry e;
        const bool folder = !File.empty() && File.back() == '/';
        struct stat st {};
        if (folder) {
            if (::stat(File.c_str(), &st) != 0) Throw(FileErrorText(errno, File), "stat");
            e.Attributes = 0x10;
        } else {
            FileHandle f(::open(File.c_str(), O_RDONLY | O_CLOEXEC));
            if (!f) Throw(FileErrorText(errno, File), "open");
            if (::fstat(f.get(), &st) != 0) Throw(FileErrorText(errno, File), "fstat");
            if (S_ISDIR(st.st_mode)) Throw(FileErrorText(EISDIR, File), "open");
            e.Attributes = AttributesOf(st);
            e.Size = st.st_size;
        }
        ToDosDateTime(st.st_mtime, e.DosDate, e.DosTime, e.LastModified);
        if (!Name.empty()) {
            e.FileName = Name;
        } else {
            const std::string trimmed = folder ? File.substr(0, File.size() - 1) : File;
            const auto slash = trimmed.rfind('/');
            e.FileName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
            if (folder) e.FileName += '/';
        }
        e.Comment = Comment;
        e.Password = Password;
        e.EncrStrength = static_cast<uint8_t>(EncrStrength);
        e.Level = Level;
        e.Source = File;
        m_entries.push_back(std::move(e));
        return true;
    } catch (const Abort& a) {
        Report("AddFile", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("AddFile");
    }
    return false;
}

namespace {

// Creates the folders above path one by one.
void CreateParents(const std::string& path, std::string& failure) {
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

bool cZipArchive::CompressArchive(const std::string& ArchiveFile, const std::string& Comment,
                                  int Level, int UseUtf8, int UseZip64) {
    m_lastError.clear();
    m_current = -1;
    try {
        Writer w(*this, ArchiveFile);
        w.level = Level;
        w.useUtf8 = UseUtf8;
        w.useZip64 = UseZip64;
        w.in[0].resize(kBlock);
        w.in[1].resize(kBlock);
        w.names.resize(m_entries.size());
        w.comments.resize(m_entries.size());

        std::string failure;
        CreateParents(ArchiveFile, failure);
        if (!failure.empty()) Throw(failure, "mkdir");
        w.out =
            FileHandle(::open(ArchiveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!w.out) w.Fail("open");

        for (size_t i = 0; i < m_entries.size(); ++i) WriteEntry(w, i);
        m_current = -1;

        // Central directory.
        const uint64_t cdStart = w.pos;
        uint64_t count = 0;
        std::string cd;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.Offset < 0) continue;
            const uint64_t size = static_cast<uint64_t>(e.Size);
            const uint64_t csize = static_cast<uint64_t>(e.CompressedSize);
            const uint64_t offset = static_cast<uint64_t>(e.Offset);
            const bool bigSize = size >= kMax32, bigCsize = csize >= kMax32,
                       bigOffset = offset >= kMax32;
            const bool needed = bigSize || bigCsize || bigOffset;
            if (needed && UseZip64 == 0) Throw("Missing Zip64 extension above 4GB limit");
            std::string x;
            if (needed || UseZip64 == -1) {
                Put16(x, 0x0001);
                Put16(x, static_cast<uint16_t>(8 * (bigSize + bigCsize + bigOffset)));
                if (bigSize) Put64(x, size);
                if (bigCsize) Put64(x, csize);
                if (bigOffset) Put64(x, offset);
            }
            const std::string& name = w.names[i];
            const std::string& comment = w.comments[i];
            Put32(cd, kCentralSig);
            Put16(cd, kVersionZip64);  // made by: 4.5, host 0
            Put16(cd, x.empty() ? w.highest : kVersionZip64);
            Put16(cd, e.Flags);
            Put16(cd, e.Method);
            Put16(cd, e.DosTime);
            Put16(cd, e.DosDate);
            Put32(cd, e.Crc32);
            Put32(cd, bigCsize ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(csize));
            Put32(cd, bigSize ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(size));
            Put16(cd, static_cast<uint16_t>(name.size()));
            Put16(cd, static_cast<uint16_t>(x.size() + e.Extra.size()));
            Put16(cd, static_cast<uint16_t>(comment.size()));
            Put16(cd, 0);
            Put16(cd, 0);
            Put32(cd, e.Attributes);
            Put32(cd, bigOffset ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(offset));
            cd += name;
            cd += x;
            cd += e.Extra;
            cd += comment;
            ++count;
            if (cd.size() >= kBlock) {
                w.Write(cd);
                cd.clear();
            }
        }
        w.Write(cd);
        if (count == 0) Throw("Empty archive");

        // End records.
        const uint64_t cdSize = w.pos - cdStart;
        const bool needed = count > 65534 || cdSize >= kMax32 || cdStart >= kMax32;
        if (needed && UseZip64 == 0) Throw("Missing Zip64 extension above 4GB limit");
        const std::string comment = EncodeCodePage(Comment, m_codePage);
        if (comment.size() > 0xFFFF) Throw("Comment too long");
        std::string end;
        if (needed || UseZip64 == -1) {
            const uint64_t z64At = w.pos;
            Put32(end, kZip64EndSig);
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
            Put64(end, z64At);
            Put32(end, 1);  // total number of disks: unzip rejects the records with 0
        }
        const uint16_t count16 = count > 65534 ? 0xFFFF : static_cast<uint16_t>(count);
        Put32(end, kEndSig);
        Put16(end, 0);
        Put16(end, 0);
        Put16(end, count16);
        Put16(end, count16);
        Put32(end,
              cdSize >= kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(cdSize));
        Put32(end,
              cdStart >= kMax32 ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(cdStart));
        Put16(end, static_cast<uint16_t>(comment.size()));
        end += comment;
        w.Write(end);

        // A stored fallback may have left longer deflated data behind the last entry.
        if (::ftruncate(w.out.get(), static_cast<off_t>(w.pos)) != 0) w.Fail("ftruncate");
        // The caller may delete the source next: the archive must be on the disk first.
        if (::fsync(w.out.get()) != 0) w.Fail("fsync");
        if (!w.out.Close()) w.Fail("close");
        SyncFolderOf(ArchiveFile);
        return true;
    } catch (const Abort& a) {
        Report("CompressArchive", a.Description, a.Detail);
    } catch (...) {
        ReportUnexpected("CompressArchive");
    }
    m_current = -1;
    return false;
}

void cZipArchive::WriteEntry(Writer& w, size_t i) {
    Entry& e = m_entries[i];
    m_current = static_cast<int32_t>(i);
    int32_t level = e.Level < 0 ? w.level : e.Level;
    bool skip = false;
    if (BeforeCompress) BeforeCompress(m_current, level, skip, m_bCancel);
    CheckCancel();
    if (skip) {
        e.Offset = -1;
        return;
    }
    level = std::clamp(level, 0, 9);
    const bool isFolder = (e.Attributes & 0x18) != 0;

    FileHandle src;
    uint64_t srcSize = 0;
    auto srcFail = [&](const char* call) { Throw(FileErrorText(errno, e.Source), call); };
    if (!isFolder) {
        src = FileHandle(::open(e.Source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!src) srcFail("open");
        struct stat st {};
        if (::fstat(src.get(), &st) != 0) srcFail("fstat");
        srcSize = static_cast<uint64_t>(st.st_size);
        ::posix_fadvise(src.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    std::string name = e.FileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool utf8 = w.useUtf8 == -1 || (w.useUtf8 == -2 && !FitsCodePage(name, m_codePage));
    if (!utf8) name = EncodeCodePage(name, m_codePage);
    std::string comment = utf8 ? e.Comment : EncodeCodePage(e.Comment, m_codePage);
    if (name.size() > 0xFFFF) Throw(FileErrorText(ENAMETOOLONG, e.FileName));
    if (comment.size() > 0xFFFF) Throw("Comment too long");
    w.names[i] = name;
    w.comments[i] = comment;

    const bool encrypt = !e.Password.empty();
    uint16_t flags = static_cast<uint16_t>((utf8 ? kFlagUtf8 : 0) |
                                           (encrypt ? kFlagEncrypted | kFlagDescriptor : 0));
    if (w.useZip64 == 0 && srcSize >= kMax32) Throw("Missing Zip64 extension above 4GB limit");
    const bool zip64 = w.useZip64 == -1 || srcSize >= kMax32;
    uint16_t method = (level > 0 && !isFolder) ? 8 : 0;

    e.Offset = static_cast<int64_t>(w.pos);
    const uint16_t provisional = zip64         ? kVersionZip64
                                 : method == 8 ? kVersionDeflated
                                               : kVersionStored;
    w.Write(LocalHeader(provisional, flags, method, e.DosTime, e.DosDate, 0, 0, 0, name, zip64,
                        e.Extra));

    std::optional<PkwareCipher> cipher;
    if (encrypt) {
        cipher.emplace(e.Password);
        uint8_t head[12];
        const auto status = m_provider.RandomBytes(std::span<uint8_t>(head, 11));
        if (status != crypto::kOk) Throw(GetSystemMessage(status), "RandomBytes");
        // With a data descriptor the time, not the CRC, is the password check byte.
        head[11] = static_cast<uint8_t>(e.DosTime >> 8);
        cipher->Encrypt(head, sizeof head);
        w.Write(head, sizeof head);
    }
    const uint64_t dataStart = w.pos;

    uint32_t crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0, csize = 0;
    auto readBlock = [&](std::vector<uint8_t>& buf) {
        const ssize_t n = ReadFull(src.get(), buf.data(), buf.size());
        if (n < 0) srcFail("read");
        return static_cast<size_t>(n);
    };
    auto storeAll = [&] {
        for (;;) {
            RaiseProgress(static_cast<int64_t>(size), e.Size);
            const size_t n = readBlock(w.in[0]);
            if (n == 0) break;
            crc = crc32(crc, w.in[0].data(), static_cast<uInt>(n));
            if (cipher) cipher->Encrypt(w.in[0].data(), n);
            w.Write(w.in[0].data(), n);
            size += n;
            csize += n;
        }
    };

    // After a block is written: its progress, in the same 64 KiB steps as the serial path.
    auto blockWritten = [&](size_t n) {
        const uint64_t end = size + n;
        for (uint64_t at = (size / kBlock + 1) * kBlock; at < end; at += kBlock)
            RaiseProgress(static_cast<int64_t>(at), e.Size);
        size = end;
        RaiseProgress(static_cast<int64_t>(size), e.Size);
    };
    const unsigned threads = DeflateThreads(m_deflateThreads);
    const size_t blockSize = DeflateBlockSize(threads);

    // Blocks deflated apart on the workers, joined in order here.
    auto deflateInParallel = [&] {
        ParallelDeflate pd(threads, blockSize, level);
        uint64_t read = 0, written = 0;  // blocks read from the source, blocks written
        auto writeNext = [&] {
            ParallelDeflate::Block& b = pd.At(written);
            if (!pd.Finish(written)) Throw("Error compressing");
            crc = static_cast<uint32_t>(crc32_combine(crc, b.crc, static_cast<z_off_t>(b.dataLen)));
            if (cipher) cipher->Encrypt(b.out.data(), b.outLen);
            w.Write(b.out.data(), b.outLen);
            csize += b.outLen;
            ++written;
            blockWritten(b.dataLen);
        };
        // A block is handed over once the next read shows whether it is the last.
        for (;;) {
            if (read - written == pd.Slots()) writeNext();
            ParallelDeflate::Block& b = pd.At(read);
            const ssize_t n = ReadFull(src.get(), b.Data(), pd.BlockSize());
            if (n < 0) srcFail("read");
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
            if (read > 0) pd.Submit(read - 1);
            ++read;
        }
        while (written < read) writeNext();
    };
    auto deflateHere = [&] {
        DeflateStream ds;
        if (deflateInit2(&ds.zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Throw("Cannot init deflate compressor");
        ds.ready = true;
        const size_t bound = deflateBound(&ds.zs, kBlock);
        if (w.packed.size() < bound) w.packed.resize((bound + 2047) / 2048 * 2048);
        // One block of look-ahead tells the compressor which block is the last.
        int cur = 0;
        size_t curN = readBlock(w.in[cur]);
        while (curN > 0) {
            const size_t nextN = readBlock(w.in[1 - cur]);
            const bool last = nextN == 0;
            crc = crc32(crc, w.in[cur].data(), static_cast<uInt>(curN));
            ds.zs.next_in = w.in[cur].data();
            ds.zs.avail_in = static_cast<uInt>(curN);
            int rc = Z_OK;
            do {
                ds.zs.next_out = w.packed.data();
                ds.zs.avail_out = static_cast<uInt>(w.packed.size());
                rc = deflate(&ds.zs, last ? Z_FINISH : Z_NO_FLUSH);
                const size_t produced = w.packed.size() - ds.zs.avail_out;
                if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && last && produced == 0))
                    Throw("Error compressing");
                if (cipher) cipher->Encrypt(w.packed.data(), produced);
                w.Write(w.packed.data(), produced);
                csize += produced;
            } while (ds.zs.avail_out == 0 || (last && rc != Z_STREAM_END));
            size += curN;
            RaiseProgress(static_cast<int64_t>(size), e.Size);
            cur = 1 - cur;
            curN = nextN;
        }
    };

    if (!isFolder && method == 8) {
        if (threads > 1 && srcSize > blockSize)
            deflateInParallel();
        else
            deflateHere();
        if (size == 0 && csize == 0) {
            method = 0;
        } else if (!encrypt && csize > size) {
            // Incompressible: store it instead, over the deflated bytes.
            if (::lseek(src.get(), 0, SEEK_SET) < 0) srcFail("lseek");
            w.Seek(dataStart);
            method = 0;
            crc = crc32(0L, Z_NULL, 0);
            size = csize = 0;
            storeAll();
        }
    } else if (!isFolder) {
        storeAll();
    }
    if (encrypt) csize += 12;
    if (!zip64 && (size >= kMax32 || csize >= kMax32))
        Throw("Missing Zip64 extension above 4GB limit");

    e.Crc32 = crc;
    e.Size = static_cast<int64_t>(size);
    e.CompressedSize = static_cast<int64_t>(csize);
    e.Method = method;
    e.Flags = flags;
    if (flags & kFlagDescriptor) {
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
        w.Write(dd);
    }
    const uint16_t version = zip64         ? kVersionZip64
                             : method == 8 ? kVersionDeflated
                                           : kVersionStored;
    w.WriteAt(static_cast<uint64_t>(e.Offset),
              LocalHeader(version, flags, method, e.DosTime, e.DosDate,
                          (flags & kFlagDescriptor) ? 0 : crc, csize, size, name, zip64, e.Extra));
    w.highest = std::max(w.highest, version);
}

}  // namespace qrvn
