#pragma once
// The local request channel that replaces the shell's DDE conversation: one connection
// is one conversation, each request carries one path. A request is a 4-byte big-endian
// length followed by that many bytes (a Linux path may hold any byte but NUL).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn::app {

inline constexpr size_t kMaxRequestBytes = 4096;  // PATH_MAX
inline constexpr size_t kMaxRequestsPerConversation = 10000;

// Encodes one request.
std::string EncodeRequest(std::string_view path);

// Splits a conversation's bytes into requests. A request that is not a plain absolute
// path is dropped; framing that cannot be trusted any more fails the conversation,
// keeping what came before.
class HandOverParser {
  public:
    void Feed(std::string_view bytes);
    // The paths parsed so far, in order; they are handed out once.
    std::vector<std::string> Take();
    bool Failed() const { return m_failed; }
    size_t Dropped() const { return m_dropped; }

  private:
    std::string m_buffer;
    std::vector<std::string> m_ready;
    size_t m_count = 0;
    size_t m_dropped = 0;
    bool m_failed = false;
};

}  // namespace qrvn::app
