// Voice chat over the program's own protocol: the settings, the datagrams and their reader, the
// reliable control messages over a lossy channel, the host's groups and push-to-talk with real
// sockets on the loopback addresses, and who is admitted into which group.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "media/testing/VoiceFixtures.h"
#include "media/voice/VoiceChat.h"
#include "media/voice/VoiceCodecTable.h"
#include "media/voice/VoiceLink.h"
#include "media/voice/VoiceProtocol.h"
#include "media/voice/VoiceSession.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using platform::kVoiceFrameSamples;

const uint32_t kLoop = platform::MakeAddress(127, 0, 0, 1);

// A port nothing listens on now.
uint16_t FreePort() {
    // Binding to port 0 lets the system choose, and the number is read back. The socket goes out
    // of scope on return, so a host can bind the port.
    platform::CSocket s(platform::ESocketType::Datagram);
    EXPECT_TRUE(s.Bind(kLoop, 0));
    platform::CSockAddr addr;
    s.LocalAddress(addr);
    return addr.nPort;
}

template <class F>
bool WaitFor(F fnDone, std::chrono::milliseconds limit = 3000ms) {
    // The steady clock is not moved by changes of the system time, so the limit holds. fnDone is
    // called many times and should only look, not act.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fnDone()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // A last look after the limit, for a condition that came true during the final sleep.
    return fnDone();
}

TEST(VoiceSettings, ReadByTheTable) {
    struct Case {
        const char* pszKey;
        const char* pszValue;
        const char* pszFlags;  // VoiceClFlags, or null
        int64_t nExpect;
    };
    // Threshold, session type, quality, aggressiveness and the volumes, one key at a time.
    const std::initializer_list<Case> cases = {
        {"VoiceThreshold", "", "4", kVoiceThresholdDefault},
        {"VoiceThreshold", "30", "4", 30},
        {"VoiceThreshold", "30", "0", kVoiceThresholdUnused},
        {"VoiceSessionType", "1", nullptr, kVoiceSessionMixing},
        {"VoiceSessionType", "0", nullptr, kVoiceSessionForwarding},
        {"VoiceQuality", "0", nullptr, 1},
        {"VoiceQuality", "250", nullptr, 100},
        {"VoiceQuality", "-1", nullptr, 100},
        {"VoiceQuality", "42", nullptr, 42},
        {"VoiceAggressiveness", "", nullptr, 1},
        {"VoicePlaybackVolume", "5", nullptr, 0},
        {"VoicePlaybackVolume", "-20000", nullptr, -10000},
        {"VoiceRecordVolume", "-300", nullptr, -300},
    };
    // The rows show the limits: quality 0 becomes 1, while 250 and also -1 become 100. Volumes are
    // held between -10000 and 0. A stored threshold of 30 counts with flags 4 and is ignored with
    // flags 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszKey) + "=" + c.pszValue);
        // A registry scope per row, so a key written by one row is not seen by the next.
        testsupport::CRegistryScope registry;
        RegPutString("Communication", c.pszKey, c.pszValue);
        if (c.pszFlags) RegPutString("Communication", "VoiceClFlags", c.pszFlags);
        VoiceConfig config;
        // A value the reader has to overwrite. Without it the check for 0 below could pass on an
        // untouched field.
        config.dwNotifyPeriod = 7;
        EXPECT_EQ(VoiceReadSettings(config), 1);
        EXPECT_EQ(config.dwNotifyPeriod, 0u);
        const std::string strKey = c.pszKey;
        // 64 bits hold the unsigned fields and the negative volumes alike. A key not named here
        // falls through to the record volume, so a row with a new key needs its own branch.
        const int64_t nGot = strKey == "VoiceThreshold"     ? int64_t(config.dwThreshold)
                             : strKey == "VoiceSessionType" ? int64_t(config.dwSessionType)
                             : strKey == "VoiceQuality"     ? int64_t(config.dwBufferQuality)
                             : strKey == "VoiceAggressiveness"
                                 ? int64_t(config.dwBufferAggressiveness)
                             : strKey == "VoicePlaybackVolume" ? int64_t(config.lPlaybackVolume)
                                                               : int64_t(config.lRecordVolume);
        EXPECT_EQ(nGot, c.nExpect);
    }
    // The codec: empty or unreadable texts give the default; push-to-talk is on by default.
    for (const char* pszCodec : {"", "{bad}"}) {
        testsupport::CRegistryScope registry;
        RegPutString("Communication", "VoiceCodec", pszCodec);
        VoiceConfig config;
        // Preset to another codec, so the default found afterwards must come from the reader and
        // not from the constructor.
        config.guidCodec = VoiceCodecGuid(3);
        VoiceReadSettings(config);
        EXPECT_EQ(config.guidCodec, VoiceCodecGuid(kVoiceCodecDefault)) << pszCodec;
        EXPECT_TRUE(config.bPushToTalk);
        EXPECT_EQ(config.dwClientFlags, 0u);
    }
}

// ---- the datagrams ----

TEST(VoiceProtocol, EveryDatagramReadsBackAsWritten) {
    std::vector<CVoiceDatagram> all;
    CVoiceDatagram d;
    d.type = EVoiceDatagram::Probe;
    d.guid = VoiceApplicationGuid();
    all.push_back(d);
    // Cleared before each new kind, so a field of the previous datagram does not slip into this
    // one.
    d = {};
    d.type = EVoiceDatagram::Answer;
    d.strName = kVoiceSessionName;
    d.nSessionType = kVoiceSessionForwarding;
    d.guid = VoiceCodecGuid(2);
    all.push_back(d);
    for (EVoiceControl control :
         {EVoiceControl::Hello, EVoiceControl::Welcome, EVoiceControl::Talk, EVoiceControl::Targets,
          EVoiceControl::Bye, EVoiceControl::KeepAlive}) {
        d = {};
        d.type = EVoiceDatagram::Control;
        // Four different bytes, so a number that is cut or has bytes swapped on one side would not
        // survive the way back.
        d.nSeq = 0x01020304;
        d.control = control;
        if (control == EVoiceControl::Hello) {
            d.guid = VoiceApplicationGuid();
            d.strName = "Bea";
        }
        if (control == EVoiceControl::Welcome || control == EVoiceControl::Targets) d.nValue = 7;
        if (control == EVoiceControl::Talk) {
            // The writer sends these four bytes, and the reader turns them into nValue, low byte
            // first. The 1 set below is the value expected back, not part of what is sent.
            d.talk = {1, 0, 0, 0};
            d.nValue = 1;
        }
        all.push_back(d);
    }
    d = {};
    d.type = EVoiceDatagram::Ack;
    d.nSeq = 9;
    all.push_back(d);
    d = {};
    d.type = EVoiceDatagram::Audio;
    d.nPlayer = 3;
    d.nSeq = 77;
    d.payload = {1, 2, 3};
    all.push_back(d);
    for (const CVoiceDatagram& w : all) {
        const std::vector<uint8_t> bytes = VoiceWrite(w);
        std::optional<CVoiceDatagram> r = VoiceRead(bytes);
        ASSERT_TRUE(r) << int(w.type);
        // Writing the read datagram again compares the fields that travel for its kind, without a
        // comparison per kind.
        EXPECT_EQ(VoiceWrite(*r), bytes);
        // Checked on its own because for a talk message the number is derived from the bytes while
        // reading.
        EXPECT_EQ(r->nValue, w.nValue);
    }
    // Little-endian, field by field: the ack's number.
    EXPECT_EQ(VoiceWrite(all[all.size() - 2]), (std::vector<uint8_t>{4, 9, 0, 0, 0}));
}

TEST(VoiceProtocol, MalformedDatagramsAreRefused) {
    CVoiceDatagram hello;
    hello.type = EVoiceDatagram::Control;
    hello.nSeq = 1;
    hello.control = EVoiceControl::Hello;
    hello.guid = VoiceApplicationGuid();
    hello.strName = "Bea";
    std::vector<uint8_t> good = VoiceWrite(hello);
    std::vector<uint8_t> trailing = good;
    // One byte too many is refused as well: a datagram must be used up exactly.
    trailing.push_back(0);
    std::vector<uint8_t> longName = good;
    // The offset skips the type, the four-byte number, the control byte and the 16-byte id, so the
    // length is at index 22. 33 is one above the limit.
    longName[1 + 4 + 1 + 16] = 33;  // the name's length byte
    // 30 more characters after the 3 of "Bea" make the 33 announced. Length and content agree, so
    // the limit on names is what refuses it.
    longName.resize(longName.size() + 30, 'x');
    // Type 5, player 1, number 1, then the length in two bytes, low byte first: 0x0801 is 2049. As
    // many bytes follow, so the datagram is complete and merely too long.
    std::vector<uint8_t> longAudio = {5, 1, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x08};  // 2049 bytes said
    longAudio.resize(longAudio.size() + 2049);
    for (const auto& [pszName, bytes] :
         std::initializer_list<std::pair<const char*, std::vector<uint8_t>>>{
             {"empty", {}},
             {"unknown type", {99}},
             {"short probe", {1, 1, 2}},
             {"short hello", std::vector<uint8_t>(good.begin(), good.end() - 1)},
             {"trailing", trailing},
             {"name above 32", longName},
             {"unknown control", {3, 1, 0, 0, 0, 77}},
             {"audio too long", longAudio},
             {"oversized", std::vector<uint8_t>(kVoiceMaxDatagram + 1, 5)}}) {
        // A new string per case, so a reason left by an earlier case cannot satisfy the check
        // below.
        std::string strWhy;
        EXPECT_FALSE(VoiceRead(bytes, &strWhy)) << pszName;
        EXPECT_FALSE(strWhy.empty()) << pszName;
    }
    EXPECT_EQ(VoiceCutName(std::string(40, 'n')).size(), 32u);
}

// ---- reliability ----

// Two links over a channel that loses every third datagram: every talk message arrives once and
// in order.
TEST(VoiceLink, TalkMessagesArriveOnceAndInOrderOverALossyChannel) {
    // Time is a plain number moved by the test. Resending is driven by it, so the test does not
    // sleep and runs the same way each time.
    int64_t nNow = 0;
    CVoiceLink sender(nNow), receiver(nNow);
    std::deque<std::vector<uint8_t>> toReceiver, toSender;
    int nCount = 0;
    auto lossy = [&](std::deque<std::vector<uint8_t>>& q, std::vector<uint8_t> bytes) {
        // One counter for both directions, so acknowledgements are lost too. Of the first 20
        // messages, 3, 6, 9 and so on up to 18 vanish, and 14 get through.
        if (++nCount % 3 != 0) q.push_back(std::move(bytes));
    };
    std::vector<uint32_t> delivered;
    for (uint32_t i = 1; i <= 20; ++i) {
        CVoiceDatagram talk;
        talk.control = EVoiceControl::Talk;
        talk.talk = {uint8_t(i), 0, 0, 0};
        lossy(toReceiver, sender.Send(talk, nNow));
    }
    // Runs until the messages are delivered and their acks are back. The limit of 200 steps of 50
    // ms ends the loop after ten simulated seconds if the links stop making progress.
    for (int nStep = 0; nStep < 200 && (delivered.size() < 20 || sender.Unacknowledged());
         ++nStep) {
        nNow += 50;
        while (!toReceiver.empty()) {
            std::optional<CVoiceDatagram> d = VoiceRead(toReceiver.front());
            toReceiver.pop_front();
            ASSERT_TRUE(d);
            std::vector<uint8_t> ack;
            // The result tells whether the message is new and its turn has come. Repeats and
            // messages ahead of a gap must not reach the list twice or too early.
            if (receiver.Receive(*d, ack) && d->control == EVoiceControl::Talk)
                delivered.push_back(d->nValue);
            // The ack is sent apart from the delivery. If an ack was lost, the message comes again
            // and must be confirmed again, or the sender would repeat it without end.
            if (!ack.empty()) lossy(toSender, ack);
        }
        while (!toSender.empty()) {
            std::optional<CVoiceDatagram> d = VoiceRead(toSender.front());
            toSender.pop_front();
            ASSERT_TRUE(d);
            sender.Acknowledged(d->nSeq);
        }
        std::vector<std::vector<uint8_t>> due;
        // Collects what has waited too long for its ack. These repeats pass the lossy channel like
        // the first sending.
        sender.Due(nNow, due);
        for (auto& bytes : due) lossy(toReceiver, bytes);
    }
    std::vector<uint32_t> expected;
    for (uint32_t i = 1; i <= 20; ++i) expected.push_back(i);
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(sender.Unacknowledged(), 0u);
    EXPECT_FALSE(sender.Silent(nNow));
    // Silence is judged by the time passed in, so adding the limit and one millisecond is enough
    // to cross it.
    EXPECT_TRUE(sender.Silent(nNow + kVoiceSilentMs + 1));
}

// ---- host and clients on real sockets ----

// Frames cut from a signal; silence once it ends.
class CToneSource : public CVoiceFrameSource {
public:
    // Makes each frame when it is asked for and has no end. The second frame starts at sample 960,
    // so the tone runs on without a jump.
    bool ReadFrame(platform::CVoiceFrame frame) override {
        const std::vector<int16_t> tone =
            mediatest::Sine(440, 8000, kVoiceFrameSamples, 48000, m_nAt);
        std::copy(tone.begin(), tone.end(), frame.begin());
        m_nAt += kVoiceFrameSamples;
        return true;
    }

private:
    size_t m_nAt = 0;
};

// Counts the frames it plays that carry sound.
class CLevelSink : public CVoiceFrameSink {
public:
    // The counter is shared with the test, so it outlives whichever of the two goes first. It is
    // atomic because the client plays on its own while the test reads.
    explicit CLevelSink(std::shared_ptr<std::atomic<int>> pLoud) : m_pLoud(std::move(pLoud)) {}
    void WriteFrame(platform::CVoiceFrameIn frame) override {
        // The tone with peak 8000 has a level of about 5657, so 300 clearly separates it from
        // silence and from coding noise.
        if (mediatest::Rms(frame) > 300) ++*m_pLoud;
    }

private:
    std::shared_ptr<std::atomic<int>> m_pLoud;
};

VoiceConfig PlainConfig() {
    VoiceConfig config;
    config.dwClientFlags = 0;
    config.lRecordVolume = 0;
    return config;
}

struct CTestClient {
    // -1 means that the host has not said anything yet, which differs from 0, a word that nobody
    // is being transmitted to.
    std::atomic<int> nTargets{-1};
    std::shared_ptr<std::atomic<int>> pLoud = std::make_shared<std::atomic<int>>(0);
    // Declared last and so destroyed first: the callbacks write to the counters above, which must
    // still exist while the client shuts down.
    std::unique_ptr<CVoiceClient> pClient;

    // bNoChain: welcomed without a chain, as while the audio set-up runs.
    CTestClient(const std::string& strName, uint16_t nPort, bool bTalker, uint32_t dwBind = kLoop,
                bool bNoChain = false) {
        CVoiceClientSettings settings;
        settings.nBindAddress = dwBind;
        settings.nHost = kLoop;
        settings.nPort = nPort;
        settings.strName = strName;
        // A short probe interval, so connecting takes little of the time that WaitFor allows.
        settings.nProbeMs = 50;
        settings.bStartSilent = true;
        CVoiceClient::CEvents events;
        // Called when the host has welcomed the client; the chain returned here passes to the
        // client. It captures this, so the object must stay where it was built.
        events.fnConnected = [this, bTalker, bNoChain]() -> std::unique_ptr<CVoiceAudioClient> {
            if (bNoChain) return nullptr;
            // A talker has an input and no output, a listener the reverse, so a loud frame counted
            // in pLoud must have come over the network.
            auto pAudio = bTalker
                              ? std::make_unique<CVoiceAudioClient>(
                                    PlainConfig(), std::make_unique<CToneSource>(), nullptr)
                              : std::make_unique<CVoiceAudioClient>(
                                    PlainConfig(), nullptr, std::make_unique<CLevelSink>(pLoud));
            EXPECT_EQ(pAudio->Start(), platform::kVoiceOk);
            return pAudio;
        };
        events.fnTargets = [this](uint32_t n) { nTargets = int(n); };
        pClient = std::make_unique<CVoiceClient>(settings, std::move(events));
        // Receives the step that failed. Start itself answers 0 on success.
        CVoiceClient::EStep eFailed;
        EXPECT_EQ(pClient->Start(eFailed), 0u);
    }
};

// The values do not matter. Their addresses serve as the contexts that tie players and groups
// together, so they must be two separate objects.
const int kSpaceA = 1;
const int kSpaceB = 2;

TEST(VoiceSession, PlayersJoinTheirSpacesGroupAndTalkOnlyWhileTheyAsk) {
    const uint16_t nPort = FreePort();
    CVoiceHostSettings settings;
    settings.nBindAddress = kLoop;
    settings.nPort = nPort;
    settings.codec = VoiceCodecGuid(kVoiceCodecDefault);
    std::vector<std::string> admitted;
    std::mutex admittedLock;
    // The host asks this for each player who says hello. The pointer returned selects the group
    // with the same context; null leaves the player connected in no group. The lock is there
    // because the call does not come from the test's own thread.
    CVoiceHost host(settings, [&](const std::string& strName, platform::CSockAddr) -> const void* {
        std::lock_guard guard(admittedLock);
        admitted.push_back(strName);
        return strName == "Ann" || strName == "Bea" ? &kSpaceA
               : strName == "Cid"                   ? &kSpaceB
                                                    : nullptr;
    });
    ASSERT_EQ(host.Start(), 0u);
    // Made before the clients exist. Ann and Bea join it because their admission returns the same
    // pointer.
    const int32_t nGroupA = host.CreateGroup("{A}", &kSpaceA);

    CTestClient ann("Ann", nPort, false);
    CTestClient bea("Bea", nPort, true);
    CTestClient eve("Eve", nPort, true);
    // -2 means that the name is not there exactly once, which keeps "not connected yet" apart from
    // -1, connected in no group.
    auto group = [&](const char* pszName) {
        std::vector<CVoiceHost::CPlayerView> players = host.Players(pszName);
        return players.size() == 1 ? players[0].nGroup : -2;
    };
    ASSERT_TRUE(WaitFor([&] { return group("Ann") == nGroupA && group("Bea") == nGroupA; }));
    ASSERT_TRUE(WaitFor([&] { return group("Eve") == -1; }));
    // Push-to-talk: silent after connecting.
    ASSERT_TRUE(WaitFor([&] { return bea.nTargets == 0; }));
    // Proves an absence, so it has to wait: 300 ms are 15 frames, and a leak would be seen as many
    // loud frames.
    std::this_thread::sleep_for(300ms);
    const int nBefore = *ann.pLoud;
    EXPECT_LE(nBefore, 1);

    // Talking: the host lets Bea transmit to her group, and Ann hears her.
    ASSERT_TRUE(bea.pClient->SendTalk(1));
    // The count of targets comes back from the host, so this waits until the request went there
    // and the answer returned.
    ASSERT_TRUE(WaitFor([&] { return bea.nTargets == 1; }));
    // More than 10 new loud frames, at least 200 ms of sound, so a stray frame does not pass for
    // speech.
    ASSERT_TRUE(WaitFor([&] { return *ann.pLoud > nBefore + 10; }));
    // Eve, in no group, may ask but transmits to nobody.
    ASSERT_TRUE(eve.pClient->SendTalk(1));
    // Eve has an input too, so it is the missing group and not a missing tone that leaves her with
    // 0 targets.
    ASSERT_TRUE(WaitFor([&] { return eve.nTargets == 0; }));

    ASSERT_TRUE(bea.pClient->SendTalk(0));
    ASSERT_TRUE(WaitFor([&] { return bea.nTargets == 0; }));
    // Lets the frames still under way and in the jitter buffer play out before the count is taken.
    std::this_thread::sleep_for(300ms);
    const int nAfter = *ann.pLoud;
    std::this_thread::sleep_for(400ms);
    // In 400 ms about 20 frames would be loud if Bea were still heard. Two are allowed for
    // stragglers.
    EXPECT_LE(*ann.pLoud - nAfter, 2);

    // The group goes: its players stay connected in no group.
    EXPECT_TRUE(host.DestroyGroup(nGroupA));
    // The number is no longer known after the first call, so destroying a group twice is refused
    // and does no harm.
    EXPECT_FALSE(host.DestroyGroup(nGroupA));
    // Read without waiting: the players have left the group by the time DestroyGroup returns.
    EXPECT_EQ(group("Ann"), -1);
    bea.pClient->Close();
    ASSERT_TRUE(WaitFor([&] { return host.Players("Bea").empty(); }));
}

// A chain made after the welcome (the audio set-up ran meanwhile) is carried from then on and
// transmits by the host's last word; a second one is refused.
TEST(VoiceSession, AChainMadeAfterTheWelcomeIsCarried) {
    const uint16_t nPort = FreePort();
    CVoiceHostSettings settings;
    settings.nBindAddress = kLoop;
    settings.nPort = nPort;
    settings.codec = VoiceCodecGuid(kVoiceCodecDefault);
    // Puts every name into the one group, since this test is about the chain and not about
    // admission.
    CVoiceHost host(settings, [](const std::string&, platform::CSockAddr) -> const void* {
        return &kSpaceA;
    });
    ASSERT_EQ(host.Start(), 0u);
    host.CreateGroup("{A}", &kSpaceA);
    CTestClient ann("Ann", nPort, false);
    CTestClient bea("Bea", nPort, true, kLoop, true);
    // The connection does not depend on a chain: the client is connected although fnConnected
    // returned null.
    ASSERT_TRUE(WaitFor([&] { return bea.pClient->State() == CVoiceClient::EState::Connected; }));
    ASSERT_TRUE(bea.pClient->SendTalk(1));
    // The host's answer arrives before there is a chain. The client has to keep it for the chain
    // that comes later.
    ASSERT_TRUE(WaitFor([&] { return bea.nTargets == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(*ann.pLoud, 0) << "nothing to send yet";
    // Builds a started chain per call, because AttachAudio takes it over and a refused one cannot
    // be offered again.
    auto tone = [] {
        auto p = std::make_unique<CVoiceAudioClient>(PlainConfig(),
                                                     std::make_unique<CToneSource>(), nullptr);
        EXPECT_EQ(p->Start(), platform::kVoiceOk);
        return p;
    };
    EXPECT_TRUE(bea.pClient->AttachAudio(tone()));
    // No second SendTalk is made. Ann hears the tone because the new chain takes over the
    // permission given earlier.
    ASSERT_TRUE(WaitFor([&] { return *ann.pLoud > 10; }));
    EXPECT_FALSE(bea.pClient->AttachAudio(tone())) << "one chain is carried";
    bea.pClient->Close();
    EXPECT_FALSE(bea.pClient->AttachAudio(tone())) << "closed";
}

// Datagrams of a player count only from the address of its hello; garbage ends a peer.
TEST(VoiceSession, StrangersAndGarbageAreDropped) {
    const uint16_t nPort = FreePort();
    CVoiceHostSettings settings;
    settings.nBindAddress = kLoop;
    settings.nPort = nPort;
    CVoiceHost host(
        settings, [](const std::string&, platform::CSockAddr) -> const void* { return &kSpaceA; });
    ASSERT_EQ(host.Start(), 0u);
    const int32_t nGroup = host.CreateGroup("{A}", &kSpaceA);
    CTestClient ann("Ann", nPort, false);
    // Ann must be in place first, or the unchanged state checked below would prove nothing.
    ASSERT_TRUE(WaitFor([&] {
        return host.Players("Ann").size() == 1 && host.Players("Ann")[0].nGroup == nGroup;
    }));

    // A stranger's talk message, numbered as Ann's next one, changes nothing.
    platform::CSocket stranger(platform::ESocketType::Datagram);
    // The same address as Ann's with another port, so the host has to compare the port as well as
    // the address.
    ASSERT_TRUE(stranger.Bind(kLoop, 0));
    CVoiceDatagram talk;
    talk.type = EVoiceDatagram::Control;
    talk.control = EVoiceControl::Talk;
    talk.talk = {1, 0, 0, 0};
    // Several numbers in a row, so one of them is the next that Ann's link expects whatever she
    // has sent so far.
    for (uint32_t nSeq = 1; nSeq < 5; ++nSeq) {
        talk.nSeq = nSeq;
        std::vector<uint8_t> bytes = VoiceWrite(talk);
        stranger.SendTo(bytes.data(), bytes.size(), kLoop, nPort);
    }
    std::this_thread::sleep_for(200ms);
    // Both checks are needed: the message must not count as Ann's, and it must not create a player
    // of its own either.
    EXPECT_FALSE(host.Players("Ann")[0].bTalking);
    EXPECT_EQ(host.Players().size(), 1u);

    // A peer that keeps sending garbage after its hello is removed.
    CVoiceDatagram hello;
    hello.type = EVoiceDatagram::Control;
    hello.nSeq = 1;
    hello.control = EVoiceControl::Hello;
    hello.guid = VoiceApplicationGuid();
    hello.strName = "Bad";
    std::vector<uint8_t> bytes = VoiceWrite(hello);
    stranger.SendTo(bytes.data(), bytes.size(), kLoop, nPort);
    // The stranger's socket is now a peer with a hello of its own, so what follows is counted
    // against "Bad".
    ASSERT_TRUE(WaitFor([&] { return host.Players("Bad").size() == 1; }));
    // A control datagram with number 2 and the unknown control 77, which the reader refuses.
    const std::vector<uint8_t> junk = {3, 2, 0, 0, 0, 77};
    // One bad datagram is not meant to end a peer; the number sent only has to exceed what the
    // host puts up with.
    for (int i = 0; i < 40; ++i) stranger.SendTo(junk.data(), junk.size(), kLoop, nPort);
    EXPECT_TRUE(WaitFor([&] { return host.Players("Bad").empty(); }));
    // Ann shares the address with the removed peer and stays, so the removal goes by address and
    // port together.
    EXPECT_EQ(host.Players("Ann").size(), 1u);
}

// A client whose port differs from the host's keeps probing without end and never connects.
TEST(VoiceSession, AClientOnAnotherPortKeepsProbing) {
    const uint16_t nPort = FreePort();
    CVoiceHostSettings settings;
    settings.nBindAddress = kLoop;
    settings.nPort = nPort;
    CVoiceHost host(settings, nullptr);
    ASSERT_EQ(host.Start(), 0u);
    int64_t nNow = 1000;
    CVoiceClientSettings client;
    client.nBindAddress = kLoop;
    client.nHost = kLoop;
    client.nPort = uint16_t(nPort + 1);
    client.strName = "Bea";
    client.nProbeMs = 1000;
    // The client takes the time from here, so it advances only when the test moves nNow and calls
    // Pump.
    client.fnClock = [&] { return nNow; };
    CVoiceClient c(client, {});
    CVoiceClient::EStep eFailed;
    ASSERT_EQ(c.Start(eFailed), 0u);
    for (int i = 0; i < 2; ++i) {
        nNow += 1000;
        c.Pump();
    }
    // Start sends the first probe, and the two pumps, each a full interval later, send one more
    // each: 1 + 2 = 3.
    EXPECT_EQ(c.Probes(), 3u);
    EXPECT_EQ(c.State(), CVoiceClient::EState::Probing);
    nNow += 60000;  // no time-out
    c.Pump();
    // A pump sends at most one probe: 60 intervals have passed, but the count rises from 3 to 4.
    // Missed probes are not made up for.
    EXPECT_EQ(c.Probes(), 4u);
    EXPECT_EQ(c.State(), CVoiceClient::EState::Probing);
    c.Close();
    EXPECT_EQ(c.State(), CVoiceClient::EState::Closed);
    EXPECT_TRUE(host.Players().empty());
}

// The owner's name only from the own address, a visitor's only from its connection's address.
TEST(VoiceAdmission, NamesAreCheckedAgainstTheirAddresses) {
    basetest::CPortFake<basetest::CShellPortFake> shell;
    static int nSpace = 0;
    CSpaceRecord* pSpace = reinterpret_cast<CSpaceRecord*>(&nSpace);
    shell.Set(&basetest::CShellPortFake::m_fnVisitorSpaceByName,
              [pSpace](const std::string& strName) { return strName == "Bea" ? pSpace : nullptr; });
    const uint32_t dwBea = platform::MakeAddress(127, 0, 0, 3);
    // Knows one connection, whose nickname is written "bea". Admission of "Bea" therefore has to
    // ignore the case.
    shell.Set(&basetest::CShellPortFake::m_fnXferPeerNickName,
              [dwBea](uint32_t dwPeer) -> std::optional<std::string> {
                  if (dwPeer == dwBea) return std::string("bea");
                  return std::nullopt;
              });
    EXPECT_EQ(VoiceAdmitPlayer("Bea", {dwBea, 5000}), pSpace);
    // The name is known, but this address has no connection, so the name alone does not admit.
    EXPECT_EQ(VoiceAdmitPlayer("Bea", {platform::MakeAddress(127, 0, 0, 4), 5000}), nullptr);
    // The reverse: the address is connected, but its nickname is another one. Name and address
    // have to agree.
    EXPECT_EQ(VoiceAdmitPlayer("Nobody", {dwBea, 5000}), nullptr);
}

// The module: a host that cannot bind its port leaves voice not ready and shows the problem.
TEST(VoiceModule, AHostWhosePortIsTakenCannotStart) {
    testsupport::CRegistryScope registry;
    basetest::CPortFake<basetest::CShellPortFake> shell;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    // The voice module keeps its state for the whole program. It is reset at both ends, so the
    // tests do not depend on their order.
    VoiceModuleReset();
    const testsupport::CTempFolder folder("voicetrace");
    const std::filesystem::path trace = folder.Path() / "trace.log";
    std::shared_ptr<CLogFile> pPrevious = SetProgramLog(
        EProgramLog::Error,
        std::make_shared<CLogFile>(trace.c_str(), kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                                   kLogMaxRunning, kLogTrimRunning, false));
    platform::CSocket taken(platform::ESocketType::Datagram);
    // Holds the port on all addresses for the first half of the test, so the host's own bind meets
    // a port in use.
    ASSERT_TRUE(taken.Bind(platform::kAnyAddress, 0));
    platform::CSockAddr addr;
    taken.LocalAddress(addr);
    RegPutString("Communication", "Voice", "1");
    RegPutString("Communication", "VoiceServerPort", std::to_string(addr.nPort));
    // The answer 1 does not mean that voice works: it is the same with a host that failed to
    // start. VoiceAvailable tells the difference.
    EXPECT_EQ(VoiceCheckAvailable(0), 1);
    EXPECT_FALSE(VoiceAvailable());
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    const std::vector<std::string> calls = toolkit->m_rec.Calls();
    // Compares the beginning only, so the text and other arguments after the number of the dialog
    // may change.
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& s) { return s.rfind("ProblemDlg 1190", 0) == 0; }),
              calls.end())
        << ::testing::PrintToString(calls);
    // Without a client there is nothing to send; without a user nothing is applied.
    EXPECT_EQ(VoiceSendTalk(1), 0);
    EXPECT_EQ(VoiceApplySettings(), 0);

    // A free port: the host runs and voice is available.
    taken.Close();
    // The same call tries again: a failed start is not remembered as final, and the freed port is
    // enough.
    EXPECT_EQ(VoiceCheckAvailable(0), 1);
    EXPECT_TRUE(VoiceAvailable());
    // A probe that cannot be sent (the broadcast address without the broadcast option).
    EXPECT_EQ(VoiceConnectClient(platform::kNoAddress), 0);
    // A failed connection leaves no client behind, while the host goes on running, as checked
    // below.
    EXPECT_EQ(VoiceClientForTest(), nullptr);
    // The previous log is put back before the file is read, so the voice calls further down no
    // longer write to it.
    SetProgramLog(EProgramLog::Error, pPrevious);
    std::ifstream in(trace);
    const std::string strTrace((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    char szHost[40];
    // The error code is formatted from the platform's constant, because its number differs between
    // systems.
    snprintf(szHost, sizeof(szHost), "F Host 0x%x\n", platform::kSockAddressInUse);
    EXPECT_NE(strTrace.find(szHost), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("F ehost 0x"), std::string::npos) << strTrace;
    ASSERT_NE(VoiceHostForTest(), nullptr);
    EXPECT_EQ(VoiceHostForTest()->Port(), addr.nPort);
    EXPECT_EQ(VoiceRelease(), 1);
    EXPECT_FALSE(VoiceAvailable());
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    VoiceModuleReset();
}

// Applying the options: a new codec restarts the host, a new playback volume does not.
TEST(VoiceModule, ApplyingSettingsRestartsTheHostOnlyForTheSession) {
    testsupport::CRegistryScope registry;
    const testsupport::CTempFolder base("voiceapply");
    // A setting for the whole program, like the log. It is cleared again at the end of the test.
    platform::SetBaseFolder(base.Path());
    basetest::CPortFake<basetest::CShellPortFake> shell;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    VoiceModuleReset();
    RegPutString("Communication", "Voice", "1");
    RegPutString("Communication", "VoiceServerPort", std::to_string(FreePort()));
    ASSERT_EQ(VoiceCheckAvailable(0), 1);
    ASSERT_TRUE(VoiceAvailable());
    ASSERT_EQ(ActivateUser(0, "Ann", "Hut", 0x0100007Fu, "01", 0x0100007Fu, nullptr), 1);
    // A host's group ids count from 1: a restarted host gives 1 again.
    static int nContext = 0;
    ASSERT_EQ(VoiceHostForTest()->CreateGroup("{A}", &nContext), 1);
    RegPutString("Communication", "VoicePlaybackVolume", "-500");
    EXPECT_EQ(VoiceApplySettings(), 1);
    EXPECT_EQ(VoiceModuleState().config.lPlaybackVolume, -500);
    ASSERT_NE(VoiceHostForTest(), nullptr);
    // 2 shows that the host still counts on from the first group, so it is the same one and its
    // groups were kept.
    EXPECT_EQ(VoiceHostForTest()->CreateGroup("{A}", &nContext), 2);
    RegPutString("Communication", "VoiceCodec", platform::GuidToText(VoiceCodecGuid(3)));
    EXPECT_EQ(VoiceApplySettings(), 1);
    EXPECT_EQ(VoiceModuleState().config.guidCodec, VoiceCodecGuid(3));
    ASSERT_NE(VoiceHostForTest(), nullptr);
    // Back at 1, so this is a new host. A changed codec concerns the players already connected,
    // which is why it cannot be applied to a running session.
    EXPECT_EQ(VoiceHostForTest()->CreateGroup("{A}", &nContext), 1);
    // Push-to-talk on shows the button.
    const std::vector<std::string> calls = shell->m_rec.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowVoiceButton 1"), calls.end())
        << ::testing::PrintToString(calls);
    // The user is logged out before the module is reset and before the base folder is cleared, the
    // reverse of the order in which they were set up.
    LogoutUser();
    VoiceModuleReset();
    platform::SetBaseFolder({});
}

// Talking while voice is off asks first (when "VoicePrompt" is "1"): declined, nothing starts;
// accepted, voice goes on and the host runs.
TEST(VoiceModule, TalkingWithVoiceOffAsksFirst) {
    testsupport::CRegistryScope registry;
    basetest::CPortFake<basetest::CShellPortFake> shell;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    VoiceModuleReset();
    // Neither "Voice" nor "VoicePrompt" is written here: without them voice is off and the
    // question is asked.
    RegPutString("Communication", "VoiceServerPort", std::to_string(FreePort()));
    ASSERT_EQ(VoiceCheckAvailable(0), 1);
    EXPECT_FALSE(VoiceAvailable());
    // Captured by reference below, so a later assignment changes what the dialog answers without
    // setting the fake again.
    int nAnswer = 2;  // cancel
    toolkit.Set(&basetest::CToolkitPortFake::m_fnInfoQuestion,
                [&](const std::string&) { return nAnswer; });
    EXPECT_EQ(VoiceStart(1), 0);
    // Declining must leave no trace: the switch stays off and no host is started.
    EXPECT_FALSE(VoiceModuleState().bVoiceOn);
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    nAnswer = 1;  // OK
    EXPECT_EQ(VoiceStart(1), 1);
    EXPECT_TRUE(VoiceAvailable());
    EXPECT_NE(VoiceHostForTest(), nullptr);
    const std::vector<std::string> calls = toolkit->m_rec.Calls();
    // One question for each of the two starts, the declined one and the accepted one.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("InfoQuestion", 0) == 0; }),
              2);
    // "VoicePrompt" "0": no question at all.
    VoiceModuleReset();
    RegPutString("Communication", "VoicePrompt", "0");
    // The answer is set back to cancel. If the question were asked after all, the start would be
    // declined, so the 1 below shows that it was not.
    nAnswer = 2;
    EXPECT_EQ(VoiceStart(1), 1);
    const std::vector<std::string> after = toolkit->m_rec.Calls();
    // The fake's record was not cleared, so the count includes the two earlier questions and must
    // still be 2.
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& s) { return s.rfind("InfoQuestion", 0) == 0; }),
              2);
    EXPECT_TRUE(VoiceAvailable());
    VoiceModuleReset();
}

// A space that cannot get a voice host switches voice off; with one it gets its group and bit 4,
// keeps bit 4 while the host stops and gets its group again when the host starts.
TEST(VoiceModule, SpacesGetAndLoseTheirGroups) {
    testsupport::CRegistryScope registry;
    const testsupport::CTempFolder base("voicespaces");
    basetest::CPortFake<basetest::CShellPortFake> shell;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    basetest::CPortFake<basetest::CActorsPortFake> actors;
    actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
    // The order matters: the agency and the spaces are started first, then the space manager, and
    // only then can a space be opened.
    spacestest::StartAgencyAndSpaces(base.Path());
    ASSERT_EQ(SpaceManInit(), 1);
    CSpaceRecord* pSpace = spacestest::OpenTestSpace(
        base.Path(), platform::GUID{0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}}, "hall");
    ASSERT_NE(pSpace, nullptr);
    VoiceModuleReset();
    platform::CSocket taken(platform::ESocketType::Datagram);
    ASSERT_TRUE(taken.Bind(platform::kAnyAddress, 0));
    platform::CSockAddr addr;
    taken.LocalAddress(addr);
    RegPutString("Communication", "Voice", "1");
    // Without the question no dialog has to be answered, and voice can be switched on again by
    // itself further down.
    RegPutString("Communication", "VoicePrompt", "0");
    RegPutString("Communication", "VoiceServerPort", std::to_string(addr.nPort));
    EXPECT_EQ(VoiceAddVisitor(pSpace), 0);
    // The failure is written back to the settings, so voice is off there as well as in the
    // module's state.
    EXPECT_EQ(RegGetString("Communication", "Voice"), "0");
    EXPECT_FALSE(VoiceModuleState().bVoiceOn);
    EXPECT_EQ(pSpace->m_nVoiceGroup, -1);
    EXPECT_EQ(VoiceRemoveVisitor(pSpace), 0);  // no host

    taken.Close();
    // Voice was switched off by the failure above, yet this call switches it on, starts the host
    // and creates the group.
    EXPECT_EQ(VoiceAddVisitor(pSpace), 1);
    ASSERT_NE(VoiceHostForTest(), nullptr);
    EXPECT_GE(pSpace->m_nVoiceGroup, 0);
    EXPECT_TRUE(pSpace->AccessFlags() & kSpaceRightVoice);
    // Asking twice is harmless and answers 1, so a caller need not keep track of whether the space
    // was added.
    EXPECT_EQ(VoiceAddVisitor(pSpace), 1);  // it has its group already
    EXPECT_EQ(VoiceStop(0), 1);
    EXPECT_EQ(VoiceHostForTest(), nullptr);
    // The number belonged to the stopped host and would mean another group, or none, in the next
    // one.
    EXPECT_EQ(pSpace->m_nVoiceGroup, -1);
    // The right stays as the mark that the space wants voice. It is what distinguishes a stopped
    // host from a space that gave voice up.
    EXPECT_TRUE(pSpace->AccessFlags() & kSpaceRightVoice);
    EXPECT_EQ(VoiceStart(0), 1);
    // The group is back without another VoiceAddVisitor. The number is not compared with the old
    // one, since a new host gives its own.
    EXPECT_GE(pSpace->m_nVoiceGroup, 0);
    EXPECT_EQ(VoiceRemoveVisitor(pSpace), 1);
    EXPECT_EQ(pSpace->m_nVoiceGroup, -1);
    // Removing the visitor takes the right away too, unlike stopping the host, so a later start
    // has no reason to give this space a group.
    EXPECT_FALSE(pSpace->AccessFlags() & kSpaceRightVoice);
    // Answers 1 because a host is running. Without one, as earlier in this test, the same call
    // answers 0.
    EXPECT_EQ(VoiceRemoveVisitor(pSpace), 1);  // no group: nothing to do
    // The module goes before the spaces, because stopping the host still writes to the records of
    // open spaces.
    VoiceModuleReset();
    spacestest::StopSpaces();
}

}  // namespace
