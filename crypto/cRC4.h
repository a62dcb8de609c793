#pragma once
// RC4 whose keystream starts afresh on every call: the key schedule is kept and
// copied for each call, so every buffer is XORed with the same keystream prefix.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qrvn::crypto {

class cRC4 {
  public:
    // Same operation as EncryptByte: encryption and decryption are one XOR.
    void DecryptByte(std::span<uint8_t> byteArray, const std::string& key = {});
    std::string EncryptString(const std::string& text, const std::string& key = {},
                              bool outputInHex = false);
    // With isTextInHex the caller's text is replaced by its decoded form first.
    std::string DecryptString(std::string& text, const std::string& key = {},
                              bool isTextInHex = false);
    void EncryptByte(std::span<uint8_t> byteArray, const std::string& key = {});
    // Key texts are UTF-8 and become one byte per character (Windows-1252).
    void Key(const std::string& key);

  private:
    std::string m_key;
    std::array<uint8_t, 256> m_S{};
};

}  // namespace qrvn::crypto
