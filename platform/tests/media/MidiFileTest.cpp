// The timing read from standard MIDI files: lengths through tempo changes, SMPTE time, and the
// malformed files that must be refused rather than read past their bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"

namespace {

// Builds MIDI files in memory, or loads one from the fixture folder, and checks the timing that
// ReadMidiTiming takes from them. Fixture, Bytes and OneTrack each give a plain byte vector, which
// the tests hand straight to the reader. A successful read gives a CMidiTiming that is asked for
// its length and for conversions between ticks and milliseconds. A refused one gives no value and
// must fill in a reason text.
std::vector<uint8_t> Fixture(const char* pszName) {
    std::ifstream in(std::string(TESS_MEDIA_FIXTURES) + "/" + pszName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<uint8_t>(values.begin(), values.end());
}

// A file of format 0 with one track of the given events.
std::vector<uint8_t> OneTrack(std::vector<uint8_t> events, int nDivisionHi = 0x01,
                              int nDivisionLo = 0xE0) {
    // After the tag and the length six come three big-endian words: format 0, one track, then the
    // division pushed next. The default 0x01E0 is 480 ticks per quarter note.
    std::vector<uint8_t> file = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
    file.push_back(uint8_t(nDivisionHi));
    file.push_back(uint8_t(nDivisionLo));
    for (int ch : std::initializer_list<int>{'M', 'T', 'r', 'k', 0, 0, 0}) file.push_back(uint8_t(ch));
    // Only the low byte of the track length varies, so the events must stay under 256 bytes.
    file.push_back(uint8_t(events.size()));
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

TEST(MidiFile, TheFixtureLastsThroughItsTempoChange) {
    std::optional<platform::CMidiTiming> timing = platform::ReadMidiTiming(Fixture("four-notes.mid"));
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->m_nFormat, 0);
    EXPECT_EQ(timing->m_nTracks, 1);
    EXPECT_EQ(timing->m_nTicksPerQuarter, 480u);
    EXPECT_EQ(timing->m_nLastTick, 1200u);
    // Four eighths at 120 beats a minute, then an eighth at 60.
    EXPECT_EQ(timing->LengthMs(), 1500u);
    EXPECT_DOUBLE_EQ(timing->TickToMs(960), 1000.0);
    EXPECT_EQ(timing->MsToTick(1000), 960u);
    // The tempo change falls at tick 960, which is 1000 ms. The other 250 ms run at 1000 ms per
    // quarter, so they add 250 * 480 / 1000 = 120 ticks.
    EXPECT_EQ(timing->MsToTick(1250), 1080u);
    EXPECT_EQ(timing->MsToTick(-5), 0u);
}

TEST(MidiFile, SmpteTimeCountsTicksPerSecond) {
    // 25 frames a second of 40 ticks: a tick is a millisecond.
    std::vector<uint8_t> file =
        OneTrack(Bytes({0x00, 0x90, 60, 100, 0x83, 0x74, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0}), 0xE7,
                 40);
    std::optional<platform::CMidiTiming> timing = platform::ReadMidiTiming(file);
    ASSERT_TRUE(timing);
    // Delta 0x83 0x74 carries seven bits per byte: 3 * 128 + 116 = 500 ticks. The division byte
    // 0xE7 is -25 as a signed byte, which marks SMPTE time.
    EXPECT_EQ(timing->LengthMs(), 500u);
    EXPECT_EQ(timing->MsToTick(250), 250u);
}

TEST(MidiFile, RunningStatusAndOtherChunksAreRead) {
    // A second note-on without its status byte; an unknown chunk before the track.
    std::vector<uint8_t> file = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x00, 0x60,
                                       'X', 'x', 'x', 'x', 0, 0, 0, 2, 1, 2,
                                       'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                       0x00, 0x90, 60, 100, 0x60, 64, 100, 0x60, 0xFF, 0x2F, 0x00,
                                       0x00});
    std::optional<platform::CMidiTiming> timing = platform::ReadMidiTiming(file);
    ASSERT_TRUE(timing);
    // Two deltas of 0x60 add up to 192 ticks. At 96 ticks per quarter and the default 500 ms per
    // quarter that is 1000 ms. The last track byte comes after the end-of-track event and must not
    // upset the read.
    EXPECT_EQ(timing->m_nLastTick, 0xC0u);
    EXPECT_EQ(timing->LengthMs(), 1000u);
}

TEST(MidiFile, MalformedFilesAreRefused) {
    std::vector<uint8_t> good = Fixture("four-notes.mid");
    struct Case {
        const char* pszWhat;
        std::vector<uint8_t> bytes;
    };
    // The delta case sets the continuation bit in four bytes, so it needs a fifth where the format
    // allows four. The meta event claims 127 bytes and has one; the sysex claims five and has two.
    std::vector<Case> cases = {
        {"empty", {}},
        {"another kind of file", Bytes({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0})},
        {"header cut off", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"header shorter than six", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1})},
        {"no time division", OneTrack(Bytes({0x00, 0xFF, 0x2F, 0x00}), 0, 0)},
        {"track runs past the file", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"data byte without a status", OneTrack(Bytes({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}))},
        {"delta of five bytes", OneTrack(Bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0xC0, 0x00}))},
        {"meta event past its track", OneTrack(Bytes({0x00, 0xFF, 0x01, 0x7F, 'a'}))},
        {"sysex past its track", OneTrack(Bytes({0x00, 0xF0, 0x05, 1, 2}))},
        {"channel event cut off", OneTrack(Bytes({0x00, 0x90, 60}))},
        {"system message in a file", OneTrack(Bytes({0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}))},
        {"fewer tracks than named",
         Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                4, 0x00, 0xFF, 0x2F, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::string strWhy;
        EXPECT_FALSE(platform::ReadMidiTiming(c.bytes, &strWhy));
        EXPECT_FALSE(strWhy.empty());
    }
}

}  // namespace
