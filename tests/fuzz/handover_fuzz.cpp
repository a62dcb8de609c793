// The hand-over channel's two parsers on arbitrary bytes: the receiver's reading of a
// conversation and the sender's reading of the answers. Bytes arrive in pieces of any size
// on a socket, so a conversation fed at once, byte by byte and in pieces chosen by its own
// bytes must give the same result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "app/HandOverProtocol.h"

using namespace qrvn::app;
using qrvn::fuzz::Fail;

namespace {

struct Outcome {
    std::vector<std::string> paths;
    std::string mode;
    bool complete = false;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

template <typename Split>
Outcome Parse(std::string_view bytes, Split nextPiece) {
    HandOverParser p;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t n = std::min(nextPiece(pos), bytes.size() - pos);
        p.Feed(bytes.substr(pos, n));
        pos += n;
    }
    return {p.Paths(), p.Mode(), p.Complete(), p.Failed()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Parse(bytes, [&](size_t) { return bytes.size(); });
    const Outcome single = Parse(bytes, [](size_t) { return size_t{1}; });
    const Outcome pieces =
        Parse(bytes, [&](size_t pos) { return size_t{1} + static_cast<uint8_t>(bytes[pos]) % 13; });
    if (!(whole == single) || !(whole == pieces)) Fail("the result depends on how bytes arrive");

    // A failed conversation queues nothing: it is refused whole.
    if (whole.failed && !whole.paths.empty()) Fail("a failed conversation kept paths");
    if (whole.paths.size() > kMaxRequestsPerConversation)
        Fail("more requests than a conversation may carry");
    size_t framed = 0;
    for (const auto& s : whole.paths) {
        if (s.empty() || s[0] != '/' || s.find('\0') != std::string::npos ||
            s.size() > kMaxRequestBytes)
            Fail("accepted a path that is not a plain absolute path");
        framed += 4 + s.size();
    }
    if (framed > size) Fail("paths longer than the conversation");
    if (whole.complete && !whole.failed) {
        // Encoding what was accepted and parsing it again gives the same conversation.
        const std::string again = EncodeConversation(whole.mode, whole.paths);
        const Outcome re = Parse(again, [&](size_t) { return again.size(); });
        if (!(re == whole)) Fail("a re-encoded conversation differs");
    }

    // The same bytes as answers: every frame decodes or is refused, and what decodes
    // survives another trip.
    FrameReader reader(kMaxAnswerBytes);
    reader.Feed(bytes);
    while (auto frame = reader.Next()) {
        if (frame->size() > kMaxAnswerBytes) Fail("a frame over the bound");
        const auto a = DecodeAnswer(*frame);
        if (!a || a->kind != HandOverAnswer::Kind::Outcome) continue;
        FrameReader back(kMaxAnswerBytes);
        back.Feed(EncodeOutcome(a->result));
        const auto f = back.Next();
        const auto b = f ? DecodeAnswer(*f) : std::nullopt;
        if (!b || b->result.path != a->result.path || b->result.kind != a->result.kind ||
            b->result.id != a->result.id)
            Fail("a re-encoded outcome differs");
    }
    return 0;
}
