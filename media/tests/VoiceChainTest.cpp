// The client's voice chain and the host's mixer on generated signals, without devices: volumes,
// activation, the talk gate, the jitter buffer, the frames of peers that are not taken, and who
// hears whom.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "media/testing/VoiceFixtures.h"
#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceJitterBuffer.h"
#include "media/voice/VoiceMixer.h"
#include "media/voice/VoiceSignal.h"
#include "testsupport/TempFolder.h"

namespace {

using platform::kVoiceFrameSamples;
using CFrame = std::array<int16_t, kVoiceFrameSamples>;

// Frames cut from a signal, one per read.
class CSignalSource : public CVoiceFrameSource {
public:
    // Takes the signal by value and moves it in, so a caller can pass a copy of a shared signal or
    // give up its own.
    explicit CSignalSource(std::vector<int16_t> signal) : m_signal(std::move(signal)) {}
    // Hands out whole frames only. A rest shorter than a frame is not delivered, and since the
    // position then stays put, later reads fail as well.
    bool ReadFrame(platform::CVoiceFrame frame) override {
        if (m_nAt + frame.size() > m_signal.size()) return false;
        std::copy_n(m_signal.begin() + ptrdiff_t(m_nAt), frame.size(), frame.begin());
        m_nAt += frame.size();
        return true;
    }

private:
    std::vector<int16_t> m_signal;
    size_t m_nAt = 0;
};

// Flags 0 selects no activation mode, so silence is sent too while the gate is open. Record volume
// 0 is a gain of 1.0, which keeps the level of the signal as generated.
VoiceConfig Config(uint32_t nFlags, int32_t nThreshold = kVoiceThresholdUnused) {
    VoiceConfig config;
    config.dwClientFlags = nFlags;
    config.dwThreshold = nThreshold;
    config.lRecordVolume = 0;
    return config;
}

// The frames a client sends for a signal.
size_t FramesSent(const VoiceConfig& config, std::vector<int16_t> signal, bool bGate = true) {
    // Counted before the signal is moved into the source below. Afterwards its size could no
    // longer be relied on and the loop might run zero times.
    const size_t nFrames = signal.size() / kVoiceFrameSamples;
    CVoiceAudioClient client(config, std::make_unique<CSignalSource>(std::move(signal)), nullptr);
    EXPECT_EQ(client.Start(), platform::kVoiceOk);
    // The gate is set after Start and before the first frame, so it holds for the whole signal.
    client.SetTransmit(bGate);
    size_t nSent = 0;
    CVoicePacket packet;
    // CaptureFrame answers true only when a packet came out. A frame held back by the gate or by
    // the activation counts as 0.
    for (size_t i = 0; i < nFrames; ++i) nSent += client.CaptureFrame(packet) ? 1 : 0;
    return nSent;
}

TEST(VoiceGain, VolumesInHundredthsOfADecibel) {
    struct Case {
        int32_t nVolume;
        double dGain;
    };
    // The gain is 10^(volume/2000): -602 gives 10^-0.301, about 0.5, and -2000 gives 0.1. At
    // -10000 the formula would give 0.00001, but the row asks for 0.0, so from there down the
    // sound is off altogether.
    for (auto [nVolume, dGain] : std::initializer_list<Case>{
             {-10000, 0.0}, {-20000, 0.0}, {0, 1.0}, {-602, 0.5}, {-2000, 0.1}}) {
        SCOPED_TRACE(nVolume);
        // One percent of the expected gain, plus a tiny absolute part for the rows whose gain is
        // 0. That part is far below 0.00001, so a volume of -10000 that merely attenuates would
        // fail.
        EXPECT_NEAR(VoiceVolumeGain(nVolume), dGain, dGain * 0.01 + 1e-9);
    }
}

// The record volume scales what is sent and the playback volume what is heard; the record
// volume "last" keeps the gain in use.
TEST(VoiceGain, RecordAndPlaybackVolumesReachTheSound) {
    const std::vector<int16_t> tone = mediatest::Sine(1000.0, 16000.0, 30 * kVoiceFrameSamples);
    struct Case {
        int32_t nRecord;
        int32_t nPlayback;
        double dGain;  // of the whole way
    };
    // One volume is changed at a time, so a wrong ratio points at its side of the way. With the
    // "last" value no gain has been set before, and the expected 1.0 is the gain a new chain
    // starts with.
    for (auto [nRecord, nPlayback, dGain] :
         std::initializer_list<Case>{{0, 0, 1.0},
                                     {-602, 0, 0.5},
                                     {0, -602, 0.5},
                                     {-10000, 0, 0.0},
                                     {0, -10000, 0.0},
                                     {kVoiceRecordVolumeLast, 0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << nRecord << " " << nPlayback);
        VoiceConfig config = Config(0);
        config.lRecordVolume = nRecord;
        config.lPlaybackVolume = nPlayback;
        // The codec is chosen by its position in the table. Reordering the table changes what this
        // test measures, and the level check below depends on a codec that keeps the level.
        config.guidCodec = VoiceCodecTable()[6].guid;
        // Both chains share one config, yet each volume acts once: the talker never renders, so
        // its playback volume has no effect, and the listener never captures, so its record volume
        // has none.
        CVoiceAudioClient talker(config, std::make_unique<CSignalSource>(tone), nullptr);
        CVoiceAudioClient listener(config, nullptr, nullptr);
        ASSERT_EQ(talker.Start(), platform::kVoiceOk);
        ASSERT_EQ(listener.Start(), platform::kVoiceOk);
        // The sender must be known before its first frame arrives, because Receive refuses frames
        // of a player without a stream.
        listener.AddPlayer(7);
        std::vector<int16_t> heard;
        CVoicePacket packet;
        // One frame is captured and one rendered per turn, as on a real clock. Rendering goes on
        // when nothing was sent, so the heard signal has 30 frames in each case.
        for (int i = 0; i < 30; ++i) {
            if (talker.CaptureFrame(packet)) listener.Receive(7, packet.nSeq, packet.payload);
            CFrame out{};
            listener.RenderFrame(out);
            heard.insert(heard.end(), out.begin(), out.end());
        }
        // The first 10 frames are left out: they hold the wait of the jitter buffer and the start
        // of the codec. The 20 frames after them are compared.
        const std::span<const int16_t> settled = std::span(heard).subspan(10 * kVoiceFrameSamples);
        // The sent and the heard stretch need not be aligned. A steady sine has the same level
        // wherever it is cut, so the delay of the chain does not disturb the ratio.
        const double dIn = mediatest::Rms(std::span(tone).subspan(0, settled.size()));
        EXPECT_NEAR(mediatest::Rms(settled) / dIn, dGain, 0.05);
    }
}

// An input that stops delivering is not asked again; the chain goes on receiving.
TEST(VoiceAudioClient, AnInputThatEndsLeavesAListener) {
    // The source holds exactly one frame of zeros. With flags 0 silence is sent as well, so the
    // first capture succeeds and the second finds the input empty.
    CVoiceAudioClient client(
        Config(0), std::make_unique<CSignalSource>(std::vector<int16_t>(kVoiceFrameSamples)),
        nullptr);
    ASSERT_EQ(client.Start(), platform::kVoiceOk);
    CVoicePacket packet;
    EXPECT_TRUE(client.CanCapture());
    EXPECT_TRUE(client.CaptureFrame(packet));
    // A client numbers its frames from 1, not from 0.
    EXPECT_EQ(packet.nSeq, 1u);
    EXPECT_FALSE(client.CaptureFrame(packet));
    // The failed read is remembered: CanCapture changes from true to false, which tells a caller
    // to stop asking.
    EXPECT_FALSE(client.CanCapture());
    client.AddPlayer(3);
    // True says that the frame was taken for player 3. The ended input has no influence on the
    // receiving side.
    EXPECT_TRUE(client.Receive(3, 1, packet.payload));
}

// The frame gain alone, exactly: -602 is half within a hundredth.
TEST(VoiceGain, ApplyingAGainScalesAndSaturates) {
    CFrame frame{};
    frame.fill(20000);
    // 20000 times 10^-0.301 is about 10001, well inside the tolerance of 100.
    VoiceApplyGain(frame, VoiceVolumeGain(-602));
    EXPECT_NEAR(frame[0], 10000, 100);
    frame.fill(30000);
    // 30000 * 2.0 is 60000, beyond 16 bits. It must stop at 32767; a plain conversion would wrap
    // to a negative sample and be heard as a loud click.
    VoiceApplyGain(frame, 2.0);
    EXPECT_EQ(frame[0], 32767);
    CFrame a{};
    CFrame b{};
    a.fill(32767);
    b.fill(32767);
    // The sum 65534 is formed in the first frame and held at 32767. The second frame is the one
    // added.
    VoiceMixAdd(a, b);
    EXPECT_EQ(a[0], 32767);
    a.fill(-32768);
    b.fill(-32767);
    // The sum -65535 is held at -32767, not at -32768, so the range of the mix is symmetric about
    // zero.
    VoiceMixAdd(a, b);
    EXPECT_EQ(a[0], -32767);
}

// Automatic gain lifts a quiet talker towards the speech level; without it the level stays.
TEST(VoiceGain, AutomaticGainLiftsAQuietTalker) {
    constexpr size_t kFrames = 200;  // 4 s
    const std::vector<int16_t> quiet = mediatest::SpeechLike(kFrames * kVoiceFrameSamples, 1500.0);
    for (bool bAuto : {false, true}) {
        SCOPED_TRACE(bAuto);
        // No source is needed here: the frames are passed straight to ProcessFrame, which works on
        // them in place.
        CVoiceAudioClient client(Config(bAuto ? kVoiceFlagAutoRecordVolume : 0), nullptr, nullptr);
        ASSERT_EQ(client.Start(), platform::kVoiceOk);
        std::vector<int16_t> sent;
        CVoicePacket packet;
        for (size_t f = 0; f < kFrames; ++f) {
            // A fresh copy per turn, because ProcessFrame changes the samples and the quiet signal
            // is needed unchanged for the comparison below.
            CFrame frame{};
            std::copy_n(quiet.begin() + ptrdiff_t(f * kVoiceFrameSamples), kVoiceFrameSamples,
                        frame.begin());
            client.ProcessFrame(frame, packet);
            // Only the last 50 frames, one second, are kept, so the automatic gain has had three
            // seconds to climb. They are the processed samples before coding, so no codec loss
            // enters the measurement.
            if (f >= kFrames - 50) sent.insert(sent.end(), frame.begin(), frame.end());
        }
        // The same last 50 frames of the input. Speech changes its level over time, so another
        // stretch would give a wrong ratio.
        const double dIn = mediatest::Rms(std::span(quiet).last(sent.size()));
        // Level ratio in decibels: 6 dB is about twice the amplitude, so the quiet talker must
        // come out at least doubled.
        const double dDb = 20.0 * std::log10(mediatest::Rms(sent) / dIn);
        if (bAuto)
            EXPECT_GT(dDb, 6.0);
        else
            EXPECT_NEAR(dDb, 0.0, 0.1);
    }
}

TEST(VoiceActivation, WhatOpensTheWay) {
    constexpr size_t kSamples = 40 * kVoiceFrameSamples;
    const std::vector<int16_t> silence(kSamples, 0);
    // Peaks at 0.3 and 0.8 of full scale lie on either side of the manual threshold of 50 used in
    // the cases.
    const std::vector<int16_t> quiet = mediatest::Sine(500.0, 32767 * 0.3, kSamples);
    const std::vector<int16_t> loud = mediatest::Sine(500.0, 32767 * 0.8, kSamples);
    // 20 frames of silence precede 40 frames of speech. FramesSent derives its count from the
    // signal, so all 60 are run.
    std::vector<int16_t> voice(kSamples / 2, 0);  // the detector learns the quiet room first
    const std::vector<int16_t> speech = mediatest::SpeechLike(kSamples, 12000.0);
    voice.insert(voice.end(), speech.begin(), speech.end());
    struct Case {
        const char* pszWhat;
        uint32_t nFlags;
        int32_t nThreshold;
        // A reference to one of the signals above. FramesSent takes its signal by value, so
        // several cases can use the same one.
        const std::vector<int16_t>& signal;
        bool bGate;
        bool bSent;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"manual, below", kVoiceFlagManualActivated, 50, quiet, true, false},
             {"manual, above", kVoiceFlagManualActivated, 50, loud, true, true},
             {"automatic, silence", kVoiceFlagAutoActivated, kVoiceThresholdUnused, silence, true,
              false},
             {"automatic, voice", kVoiceFlagAutoActivated, kVoiceThresholdUnused, voice, true,
              true},
             {"always on, silence", 0, kVoiceThresholdUnused, silence, true, true},
             {"gate closed, loud", kVoiceFlagManualActivated, 50, loud, false, false},
             {"gate closed, always on", 0, kVoiceThresholdUnused, loud, false, false}}) {
        SCOPED_TRACE(c.pszWhat);
        // A new client per case, so what the detector learned in one case does not reach the next.
        // The rows with a closed gate use signals that would otherwise be sent.
        const size_t nSent = FramesSent(Config(c.nFlags, c.nThreshold), c.signal, c.bGate);
        // An open way needs just more than 5 frames, since a detector may take some frames to
        // react. A closed way must let through none.
        if (c.bSent)
            EXPECT_GT(nSent, 5u);
        else
            EXPECT_EQ(nSent, 0u);
    }
}

// The payload is the low 16 bits of the frame's number, low byte first, so a frame played under a
// wrong number is noticed. 1000 (0x03E8) gives E8 03.
std::vector<uint8_t> Bytes(uint32_t n) { return {uint8_t(n), uint8_t(n >> 8)}; }

// The numbers of what plays, in play order; a concealed frame as its number negated.
std::vector<int> Played(CVoiceJitterBuffer& buffer, int nTicks) {
    // May come back shorter than nTicks, because an idle tick adds nothing. That is how the tests
    // see silence.
    std::vector<int> played;
    std::vector<uint8_t> payload;
    for (int i = 0; i < nTicks; ++i) {
        uint32_t nSeq = 0;
        switch (buffer.Pop(payload, nSeq)) {
            case CVoiceJitterBuffer::EPop::Frame:
                EXPECT_EQ(payload, Bytes(nSeq));
                played.push_back(int(nSeq));
                break;
            case CVoiceJitterBuffer::EPop::Lost:
                // Number 0 has no negative, so a concealed frame 0 would look like a played one.
                // The tests below do not lose frame 0.
                played.push_back(-int(nSeq));
                break;
            case CVoiceJitterBuffer::EPop::Idle:
                break;
        }
    }
    return played;
}

TEST(VoiceJitterBuffer, OrderLossesAndFramesOutsideTheWindow) {
    using EPush = CVoiceJitterBuffer::EPush;
    // A depth of 3: playing begins once three frames wait, and the three pushes below reach that
    // although they come out of order.
    CVoiceJitterBuffer buffer(3);
    for (uint32_t n : {1u, 3u, 2u}) EXPECT_EQ(buffer.Push(n, Bytes(n)), EPush::Accepted);
    EXPECT_EQ(buffer.Push(2, Bytes(2)), EPush::Duplicate);
    EXPECT_EQ(Played(buffer, 3), (std::vector<int>{1, 2, 3}));
    // 4 is lost: 5 and 6 are there, so 4 is concealed in its place.
    for (uint32_t n : {5u, 6u}) EXPECT_EQ(buffer.Push(n, Bytes(n)), EPush::Accepted);
    // Two waiting frames are enough here, since the buffer is already playing. The depth counts at
    // the start of a burst, not on each tick.
    EXPECT_EQ(Played(buffer, 3), (std::vector<int>{-4, 5, 6}));
    EXPECT_EQ(buffer.Push(4, Bytes(4)), EPush::Late) << "it was played already";
    EXPECT_EQ(buffer.Push(1000, Bytes(1000)), EPush::OutOfWindow);
    // After frame 6 the buffer waits for 7. This number lies 263 behind it when the counter wraps,
    // too far to count as merely late, unlike 4, which is 3 behind.
    EXPECT_EQ(buffer.Push(0xFFFFFF00u, Bytes(0)), EPush::OutOfWindow);
    // The talker stops: a few concealed frames, then silence until it talks again.
    EXPECT_EQ(Played(buffer, 6), (std::vector<int>{-7, -8, -9}));
    // Six ticks gave three concealed frames and three idle ones, and the burst is over.
    EXPECT_FALSE(buffer.Playing());
    // 7 to 9 were concealed and their places are used up, so a real frame 8 comes too late and 10
    // is the next one wanted.
    EXPECT_EQ(buffer.Push(8, Bytes(8)), EPush::Late);
    EXPECT_EQ(buffer.Push(10, Bytes(10)), EPush::Accepted);
    // One frame alone does not reach the depth of 3. Two of the six ticks are idle, then 10 plays
    // and three concealed frames end the burst.
    EXPECT_EQ(Played(buffer, 6), (std::vector<int>{10, -11, -12, -13}))
        << "a short burst plays after the depth's time";
}

// More than twice the depth waiting: frames are left out until the delay is near the depth.
TEST(VoiceJitterBuffer, ABufferThatFillsUpCatchesUp) {
    CVoiceJitterBuffer buffer(3);
    for (uint32_t n = 1; n <= 12; ++n) buffer.Push(n, Bytes(n));
    // 1 and 3 are left out, so four ticks use up six of the twelve frames and 7 to 12 remain. The
    // gaps are not reported as lost: no negative number appears.
    EXPECT_EQ(Played(buffer, 4), (std::vector<int>{2, 4, 5, 6}));
    EXPECT_EQ(buffer.Buffered(), 6u);
}

TEST(VoiceJitterBuffer, NumbersWrapAround) {
    CVoiceJitterBuffer buffer(2);
    // 0xFFFFFFFE arrives after two later numbers and is still accepted, since nothing has played
    // yet. A plain comparison would put 0 and 1 in front of the large numbers.
    for (uint32_t n : {0xFFFFFFFFu, 0u, 0xFFFFFFFEu, 1u})
        EXPECT_EQ(buffer.Push(n, Bytes(n)), CVoiceJitterBuffer::EPush::Accepted);
    // As int the first two numbers are -2 and -1. They are real frames here, not concealed ones.
    EXPECT_EQ(Played(buffer, 4), (std::vector<int>{int(0xFFFFFFFEu), int(0xFFFFFFFFu), 0, 1}));
}

TEST(VoiceJitterBuffer, DepthFollowsQualityAndAggressiveness) {
    struct Case {
        uint32_t nQuality;
        uint32_t nAggressiveness;
        int nDepth;
    };
    // Quality 0 with aggressiveness 0 gives the same depth as 50 with 50, and a quality of 300
    // gives no more than 100 does.
    for (auto [nQ, nA, nDepth] : std::initializer_list<Case>{
             {0, 0, 3}, {50, 50, 3}, {100, 1, 4}, {1, 100, 1}, {100, 100, 4}, {300, 0, 4}}) {
        SCOPED_TRACE(testing::Message() << nQ << " " << nA);
        EXPECT_EQ(VoiceJitterDepth(nQ, nA), nDepth);
    }
}

// Frames of peers are outside input: too long, from nobody known, far outside the window or
// undecodable, they are dropped with a line in the network log and never reach the mix.
TEST(VoiceAudioClient, FramesOfPeersThatAreNotTaken) {
    testsupport::CTempFolder folder{"voicenet"};
    // The network log belongs to the whole program, so the previous one is kept and put back at
    // the end. Without time stamps the lines can be compared as whole texts.
    std::shared_ptr<CLogFile> pPrevious = SetProgramLog(
        EProgramLog::Net, std::make_shared<CLogFile>(
                              (folder.Path() / "net.log").c_str(), kLogNoStamp, true, kLogMaxAtOpen,
                              kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
    CVoiceAudioClient client(Config(0), nullptr, nullptr);
    ASSERT_EQ(client.Start(), platform::kVoiceOk);
    client.AddPlayer(5);
    const std::vector<uint8_t> garbage = {0x7B, 48, 1, 2};
    // One byte above the limit, from a known player and with a good number, so the length is the
    // sole reason to refuse it.
    EXPECT_FALSE(client.Receive(5, 1, std::vector<uint8_t>(platform::kVoiceMaxPacket + 1, 0)));
    EXPECT_FALSE(client.Receive(6, 1, garbage));
    // True means that the frame was queued. That it cannot be decoded shows in the log line, not
    // in this result.
    EXPECT_TRUE(client.Receive(5, 1, garbage));
    EXPECT_FALSE(client.Receive(5, 1 + 100000, garbage));
    CFrame out{};
    // Several ticks, so that the one queued frame gets its turn. The output must be exactly zero,
    // not just quiet.
    for (int i = 0; i < 5; ++i) {
        client.RenderFrame(out);
        EXPECT_EQ(mediatest::Rms(out), 0.0);
    }
    client.RemovePlayer(5);
    // Removing the player drops its stream, so the reason is the same as for a player who was
    // never added.
    EXPECT_FALSE(client.Receive(5, 2, garbage));
    SetProgramLog(EProgramLog::Net, pPrevious);
    std::ifstream in(folder.Path() / "net.log", std::ios::binary);
    const std::string strLog{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* pszLine : {"W Voice frame 1 of player 0x5 dropped: too long\n",
                                "W Voice frame 1 of player 0x6 dropped: no stream\n",
                                "W Voice frame 100001 of player 0x5 dropped: outside the window\n",
                                "W Voice frame 1 of player 0x5 dropped: undecodable\n",
                                "W Voice frame 2 of player 0x5 dropped: no stream\n"}) {
        SCOPED_TRACE(pszLine);
        // Looks for presence only; the order of the lines in the log is not checked.
        EXPECT_NE(strLog.find(pszLine), std::string::npos);
    }
}

// Three players in one group, A and B transmitting: what each hears.
class VoiceMixer : public ::testing::Test {
protected:
    // The numbers run from 1 without a gap because Run finds the client of player n at index n -
    // 1.
    static constexpr uint32_t kA = 1, kB = 2, kC = 3, kGroup = 77;
    static constexpr double kHzA = 440.0, kHzB = 1000.0;

    void SetUp() override {
        for (uint32_t n : {kA, kB, kC}) m_mixer.AddPlayer(n, kGroup);
        // Membership and target are separate: C is in the group and hears it, but has no target
        // and so transmits nothing.
        m_mixer.SetTarget(kA, kGroup);
        m_mixer.SetTarget(kB, kGroup);
        for (int i = 0; i < 3; ++i) {
            m_clients.push_back(std::make_unique<CVoiceAudioClient>(Config(0), nullptr, nullptr));
            ASSERT_EQ(m_clients.back()->Start(), platform::kVoiceOk);
            // In a mixing session each listener gets one finished stream, sent under
            // kVoiceMixSender. That is the one player a client must know.
            m_clients.back()->AddPlayer(kVoiceMixSender);
        }
    }
    // Runs nFrames ticks with A and B sending their tones; answers what each client heard.
    std::array<std::vector<int16_t>, 3> Run(size_t nFrames, double dPeak) {
        // One encoder per talker: an encoder carries state from frame to frame, and sharing it
        // would blend the two tones.
        std::unique_ptr<platform::CVoiceEncoder> pA, pB;
        EXPECT_EQ(platform::CVoiceEncoder::Create(64000, pA), platform::kVoiceOk);
        EXPECT_EQ(platform::CVoiceEncoder::Create(64000, pB), platform::kVoiceOk);
        std::array<std::vector<int16_t>, 3> heard;
        std::vector<uint8_t> packet;
        for (uint32_t f = 0; f < nFrames; ++f) {
            // The sine goes on where the last frame ended, for example at sample 1920 for the
            // third frame. Restarting at 0 would put a jump at the frame borders and spread the
            // tone over other frequencies.
            const size_t nFrom = f * kVoiceFrameSamples;
            // The vector made by Sine lives until the end of this statement, long enough for
            // Encode to read through the pointer.
            pA->Encode(platform::CVoiceFrameIn(
                           mediatest::Sine(kHzA, dPeak, kVoiceFrameSamples, 48000, nFrom).data(),
                           kVoiceFrameSamples),
                       packet);
            EXPECT_TRUE(m_mixer.Receive(kA, f + 1, packet));
            pB->Encode(platform::CVoiceFrameIn(
                           mediatest::Sine(kHzB, dPeak, kVoiceFrameSamples, 48000, nFrom).data(),
                           kVoiceFrameSamples),
                       packet);
            EXPECT_TRUE(m_mixer.Receive(kB, f + 1, packet));
            std::vector<CVoiceRouted> out;
            // Both talkers' frames are in before the tick, so they can meet in the same mix.
            m_mixer.Tick(out);
            for (const CVoiceRouted& routed : out) {
                EXPECT_EQ(routed.packet.nPlayer, kVoiceMixSender);
                m_clients[routed.nTo - 1]->Receive(routed.packet.nPlayer, routed.packet.nSeq,
                                                   routed.packet.payload);
            }
            for (size_t i = 0; i < 3; ++i) {
                CFrame frame{};
                m_clients[i]->RenderFrame(frame);
                heard[i].insert(heard[i].end(), frame.begin(), frame.end());
            }
        }
        // Drops the first 10 frames of 960 samples, the start-up. Run therefore needs nFrames of
        // at least 10, or the range would reach past the end.
        for (auto& samples : heard) samples.erase(samples.begin(), samples.begin() + 10 * 960);
        return heard;
    }

    CVoiceMixer m_mixer{kVoiceSessionMixing, 64000};
    std::vector<std::unique_ptr<CVoiceAudioClient>> m_clients;
};

TEST_F(VoiceMixer, EachHearsTheOthersOfItsGroup) {
    const auto heard = Run(40, 8000.0);
    struct Case {
        const char* pszWho;
        size_t nIndex;
        bool bHearsA;
        bool bHearsB;
    };
    // Levels are compared as squares, here 16,000,000, so the limits are power ratios: 0.5 is 3 dB
    // down and 0.01 is 20 dB down.
    const double dTone = 8000.0 * 8000.0 / 4.0;
    for (const Case& c : std::initializer_list<Case>{
             {"A", 0, false, true}, {"B", 1, true, false}, {"C", 2, true, true}}) {
        SCOPED_TRACE(c.pszWho);
        const double dA = mediatest::ToneLevel(heard[c.nIndex], kHzA) / dTone;
        const double dB = mediatest::ToneLevel(heard[c.nIndex], kHzB) / dTone;
        EXPECT_EQ(dA > 0.5, c.bHearsA) << dA;
        EXPECT_EQ(dB > 0.5, c.bHearsB) << dB;
        // Applies to the tones that must be absent. For a tone that should be heard the value 0.0
        // is put in and the check passes.
        EXPECT_LT(c.bHearsA ? 0.0 : dA, 0.01);
        EXPECT_LT(c.bHearsB ? 0.0 : dB, 0.01);
    }
}

// Two full-scale talkers add up beyond the sample range: the mix is held at its ends.
TEST_F(VoiceMixer, FullScaleTalkersSaturate) {
    const auto heard = Run(30, 32767.0);
    // C is the one listener who gets both tones, so its sum can reach about twice the full scale.
    const auto [itMin, itMax] = std::minmax_element(heard[2].begin(), heard[2].end());
    EXPECT_GE(*itMin, -32767);
    // The peaks must also come near the ends. A mix made quieter to avoid the overflow would keep
    // the range but fail here.
    EXPECT_GE(*itMax, 32000);
    EXPECT_LE(*itMin, -32000);
}

TEST(VoiceMixerForwarding, FramesPassUnchangedToTheirGroupOnly) {
    CVoiceMixer mixer(kVoiceSessionForwarding, 8000);
    mixer.AddPlayer(1, 10);
    mixer.AddPlayer(2, 10);
    mixer.AddPlayer(3, 10);
    mixer.AddPlayer(4, 11);
    mixer.SetTarget(1, 10);
    // Forwarding does not decode, so the bytes need not be a valid frame. They include 0x00 and
    // 0xFF to show that no value is treated specially.
    const std::vector<uint8_t> frame = {0x7B, 0x03, 0x55, 0xAA, 0x00, 0xFF};
    EXPECT_TRUE(mixer.Receive(1, 42, frame));
    EXPECT_FALSE(mixer.Receive(2, 1, frame)) << "2 transmits to nobody";
    EXPECT_FALSE(mixer.Receive(9, 1, frame)) << "no such player";
    EXPECT_FALSE(mixer.Receive(1, 43, std::vector<uint8_t>(platform::kVoiceMaxPacket + 1)));
    std::vector<CVoiceRouted> out;
    mixer.Tick(out);
    // Players 2 and 3 get the frame. Player 1 does not hear itself, and 4 is in another group.
    ASSERT_EQ(out.size(), 2u);
    for (const CVoiceRouted& routed : out) {
        EXPECT_TRUE(routed.nTo == 2 || routed.nTo == 3) << routed.nTo;
        // Unlike in a mixing session, the frame keeps its talker and its number, since the
        // receivers decode each talker on their own.
        EXPECT_EQ(routed.packet.nPlayer, 1u);
        EXPECT_EQ(routed.packet.nSeq, 42u);
        EXPECT_EQ(routed.packet.payload, frame);
    }
    // Taking the target away closes the way at once, though the player stays in its group.
    mixer.SetTarget(1, kVoiceNoGroup);
    EXPECT_FALSE(mixer.Receive(1, 44, frame));
}

}  // namespace
