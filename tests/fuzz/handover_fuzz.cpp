// The hand-over channel's request parser on an arbitrary conversation. The bytes arrive in
// pieces of any size on a socket, so the same conversation fed at once, byte by byte and
// in pieces chosen by its own bytes must give the same paths, drops and failure.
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
    size_t dropped = 0;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

template <typename Split>
Outcome Parse(std::string_view bytes, Split nextPiece) {
    HandOverParser p;
    Outcome o;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t n = std::min(nextPiece(pos), bytes.size() - pos);
        p.Feed(bytes.substr(pos, n));
        pos += n;
        for (auto& s : p.Take()) o.paths.push_back(std::move(s));
    }
    o.dropped = p.Dropped();
    o.failed = p.Failed();
    if (!p.Take().empty()) Fail("paths handed out twice");
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Parse(bytes, [&](size_t) { return bytes.size(); });
    const Outcome single = Parse(bytes, [](size_t) { return size_t{1}; });
    const Outcome pieces =
        Parse(bytes, [&](size_t pos) { return size_t{1} + static_cast<uint8_t>(bytes[pos]) % 13; });
    if (!(whole == single) || !(whole == pieces)) Fail("the result depends on how bytes arrive");

    if (whole.paths.size() + whole.dropped > kMaxRequestsPerConversation)
        Fail("more requests than a conversation may carry");
    size_t framed = 0;
    for (const auto& s : whole.paths) {
        if (s.empty() || s[0] != '/' || s.find('\0') != std::string::npos ||
            s.size() > kMaxRequestBytes)
            Fail("accepted a path that is not a plain absolute path");
        framed += 4 + s.size();
    }
    if (framed > size) Fail("paths longer than the conversation");
    // Encoding what was accepted and parsing it again gives the same paths, nothing dropped.
    std::string again;
    for (const auto& s : whole.paths) again += EncodeRequest(s);
    const Outcome re = Parse(again, [&](size_t) { return again.size(); });
    if (re.paths != whole.paths || re.dropped != 0 || re.failed) Fail("re-encoded paths differ");
    return 0;
}
