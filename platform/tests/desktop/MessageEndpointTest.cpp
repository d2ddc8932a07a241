/*
 * Runs a message endpoint on a Unix socket and talks to it as other programs would. CallEndpoint
 * sends a well-formed request and waits for the answer; RawExchange sends raw bytes where a test
 * needs a broken, stalled or oversized frame. The endpoint answers while the test thread waits, so
 * the first fixture counts calls atomically and guards its log with a lock. The second fixture
 * redirects the environment to test where the socket folder is placed and whom it must belong to.
 */
#include "platform/desktop/MessageEndpoint.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/testing/NoticeListener.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Connects, writes the bytes and reads what comes back until the endpoint closes.
std::optional<std::vector<uint8_t>> RawExchange(const std::filesystem::path& path,
                                                const std::vector<uint8_t>& bytes) {
    // Zeroed first, so that the path copied below, at most one byte short of the array, ends in a
    // null.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Bounds each single send and receive to five seconds, so an endpoint that hangs cannot hang
    // the test.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return std::nullopt;
    }
    // The endpoint may close before it has read everything: what it read decides.
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::vector<uint8_t> answer;
    uint8_t chunk[4096];
    // Zero means the endpoint closed, a negative value means a timeout or an error, and both end
    // the loop. Callers can therefore tell an empty answer (connected, nothing received) from
    // nullopt (no connection).
    for (;;) {
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) break;
        answer.insert(answer.end(), chunk, chunk + n);
    }
    close(fd);
    return answer;
}

class MessageEndpointTest : public ::testing::Test {
protected:
    // Opens the endpoint in the fixture's folder. The default handler computes an answer from the
    // request, so that a test can recognise it: message 2 with parameter 5 and text a gives 2005
    // and a!. The callbacks capture the fixture, so the endpoint must be destroyed first, which
    // holds for a local of the test body.
    std::unique_ptr<CMessageEndpoint> Open(CMessageEndpoint::Handler handler = {},
                                           std::chrono::milliseconds limit = 5000ms) {
        if (!handler)
            handler = [this](const ProcessMessage& msg) {
                ++m_nCalls;
                return EndpointAnswer{int64_t(msg.nMessage) * 1000 + msg.nParam, msg.strText + "!"};
            };
        return std::make_unique<CMessageEndpoint>(
            Folder(), "endpoint", std::move(handler),
            [this](const std::string& strLine) {
                std::lock_guard guard(m_lock);
                m_log.push_back(strLine);
            },
            limit);
    }
    // Only the parent exists at first; the endpoint has to make this level itself, with its own
    // permissions.
    std::filesystem::path Folder() const { return m_temp.Path() / "client"; }
    std::vector<std::string> Log() {
        std::lock_guard guard(m_lock);
        return m_log;
    }

    testsupport::CTempFolder m_temp{"endpoint"};
    std::atomic<int> m_nCalls{0};
    std::mutex m_lock;
    std::vector<std::string> m_log;
};

// A frame is a four-byte length followed by the body, and the decoder must ask for more until the
// last byte is there. For the text path the length is 4 + 4 + 4 = 12 and the frame 16 bytes, so
// each cut from 0 to 15 bytes is tried.
TEST(EndpointFrames, RequestsAndAnswersDecodeWholeOrNotAtAll) {
    std::vector<uint8_t> frame = EncodeProcessMessage({0x4A5, -3, "path"});
    ProcessMessage msg;
    size_t nUsed = 0;
    for (size_t n = 0; n < frame.size(); ++n)
        EXPECT_EQ(DecodeProcessMessage({frame.data(), n}, msg, nUsed), EFrameRead::eNeedMore);
    ASSERT_EQ(DecodeProcessMessage(frame, msg, nUsed), EFrameRead::eWhole);
    EXPECT_EQ(nUsed, frame.size());
    EXPECT_EQ(msg.nMessage, 0x4A5u);
    EXPECT_EQ(msg.nParam, -3);
    EXPECT_EQ(msg.strText, "path");

    // Only the length field is given, so the verdict rests on it alone. The body has eight fixed
    // bytes before the text, which makes 7 too short and 8 the smallest length. One byte over the
    // text limit is bad at once, so a reader never waits for or stores a body of that size.
    struct {
        uint32_t nLength;
        EFrameRead expect;
    } cases[] = {{7, EFrameRead::eBad},
                 {8, EFrameRead::eNeedMore},
                 {8 + kEndpointMaxText, EFrameRead::eNeedMore},
                 {8 + kEndpointMaxText + 1, EFrameRead::eBad},
                 {0xFFFFFFFF, EFrameRead::eBad}};
    for (const auto& c : cases) {
        std::vector<uint8_t> header = {uint8_t(c.nLength), uint8_t(c.nLength >> 8),
                                       uint8_t(c.nLength >> 16), uint8_t(c.nLength >> 24)};
        EXPECT_EQ(DecodeProcessMessage(header, msg, nUsed), c.expect) << c.nLength;
        EndpointAnswer answer;
        EXPECT_EQ(DecodeEndpointAnswer(header, answer, nUsed), c.expect) << c.nLength;
    }

    // A negative result wider than 32 bits shows that neither the sign nor the upper half is lost.
    std::vector<uint8_t> answerFrame = EncodeEndpointAnswer({-0x123456789AB, "ok"});
    EndpointAnswer answer;
    ASSERT_EQ(DecodeEndpointAnswer(answerFrame, answer, nUsed), EFrameRead::eWhole);
    EXPECT_EQ(answer.nResult, -0x123456789AB);
    EXPECT_EQ(answer.strText, "ok");
}

TEST_F(MessageEndpointTest, ARequestIsAnsweredAndTheFilesArePrivate) {
    auto pEndpoint = Open();
    ASSERT_EQ(pEndpoint->State(), CMessageEndpoint::EState::eListening) << pEndpoint->Error();
    struct stat st {};
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(pEndpoint->Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::optional<EndpointAnswer> answer = CallEndpoint(pEndpoint->Path(), {0x490, 7, "x"}, 5s);
    ASSERT_TRUE(answer);
    // 0x490 is 1168, so the default handler answers 1168007.
    EXPECT_EQ(answer->nResult, 0x490 * 1000 + 7);
    EXPECT_EQ(answer->strText, "x!");

    // A program that only notifies is heard too.
    EXPECT_EQ(NotifyListeners(Folder(), {0x492, 0, ""}), 1);
    // The notifier gets no answer to wait for, so the call count is polled, for about five seconds
    // at most.
    for (int i = 0; i < 500 && m_nCalls < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_nCalls, 2);

    // Copied because the endpoint that holds the path is destroyed on the next line.
    std::filesystem::path path = pEndpoint->Path();
    pEndpoint.reset();
    EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with the endpoint";
    EXPECT_FALSE(CallEndpoint(path, {0x490, 0, ""}, 1s));
}

TEST_F(MessageEndpointTest, ATooLongFrameIsClosedUnanswered) {
    auto pEndpoint = Open();
    // 70 KiB is over the text limit, while the 64 KiB sent below are accepted. The encoder does
    // not check the length, which lets the raw exchange send a frame that CallEndpoint refuses to
    // send.
    std::string strText(70 * 1024, 'a');
    std::vector<uint8_t> frame = EncodeProcessMessage({0x490, 0, strText});
    std::optional<std::vector<uint8_t>> answer = RawExchange(pEndpoint->Path(), frame);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(m_nCalls, 0);
    EXPECT_FALSE(CallEndpoint(pEndpoint->Path(), {0x490, 0, strText}, 1s)) << "nor sent";
    // The endpoint serves the next one.
    EXPECT_TRUE(CallEndpoint(pEndpoint->Path(), {0x490, 0, std::string(64 * 1024, 'b')}, 5s));
    EXPECT_EQ(m_nCalls, 1);
}

TEST_F(MessageEndpointTest, AStalledHandlerCostsTheCallerItsLimitOnly) {
    // Only parameter 1 stalls, so the second call shows whether the endpoint recovers.
    auto pEndpoint = Open([](const ProcessMessage& msg) {
        if (msg.nParam == 1) std::this_thread::sleep_for(2s);
        return EndpointAnswer{msg.nParam + 10, {}};
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CallEndpoint(pEndpoint->Path(), {0x490, 1, ""}, 1s));
    // Below the handler's two seconds, so the caller cannot have waited for the handler to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1900ms);
    // The longer limit leaves room for the rest of the first handler's sleep.
    std::optional<EndpointAnswer> next = CallEndpoint(pEndpoint->Path(), {0x490, 2, ""}, 5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nResult, 12);
}

TEST_F(MessageEndpointTest, APeerThatSendsNothingIsDroppedAfterTheLimit) {
    auto pEndpoint = Open({}, 300ms);
    // Two of the four length bytes, then silence: the endpoint cannot decide on the frame and has
    // to give up after its 300 ms.
    std::optional<std::vector<uint8_t>> answer = RawExchange(pEndpoint->Path(), {8, 0});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
    EXPECT_TRUE(CallEndpoint(pEndpoint->Path(), {0x490, 0, ""}, 5s));
}

TEST_F(MessageEndpointTest, AStaleSocketIsReplacedALiveOneIsNot) {
    std::string strError;
    // The listener below needs the folder, which otherwise the endpoint would make.
    ASSERT_TRUE(MakePrivateRuntimeFolder(Folder(), strError)) << strError;
    {
        platformtest::CNoticeListener crashed(Folder(), "endpoint");
        ASSERT_TRUE(crashed.Listening());
        crashed.Die();
    }
    // The dead listener has left its socket file behind. A bind to that path would fail, so the
    // endpoint has to notice that nobody listens there and replace the file.
    ASSERT_TRUE(std::filesystem::exists(Folder() / "endpoint"));
    auto pFirst = Open();
    EXPECT_EQ(pFirst->State(), CMessageEndpoint::EState::eListening) << pFirst->Error();

    auto pSecond = Open();
    EXPECT_EQ(pSecond->State(), CMessageEndpoint::EState::eOtherInstance);
    // Destroying the refused endpoint must not remove the socket file, which belongs to the first
    // one.
    pSecond.reset();
    EXPECT_TRUE(std::filesystem::exists(pFirst->Path())) << "the live instance keeps its socket";
    EXPECT_TRUE(CallEndpoint(pFirst->Path(), {0x490, 0, ""}, 5s));
}

TEST_F(MessageEndpointTest, AFolderOpenToOthersIsClosed) {
    std::filesystem::create_directories(Folder());
    // Set explicitly, because the mode that create_directories gives depends on the umask.
    chmod(Folder().c_str(), 0755);
    auto pEndpoint = Open();
    EXPECT_EQ(pEndpoint->State(), CMessageEndpoint::EState::eListening);
    struct stat st {};
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// SO_PEERCRED reports the peer's effective user: a child that takes another one (keeping its
// file access) is refused unanswered.
TEST_F(MessageEndpointTest, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto pEndpoint = Open();
    std::filesystem::path path = pEndpoint->Path();
    std::vector<uint8_t> frame = EncodeProcessMessage({0x4A5, 1, ""});
    // The child's exit code tells the outcome: 0 for a connection closed without an answer, 3 to 6
    // for the step that went otherwise.
    int nCode = testsupport::InChild([&] {
        if (seteuid(65534) != 0) return 3;
        // On Linux seteuid moves the file system user along. Setting that back to 0 lets the child
        // still reach the socket in the private folder, so that the refusal comes from the peer
        // check and not from file permissions.
        setfsuid(0);
        // An invalid id changes nothing and returns the current file system user, which is the way
        // to read it back; setfsuid reports no error itself.
        if (setfsuid(uint32_t(-1)) != 0) return 4;
        std::optional<std::vector<uint8_t>> answer = RawExchange(path, frame);
        if (!answer) return 5;
        return answer->empty() ? 0 : 6;
    });
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(m_nCalls, 0);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "W Endpoint: peer of user 65534 refused\n");
    EXPECT_TRUE(CallEndpoint(path, {0x490, 0, ""}, 5s)) << "the next peer is served";
}

// Without a runtime folder the endpoints live in a private folder of the user's own in the
// temporary folder, which must be a real folder of this user.
class NoRuntimeFolderTest : public ::testing::Test {
protected:
    // Remembers only the variables that were set, so that the destructor can tell unset from
    // empty. The temporary folder is a member and thus already made when TMPDIR is pointed at it.
    NoRuntimeFolderTest() {
        for (const char* pszVar : {"TMPDIR", "XDG_RUNTIME_DIR"})
            if (const char* psz = getenv(pszVar)) m_saved.emplace_back(pszVar, psz);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", m_temp.Path().c_str(), 1);
    }
    ~NoRuntimeFolderTest() override {
        unsetenv("TMPDIR");
        for (const auto& [strVar, strValue] : m_saved) setenv(strVar.c_str(), strValue.c_str(), 1);
    }
    // The user's level carries the numeric user id, for example tessarand-1000 for user 1000.
    std::filesystem::path Own() const {
        return m_temp.Path() / ("tessarand-" + std::to_string(geteuid()));
    }
    std::unique_ptr<CMessageEndpoint> Open() {
        return std::make_unique<CMessageEndpoint>(
            RuntimeNoticeFolder("client"), "endpoint",
            [](const ProcessMessage& msg) { return EndpointAnswer{msg.nParam + 1, ""}; },
            [this](const std::string& strLine) { m_log.push_back(strLine); });
    }

    testsupport::CTempFolder m_temp{"noruntime"};
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::vector<std::string> m_log;
};

TEST_F(NoRuntimeFolderTest, TheEndpointListensInAPrivateFolderOfItsOwn) {
    EXPECT_EQ(RuntimeNoticeFolder("client"), Own() / "client");
    // Open to others at first: the endpoint closes the user's level too.
    ASSERT_EQ(mkdir(Own().c_str(), 0755), 0);
    auto pEndpoint = Open();
    ASSERT_EQ(pEndpoint->State(), CMessageEndpoint::EState::eListening) << pEndpoint->Error();
    EXPECT_EQ(pEndpoint->Path(), Own() / "client" / "endpoint");
    for (const std::filesystem::path& level : {Own(), Own() / "client"}) {
        struct stat st {};
        // lstat does not follow links, so a link in place of either level would show up with its
        // own mode.
        ASSERT_EQ(lstat(level.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
        EXPECT_EQ(st.st_uid, geteuid()) << level;
    }
    std::optional<EndpointAnswer> answer = CallEndpoint(pEndpoint->Path(), {0x490, 41, ""}, 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->nResult, 42);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(NoRuntimeFolderTest, ALinkInPlaceOfTheUsersFolderIsRefused) {
    testsupport::CTempFolder elsewhere("elsewhere");
    // The target is a folder of the same user and would pass the other checks, so the refusal must
    // come from looking at the link itself.
    std::filesystem::create_directory_symlink(elsewhere.Path(), Own());
    auto pEndpoint = Open();
    EXPECT_EQ(pEndpoint->State(), CMessageEndpoint::EState::eFailed);
    EXPECT_EQ(pEndpoint->Error(), Own().string() + " is no folder");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() / "client"));
}

TEST_F(NoRuntimeFolderTest, TheUsersFolderMadeByAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    // Made and given away as another user could have done beforehand in a shared temporary folder.
    // Its name is right, so only the owner tells it apart.
    ASSERT_EQ(mkdir(Own().c_str(), 0777), 0);
    ASSERT_EQ(chown(Own().c_str(), 65534, 65534), 0);
    auto pEndpoint = Open();
    EXPECT_EQ(pEndpoint->State(), CMessageEndpoint::EState::eFailed);
    EXPECT_EQ(pEndpoint->Error(), Own().string() + " belongs to another user");
    EXPECT_FALSE(std::filesystem::exists(Own() / "client")) << "nothing is made inside it";
    // The failure is logged once, with the same text that Error returns.
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0], "W Endpoint: " + Own().string() + " belongs to another user\n");
}

}  // namespace
}  // namespace platform
