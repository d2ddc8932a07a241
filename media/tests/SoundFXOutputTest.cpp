// The sound effects on OpenAL Soft's wave-file writer: what reaches the output, read back from
// its samples (mono 16-bit at 44.1 kHz). The output mixes in real time, so the cases wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "media/tests/SoundFXFixture.h"
#include "platform/media/SoundOutput.h"

namespace {

using mediatest::CStretch;
using mediatest::kOutputRate;
using mediatest::LoudStretches;
using mediatest::StretchFrequency;
using mediatest::StretchPeak;

void Wait(int nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }

// A stretch's length in milliseconds.
double StretchMs(const CStretch& stretch) {
    return 1000.0 * double(stretch.nLast - stretch.nFirst) / kOutputRate;
}

// Sounds apart by a pause of 250 ms come out as stretches of their own.
constexpr int kLevel = 300;
constexpr size_t kGap = kOutputRate / 10;

class SoundFXOutput : public sfxtest::CSoundFXTest {
protected:
    void SetUp() override {
        CSoundFXTest::SetUp();
        UseWaveOutput();
        WriteSlotSounds();
        ASSERT_EQ(SoundFXInit(), 1);
    }
};

// Slot 3 sounds its 440 Hz until it is stopped.
TEST_F(SoundFXOutput, ASlotSoundPlaysItsToneUntilStopped) {
    EXPECT_EQ(PlaySlotSound(3, false), 1);
    EXPECT_EQ(IsSlotSoundPlaying(3), 1);
    Wait(400);
    StopSlotSound(3);
    EXPECT_EQ(IsSlotSoundPlaying(3), 0);
    Wait(300);
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, kLevel, kGap);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_NEAR(StretchFrequency(samples, stretches[0], kLevel), 440.0, 440.0 * 0.03);
    EXPECT_GT(StretchMs(stretches[0]), 250.0);
    EXPECT_LT(StretchMs(stretches[0]), 800.0) << "stopped before its second ended";
}

// A one-shot sound played again while it plays starts over in its own voice: one onset, one
// level, its length from the second start.
TEST_F(SoundFXOutput, AOneShotPlayedAgainStartsOver) {
    mediatest::WriteToneWave(Sounds() / "SHORT.WAV", {.nFrames = 22050 / 2});
    WAVBuffer* pSound = SoundFXCreateSound("SHORT", false, false, 1.0f);
    ASSERT_NE(pSound, nullptr);
    EXPECT_EQ(pSound->Play(), 0);
    Wait(250);
    EXPECT_EQ(pSound->Play(), 0);
    Wait(900);
    EXPECT_EQ(pSound->IsPlaying(), 0) << "played to its end";
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, kLevel, kGap);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_GT(StretchMs(stretches[0]), 650.0);
    EXPECT_LT(StretchMs(stretches[0]), 900.0);
    EXPECT_NEAR(StretchPeak(samples, stretches[0]), 16384, 16384 * 0.1) << "never two voices";
}

// The record's offset and the master volume meet at the start of a play: -2000 is a tenth of
// the amplitude, and a master change leaves a sound that plays as it is.
TEST_F(SoundFXOutput, VolumesReachTheOutputWhenASoundStarts) {
    mediatest::WriteToneWave(Sounds() / "HUM.WAV", {});
    WAVBuffer* pSound = SoundFXCreateSound("HUM", true, false, 1.0f);
    ASSERT_NE(pSound, nullptr);
    SoundFXSetMasterVolume(1.0f);
    EXPECT_EQ(pSound->Play(), 0);
    Wait(300);
    pSound->Stop();
    Wait(300);
    pSound->m_nVolume = -2000;
    EXPECT_EQ(pSound->Play(), 0);
    Wait(300);
    pSound->Stop();
    Wait(300);
    pSound->m_nVolume = 0;
    EXPECT_EQ(pSound->Play(), 0);
    Wait(300);
    SoundFXSetMasterVolume(0.5f);
    Wait(300);
    pSound->Stop();
    Wait(200);
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, 100, kGap);
    ASSERT_EQ(stretches.size(), 3u);
    // The output glides to a new gain over its first milliseconds: the middles are compared.
    auto middle = [](const CStretch& stretch, size_t nFrom, size_t nTo) {
        const size_t nLength = stretch.nLast - stretch.nFirst;
        return CStretch{stretch.nFirst + nLength * nFrom / 8, stretch.nFirst + nLength * nTo / 8};
    };
    const double dFull = StretchPeak(samples, middle(stretches[0], 2, 6));
    EXPECT_NEAR(StretchPeak(samples, middle(stretches[1], 2, 6)) / dFull, 0.1, 0.1 * 0.02);
    EXPECT_NEAR(StretchPeak(samples, middle(stretches[2], 1, 3)) / dFull, 1.0, 0.02);
    EXPECT_NEAR(StretchPeak(samples, middle(stretches[2], 5, 7)) / dFull, 1.0, 0.02)
        << "the master's change left the playing sound as it was";
}

// The frequency operations play the samples faster or slower.
TEST_F(SoundFXOutput, FrequenciesReachTheOutput) {
    mediatest::WriteToneWave(Sounds() / "HUM.WAV", {});
    WAVBuffer* pSound = SoundFXCreateSound("HUM", true, false, 1.0f);
    ASSERT_NE(pSound, nullptr);
    EXPECT_EQ(pSound->SetFrequencyScale(2.0f), 1);
    EXPECT_EQ(pSound->m_nFrequency, 22050u) << "the base stays";
    EXPECT_EQ(pSound->Play(), 0);
    Wait(400);
    pSound->Stop();
    Wait(300);
    EXPECT_EQ(pSound->SetFrequency(11025), 1);
    EXPECT_EQ(pSound->m_nFrequency, 11025u);
    EXPECT_EQ(pSound->Play(), 0);
    Wait(400);
    pSound->Stop();
    Wait(200);
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, kLevel, kGap);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_NEAR(StretchFrequency(samples, stretches[0], kLevel), 880.0, 880.0 * 0.03);
    EXPECT_NEAR(StretchFrequency(samples, stretches[1], kLevel), 220.0, 220.0 * 0.03);
}

// Two sounds of one base name play the samples read once, each in its own voice; the second
// goes on when the first is deleted.
TEST_F(SoundFXOutput, ASharedSoundPlaysTheOneBufferTwice) {
    mediatest::WriteToneWave(m_base.Path() / "a/DOOR.WAV", {.nFrames = 22050 * 3});
    mediatest::WriteToneWave(m_base.Path() / "b/door.wav", {.nToneHz = 880});
    const uint32_t nRead = SoundFXFilesLoaded();
    WAVBuffer* pFirst = SoundFXCreateSound("a\\DOOR.WAV", false, false, 1.0f);
    WAVBuffer* pSecond = SoundFXCreateSound("b\\door.wav", false, false, 1.0f);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(SoundFXFilesLoaded(), nRead + 1);
    EXPECT_EQ(pFirst->Play(), 0);
    Wait(300);
    pFirst->Stop();
    Wait(300);
    EXPECT_EQ(pSecond->Play(), 0);
    Wait(200);
    SoundFXDeleteSound(pFirst);
    Wait(200);
    EXPECT_EQ(pSecond->IsPlaying(), 1);
    pSecond->Stop();
    Wait(200);
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, kLevel, kGap);
    ASSERT_EQ(stretches.size(), 2u);
    for (const CStretch& stretch : stretches)
        EXPECT_NEAR(StretchFrequency(samples, stretch, kLevel), 440.0, 440.0 * 0.03);
    EXPECT_GT(StretchMs(stretches[1]), 300.0) << "the second played on";
}

// A suspension takes the sound off the output; after the resume it plays again, read anew.
TEST_F(SoundFXOutput, SuspendSilencesAndResumePlaysAgain) {
    // Another user keeps the output (and its file) open while the module gives its share up.
    std::shared_ptr<platform::CSoundOutput> pOther = platform::AcquireSoundOutput();
    ASSERT_NE(pOther, nullptr);
    mediatest::WriteToneWave(Sounds() / "HUM.WAV", {});
    WAVBuffer* pSound = SoundFXCreateSound("HUM", true, false, 1.0f);
    ASSERT_NE(pSound, nullptr);
    EXPECT_EQ(pSound->Play(), 0);
    EXPECT_EQ(PlaySlotSound(3, true), 1);
    Wait(300);
    SoundFXSuspend();
    EXPECT_TRUE(SoundFXFallbackMode());
    EXPECT_EQ(pSound->m_pBuffer, nullptr);
    EXPECT_EQ(pSound->IsPlaying(), 0);
    EXPECT_EQ(IsSlotSoundPlaying(3), 0);
    EXPECT_EQ(pSound->Play(), -1) << "no buffer while suspended";
    Wait(300);
    EXPECT_EQ(SoundFXResume(), 1);
    const uint32_t nRead = SoundFXFilesLoaded();
    EXPECT_EQ(pSound->Play(), 0);
    EXPECT_EQ(SoundFXFilesLoaded(), nRead + 1);
    Wait(300);
    pOther.reset();
    const std::vector<int16_t> samples = Written();
    const std::vector<CStretch> stretches = LoudStretches(samples, kLevel, kGap);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_NEAR(StretchFrequency(samples, stretches[1], kLevel), 440.0, 440.0 * 0.03);
}

}  // namespace
