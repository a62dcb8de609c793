// Every block this program hands back to the allocator is looked at first: while a test
// watches, a block that still holds the password is counted. The engine, its header, its
// ciphers, its key cache and its compression step must wipe every copy they make.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "crypto/KeyMaterialCache.h"
#include "crypto/cRC4.h"
#include "engine/EncHeader.h"
#include "engine/cFile.h"
#include "support/TempDir.h"

namespace {

// Chosen so that nothing else in a run holds these bytes.
constexpr char kPassword[] = "Pq7#vZ2m";
std::atomic<bool> g_watching{false};
std::atomic<int> g_blocksWithPassword{0};

void* Allocate(size_t n, size_t align = 0) {
    void* p = nullptr;
    if (align > alignof(std::max_align_t)) {
        if (::posix_memalign(&p, align, n ? n : 1) != 0) p = nullptr;
    } else {
        p = std::malloc(n ? n : 1);
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    if (g_watching.load(std::memory_order_relaxed)) {
        const size_t n = ::malloc_usable_size(p);
        if (::memmem(p, n, kPassword, sizeof kPassword - 1)) ++g_blocksWithPassword;
    }
    std::free(p);
}

// Counts the blocks with the password freed while it lives.
class Watch {
  public:
    Watch() {
        g_blocksWithPassword = 0;
        g_watching = true;
    }
    ~Watch() { g_watching = false; }
    int Found() const { return g_blocksWithPassword.load(); }
};

}  // namespace

void* operator new(size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, std::align_val_t a) {
    if (void* p = Allocate(n, static_cast<size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace qrvn {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The watch itself sees an ordinary copy: a pass below means something.
TEST(SecretWipe, TheWatchSeesAnUnwipedCopy) {
    const std::string pwd = kPassword;
    Watch watch;
    { std::string copy = pwd + KeySuffix(); }
    EXPECT_GE(watch.Found(), 1);
}

TEST(SecretWipe, EncryptionAndDecryptionLeaveNoCopyInFreedMemory) {
    const std::string pwd = kPassword;  // short: held inside the object, never freed
    TempDir dir, work, out;
    const std::string data = test::RandomBytes(70000, 5);
    Watch watch;
    for (int32_t type : {encRC4, encAES}) {
        WriteFileBytes(dir / "f", data);
        {
            auto engine = std::make_unique<cFile>();
            engine->FileCheckSum(dir.path(), "f", pwd);
            ASSERT_EQ(engine->FileEncrypt(dir.path(), "f", work.path(), "f.QRVN", pwd, false, type),
                      "f.QRVN");
            engine->FileCheckSum(work.path(), "f.QRVN", pwd);
            ASSERT_TRUE(engine->IsPwdChecked());
            ASSERT_EQ(engine->FileDecrypt(work.path(), "f.QRVN", out.path(), {}, pwd), "f");
            EXPECT_EQ(ReadFileBytes(out / "f"), data);
            // A wrong password is checked against the stored key text too.
            engine->FileCheckSum(work.path(), "f.QRVN", "Wrong-pw1");
            EXPECT_FALSE(engine->IsPwdChecked());

            // The compression step hands the key text to the archive.
            ASSERT_EQ(engine->ZipFile(dir.path(), "f", work.path(), "f.zz", pwd), "f.zz");
            std::filesystem::remove(out / "f");
            ASSERT_EQ(engine->UnzipFile(work.path(), "f.zz", out.path(), pwd), "f");
            EXPECT_EQ(ReadFileBytes(out / "f"), data);
        }
        std::filesystem::remove(out / "f");
        std::filesystem::remove(work / "f.QRVN");
        std::filesystem::remove(work / "f.zz");
    }
    EXPECT_EQ(watch.Found(), 0);
}

TEST(SecretWipe, TheHeaderTheCiphersAndTheKeyCacheLeaveNoCopy) {
    const std::string pwd = kPassword;
    Watch watch;
    {
        auto rc4 = std::make_unique<crypto::cRC4>();
        auto keys = std::make_unique<crypto::KeyMaterialCache>();
        const EncHeader h = BuildHeader("name", pwd, false, encAES, 10, *rc4, *keys);
        EXPECT_EQ(h.bytes[185], 0);
        // More key texts than the cache keeps: the oldest are dropped, the rest move.
        for (const char* other : {"aaaaaaa", "bbbbbbbbb", "cccccccccc", "ddddddddd"}) {
            uint8_t field[16] = {};
            SecretString password(kPassword), keyText;
            password.append(other);
            MakeKeyText(password, keyText);
            keys->Crypt(field, keyText);
            rc4->EncryptByte(field, keyText);
        }
        keys->Clear();
    }
    EXPECT_EQ(watch.Found(), 0);
}

}  // namespace
}  // namespace qrvn
