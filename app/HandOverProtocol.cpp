#include "app/HandOverProtocol.h"

namespace qrvn::app {

std::string EncodeRequest(std::string_view path) {
    const auto n = static_cast<uint32_t>(path.size());
    std::string out;
    out.reserve(4 + path.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += path;
    return out;
}

void HandOverParser::Feed(std::string_view bytes) {
    if (m_failed) return;
    m_buffer.append(bytes);
    size_t pos = 0;
    while (m_buffer.size() - pos >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + pos);
        const uint32_t n = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                           uint32_t{p[3]};
        if (n == 0 || n > kMaxRequestBytes || m_count >= kMaxRequestsPerConversation) {
            m_failed = true;
            m_buffer.clear();
            return;
        }
        if (m_buffer.size() - pos - 4 < n) break;
        std::string path = m_buffer.substr(pos + 4, n);
        pos += 4 + n;
        ++m_count;
        if (path[0] != '/' || path.find('\0') != std::string::npos)
            ++m_dropped;
        else
            m_ready.push_back(std::move(path));
    }
    m_buffer.erase(0, pos);
}

std::vector<std::string> HandOverParser::Take() {
    std::vector<std::string> out;
    out.swap(m_ready);
    return out;
}

}  // namespace qrvn::app
