// The sound input on generated sources: how many frames a capture of a given length holds, the
// peak level packed per channel, and the answers of a machine without any input.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/media/MediaDevices.h"
#include "platform/media/SoundInput.h"

namespace {

using namespace platform;

class SoundInput : public ::testing::Test {
protected:
    void TearDown() override { SetSoundInputSource(nullptr); }
};

TEST_F(SoundInput, CaptureHoldsTheFramesOfItsLength) {
    struct Case {
        uint32_t nRate;
        uint16_t nChannels;
        uint32_t nMs;
        uint32_t nFrames;
    };
    const Case cases[] = {{22050, 1, 500, 11025}, {44100, 2, 100, 4410}, {8000, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRate);
        SetSoundInputSource(MakeToneSource(c.nRate, c.nChannels, 440, 12000));
        CCapturedSound sound;
        ASSERT_EQ(CaptureSound(c.nMs, sound), 0u);
        EXPECT_EQ(sound.nRate, c.nRate);
        EXPECT_EQ(sound.nChannels, c.nChannels);
        EXPECT_EQ(sound.Frames(), c.nFrames);
        EXPECT_EQ(sound.samples.size(), size_t(c.nFrames) * c.nChannels);
        if (c.nFrames) {
            const auto [lo, hi] = std::minmax_element(sound.samples.begin(), sound.samples.end());
            EXPECT_LE(*hi, 12000);
            EXPECT_GE(*lo, -12000);
            EXPECT_GT(*hi, 11000);  // the tone is there, not silence
        }
    }
}

TEST_F(SoundInput, LevelIsThePeakPerChannel) {
    struct Case {
        uint16_t nChannels;
        int16_t nAmplitude;
    };
    for (const Case& c : {Case{1, 16000}, Case{2, 16000}, Case{1, 32767}, Case{2, 0}}) {
        SCOPED_TRACE(c.nAmplitude);
        // 250 Hz at 22050 Hz reaches its peak within a frame of the exact crest.
        SetSoundInputSource(MakeToneSource(22050, c.nChannels, 250, c.nAmplitude));
        uint32_t nLevel = 0xFFFFFFFF;
        ASSERT_EQ(SoundInputLevel(nLevel), 0u);
        EXPECT_NEAR(double(nLevel & 0xFFFF), c.nAmplitude, 1.0);
        EXPECT_NEAR(double(nLevel >> 16), c.nAmplitude, 1.0);
    }
}

TEST_F(SoundInput, NoInputAnswersTheMissingInputCode) {
    SetSoundInputSource(MakeToneSource(22050, 1, 440, 1000, false));
    CCapturedSound sound;
    EXPECT_EQ(CaptureSound(200, sound), MCIERR_WAVE_INPUTSUNSUITABLE);
    EXPECT_TRUE(sound.samples.empty());
    uint32_t nLevel = 7;
    EXPECT_EQ(SoundInputLevel(nLevel), MCIERR_WAVE_INPUTSUNSUITABLE);
    EXPECT_EQ(nLevel, 0u);
}

}  // namespace
