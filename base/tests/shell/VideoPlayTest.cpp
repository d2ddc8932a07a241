/*
 * Runs PlayVideoToEnd against a scripted player whose clock moves only when the code under test
 * waits, so no real time passes. The fake writes down the steps it is asked for, and the tests
 * compare that list, the final clock and the sound calls with what they expect. Sound is suspended
 * and resumed once per call, whether the answer is 1 for a finished video or 0 for a media error.
 */
#include "base/shell/VideoPlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/AppHooksFakes.h"

namespace {

// A player that plays for nPlaysMillis of its clock, with every step recorded beside the sound
// calls; nFailAt names the step that fails ("open", "length", "play", "state").
struct CFakePlayer {
    std::vector<std::string> m_steps;
    int64_t m_nClock = 0;
    int64_t m_nLength = 1000;
    int64_t m_nPlaysMillis = 1000000;
    std::string m_strFailAt;

    // The callbacks hold this, so the fake must outlive the player made from it.
    CVideoPlayer Player() {
        return {
            [this] { return Step("open"); },
            [this] { return Step("length") ? m_nLength : 0; },
            [this] { return Step("play"); },
            [this] {
                // Does not go through Step, so asking for the state leaves no entry in the list.
                if (m_strFailAt == "state") return -1;
                return m_nClock < m_nPlaysMillis ? 1 : 0;
            },
            [this](int64_t nMillis) {
                // back() needs an earlier step in the list; open has been recorded before the
                // first wait.
                if (m_steps.back() != "run 10" || nMillis != 10)  // polls recorded once
                    m_steps.push_back("run " + std::to_string(nMillis));
                m_nClock += nMillis;
                return nMillis;
            },
            [this] { m_steps.push_back("close"); },
        };
    }
    bool Step(const char* pszName) {
        m_steps.push_back(pszName);
        return m_strFailAt != pszName;
    }
};

TEST(VideoPlayTest, PlaysUntilTheLengthHasPassedOrPlayingStops) {
    struct Case {
        int64_t nLength, nPlays;
        int64_t nClockAtEnd;
    };
    // With length 1000, the wait of 200 and 80 polls of 10 reach 1000. Stopping at 500 takes 30
    // polls. Length 100 has already passed after the first wait, so no poll follows.
    for (auto [nLength, nPlays, nClockAtEnd] : std::initializer_list<Case>{
             {1000, 1000000, 1000},  // the length passes
             {1000, 500, 500},       // the player stops early
             {100, 1000000, 200},    // shorter than the first wait
         }) {
        SCOPED_TRACE(nLength);
        basetest::CSoundHooksFake sound;
        CFakePlayer fake;
        fake.m_nLength = nLength;
        fake.m_nPlaysMillis = nPlays;
        EXPECT_EQ(PlayVideoToEnd(fake.Player()), 1);
        EXPECT_EQ(fake.m_nClock, nClockAtEnd);
        EXPECT_EQ(sound.Calls(), (std::vector<std::string>{"SoundFXSuspend", "SoundFXResume"}));
        std::vector<std::string> expect{"open", "length", "play", "run 200"};
        if (nClockAtEnd > 200) expect.push_back("run 10");
        expect.push_back("close");
        EXPECT_EQ(fake.m_steps, expect);
    }
}

TEST(VideoPlayTest, MediaErrorsGiveZeroWithTheSoundResumed) {
    struct Case {
        const char* pszFailAt;
        std::vector<std::string> steps;
    };
    // A failed open leaves nothing to close, while each later failure still ends in close. The
    // state is first asked after the wait of 200.
    for (const Case& c : std::initializer_list<Case>{
             {"open", {"open"}},
             {"length", {"open", "length", "close"}},
             {"play", {"open", "length", "play", "close"}},
             {"state", {"open", "length", "play", "run 200", "close"}},
         }) {
        SCOPED_TRACE(c.pszFailAt);
        basetest::CSoundHooksFake sound;
        CFakePlayer fake;
        fake.m_strFailAt = c.pszFailAt;
        EXPECT_EQ(PlayVideoToEnd(fake.Player()), 0);
        EXPECT_EQ(fake.m_steps, c.steps);
        EXPECT_EQ(sound.Calls(), (std::vector<std::string>{"SoundFXSuspend", "SoundFXResume"}));
    }
}

}  // namespace
