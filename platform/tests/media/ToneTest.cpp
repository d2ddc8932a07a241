// Tones through OpenAL Soft's own outputs: none, the silent one, and the wave-file writer whose
// samples show the frequency. OpenAL reads its settings once per process, so each case runs in a
// child of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/threads/Clock.h"
#include "platform/media/Tone.h"
#include "platform/tests/WaveSamples.h"
#include "testsupport/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

using platformtest::WaveSamples;

TEST(Tone, WithoutAnOutputTheCallerWaitsAndHearsFalse) {
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-output", 1);
            platform::CManualClock clock;
            platform::CScopedClock scoped(clock);
            bool bPlayed = platform::PlayTone(440, 50);
            std::exit(!bPlayed && clock.SleptMs() == 50 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Tone, TheSilentOutputPlaysForTheDuration) {
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "null", 1);
            Clock::time_point start = Clock::now();
            bool bPlayed = platform::PlayTone(440, 100);
            auto elapsed = Clock::now() - start;
            // Played once more, from the output kept open.
            bool bAgain = platform::PlayTone(880, 20);
            platform::ToneExit();
            std::exit(bPlayed && bAgain && elapsed >= std::chrono::milliseconds(80) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Tone, TheWrittenSamplesCrossZeroTwicePerCycle) {
    testsupport::CTempFolder folder("tone");
    std::filesystem::path wave = folder.Path() / "tone.wav";
    std::filesystem::path conf = folder.Write("alsoft.conf", platformtest::WaveOutputConfig(wave));
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "wave", 1);
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            bool bPlayed = platform::PlayTone(440, 500);
            platform::ToneExit();
            std::exit(bPlayed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Counted with hysteresis: the output's dither moves silence by a step either way.
    constexpr int kLevel = 1000;
    std::vector<int16_t> samples = WaveSamples(wave);
    size_t nFirst = 0, nLast = samples.size();
    while (nFirst < nLast && std::abs(samples[nFirst]) < kLevel) ++nFirst;
    while (nLast > nFirst && std::abs(samples[nLast - 1]) < kLevel) --nLast;
    ASSERT_GT(nLast - nFirst, 44100u / 4) << "a quarter of a second at least was written";
    int nCrossings = 0;
    bool bHigh = samples[nFirst] > 0;
    for (size_t i = nFirst + 1; i < nLast; ++i) {
        if (bHigh ? samples[i] < -kLevel : samples[i] > kLevel) {
            bHigh = !bHigh;
            ++nCrossings;
        }
    }
    double perSecond = nCrossings * 44100.0 / double(nLast - nFirst);
    EXPECT_NEAR(perSecond, 880.0, 880.0 * 0.03);
}

}  // namespace
