// Voice on the host layer's sound: the generated input through two clients and the host's
// mixer into OpenAL Soft's wave-file output, and the audio set-up test with and without
// devices. OpenAL reads its settings once per process, so every case runs in its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "media/testing/WaveFixtures.h"
#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceAudioThread.h"
#include "media/voice/VoiceChat.h"
#include "media/voice/VoiceDevices.h"
#include "media/voice/VoiceMixer.h"
#include "media/voice/VoiceTestAudio.h"
#include "platform/files/Path.h"
#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"
#include "platform/tests/WaveSamples.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class VoiceOutput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        const fs::path conf = m_base.Write("alsoft.conf", platformtest::WaveOutputConfig(Wave()));
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override {
        platform::SetSoundInputSource(nullptr);
        SetVoiceSetupWizard({});
        platform::ReleaseSoundOutput();
        platform::SetBaseFolder({});
    }
    fs::path Wave() const { return m_base.Path() / "out.wav"; }
    // The samples written, once the output has closed and finished its file.
    std::vector<int16_t> Written() {
        platform::ReleaseSoundOutput();
        return platformtest::WaveSamples(Wave());
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"voiceout"};
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

// A's capture of the generated 440 Hz goes through the host's mix to B, whose playback writes
// it: the tone is in the file within 200 ms of B receiving its first frame (the moment is taken
// from the clock, since a loaded machine may start the loop late).
TEST_F(VoiceOutput, AToneTravelsFromTheInputThroughTheMixerIntoTheOutput) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 12000));
    VoiceConfig config;
    config.dwClientFlags = 0;  // always on: the tone is sent from its first frame
    config.lRecordVolume = 0;
    config.guidCodec = VoiceCodecTable()[5].guid;
    CVoiceAudioClient a(config, OpenVoiceCapture(), nullptr);
    ASSERT_TRUE(a.CanCapture());
    ASSERT_EQ(a.Start(), platform::kVoiceOk);
    CVoiceMixer host(kVoiceSessionMixing, VoiceCodecTable()[5].nBitrate);
    constexpr uint32_t kA = 1, kB = 2, kGroup = 5;
    host.AddPlayer(kA, kGroup);
    host.AddPlayer(kB, kGroup);
    host.SetTarget(kA, kGroup);
    // The output file starts when B's device opens.
    const auto opened = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> firstHeard;
    {
        auto pB = std::make_unique<CVoiceAudioClient>(config, nullptr, OpenVoicePlayback());
        ASSERT_TRUE(pB->CanPlay());
        ASSERT_EQ(pB->Start(), platform::kVoiceOk);
        pB->AddPlayer(kVoiceMixSender);
        const auto start = std::chrono::steady_clock::now();
        for (int nTick = 0; nTick < 40; ++nTick) {
            CVoicePacket packet;
            if (a.CaptureFrame(packet)) host.Receive(kA, packet.nSeq, packet.payload);
            std::vector<CVoiceRouted> out;
            host.Tick(out);
            for (const CVoiceRouted& routed : out) {
                EXPECT_EQ(routed.nTo, kB);
                if (!firstHeard) firstHeard = std::chrono::steady_clock::now() - opened;
                pB->Receive(routed.packet.nPlayer, routed.packet.nSeq, routed.packet.payload);
            }
            pB->PlayFrame();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (nTick + 1)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::vector<int16_t> samples = Written();
    ASSERT_GT(samples.size(), mediatest::kOutputRate / 2);
    const auto stretches = mediatest::LoudStretches(samples, 1000, mediatest::kOutputRate / 20);
    ASSERT_FALSE(stretches.empty());
    ASSERT_TRUE(firstHeard);
    const auto nHeardMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(*firstHeard).count();
    EXPECT_LT(stretches[0].nFirst, mediatest::kOutputRate * (nHeardMs + 200) / 1000)
        << "within 200 ms of B receiving the first frame at " << nHeardMs << " ms";
    EXPECT_NEAR(mediatest::StretchFrequency(samples, stretches[0], 1000), 440.0, 440.0 * 0.03);
}

// Two clients on their real-time threads: A's capture reaches B's playback directly (as frames
// forwarded by a host would) and B's output sounds the tone while A talks.
TEST_F(VoiceOutput, TwoClientsOnTheirThreadsTalkInRealTime) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 12000));
    VoiceConfig config;
    config.dwClientFlags = 0;
    config.lRecordVolume = 0;
    CVoiceAudioClient a(config, OpenVoiceCapture(), nullptr);
    ASSERT_EQ(a.Start(), platform::kVoiceOk);
    {
        CVoiceAudioClient b(config, nullptr, OpenVoicePlayback());
        ASSERT_EQ(b.Start(), platform::kVoiceOk);
        ASSERT_FALSE(b.CanCapture()) << "B only listens";
        b.AddPlayer(1);
        std::atomic<int> nSent = 0;
        CVoiceAudioThread listening(b, {});
        CVoiceAudioThread talking(a, [&](const CVoicePacket& packet) {
            ++nSent;
            b.Receive(1, packet.nSeq, packet.payload);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        talking.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        listening.Stop();
        EXPECT_GE(nSent.load(), 20) << "about one frame per 20 ms";
        EXPECT_LE(nSent.load(), 40);
    }
    const std::vector<int16_t> samples = Written();
    const auto stretches = mediatest::LoudStretches(samples, 1000, mediatest::kOutputRate / 20);
    ASSERT_FALSE(stretches.empty());
    EXPECT_NEAR(mediatest::StretchFrequency(samples, stretches[0], 1000), 440.0, 440.0 * 0.03);
    // A loaded machine may starve the playback thread for a moment, which splits the tone into
    // stretches; what B played of A's 600 ms is their sum.
    double dMs = 0;
    for (const auto& stretch : stretches)
        dMs += 1000.0 * double(stretch.nLast - stretch.nFirst) / mediatest::kOutputRate;
    EXPECT_GT(dMs, 400.0);
}

// Flag 0 asks nothing when both devices open; without a capture device the wizard decides,
// and without a user interface that is "not usable". The busy display ends first.
TEST_F(VoiceOutput, TheQuietCheckAndTheWizard) {
    struct Case {
        const char* pszWhat;
        bool bInput;
        int nFlag;
        int nWizard;  // -1: none installed, else its answer
        int nResult;
        int nWizardRuns;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"both devices", true, 0, -1, 1, 0},
                                     {"no capture, no interface", false, 0, -1, 0, 0},
                                     {"no capture, the user says OK", false, 0, 1, 1, 1},
                                     {"always, the user cancels", true, 1, 0, 0, 1},
                                     {"always, the user says OK", true, 1, 1, 1, 1},
                                     {"always, no interface", true, 1, -1, 0, 0}}) {
        SCOPED_TRACE(c.pszWhat);
        platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 8000, c.bInput));
        int nRuns = 0;
        if (c.nWizard < 0)
            SetVoiceSetupWizard({});
        else
            SetVoiceSetupWizard([&nRuns, bOk = c.nWizard == 1] {
                ++nRuns;
                return bOk;
            });
        m_shell->m_rec.TakeCalls();
        EXPECT_EQ(VoiceTestAudio(c.nFlag), c.nResult);
        EXPECT_EQ(nRuns, c.nWizardRuns);
        const std::vector<std::string> calls = m_shell->m_rec.TakeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "EndBusy");
    }
}

// A connection whose chain lacked a device runs the set-up and makes the chain again, three
// chains in all; a microphone plugged in during the wizard ends it early.
TEST_F(VoiceOutput, TheSetUpRunsTheWizardUntilAChainIsUsable) {
    struct Case {
        const char* pszWhat;
        int nPlugInAtRun;  // the wizard run after which the input is there; 0 never
        bool bMoot;
        int nWizardRuns;
        bool bChain, bCapture;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"the microphone comes with the first run", 1, false, 1, true, true},
             {"it comes with the second", 2, false, 2, true, true},
             {"it never comes: the last chain plays only", 0, false, 2, true, false},
             {"a newer connection", 1, true, 0, false, false}}) {
        SCOPED_TRACE(c.pszWhat);
        platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 8000, false));
        int nRuns = 0;
        SetVoiceSetupWizard([&] {
            if (++nRuns == c.nPlugInAtRun)
                platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 8000, true));
            return true;
        });
        VoiceConfig config;
        config.dwClientFlags = 0;
        std::unique_ptr<CVoiceAudioClient> pAudio =
            VoiceAudioSetUp(config, [&] { return c.bMoot; });
        EXPECT_EQ(nRuns, c.nWizardRuns);
        ASSERT_EQ(pAudio != nullptr, c.bChain);
        if (pAudio) {
            EXPECT_EQ(pAudio->CanCapture(), c.bCapture);
        }
        pAudio.reset();
        platform::ReleaseSoundOutput();
    }
}

// The wizard's work: two seconds recorded with their level, then played back into the output.
TEST_F(VoiceOutput, TheSetUpTestRecordsTwoSecondsAndPlaysThemBack) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 16000));
    {
        CVoiceSetupTest test;
        ASSERT_TRUE(test.HasCapture());
        ASSERT_TRUE(test.HasPlayback());
        int nLevel = 0;
        int nMaxLevel = 0;
        int nSteps = 0;
        const auto start = std::chrono::steady_clock::now();
        while (test.Step(nLevel) == CVoiceSetupTest::EState::Recording) {
            nMaxLevel = std::max(nMaxLevel, nLevel);
            ++nSteps;
        }
        EXPECT_EQ(test.RecordedFrames(), kVoiceSetupRecordMs / 20);
        EXPECT_NEAR(nMaxLevel, 48, 2) << "a sine at half scale";
        for (int nTick = 0; test.Step(nLevel) == CVoiceSetupTest::EState::Playing; ++nTick)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (nTick + 1)));
        EXPECT_EQ(test.State(), CVoiceSetupTest::EState::Done);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::vector<int16_t> samples = Written();
    const auto stretches = mediatest::LoudStretches(samples, 1000, mediatest::kOutputRate / 20);
    ASSERT_FALSE(stretches.empty());
    EXPECT_NEAR(mediatest::StretchFrequency(samples, stretches[0], 1000), 440.0, 440.0 * 0.03);
    const double dMs =
        1000.0 * double(stretches[0].nLast - stretches[0].nFirst) / mediatest::kOutputRate;
    EXPECT_GT(dMs, 1500.0);
}

// Without a capture device the set-up test has nothing to record and ends at once.
TEST_F(VoiceOutput, TheSetUpTestWithoutACaptureDevice) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 440, 16000, false));
    CVoiceSetupTest test;
    EXPECT_FALSE(test.HasCapture());
    int nLevel = 0;
    EXPECT_EQ(test.Step(nLevel), CVoiceSetupTest::EState::Playing);
    EXPECT_EQ(test.Step(nLevel), CVoiceSetupTest::EState::Done);
}

}  // namespace
