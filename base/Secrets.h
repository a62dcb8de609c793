#pragma once
// A password held in memory must not leave the process: not in a core dump, not in memory
// handed back to the allocator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// From now on the process leaves no core dump and other processes of the user cannot
// read its memory.
void ProtectSecrets();
// Overwrites n bytes at p in a way the compiler keeps.
void WipeBytes(void* p, size_t n);
// Overwrites the text's bytes before it is emptied.
void WipeSecret(std::string& s);

// Wipes a text when the scope that holds it ends, however it ends.
class WipeOnExit {
  public:
    explicit WipeOnExit(std::string& s) : m_s(s) {}
    ~WipeOnExit() { WipeSecret(m_s); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

  private:
    std::string& m_s;
};

// Storage that is overwritten before it goes back to the allocator, also when a container
// grows out of it.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, size_t n) noexcept {
        WipeBytes(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};

using SecretText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// A text that holds a password or a key text. Short texts live inside the object itself,
// so that storage is wiped too when the object goes: the object may sit in memory that is
// freed with it (a member, a container's slot).
class SecretString : public SecretText {
  public:
    SecretString() = default;
    explicit SecretString(std::string_view s) : SecretText(s) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&&) noexcept = default;
    SecretString& operator=(const SecretString&) = default;
    SecretString& operator=(SecretString&&) noexcept = default;
    SecretString& operator=(std::string_view s) {
        assign(s.data(), s.size());
        return *this;
    }
    ~SecretString() { WipeBytes(data(), capacity() + 1); }
    // Overwrites and empties it; the storage it holds stays for the next use.
    void Wipe() {
        WipeBytes(data(), capacity() + 1);
        clear();
    }
};

inline void WipeSecret(SecretString& s) {
    s.Wipe();
}

}  // namespace qrvn
