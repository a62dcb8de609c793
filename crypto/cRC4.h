#pragma once
// RC4 whose keystream starts afresh on every call: the key schedule is kept and
// copied for each call, so every buffer is XORed with the same keystream prefix.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Secrets.h"

namespace qrvn::crypto {

class cRC4 {
  public:
    // Same operation as EncryptByte: encryption and decryption are one XOR.
    void DecryptByte(std::span<uint8_t> byteArray, std::string_view key = {});
    std::string EncryptString(const std::string& text, const std::string& key = {},
                              bool outputInHex = false);
    // With isTextInHex the caller's text is replaced by its decoded form first.
    std::string DecryptString(std::string& text, const std::string& key = {},
                              bool isTextInHex = false);
    void EncryptByte(std::span<uint8_t> byteArray, std::string_view key = {});
    // XORs the keystream bytes from `offset` on: RC4 cannot seek, so the bytes before it
    // are generated and dropped, never kept.
    void CryptAt(std::span<uint8_t> byteArray, uint64_t offset, std::string_view key = {});
    // Key texts are UTF-8 and become one byte per character (Windows-1252).
    void Key(std::string_view key);

    cRC4() = default;
    cRC4(const cRC4&) = default;
    cRC4& operator=(const cRC4&) = default;
    // The key and its schedule are wiped.
    ~cRC4();

    // The keystream of the key last set, going on from one call to the next, so that one
    // keystream can be laid over data that comes in pieces. Wiped when it goes.
    // The permutation is held in words, so that a swap is two word stores.
    class Stream {
      public:
        explicit Stream(const cRC4& keyed) : m_start(keyed.m_S), m_S(keyed.m_S) {}
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // XORs the next n keystream bytes into data.
        void Xor(uint8_t* data, size_t n);
        // Passes over the next n keystream bytes.
        void Skip(size_t n);
        // Back to the first keystream byte.
        void Restart();

      private:
        std::array<uint32_t, 256> m_start;
        std::array<uint32_t, 256> m_S;
        uint32_t m_i = 0, m_j = 0;
    };

  private:
    SecretString m_key;
    std::array<uint32_t, 256> m_S{};
};

}  // namespace qrvn::crypto
