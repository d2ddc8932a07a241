// The visitor socket over real loopback connections, its peer in a child process: framing on
// receive through the read notices and the visit harness, pings, sends that are skipped while
// the peer is slow, the loss of the peer on both sides, the health check and the describer.
#include "net/VisSock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/SubPartRecord.h"
#include "base/errors/AppException.h"
#include "base/text/Format.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/OwnAddress.h"
#include "net/VisitState.h"
#include "net/testing/VisitHarness.h"
#include "net/tests/PeerLinkFixture.h"
#include "net/wire/PeerWire.h"
#include "platform/net/SocketNotices.h"
#include "platform/process/HandleTable.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "testsupport/Subprocess.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::PumpUntil;
using platformtest::kVisitorLoopback;
using Bytes = std::vector<uint8_t>;

// A frame of the kind with nPayload bytes of payload ('a', 'b', ...), its length and check word
// as given (0: the true ones).
Bytes Frame(uint16_t nKind, size_t nPayload, int nLength = 0, int nCheck = -1) {
    // The header takes 14 bytes here: a frame with 6 bytes of payload is 20 long, its length word
    // 20 (14 00) and its check word the complement, 0xFFEB (EB FF), both with the low byte first.
    // The two defaults differ: a length of 0 asks for the true one, while a check of 0 would be
    // written as it stands and only a negative one is worked out.
    Bytes f(wire::kHeaderLength + nPayload);
    std::memcpy(f.data(), wire::kMagic, 4);
    const uint16_t nLen = uint16_t(nLength ? nLength : int(f.size()));
    // The complement is taken of the length as written, forged or not. A frame made with length
    // 1025 so carries a matching check word, 0xFBFE, and can be refused for its length alone.
    const uint16_t nChk = uint16_t(nCheck >= 0 ? nCheck : uint16_t(~nLen));
    f[4] = uint8_t(nLen);
    f[5] = uint8_t(nLen >> 8);
    f[6] = uint8_t(nChk);
    f[7] = uint8_t(nChk >> 8);
    f[8] = uint8_t(nKind);
    f[9] = uint8_t(nKind >> 8);
    std::memcpy(f.data() + 10, &kHostLoopback, 4);
    for (size_t i = 0; i < nPayload; ++i) f[wire::kHeaderLength + i] = uint8_t('a' + i % 26);
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// nTo is cut to the end of the bytes, so Slice(b, 8) gives the rest from byte 8. nFrom is not cut:
// it must not exceed the size or nTo.
Bytes Slice(const Bytes& b, size_t nFrom, size_t nTo = SIZE_MAX) {
    return Bytes(b.begin() + long(nFrom), b.begin() + long(std::min(nTo, b.size())));
}

// The child ends with _exit, which closes its descriptors: its sockets are never destroyed,
// since a close takes the notices' lock, which a thread of the parent may have held at the fork.
platform::CSocket& Keep(platform::CSocket sock) {
    return *new platform::CSocket(std::move(sock));
}

// Loops because a stream may hand over n bytes in several pieces. False on a timeout, a close or
// an error, and the bytes read until then are gone from the stream. The time limit holds for one
// wait, not for the whole read.
bool ReadExactly(platform::CSocket& sock, uint8_t* p, size_t n) {
    size_t nGot = 0;
    while (nGot < n) {
        if (sock.WaitReadable(kPeerWaitMs) != 1) return false;
        const int r = sock.Receive(p + nGot, n - nGot);
        if (r <= 0) return false;
        nGot += size_t(r);
    }
    return true;
}

// After its script the child waits for the visitor to close: the close is no framing case.
int AwaitClose(platform::CSocket& sock) {
    // Bytes that still come are thrown away. The loop ends at the close, at an error or after
    // kPeerWaitMs of silence, and the result is 0 in any of these cases, so a visitor that hangs
    // does not show in the exit code.
    uint8_t b = 0;
    while (sock.WaitReadable(kPeerWaitMs) == 1 && sock.Receive(&b, 1) > 0) {
    }
    return 0;
}

// One step of the host's script: the bytes go out in a single write, and the next step waits until
// the test has handled them.
struct CChunk {
    Bytes bytes;
    bool bPingAnswer = false;  // the host's answer to a ping comes before the go-ahead
};

// The host's side of a framing case: accepts the visitor, writes each chunk and waits for the
// visitor's go-ahead byte. 0 when everything went as expected.
int ServeChunks(platformtest::CLoopbackListener& listener, const std::vector<CChunk>& chunks) {
    platform::CSocket& sock = Keep(listener.Accept());
    // The codes from 10 to 14 become the child's exit code and tell which step went wrong: the
    // accept, a short send, a ping answer that did not come in full, one with wrong content, or a
    // missing go-ahead.
    if (!sock.IsValid()) return 10;
    // The send below counts a partial write as a failure, so the socket has to block until the
    // whole chunk is taken.
    sock.SetNonBlocking(false);
    for (const CChunk& c : chunks) {
        if (sock.Send(c.bytes.data(), c.bytes.size()) != int(c.bytes.size())) return 11;
        if (c.bPingAnswer) {
            // The stream keeps its order, so this also checks the answer's length. With one byte
            // too few, the visitor's 'g' would be read as the last byte of the answer and give 13;
            // with one too many, the extra byte would stand where 'g' is expected and give 14.
            std::array<uint8_t, kPingAckSize> ack{};
            if (!ReadExactly(sock, ack.data(), ack.size())) return 12;
            if (ack[0] != 'P' || std::any_of(ack.begin() + 1, ack.end(), [](uint8_t b) {
                    return b != 0;
                }))
                return 13;
        }
        uint8_t go = 0;
        // Waiting here keeps chunks apart. Without it TCP could join two writes, and a case that
        // needs its bytes in separate notices would no longer test that.
        if (!ReadExactly(sock, &go, 1) || go != 'g') return 14;
    }
    return AwaitClose(sock);
}

// The recorded calls that begin with the text.
size_t Count(const std::vector<std::string>& calls, const std::string& strStart) {
    // Only the start is compared: "SetViewMessage" counts such calls whatever their arguments,
    // while a longer text also pins the arguments.
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& s) { return s.starts_with(strStart); }));
}

// The desync codes of the network log's lines, in order.
std::vector<int> Desyncs(const std::string& strLog) {
    // The code is the single character after the 8 of "desynch ", so "VS Hosty: desynch 1" gives
    // 1. A code of two digits would come out as its first digit.
    std::vector<int> codes;
    for (size_t n = strLog.find("desynch "); n != std::string::npos;
         n = strLog.find("desynch ", n + 1))
        codes.push_back(strLog[n + 8] - '0');
    return codes;
}

// The fixture puts a handler in place of the real receiver of MG_COOP frames and keeps a copy of
// what it is given, header included, so that m_frames can be compared directly with what Frame()
// built.
class VisSockTest : public CPeerLinkTest {
protected:
    // The base is set up first and torn down last. VisSockInit reads the settings from the
    // registry, which is why a test that changes one has to call it again.
    void SetUp() override {
        CPeerLinkTest::SetUp();
        VisSockInit();
        // The handler captures the fixture, so TearDown has to take it out before the fixture is
        // destroyed. The span does not own its bytes; they are copied.
        SetVisSockCoopHandler([this](CVisSock&, std::span<const uint8_t> frame) {
            m_frames.emplace_back(frame.begin(), frame.end());
        });
    }
    // The order matters: the handler goes first, so nothing more is recorded, then the scene's
    // socket. The notices are stopped before the queue is run, so that tasks already posted are
    // used up here and do not reach the next test.
    void TearDown() override {
        SetVisSockCoopHandler({});
        SceneLocation().pVisSock.reset();
        SceneLocation().bVisiting = false;
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        VisSockExit();
        CPeerLinkTest::TearDown();
    }
    // The visitor's end closed, and the child's end waited for.
    bool Hangup(std::shared_ptr<CVisSock>& pSock, testsupport::CForkedChild& child) {
        // The scene holds a second reference, so both must go before the socket closes. The tests
        // fork the child before they call Visit, so the child has no copy of this socket that
        // could keep the connection open while it sits in AwaitClose.
        SceneLocation().pVisSock.reset();
        pSock.reset();
        return ChildEnds(child);
    }
    // The current visitor socket connected to the listener, its read notices on.
    std::shared_ptr<CVisSock> Visit(platformtest::CLoopbackListener& listener) {
        // The listener's port is given as the porter port, and -1 leaves the transfer port at its
        // default. The connect can complete before the child has accepted, since the listening
        // socket already queues connections.
        auto pSock = CVisSock::NewVisitorSide("Hosty", kHostLoopback, {}, listener.Port(), -1);
        EXPECT_EQ(pSock->Connect(false), 1);
        SceneLocation().pVisSock = pSock;
        EXPECT_TRUE(pSock->SelectReadNotices(kMsgVisitorReadNotice));
        return pSock;
    }
    // Notices handled until the socket has nothing more to read.
    bool Drain(CVisSock& sock) {
        // An empty socket alone proves nothing, as it is also empty before the peer has written.
        // At least one notice must be handled after this count was taken, so call this once for a
        // chunk and before its go-ahead is sent.
        const int nBefore = m_harness.m_nNotices;
        return PumpUntil([&] {
            return m_harness.m_nNotices > nBefore && sock.Socket().WaitReadable(0) == 0;
        });
    }
    // Pumps the main queue while it waits, so notices may be handled meanwhile. True only says
    // that the child has ended; its exit code is for the caller to check.
    bool ChildEnds(testsupport::CForkedChild& child) {
        return PumpUntil([&] { return child.Ended().has_value(); });
    }

    nettest::CVisitHarness m_harness;
    std::vector<Bytes> m_frames;
};

// ---- framing ----

TEST_F(VisSockTest, FramesAreAssembledFromTheirNotices) {
    const Bytes good = Frame(wire::MG_COOP, 6);
    const Bytes other = Frame(wire::MG_COOP, 3);
    // The largest frame that fits the buffer: 14 bytes of header and 1010 of payload make 1024.
    const Bytes full = Frame(wire::MG_COOP, kVisSockBuffer - wire::kHeaderLength);
    // 14 and 1011 bytes make 1025, so the frame is as long as it claims to be and its check word
    // matches. One byte over the limit is all that is wrong with it.
    const Bytes lenOver = Cat({Frame(wire::MG_COOP, 0, 1025), Bytes(1011, 'x')});
    const Bytes badCheck = Cat({Frame(wire::MG_COOP, 0, 21, 0x1234), Bytes(13, 'y')});
    // 13 is one less than the header itself, so no real frame can have this length.
    const Bytes len13 = Cat({Frame(wire::MG_COOP, 0, 13), Bytes(5, 'z')});
    // 8 covers just the magic, the length and the check word: a length that is used up at the
    // point where it is read.
    const Bytes len8 = Frame(wire::MG_COOP, 0, 8);
    struct Case {
        const char* pszName;
        std::vector<CChunk> chunks;
        std::vector<Bytes> frames;
        std::vector<int> desyncs;
    };
    // The last column holds the codes expected in the log: 0 for a magic that came in part, 1 for
    // bytes that are no magic, 3 for a wrong check word, 5 for a length out of range. A case with
    // a loss also sends a good frame, which shows that the receiver finds its way back. Five bytes
    // of garbage put that frame's magic across two 4-byte reads, so the search has to work at any
    // offset.
    const Case cases[] = {
        {"magic, length and body in three notices",
         {{Slice(good, 0, 4)}, {Slice(good, 4, 8)}, {Slice(good, 8)}},
         {good},
         {}},
        {"two frames in one write", {{Cat({good, other})}}, {good, other}, {}},
        {"a frame of 1024 bytes is taken", {{full}, {good}}, {full, good}, {}},
        {"length 1025 makes the receiver search", {{lenOver}, {good}}, {good}, {5}},
        // The bad frame takes 21 bytes: the next one starts off the 4-byte reads.
        {"a wrong check word drops the frame", {{badCheck}, {good}}, {good}, {3}},
        {"a wrong check word drops the frame in the same write", {{Cat({badCheck, good})}},
         {good}, {3}},
        {"length 13 is framing loss at once", {{len13}, {good}}, {good}, {5}},
        {"length 8 is framing loss at once", {{Cat({len8, good})}}, {good}, {5}},
        {"garbage of any length before a frame", {{Cat({Bytes(5, 'q'), good})}}, {good}, {1}},
        {"garbage that starts the magic", {{Cat({Bytes{'K', 'T', 'K'}, good})}}, {good}, {1}},
        {"a magic read in two parts is still found",
         {{Slice(good, 0, 2)}, {Slice(good, 2)}},
         {good},
         {0}},
    };
    // A new listener, child and socket for a case, so no receive state is carried over from the
    // one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_frames.clear();
        platformtest::CLoopbackListener listener;
        testsupport::CForkedChild child([&] { return ServeChunks(listener, c.chunks); });
        std::shared_ptr<CVisSock> pSock = Visit(listener);
        // Reading the log here discards what the connect wrote; the codes compared below come from
        // the chunks alone.
        NewNet();
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_TRUE(Drain(*pSock)) << "chunk " << i;
            // A notice that finds nothing changes nothing.
            const int32_t nState = pSock->RecvState();
            // The child still waits for its go-ahead, so no new bytes can arrive between these
            // readings and the extra OnReceive.
            const size_t nReceived = pSock->Received().size();
            EXPECT_EQ(pSock->OnReceive(), 0);
            EXPECT_EQ(pSock->RecvState(), nState);
            EXPECT_EQ(pSock->Received().size(), nReceived);
            ASSERT_EQ(pSock->SendRaw("g", 1), 1);
        }
        // The last go-ahead read means every chunk was handled.
        ASSERT_TRUE(PumpUntil([&] { return pSock->Socket().WaitReadable(0) == 0; }));
        EXPECT_EQ(m_frames, c.frames);
        EXPECT_EQ(Desyncs(NewNet()), c.desyncs);
        EXPECT_EQ(pSock->RecvState(), kRecvMagic) << "ready for the next frame";
        // The time of the last receipt, as the house functions read it.
        const uint64_t nLast = static_cast<const CVisSockBase&>(*pSock).LastReceiveTime();
        EXPECT_EQ(nLast, pSock->LastReceive());
        EXPECT_GT(nLast, 0u);
        // The time is on the TickCount64 clock, so it cannot lie after a reading taken now.
        EXPECT_LE(nLast, platform::TickCount64());
        ASSERT_TRUE(Hangup(pSock, child));
        EXPECT_EQ(child.Ended(), 0);
    }
}

TEST_F(VisSockTest, DesyncIsTracedToBothLogs) {
    // Four bytes fill exactly one read of the magic and nothing follows, so the receiver is still
    // searching when the state is checked.
    const Bytes garbage(4, 'q');
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] { return ServeChunks(listener, {{garbage}}); });
    std::shared_ptr<CVisSock> pSock = Visit(listener);
    NewNet();
    NewTrace();
    ASSERT_TRUE(Drain(*pSock));
    ASSERT_EQ(pSock->SendRaw("g", 1), 1);
    EXPECT_NE(NewNet().find("VS Hosty: desynch 1\n"), std::string::npos);
    char szLine[64];
    // The pointer is printed with the program's own formatter, because the log line has to match
    // to the character.
    BufPrintFN(szLine, sizeof szLine, "VisSock %p desynchronized (1)\n",
               static_cast<void*>(pSock.get()));
    EXPECT_NE(NewTrace().find(szLine), std::string::npos);
    EXPECT_EQ(pSock->RecvState(), kRecvSearch);
    ASSERT_TRUE(Hangup(pSock, child));
}

TEST_F(VisSockTest, APingIsAnsweredAndGoesNoFurther) {
    platformtest::CLoopbackListener listener;
    const Bytes ping = Frame(wire::MG_PING, 0);
    testsupport::CForkedChild child(
        [&] { return ServeChunks(listener, {{ping, true}, {Frame(wire::MG_COOP, 2)}}); });
    std::shared_ptr<CVisSock> pSock = Visit(listener);
    NewNet();
    // One turn for the ping and one for the frame after it. The answer is sent while Drain handles
    // the notice, so it is in the stream before the 'g'.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Drain(*pSock));
        ASSERT_EQ(pSock->SendRaw("g", 1), 1);
    }
    ASSERT_TRUE(Hangup(pSock, child));
    EXPECT_EQ(child.Ended(), 0) << "exactly 321 bytes, 'P' and zeros";
    // The ping is missing from the recorded frames: it was answered inside the socket and not
    // passed on to the handler.
    EXPECT_EQ(m_frames, (std::vector<Bytes>{Frame(wire::MG_COOP, 2)}));
    // Kept in a variable because NewNet hands out a piece of the log once; a second call would not
    // find these lines again.
    const std::string strNet = NewNet();
    EXPECT_NE(strNet.find("VS r Hosty: MG_PING"), std::string::npos) << strNet;
    EXPECT_NE(strNet.find("VS s Hosty: ACK0 to PING\n"), std::string::npos);
}

TEST_F(VisSockTest, APeerThatClosesEndsTheNotices) {
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] {
        platform::CSocket& sock = Keep(listener.Accept());
        // The magic alone, then the end of the stream: the receiver is left waiting for a length
        // that does not come.
        sock.Send(wire::kMagic, 4);
        sock.Shutdown(platform::EShutdown::Both);
        return 0;
    });
    std::shared_ptr<CVisSock> pSock = Visit(listener);
    NewNet();
    ASSERT_TRUE(ChildEnds(child));
    // A closed connection stays readable, so a notice left on would fire again and again. The
    // count falls to 0 only if the socket takes its notice off when it finds the loss.
    ASSERT_TRUE(PumpUntil([&] { return platform::SocketNoticeCount() == 0; }));
    EXPECT_EQ(Desyncs(NewNet()), std::vector<int>{2}) << "one loss, not one per notice";
}

// ---- sending ----

TEST_F(VisSockTest, SendsToASlowVisitorAreSkippedWhileItIsSlow) {
    // Must come before VisSockInit, which takes the setting over.
    RegPutString("Communication", "SkipSlow", "1");
    VisSockInit();
    platformtest::CLoopbackListener listener;
    // The visitor reads this long after it connected; the slow send lasts what is left of it.
    constexpr int kReadAfterMs = 400;
    testsupport::CForkedChild child([&] {
        platform::CSocket& sock = Keep(platform::CSocket(platform::ESocketType::Stream));
        // Small buffers on both ends let a few frames of 1014 bytes fill the connection. This one
        // is set before the connect, as the window offered to the sender follows from it.
        platformtest::SetSocketBuffers(sock, 0, 4096);
        if (!sock.Bind(kVisitorLoopback, 0) || !sock.Connect(listener.Address(), listener.Port()))
            return 10;
        platform::SleepMs(kReadAfterMs);
        uint8_t buf[4096];
        while (sock.WaitReadable(kPeerWaitMs) == 1 && sock.Receive(buf, sizeof buf) > 0) {
        }
        return 0;
    });
    platform::CSocket accepted = listener.Accept();
    ASSERT_TRUE(accepted.IsValid());
    platformtest::SetSocketBuffers(accepted, 4096, 0);
    std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
    pSock->Attach(std::move(accepted), kVisitorLoopback, "Slowpoke", {});
    const Bytes frame = Frame(wire::MG_COOP, 1000);
    NewNet();
    // Until the visitor reads, the buffers fill and one send waits for it; the message after
    // that send is skipped with both times.
    const uint64_t nStart = platform::TickCount64();
    int nSlowMs = 0;
    // A skip after a short delay does not end the loop; it goes on until a send has waited at
    // least 100 ms, a quarter of the child's pause. The pause starts before the first send, so the
    // full 400 ms cannot be expected. The second condition bounds the loop if no skip is logged.
    while (nSlowMs < kReadAfterMs / 4 && platform::TickCount64() - nStart < uint64_t(kPeerWaitMs)) {
        // A skipped message still counts as success: SendMsg returns true, and only the log tells
        // the two apart.
        ASSERT_TRUE(pSock->SendMsg(frame.data(), frame.size()));
        const std::string strNet = NewNet();
        const size_t n = strNet.find("VS Slowpoke: SendMsg skipped (");
        if (n == std::string::npos) continue;
        int nSince = -1;
        ASSERT_EQ(std::sscanf(strNet.c_str() + n, "VS Slowpoke: SendMsg skipped (%d < %d)",
                              &nSince, &nSlowMs),
                  2);
        // The rule under test: a message is skipped while less time has passed since the slow send
        // ended than that send took. After a send of 380 ms, a message 5 ms later is skipped as (5
        // < 380).
        EXPECT_LT(nSince, nSlowMs);
    }
    EXPECT_GE(nSlowMs, kReadAfterMs / 4) << "a send waited for the visitor";
    // Once that long has passed since the slow send ended, messages go again.
    platform::SleepMs(uint32_t(nSlowMs + 20));
    // With a slow send of 380 ms the pause was 400 ms, so the time since then is no longer below
    // the limit.
    ASSERT_TRUE(pSock->SendMsg(frame.data(), frame.size()));
    EXPECT_EQ(NewNet().find("skipped"), std::string::npos);
    // Closing this end is what ends the child's reading loop.
    pSock.reset();
    ASSERT_TRUE(ChildEnds(child));
}

TEST_F(VisSockTest, SkipSlowIsOffByDefaultAndNeverForTheVisitorsSocket) {
    // SetUp has already run VisSockInit without the value in the registry, so this is the default.
    EXPECT_FALSE(VisSockSettings().bSkipSlow);
    RegPutString("Communication", "SkipSlow", "1");
    VisSockInit();
    EXPECT_TRUE(VisSockSettings().bSkipSlow);
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] {
        platform::CSocket& sock = Keep(listener.Accept());
        uint8_t buf[64];
        int nGot = 0;
        // Two frames of 14 and 6 bytes. The total is counted, not the reads, because both frames
        // may arrive in one.
        while (nGot < 2 * 20 && sock.WaitReadable(kPeerWaitMs) == 1) {
            const int n = sock.Receive(buf, sizeof buf);
            if (n <= 0) break;
            nGot += n;
        }
        return nGot == 2 * 20 ? 0 : 1;
    });
    std::shared_ptr<CVisSock> pSock = Visit(listener);
    const Bytes frame = Frame(wire::MG_COOP, 6);
    EXPECT_TRUE(pSock->SendMsg(frame.data(), frame.size()));
    EXPECT_TRUE(pSock->SendMsg(frame.data(), frame.size()));
    ASSERT_TRUE(ChildEnds(child));
    EXPECT_EQ(child.Ended(), 0) << "both frames arrived";
}

// ---- the loss of the peer ----

// The peer resets the connection once the other end sends its cue (a reset before the connect
// completed would fail the connect instead): the next send fails with 10054.
int ResetOnCue(platform::CSocket& sock) {
    uint8_t cue = 0;
    if (!ReadExactly(sock, &cue, 1)) return 10;
    // An orderly close would not do: the first send after it can still succeed, since TCP lets one
    // side close while the other goes on sending.
    sock.Close(true);
    return 0;
}

TEST_F(VisSockTest, TheHostThatLosesAVisitorPostsItsAddress) {
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] {
        return ResetOnCue(
            Keep(platformtest::ConnectFrom(kVisitorLoopback, listener.Address(), listener.Port())));
    });
    platform::CSocket accepted = listener.Accept();
    ASSERT_EQ(accepted.Send("g", 1), 1);
    ASSERT_TRUE(ChildEnds(child));
    EXPECT_EQ(child.Ended(), 0);
    // A reset makes the socket readable. Without this wait the send below could run before the
    // reset arrives and succeed.
    ASSERT_EQ(accepted.WaitReadable(kPeerWaitMs), 1) << "the reset has come";
    std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
    pSock->Attach(std::move(accepted), kVisitorLoopback, "Gone", {});
    const Bytes frame = Frame(wire::MG_COOP, 6);
    EXPECT_FALSE(pSock->SendMsg(frame.data(), frame.size()));
    // The address given to Attach is reported, and exactly once. The next check shows that the
    // host's user gets no message in the view.
    EXPECT_EQ(m_harness.m_lost, std::vector<uint32_t>{kVisitorLoopback});
    EXPECT_EQ(Count(m_harness.m_shell->m_rec.Calls(), "SetViewMessage"), 0u);
}

TEST_F(VisSockTest, TheVisitorThatLosesItsHostGoesBackToTheLastLocation) {
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    ASSERT_TRUE(SceneInit());
    platformtest::CLoopbackListener listener;
    testsupport::CForkedChild child([&] { return ResetOnCue(Keep(listener.Accept())); });
    std::shared_ptr<CVisSock> pSock = Visit(listener);
    // This name, not the nickname "Hosty", has to appear in the message to the user.
    pSock->m_strHouseName = "Hostel";
    SceneLocation().bVisiting = true;
    ASSERT_EQ(pSock->SendRaw("g", 1), 1);
    ASSERT_TRUE(ChildEnds(child));
    EXPECT_EQ(child.Ended(), 0);
    ASSERT_EQ(pSock->Socket().WaitReadable(kPeerWaitMs), 1);
    // With the read notice off, what follows comes from the failing send and not from a receive.
    platform::ClearSocketNotice(pSock->Socket());
    const Bytes frame = Frame(wire::MG_COOP, 6);
    EXPECT_FALSE(pSock->SendMsg(frame.data(), frame.size()));
    const std::string strText = "The connection to Hostel has been lost.";
    const std::vector<std::string> calls = m_harness.m_shell->m_rec.Calls();
    EXPECT_EQ(Count(calls, "SetViewMessage " + strText + " 225"), 1u);
    EXPECT_EQ(Count(calls, "LogViewAddLines 6 " + strText), 1u);
    EXPECT_GE(Count(spaces->m_rec.Calls(), "SpaceKeyExists"), 1u)
        << "the last location is looked up";
    EXPECT_TRUE(m_harness.m_lost.empty());

    // Without the return-home flag the user stays where the loss left them.
    spaces->m_rec.TakeCalls();
    // The loss is played a second time on the same broken connection. bVisiting is set again so
    // that the return-home flag is what differs from the first round.
    SceneLocation().bVisiting = true;
    pSock->m_bReturnHome = false;
    EXPECT_FALSE(pSock->SendMsg(frame.data(), frame.size()));
    EXPECT_EQ(Count(spaces->m_rec.Calls(), "SpaceKeyExists"), 0u);
    // The scene lets go of the socket before it is shut down itself.
    SceneLocation().pVisSock.reset();
    SceneExit();
}

// ---- health ----

TEST_F(VisSockTest, HealthChecks) {
    platformtest::CLoopbackListener listener;
    // The visitor answers one ping and notes whether anything else came.
    testsupport::CForkedChild child([&] {
        platform::CSocket& sock =
            Keep(platformtest::ConnectFrom(kVisitorLoopback, listener.Address(), listener.Port()));
        uint8_t ping[wire::kHeaderLength];
        if (!ReadExactly(sock, ping, sizeof ping)) return 10;
        // Looking at the low bytes is enough: a ping has no payload, so its length is 14 and fits
        // in one byte.
        if (ping[8] != wire::MG_PING || ping[4] != wire::kHeaderLength) return 11;
        std::array<uint8_t, kPingAckSize> ack{};
        ack[0] = 'P';
        sock.Send(ack.data(), ack.size());
        // A close would also make the socket readable and give 12, so the test must keep its end
        // open until this child has ended.
        return sock.WaitReadable(300) == 0 ? 0 : 12;
    });
    std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
    pSock->Attach(listener.Accept(), kVisitorLoopback, "Pingee", {});
    // A value that neither check should leave behind: the passive one must set -1, for no time
    // measured, and the active one a time from 0 up.
    int32_t nAnswer = 7;
    // Passive: nothing is sent.
    EXPECT_EQ(pSock->CheckHealth(nAnswer, 5000), 1);
    EXPECT_EQ(nAnswer, -1);
    // Active: a ping, and the answer's time.
    SetOwnAddress(kHostLoopback);
    NewNet();
    // No read notices are on and no queue is pumped here, so CheckHealth has to wait for the
    // answer and read it itself before it returns.
    EXPECT_EQ(pSock->CheckHealth(nAnswer, -1), 1);
    EXPECT_GE(nAnswer, 0);
    EXPECT_NE(NewNet().find("VS s Pingee: MG_PING"), std::string::npos);
    ASSERT_TRUE(ChildEnds(child));
    EXPECT_EQ(child.Ended(), 0) << "one ping and nothing more";

    // The visitor's own socket is never pinged; a socket without connection fails at once.
    std::shared_ptr<CVisSock> pVisitor =
        CVisSock::NewVisitorSide("Hosty", kHostLoopback, {}, listener.Port(), -1);
    EXPECT_EQ(pVisitor->CheckHealth(nAnswer, -1), 0);
    EXPECT_NE(NewNet().find("VisSock::CheckHealth : called on client side!\n"), std::string::npos);
    std::shared_ptr<CVisSock> pUnattached = CVisSock::NewHostSide(nullptr, -1);
    EXPECT_EQ(pUnattached->CheckHealth(nAnswer, -1), 0);
    EXPECT_NE(NewNet().find("VisSock::CheckHealth : socket -1 invalid\n"), std::string::npos);
    // The same socket passes the passive check, which goes by time and not by the connection: it
    // is younger than 5000 ms.
    EXPECT_EQ(pUnattached->CheckHealth(nAnswer, 5000), 1) << "created just now";
}

// ---- creation, registry, describer ----

TEST_F(VisSockTest, CreationOfBothSides) {
    std::shared_ptr<CVisSock> pVisitor =
        CVisSock::NewVisitorSide(std::string(40, 'n'), kHostLoopback, {}, -1, -1);
    // A port of -1 stands for the default; pOwn below shows that other values are kept.
    EXPECT_EQ(pVisitor->m_nPorterPort, 9793);
    EXPECT_EQ(pVisitor->m_nTransferPort, 9795);
    EXPECT_EQ(pVisitor->m_nTimeOut, 300000);
    // Names are cut to 31 characters, so 40 become 31.
    EXPECT_EQ(pVisitor->m_strNickName, std::string(31, 'n'));
    // The visitor's side has a socket from its creation, the host's side only once Attach hands it
    // an accepted one.
    EXPECT_TRUE(pVisitor->Socket().IsValid());
    EXPECT_TRUE(pVisitor->m_bReturnHome);
    EXPECT_FALSE(pVisitor->HostSide());
    std::shared_ptr<CVisSock> pOwn = CVisSock::NewVisitorSide("x", kHostLoopback, {}, 1, 2);
    EXPECT_EQ(pOwn->m_nPorterPort, 1);
    EXPECT_EQ(pOwn->m_nTransferPort, 2);

    std::shared_ptr<CVisSock> pHost = CVisSock::NewHostSide(nullptr, -1);
    EXPECT_EQ(pHost->m_nTimeOut, 120000);
    // What the house functions read through the manager's connection.
    EXPECT_EQ(static_cast<const CVisSockBase&>(*pHost).SendTimeout(), 120000);
    EXPECT_EQ(static_cast<const CVisSockBase&>(*pVisitor).SendTimeout(), 300000);
    EXPECT_EQ(pHost->m_pSpace, nullptr) << "no valid space";
    EXPECT_EQ(pHost->m_guid, platform::GUID{});
    EXPECT_FALSE(pHost->Socket().IsValid());
    EXPECT_TRUE(pHost->HostSide());

    EXPECT_THROW(CVisSock::NewVisitorSide("x", platform::kNoAddress, {}, -1, -1), CAppException);

    // The raw pointer outlives its object on purpose. IsValidVisSock may only compare it with the
    // sockets it knows, and must not read through it.
    CVisSock* pRaw = pHost.get();
    EXPECT_TRUE(IsValidVisSock(pRaw));
    pHost.reset();
    EXPECT_FALSE(IsValidVisSock(pRaw));
    EXPECT_FALSE(IsValidVisSock(nullptr));
}

TEST_F(VisSockTest, TheDescriberNamesThePeer) {
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init("Villa", "Wanda", nullptr, nullptr, nullptr);
    std::shared_ptr<CVisSock> pNamed = CVisSock::NewHostSide(nullptr, -1);
    // Adopt takes over the reference that New returned, so the description is not released here.
    // The empty socket is enough, as the describer only needs the name and the description.
    pNamed->Attach({}, kVisitorLoopback, "Wanda", CActorDescRef::Adopt(pDesc));
    std::shared_ptr<CVisSock> pBare = CVisSock::NewHostSide(nullptr, -1);
    const uint32_t nNamed = platform::HandleTable().Add(
        kAtomVissock, std::static_pointer_cast<CVisSockBase>(pNamed));
    const uint32_t nBare =
        platform::HandleTable().Add(kAtomVissock, std::static_pointer_cast<CVisSockBase>(pBare));
    char szNamed[64], szBare[64];
    // Addresses as the program's formatter prints them.
    BufPrintFN(szNamed, sizeof szNamed, "VisSock %p (Wanda of Villa)",
               static_cast<void*>(pNamed.get()));
    // The unmatched bracket belongs to the expected text; the comparison is exact.
    BufPrintFN(szBare, sizeof szBare, "VisSock %p (?]", static_cast<void*>(pBare.get()));
    struct Case {
        uint32_t nHandle;
        std::string strText;
    };
    const Case cases[] = {{0, "VisSock"}, {nNamed, szNamed}, {nBare, szBare}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText);
        char szBuf[256] = {};
        EXPECT_EQ(DescribeVisSock(CPoly::Pointer(c.nHandle, kAtomVissock), kAtomVissock, szBuf,
                                  sizeof szBuf),
                  1);
        EXPECT_EQ(std::string(szBuf), c.strText);
    }
    // Only the handles go; both sockets are still alive in their shared pointers. The description
    // that follows therefore depends on the lookup of the handle, not on the life of the object.
    platform::HandleTable().Free(nNamed);
    platform::HandleTable().Free(nBare);
    char szBuf[256] = {};
    DescribeVisSock(CPoly::Pointer(nNamed, kAtomVissock), kAtomVissock, szBuf, sizeof szBuf);
    EXPECT_NE(std::string(szBuf).find("(?]"), std::string::npos) << "a stale handle";
}

// Each part file of a file-based description is asked for once, with its kind: the surface 2,
// the texture 10, each decoration 14; empty names ask for nothing.
TEST_F(VisSockTest, ThePeersCreationFilesAreAskedOfTheMainFrame) {
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init("Villa", "Wanda", nullptr, nullptr, nullptr);
    auto pPart = std::make_shared<SubPartMesh>();
    pPart->m_surfaceId = SubPartIdentityOf("surf.msh");
    pPart->m_textureId = SubPartIdentityOf("tex.jpg");
    // The middle decoration keeps its empty name, to show that it is passed over without ending
    // the walk.
    pPart->m_decorations.resize(3);
    pPart->m_decorations[0].identity = SubPartIdentityOf("deco1.bmp");
    pPart->m_decorations[2].identity = SubPartIdentityOf("deco3.bmp");
    auto pBare = std::make_shared<SubPartMesh>();
    pBare->m_textureId = SubPartIdentityOf("only.jpg");
    pDesc->m_partRecords = {pPart, pBare};
    std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
    pSock->Attach({}, kVisitorLoopback, "Wanda", CActorDescRef::Adopt(pDesc));
    basetest::CShellPortFake& shell = *m_harness.m_shell;

    pSock->ShowPeerCreationInfo();
    // The parts are already in place, so it is the missing flag alone that keeps the list empty.
    EXPECT_TRUE(shell.m_peerRecords.empty()) << "a description that is not file-based";

    pDesc->m_dwFlags = kActorDescFileBased;
    pSock->ShowPeerCreationInfo();
    std::vector<std::string> asked;
    for (const auto& [nMessage, record] : shell.m_peerRecords) {
        ASSERT_EQ(nMessage, kMsgCreationFile);
        const auto* p = std::get_if<CreationFileRecord>(&record);
        ASSERT_NE(p, nullptr);
        // The record refers to the socket weakly, so a waiting request does not keep a closed
        // connection's object alive.
        EXPECT_EQ(p->pSock.lock(), pSock);
        EXPECT_EQ(p->pDesc.get(), pDesc);
        EXPECT_EQ(p->nNumber, 17);
        asked.push_back(p->strName + " " + std::to_string(p->nKind));
    }
    // The order counts too: part by part, and within a part the surface, the texture, then the
    // decorations.
    EXPECT_EQ(asked, (std::vector<std::string>{"surf.msh 2", "tex.jpg 10", "deco1.bmp 14",
                                               "deco3.bmp 14", "only.jpg 10"}));
    // One reference belongs to the socket and one to each of the five records, 6 together.
    // Clearing the records must bring it back to 1.
    EXPECT_EQ(pDesc->RefCount(), 1 + 5) << "each record holds the description";
    shell.m_peerRecords.clear();
    EXPECT_EQ(pDesc->RefCount(), 1);
}

// Without a description, or with one whose actor cannot be made, no puppet is made and the user
// is told.
TEST_F(VisSockTest, APuppetThatCannotBeMadeIsAProblem) {
    // Put in place before the call, so that the problem dialog is recorded and can be counted.
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    std::shared_ptr<CVisSock> pSock = CVisSock::NewHostSide(nullptr, -1);
    pSock->Attach({}, kVisitorLoopback, "Nobody", {});
    EXPECT_EQ(pSock->CreatePuppet(), -1);
    EXPECT_EQ(pSock->m_nPuppet, -1);
    EXPECT_EQ(Count(toolkit->m_rec.Calls(), "ProblemDlg 791"), 1u);
}

TEST_F(VisSockTest, SpaceInfoOnTheVisitorsSide) {
    std::shared_ptr<CVisSock> pVisitor = CVisSock::NewVisitorSide("x", kHostLoopback, {}, -1, -1);
    std::shared_ptr<CVisSock> pHost = CVisSock::NewHostSide(nullptr, -1);
    // The rights are shared by the whole program and not kept in a socket, so the test sets them
    // back to 0 at its end.
    SetVisitedRights(0x830);
    // Starts with a text so that the empty name below proves that the call wrote to it.
    std::string strName = "old";
    uint32_t nFlags = 0;
    EXPECT_EQ(pVisitor->GetSpaceInfo(strName, nFlags), 1);
    EXPECT_EQ(strName, "");
    EXPECT_EQ(nFlags, 0x830u);
    EXPECT_EQ(pHost->GetSpaceInfo(strName, nFlags), 0) << "no space bound";
    EXPECT_EQ(pHost->GetSpace(), nullptr);
    SetVisitedRights(0);
}

}  // namespace
