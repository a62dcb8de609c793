/*
 * Encodes and decodes the hand-over conversation. The sending copy builds it whole with
 * EncodeConversation. The serving copy splits the incoming bytes through HandOverParser, whose
 * FrameReader is bounded by kMaxRequestBytes, and answers with the refusal, acceptance, outcome
 * and finished encoders. The sender reads those answers back with DecodeAnswer. KindCode and the
 * inner switch of DecodeAnswer hold the same letters and must change together.
 */
#include "app/HandOverProtocol.h"

namespace qrvn::app {

namespace {

// Failed, and any value outside the listed cases, leaves the switch and is written as 'F'.
char KindCode(FileResult::Kind k) {
    switch (k) {
        case FileResult::Kind::Done:
            return 'D';
        case FileResult::Kind::Renamed:
            return 'N';
        case FileResult::Kind::Skipped:
            return 'S';
        case FileResult::Kind::NotRemoved:
            return 'K';
        case FileResult::Kind::Kept:
            return 'W';
        case FileResult::Kind::Failed:
            break;
    }
    return 'F';
}

}  // namespace

std::string EncodeFrame(std::string_view payload) {
    // The length is taken as 32 bits and written high byte first: the payload "A" gives 00 00 00
    // 01 then 'A', five bytes in all.
    const auto n = static_cast<uint32_t>(payload.size());
    std::string out;
    out.reserve(4 + payload.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += payload;
    return out;
}

std::string EncodeRequest(std::string_view path) {
    return EncodeFrame(path);
}

std::string EncodeConversation(const std::string& mode, const std::vector<std::string>& paths) {
    std::string out = EncodeFrame(std::string(kHelloPrefix) + mode);
    for (const auto& p : paths) out += EncodeRequest(p);
    // The closing empty frame is four zero bytes, and the parser takes it as the end of the paths,
    // so an empty path cannot be sent as a request.
    return out + EncodeFrame({});
}

std::string EncodeRefusal(const std::string& reason) {
    // The reason is cut to kMaxAnswerBytes - 1 bytes so that, with the leading 'R', the payload
    // stays within kMaxAnswerBytes.
    return EncodeFrame("R" + reason.substr(0, kMaxAnswerBytes - 1));
}

std::string EncodeAccepted() {
    return EncodeFrame("A");
}

std::string EncodeOutcome(const FileResult& r) {
    const auto n = static_cast<uint32_t>(r.id);
    std::string payload = std::string("O") + KindCode(r.kind);
    for (int shift = 24; shift >= 0; shift -= 8) payload += static_cast<char>(n >> shift);
    payload += r.path + '\0';
    payload += r.reason.substr(0, kMaxAnswerBytes - payload.size());
    return EncodeFrame(payload);
}

std::string EncodeFinished() {
    return EncodeFrame("E");
}

void FrameReader::Feed(std::string_view bytes) {
    if (m_failed) return;
    // Bytes already returned as frames are dropped before appending, so the buffer holds only
    // unread bytes and does not grow with every frame.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    m_buffer.append(bytes);
}

std::optional<std::string> FrameReader::Next() {
    if (m_failed || m_buffer.size() - m_pos < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_pos);
    const uint32_t n =
        (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    // A length over the bound fails the reader for good and discards the buffer, so a bad prefix
    // cannot make it collect up to 4 GiB.
    if (n > m_max) {
        m_failed = true;
        m_buffer.clear();
        m_pos = 0;
        return std::nullopt;
    }
    // Not all n bytes have arrived yet: m_pos stays put and the same prefix is decoded again on
    // the next call.
    if (m_buffer.size() - m_pos - 4 < n) return std::nullopt;
    std::string frame = m_buffer.substr(m_pos + 4, n);
    m_pos += 4 + n;
    return frame;
}

void HandOverParser::Fail(std::string why) {
    m_failed = true;
    m_error = std::move(why);
    m_paths.clear();
}

void HandOverParser::Feed(std::string_view bytes) {
    if (m_failed) return;
    if (m_complete) {
        if (!bytes.empty()) Fail("more data after the end of the paths");
        return;
    }
    m_reader.Feed(bytes);
    while (auto frame = m_reader.Next()) {
        if (m_complete) return Fail("more data after the end of the paths");
        if (!m_hello) {
            // The first frame must start with kHelloPrefix, and the rest of it is taken as the
            // mode unchecked: "QRVN/3 -e" gives "-e".
            if (frame->compare(0, kHelloPrefix.size(), kHelloPrefix) != 0)
                return Fail("not a conversation of this program's version");
            m_mode = frame->substr(kHelloPrefix.size());
            m_hello = true;
            continue;
        }
        // The empty frame is tested before the first byte is read below, so (*frame)[0] is only
        // read on a frame that has one.
        if (frame->empty()) {
            m_complete = true;
            continue;
        }
        if (m_paths.size() >= kMaxRequestsPerConversation)
            return Fail("more than " + std::to_string(kMaxRequestsPerConversation) +
                        " paths in one request");
        if ((*frame)[0] != '/' || frame->find('\0') != std::string::npos)
            return Fail("a path that is not a plain absolute path");
        m_paths.push_back(std::move(*frame));
    }
    // The reader fails only on a frame over kMaxRequestBytes, hence this message; after the end,
    // even a partial frame left buffered fails the conversation.
    if (m_reader.Failed())
        Fail("a path longer than " + std::to_string(kMaxRequestBytes) + " bytes");
    else if (m_complete && m_reader.Buffered() > 0)
        Fail("more data after the end of the paths");
}

std::optional<HandOverAnswer> DecodeAnswer(std::string_view frame) {
    if (frame.empty()) return std::nullopt;
    HandOverAnswer a{};
    switch (frame[0]) {
        case 'R':
            a.kind = HandOverAnswer::Kind::Refused;
            a.reason = std::string(frame.substr(1));
            return a;
        case 'A':
            if (frame.size() != 1) return std::nullopt;
            a.kind = HandOverAnswer::Kind::Accepted;
            return a;
        case 'E':
            if (frame.size() != 1) return std::nullopt;
            a.kind = HandOverAnswer::Kind::Finished;
            return a;
        case 'O': {
            // Seven bytes is the least an outcome can be: 'O', the kind letter, four id bytes and
            // the NUL, with an empty path and reason.
            if (frame.size() < 7) return std::nullopt;
            // The NUL is searched for from offset 6, past the id, whose bytes may themselves be
            // zero.
            const size_t nul = frame.find('\0', 6);
            if (nul == std::string_view::npos) return std::nullopt;
            a.kind = HandOverAnswer::Kind::Outcome;
            switch (frame[1]) {
                case 'D':
                    a.result.kind = FileResult::Kind::Done;
                    break;
                case 'N':
                    a.result.kind = FileResult::Kind::Renamed;
                    break;
                case 'S':
                    a.result.kind = FileResult::Kind::Skipped;
                    break;
                case 'K':
                    a.result.kind = FileResult::Kind::NotRemoved;
                    break;
                case 'W':
                    a.result.kind = FileResult::Kind::Kept;
                    break;
                case 'F':
                    a.result.kind = FileResult::Kind::Failed;
                    break;
                default:
                    return std::nullopt;
            }
            const auto* n = reinterpret_cast<const unsigned char*>(frame.data() + 2);
            a.result.id = (uint32_t{n[0]} << 24) | (uint32_t{n[1]} << 16) | (uint32_t{n[2]} << 8) |
                          uint32_t{n[3]};
            a.result.path = std::string(frame.substr(6, nul - 6));
            a.result.reason = std::string(frame.substr(nul + 1));
            return a;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace qrvn::app
