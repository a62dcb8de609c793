/*
 * Tests how a second copy of the program hands paths over to the copy already running, and how the
 * results come back. HandOverParser takes a conversation in any slices: the tests build one as a
 * hello frame with the mode, one request frame per path and an empty closing frame. FrameReader
 * and DecodeAnswer read the answers the sender gets back. The ChannelTest fixture runs a real
 * HandOverServer on a Unix socket in a temp folder. Each sender runs on its own thread while the
 * test thread pumps the Qt event loop. The fixture's handlers record what the server queues, and
 * FileDone or Finish feed the outcomes back to the sender.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "app/HandOverProtocol.h"
#include "app/RunText.h"
#include "qtplatform/HandOverChannel.h"
#include "qtplatform/QtPlatform.h"
#include "support/QtApplication.h"
#include "support/TempDir.h"

namespace qrvn::qtplatform {
namespace {

using namespace app;

// A well-formed conversation for the given paths; without a mode it is "-e".
std::string Whole(const std::vector<std::string>& paths, const std::string& mode = "-e") {
    return EncodeConversation(mode, paths);
}

// Paths with a space and a newline check that a path is framed by its length and not by
// separators.
TEST(HandOverParser, TakesTheModeAndEveryPathOnceTheConversationIsWhole) {
    HandOverParser p;
    const std::vector<std::string> paths = {"/a b/c", "/line\nbreak", "/last"};
    const std::string stream = Whole(paths, "-d");
    // Fed a byte at a time: framing survives any split.
    for (size_t i = 0; i < stream.size(); ++i) {
        // Checked before each byte, so even a stream missing only its last byte must not count as
        // complete.
        EXPECT_FALSE(p.Complete());
        p.Feed(std::string_view(&stream[i], 1));
    }
    EXPECT_TRUE(p.Complete());
    EXPECT_FALSE(p.Failed());
    EXPECT_EQ(p.Mode(), "-d");
    EXPECT_EQ(p.Paths(), paths);
}

// Each case is fed whole to its own parser, and any break of the rules throws the whole
// conversation away. That includes the valid "/kept" that came before the bad part.
TEST(HandOverParser, AnythingOutOfTheRulesFailsTheWholeConversation) {
    // The loop runs with <=, so this holds kMaxRequestsPerConversation + 1 requests, one more than
    // the bound allows.
    std::string tooMany = EncodeFrame(std::string(kHelloPrefix) + "-e");
    for (size_t i = 0; i <= kMaxRequestsPerConversation; ++i) tooMany += EncodeRequest("/f");
    const std::string cases[] = {
        EncodeRequest("/no/hello") + EncodeFrame({}),                // the first version's framing
        Whole({"/kept", "relative"}),                                // not an absolute path
        Whole({"/kept", std::string("/nul\0x", 6)}),                 // a NUL inside
        Whole({"/kept", "/" + std::string(kMaxRequestBytes, 'x')}),  // over the bound
        std::string("\xFF\xFF\xFF\xFF"),                             // a length nobody sends
        tooMany + EncodeFrame({}),                                   // over the count: never cut
        Whole({"/kept"}) + EncodeRequest("/after-the-end"),
    };
    // A fresh parser per case, so a failure in one case cannot carry over to the next.
    for (const std::string& bad : cases) {
        HandOverParser p;
        p.Feed(bad);
        EXPECT_TRUE(p.Failed());
        // Even where "/kept" was read before the fault, nothing is reported: a failed parser gives
        // no paths at all.
        EXPECT_TRUE(p.Paths().empty());
        EXPECT_FALSE(p.Error().empty());
    }
}

// Five answers, one of each kind, are written back to back into one buffer. FrameReader must split
// them again by its framing, with kMaxAnswerBytes as the size bound of a frame.
TEST(HandOverAnswers, EveryKindSurvivesTheWire) {
    FrameReader reader(kMaxAnswerBytes);
    reader.Feed(EncodeRefusal("it decrypts") + EncodeAccepted() +
                EncodeOutcome({"/x/a b", FileResult::Kind::Skipped, "NOT ENCRYPTED: a b", 1}) +
                EncodeOutcome({"/x/c", FileResult::Kind::Done, "", 70000}) + EncodeFinished());
    std::vector<HandOverAnswer> answers;
    // Next yields frames until no whole frame is left, so the loop ends after the fifth.
    while (auto frame = reader.Next()) {
        auto a = DecodeAnswer(*frame);
        ASSERT_TRUE(a.has_value());
        answers.push_back(*a);
    }
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0].kind, HandOverAnswer::Kind::Refused);
    EXPECT_EQ(answers[0].reason, "it decrypts");
    EXPECT_EQ(answers[1].kind, HandOverAnswer::Kind::Accepted);
    EXPECT_EQ(answers[2].result.path, "/x/a b");
    EXPECT_EQ(answers[2].result.kind, FileResult::Kind::Skipped);
    EXPECT_EQ(answers[2].result.reason, "NOT ENCRYPTED: a b");
    EXPECT_EQ(answers[2].result.id, 1u);
    // A Done outcome counts as Processed. Its id of 70000 comes back unchanged, so ids are not cut
    // to 16 bits.
    EXPECT_TRUE(Processed(answers[3].result));
    EXPECT_EQ(answers[3].result.id, 70000u);
    EXPECT_EQ(answers[4].kind, HandOverAnswer::Kind::Finished);
    using namespace std::literals;
    // Malformed answer frames, the empty one included, must decode to an empty optional. The <<
    // prints the offending bytes if one is taken.
    for (const std::string_view bad :
         {""sv, "X"sv, "Ax"sv, "OD\0\0\0\1/no-nul"sv, "OD\0\0\0"sv, "OZ\0\0\0\1/x\0"sv})
        EXPECT_FALSE(DecodeAnswer(bad)) << bad;
}

// A copy that handed a file over learns that its result is in place but the file is still
// there, not that it was done.
TEST(HandOverAnswers, AnInputNotRemovedIsToldAsSuch) {
    // NotRemoved is a kind of its own, with the reason kept verbatim, so the sender can tell it
    // apart from Done.
    FileResult sent;
    sent.path = "/x/f.txt";
    sent.kind = FileResult::Kind::NotRemoved;
    sent.reason = "ENCRYPTED, BUT THE ORIGINAL COULD NOT BE REMOVED: /x/f.txt";
    FrameReader reader(kMaxAnswerBytes);
    reader.Feed(EncodeOutcome(sent));
    const auto frame = reader.Next();
    ASSERT_TRUE(frame.has_value());
    const auto a = DecodeAnswer(*frame);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->result.kind, FileResult::Kind::NotRemoved);
    EXPECT_EQ(a->result.reason, sent.reason);
    // Processed is false for NotRemoved, so a sender does not count the file as finished even
    // though its result exists.
    EXPECT_FALSE(Processed(a->result));
}

// Registered during static initialization, so the QCoreApplication exists before any test in this
// file runs; the pointer itself is never used.
const auto* const kQt =
    ::testing::AddGlobalTestEnvironment(new qrvn::test::QtApplication<QCoreApplication>);

// Fixture that gives each test its own socket path in a temp folder. It also keeps the state the
// handlers record: paths received, entries queued, the last id handed out and the number of
// closes.
class ChannelTest : public ::testing::Test {
  protected:
    // Runs the event loop until pred holds or two seconds pass.
    template <class Pred>
    bool Pump(Pred pred) {
        // Each pass handles events for at most 20 ms. The final pred() is the result, so running
        // out the two seconds gives false unless the condition came true at the last moment.
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    // Sends one conversation from another thread while this one serves it.
    HandOverReply Converse(const std::string& mode, const std::vector<std::string>& paths) {
        // done is atomic because the client thread writes it and this thread polls it. reply is
        // read only after join, so the client has finished writing it.
        std::atomic<bool> done = false;
        HandOverReply reply;
        std::thread client([&] {
            reply = SendConversation(socket, mode, paths);
            done = true;
        });
        // The server is served by this thread's event loop, so the client's conversation only
        // moves while Pump runs here.
        Pump([&] { return done.load(); });
        client.join();
        return reply;
    }
    // Handlers that queue each path as the files "<path>/1" and "<path>/2", or, with
    // asFile, as the path itself; every entry gets the next id.
    LinkHandlers Queueing(std::string refusal = {}, bool asFile = false) {
        // An empty refusal accepts the conversation; any other text refuses it with that text as
        // the reason, as the refusal tests show.
        LinkHandlers h;
        h.refusal = [refusal](const std::string&) { return refusal; };
        // lastId starts at 0 and rises with each file, so queued ids run 1, 2, 3… across all
        // conversations of a test. Example: Queueing() given "/x" then "/y" queues "/x/1"=1,
        // "/x/2"=2, "/y/1"=3, "/y/2"=4.
        h.execute = [this, asFile](const std::string& p) {
            std::vector<QueuedFile> files;
            for (const std::string& f : asFile ? std::vector<std::string>{p}
                                               : std::vector<std::string>{p + "/1", p + "/2"})
                files.push_back({f, ++lastId});
            for (const auto& f : files) received.push_back(f.path);
            queued.insert(queued.end(), files.begin(), files.end());
            return files;
        };
        // Only accepted conversations reach close, so the tests wait on closes to know that a
        // sender's paths are all queued.
        h.close = [this] { ++closes; };
        return h;
    }
    // What the run says of the queued entry number i (from 0).
    FileResult Outcome(size_t i, FileResult::Kind kind, std::string reason = {}) {
        // Reports a queued entry the way the running copy does: with that entry's own path and its
        // queue id, which the server uses to find the sender it belongs to.
        return {queued.at(i).path, kind, std::move(reason), queued.at(i).id};
    }
    test::TempDir dir;
    std::string socket = dir / "chan";
    std::vector<std::string> received;
    std::vector<QueuedFile> queued;
    uint64_t lastId = 0;
    int closes = 0;
};

// The full accepted path: the handlers queue four files, one outcome per file goes back, and then
// Finished goes back once all four are answered.
TEST_F(ChannelTest, AnAcceptedSenderHearsTheOutcomeOfEachFileThenTheEnd) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing());
    HandOverReply reply;
    std::vector<HandOverAnswer::Kind> seen;
    std::atomic<bool> done = false;
    std::thread client([&] {
        reply = SendConversation(socket, "-e", {"/x", "/y"},
                                 [&](const HandOverAnswer& a) { seen.push_back(a.kind); });
        done = true;
    });
    // Outcomes may only be reported once both paths are queued, and closes reaching 1 marks that
    // point.
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    EXPECT_EQ(received, (std::vector<std::string>{"/x/1", "/x/2", "/y/1", "/y/2"}));
    // Id 1000 belongs to no handed-over entry, so no sender hears of it and the reply still holds
    // exactly four results.
    server.FileDone({"/own/file", FileResult::Kind::Done, "", 1000});  // not the sender's
    server.FileDone(Outcome(0, FileResult::Kind::Done));
    server.FileDone(Outcome(1, FileResult::Kind::Failed, "NOT PROCESSED, NOT FOUND: /x/2"));
    server.FileDone(Outcome(2, FileResult::Kind::Skipped, "NOT ENCRYPTED: 1"));
    server.FileDone(Outcome(3, FileResult::Kind::Done));
    Pump([&] { return done.load(); });
    client.join();
    EXPECT_EQ(reply.kind, HandOverReply::Kind::Finished);
    ASSERT_EQ(reply.results.size(), 4u);
    EXPECT_EQ(reply.results[0].path, "/x/1");
    EXPECT_TRUE(Processed(reply.results[0]));
    EXPECT_EQ(reply.results[1].path, "/x/2");
    EXPECT_EQ(reply.results[1].kind, FileResult::Kind::Failed);
    EXPECT_EQ(reply.results[2].reason, "NOT ENCRYPTED: 1");
    EXPECT_TRUE(Processed(reply.results[3]));
    // Each names the sender's path it came from.
    std::vector<uint64_t> ids;
    for (const auto& r : reply.results) ids.push_back(r.id);
    // The ids in the reply are the 1-based positions in the sender's own list, not the queue ids 1
    // to 4. Both files of "/x" answer as 1, and both files of "/y" answer as 2.
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 1, 2, 2}));
    EXPECT_EQ(seen.front(), HandOverAnswer::Kind::Accepted);
    EXPECT_EQ(seen.back(), HandOverAnswer::Kind::Finished);
}

TEST_F(ChannelTest, EntriesOfTheSamePathAreEachAnsweredForThemselves) {
    // This copy queued x itself (entry 1) and waits for its password; one sender hands
    // over y and x, another x alone. x is done once, by this copy's own entry; the two
    // handed-over entries of x find it gone.
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing({}, true));
    // This copy's own entry takes id 1, so the handed-over entries get 2 ("/d/y"), 3 (a's "/d/x")
    // and 4 (b's "/d/x").
    queued.push_back({"/d/x", ++lastId});
    HandOverReply first, second;
    std::thread a([&] { first = SendConversation(socket, "-e", {"/d/y", "/d/x"}); });
    // Waiting for the first close before starting b fixes the queue order, so Outcome(2) is a's x
    // and Outcome(3) is b's.
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    std::thread b([&] { second = SendConversation(socket, "-e", {"/d/x"}); });
    ASSERT_TRUE(Pump([&] { return closes == 2; }));
    using Kind = FileResult::Kind;
    // The path is "/d/x" but the id 1 belongs to no sender. Outcomes are matched by id, so this
    // answers neither sender's x; otherwise a's x would read Done.
    server.FileDone(Outcome(0, Kind::Done));
    server.FileDone(Outcome(1, Kind::Done));
    server.FileDone(Outcome(2, Kind::Failed, "NOT PROCESSED, NOT FOUND: /d/x"));
    server.FileDone(Outcome(3, Kind::Failed, "NOT PROCESSED, NOT FOUND: /d/x"));
    // No pumping before the joins: by the time FileDone returns for each sender's last entry, its
    // closing answers are already on their way.
    a.join();
    b.join();
    ASSERT_EQ(first.kind, HandOverReply::Kind::Finished);
    ASSERT_EQ(first.results.size(), 2u);
    EXPECT_EQ(first.results[0].path, "/d/y");
    EXPECT_EQ(first.results[0].id, 1u);
    EXPECT_TRUE(Processed(first.results[0]));
    EXPECT_EQ(first.results[1].path, "/d/x");
    EXPECT_EQ(first.results[1].id, 2u);
    EXPECT_EQ(first.results[1].kind, Kind::Failed);
    ASSERT_EQ(second.kind, HandOverReply::Kind::Finished);
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_EQ(second.results[0].id, 1u);
    EXPECT_EQ(second.results[0].kind, Kind::Failed);
}

// A refused conversation queues nothing and never reaches close, and the reason text reaches the
// sender unchanged.
TEST_F(ChannelTest, ARefusalQueuesNothingAndSaysWhy) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing("it decrypts"));
    HandOverReply reply = Converse("-e", {"/x"});
    EXPECT_EQ(reply.kind, HandOverReply::Kind::Refused);
    EXPECT_EQ(reply.reason, "it decrypts");
    EXPECT_FALSE(reply.accepted);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(closes, 0);

    // A mode that takes no paths, and a conversation over the bound, are refused whole.
    server.SetHandlers(Queueing());
    EXPECT_EQ(Converse("-x", {"/x"}).kind, HandOverReply::Kind::Refused);
    std::vector<std::string> many(kMaxRequestsPerConversation + 1, "/many");
    reply = Converse("-e", many);
    EXPECT_EQ(reply.kind, HandOverReply::Kind::Refused);
    // The refusal reason names the bound, so the sending copy can tell its user why nothing was
    // taken.
    EXPECT_NE(reply.reason.find("more than 10000 paths"), std::string::npos) << reply.reason;
    EXPECT_TRUE(received.empty());
}

// A "-f" copy whose file the running copy does not take opens it itself, and says why it
// will ask for a password of its own.
TEST_F(ChannelTest, AnOpenedFileNotTakenSaysWhyItsCopyAsksAgain) {
    // The temp folder's path ends in "/", which is cut off before it becomes XDG_RUNTIME_DIR.
    // ChannelSocketPath is read only after the variable is set, so the path lies in the temp
    // folder.
    const std::string runtime = dir.path().substr(0, dir.path().size() - 1);
    const test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    const std::string path = ChannelSocketPath();
    ASSERT_FALSE(path.empty());
    // This lock and the server listening on the same path act as the running copy that
    // PrevInstance looks for.
    SingleInstance running(path);
    ASSERT_TRUE(running.Acquire());
    HandOverServer server;
    ASSERT_TRUE(server.Listen(path));
    const std::pair<std::string, std::string> cases[] = {
        {RunText::kNotItsPassword,
         "the running copy's password does not open it; this copy opens /x.QRVN itself"},
        {"it waits for the password of another file",
         "the running copy did not take it (it waits for the password of another file); this "
         "copy opens /x.QRVN itself"},
    };
    // Each refusal reason has its own wording on stderr. The known password reason gets a sentence
    // of its own; any other reason is quoted in parentheses.
    for (const auto& [reason, said] : cases) {
        server.SetHandlers(Queueing(reason));
        ::testing::internal::CaptureStderr();
        std::atomic<bool> done = false;
        bool ends = true;
        std::thread opener([&] {
            QtPlatform copy({"-f", "/x.QRVN"});
            ends = copy.PrevInstance();
            done = true;
        });
        Pump([&] { return done.load(); });
        opener.join();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // PrevInstance returning false means this copy does not end: it goes on to open the file
        // itself.
        EXPECT_FALSE(ends);
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_TRUE(received.empty());
    }
}

// Finish answers every entry still owed with Failed and the given reason, then ends the
// conversation. The reply holds the one Done and "/x/2" as Failed with "stopped".
TEST_F(ChannelTest, FilesStillOwedWhenTheProgramEndsAreReportedNotProcessed) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing());
    HandOverReply reply;
    std::thread client([&] { reply = SendConversation(socket, "-d", {"/x"}); });
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    server.FileDone(Outcome(0, FileResult::Kind::Done));
    server.Finish("stopped");
    client.join();
    EXPECT_EQ(reply.kind, HandOverReply::Kind::Finished);
    ASSERT_EQ(reply.results.size(), 2u);
    EXPECT_EQ(reply.results[1].kind, FileResult::Kind::Failed);
    EXPECT_EQ(reply.results[1].reason, "stopped");
}

// Destroying the server after it accepted and answered once leaves the sender with Dropped. The
// sender keeps the one result it got and knows it was accepted.
TEST_F(ChannelTest, AServerThatGoesAwayAfterAcceptingLeavesTheSenderDropped) {
    auto server = std::make_unique<HandOverServer>();
    ASSERT_TRUE(server->Listen(socket));
    server->SetHandlers(Queueing());
    HandOverReply reply;
    std::atomic<int> outcomes = 0;
    std::thread client([&] {
        reply = SendConversation(socket, "-e", {"/x"}, [&](const HandOverAnswer& a) {
            outcomes += a.kind == HandOverAnswer::Kind::Outcome;
        });
    });
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    server->FileDone(Outcome(0, FileResult::Kind::Done));
    // Waiting for the outcome to reach the sender before the reset makes the reply hold exactly
    // one result.
    Pump([&] { return outcomes == 1; });
    server.reset();
    client.join();
    EXPECT_EQ(reply.kind, HandOverReply::Kind::Dropped);
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(reply.results.size(), 1u);
}

// Many connections that never send a byte must not stop the server from serving a new
// conversation.
TEST_F(ChannelTest, ACrowdOfIdleConversationsDoesNotLockOutTheNextOne) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing());
    // A thousand idle conversations need more descriptors than the usual soft limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The soft limit rises to 4096 but never past the hard limit. With fewer than 2048 descriptors
    // the crowd shrinks to 300.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    const size_t crowd = files.rlim_cur >= 2048 ? 1000 : 300;
    std::vector<int> idle;
    // Each failed connect closes its descriptor and pumps events so the server can accept what is
    // pending. The 10000 tries bound the loop should the server stop accepting.
    for (int tries = 0; idle.size() < crowd && tries < 10000; ++tries) {
        // Non-blocking: a full backlog must not stop the test before the server accepts.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            idle.push_back(fd);
        } else {
            ::close(fd);
            QCoreApplication::processEvents();
        }
    }
    ASSERT_EQ(idle.size(), crowd);
    // One more pass lets the server take the last of the crowd before the real sender arrives.
    QCoreApplication::processEvents();
    HandOverReply reply;
    std::thread client([&] { reply = SendConversation(socket, "-e", {"/x/after-the-crowd"}); });
    // Something received means the new conversation was served while the whole crowd stayed open.
    EXPECT_TRUE(Pump([&] { return !received.empty(); }));
    // Finish answers the queued files, which lets SendConversation return so the thread can be
    // joined.
    server.Finish("end of test");
    client.join();
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(received.front(), "/x/after-the-crowd/1");
}

// A socket file left by a copy that died must not block the next copy. Binding and closing without
// listening leaves just such a file.
TEST_F(ChannelTest, StaleSocketIsReplacedAndOneCopyHoldsTheLock) {
    // A socket file left by a copy that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    // The lock is held by first for its lifetime, so a second object on the same path cannot
    // acquire it.
    SingleInstance first(socket), second(socket);
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    HandOverServer server;
    EXPECT_TRUE(server.Listen(socket));
    // A path with no socket file at all gives NoServer rather than an error or a wait.
    EXPECT_EQ(SendConversation(dir / "nobody-listens", "-e", {"/x"}, {}, 200).kind,
              HandOverReply::Kind::NoServer);
}

// A conversation from a process with other user and group ids must queue nothing and close
// nothing.
TEST_F(ChannelTest, AnotherUsersConversationChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    server.SetHandlers(Queueing());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group. _exit leaves the forked child without running the test framework's
        // exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string req = EncodeConversation("-e", {"/etc/passwd"});
            (void)!::write(fd, req.data(), req.size());
        }
        ::close(fd);
        _exit(0);
    }
    int status = 0;
    // waitpid with WNOHANG is polled inside Pump, so events keep being handled while the child
    // connects and writes.
    Pump([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // Pumps the full two seconds, so whatever the child sent has been handled before the checks.
    Pump([] { return false; });  // let anything that arrived be handled
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace qrvn::qtplatform
