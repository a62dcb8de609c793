#pragma once
// The local request channel that replaces the shell's DDE conversation: one connection
// is one conversation. Every frame is a 4-byte big-endian length and that many bytes.
//
// Version 3. Both ends are always the same program (the copy that serves and the copy
// that hands over are one executable), so a version does not understand the ones before
// it: the first carried bare paths and no answers, the second named a file's outcome by
// its path alone, which cannot tell two entries of one path apart.
//
// Sender: a hello frame "QRVN/3 " + its mode ("-e" or "-d"), one frame per path (a Linux
// path may hold any byte but NUL), and an empty frame that ends the paths. The paths are
// numbered from 1 in the order they were sent.
// Receiver: an answer frame, its first byte the kind:
//   'R' + reason                 refused; nothing was queued and the conversation ends
//   'A'                          accepted; every path is queued and outcomes follow
//   'O' + k + n + file \0 why    what became of one file (k: D done, N renamed, S skipped,
//                                F failed) queued from the sender's path number n (4 bytes,
//                                big-endian); one outcome for each file queued
//   'E'                          every file of the conversation is finished
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FileResult.h"

namespace qrvn::app {

inline constexpr size_t kMaxRequestBytes = 4096;  // PATH_MAX
inline constexpr size_t kMaxRequestsPerConversation = 10000;
inline constexpr size_t kMaxAnswerBytes = 4 * kMaxRequestBytes;
inline constexpr std::string_view kHelloPrefix = "QRVN/3 ";

std::string EncodeFrame(std::string_view payload);
// One request: a path frame.
std::string EncodeRequest(std::string_view path);
// A whole conversation of the sender.
std::string EncodeConversation(const std::string& mode, const std::vector<std::string>& paths);

std::string EncodeRefusal(const std::string& reason);
std::string EncodeAccepted();
// r.id: the number of the sender's path the file was queued from.
std::string EncodeOutcome(const FileResult& r);
std::string EncodeFinished();

// Splits the frames of a byte stream, with a bound on a frame's size.
class FrameReader {
  public:
    explicit FrameReader(size_t maxFrame) : m_max(maxFrame) {}
    void Feed(std::string_view bytes);
    // The next whole frame, if any.
    std::optional<std::string> Next();
    // A frame over the bound: nothing more can be trusted.
    bool Failed() const { return m_failed; }
    // Bytes of a frame not yet whole.
    size_t Buffered() const { return m_buffer.size() - m_pos; }

  private:
    size_t m_max;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_failed = false;
};

// The receiver's side: the sender's conversation. Any frame that breaks the rules fails
// the whole conversation, so nothing of it is queued.
class HandOverParser {
  public:
    void Feed(std::string_view bytes);
    bool Failed() const { return m_failed; }
    // The empty frame arrived: the conversation is whole.
    bool Complete() const { return m_complete; }
    const std::string& Mode() const { return m_mode; }
    const std::vector<std::string>& Paths() const { return m_paths; }
    // Why it failed, for the refusal.
    const std::string& Error() const { return m_error; }

  private:
    void Fail(std::string why);

    FrameReader m_reader{kMaxRequestBytes};
    bool m_hello = false;
    bool m_complete = false;
    bool m_failed = false;
    std::string m_mode, m_error;
    std::vector<std::string> m_paths;
};

// The sender's side: the receiver's answers.
struct HandOverAnswer {
    enum class Kind { Refused, Accepted, Outcome, Finished };
    Kind kind;
    std::string reason;  // Refused
    FileResult result;   // Outcome; result.id is the number of the sender's path
};
// Parses one answer frame; no value when it is not a valid answer.
std::optional<HandOverAnswer> DecodeAnswer(std::string_view frame);

}  // namespace qrvn::app
