// The media devices: the sequencer renders the fixture into memory at the file's pace and tells
// its end through a task queue; failures answer the platform's numbers; stale notices are not
// told; without a sound output a play still runs to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/MediaDevices.h"
#include "platform/threads/TaskQueue.h"
#include "platform/tests/WaveSamples.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The numbers in the tests depend on this file: it lasts 1500 ms and its notes end at 1000 ms.
const fs::path kFixture = fs::path(TESS_MEDIA_FIXTURES) / "four-notes.mid";

// Keeps every sample the renderer hands over.
struct CRecording {
    // Samples are written while the test's own thread waits or reads, so each access to m_samples
    // takes this lock.
    std::mutex m_lock;
    std::vector<int16_t> m_samples;
    size_t Count() {
        std::lock_guard guard(m_lock);
        return m_samples.size();
    }
    int Loudest() {
        std::lock_guard guard(m_lock);
        int nMax = 0;
        // Widened to int before abs, since 32768, the magnitude of the lowest sample, does not fit
        // in 16 bits.
        for (int16_t n : m_samples) nMax = std::max(nMax, std::abs(int(n)));
        return nMax;
    }
};

// Shares ownership of the recording, so the samples can still be read after the device has let go
// of its sink.
class CMemorySink : public platform::CSampleSink {
public:
    explicit CMemorySink(std::shared_ptr<CRecording> pRecording)
        : m_pRecording(std::move(pRecording)) {}
    void Write(std::span<const int16_t> frames) override {
        std::lock_guard guard(m_pRecording->m_lock);
        m_pRecording->m_samples.insert(m_pRecording->m_samples.end(), frames.begin(), frames.end());
    }

private:
    std::shared_ptr<CRecording> m_pRecording;
};

// Sends the rendered samples into a recording and the end notices into m_notices by way of a task
// queue that the tests run themselves. That lets a test decide when a notice is delivered.
class MediaDevices : public ::testing::Test {
protected:
    void SetUp() override {
        m_prevSink = platform::SetMediaSampleSink(
            [pRecording = m_pRecording](uint32_t) { return std::make_unique<CMemorySink>(pRecording); });
    }
    void TearDown() override {
        // Must come before the members are destroyed: an open device holds a pointer to m_queue
        // and a callback that uses this fixture.
        platform::MediaExit();
        platform::SetMediaSampleSink(std::move(m_prevSink));
    }

    // Answers 0 when the open fails and keeps the error number in m_nError, so a test can check
    // either. The notify target is set here, but a notice is asked for with each play.
    uint32_t Open(const fs::path& element, const std::string& strAlias = {}) {
        platform::CMediaOpen open;
        open.m_strType = "sequencer";
        open.m_element = element;
        open.m_strAlias = strAlias;
        open.m_notify = {&m_queue, [this](uint32_t nDevice) { m_notices.push_back(nDevice); }};
        uint32_t nDevice = 0;
        m_nError = platform::MediaOpen(open, nDevice);
        return nDevice;
    }
    uint32_t Mode(uint32_t nDevice) {
        uint32_t nMode = 0;
        EXPECT_EQ(platform::MediaStatus(nDevice, platform::EMediaStatus::Mode, nMode), 0u);
        return nMode;
    }
    // Runs the queue until a notice came or the time is up.
    bool AwaitNotice(std::chrono::seconds limit) {
        // The callbacks run inside RunPending on this thread, so m_notices needs no lock. The
        // steady clock keeps the limit right when the system time is changed.
        Clock::time_point end = Clock::now() + limit;
        while (m_notices.empty() && Clock::now() < end) {
            m_queue.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !m_notices.empty();
    }

    std::shared_ptr<CRecording> m_pRecording = std::make_shared<CRecording>();
    platform::SampleSinkFactory m_prevSink;
    platform::CTaskQueue m_queue;
    std::vector<uint32_t> m_notices;
    uint32_t m_nError = 0;
};

TEST_F(MediaDevices, TheSequencerPlaysTheFileToItsEndAndTellsTheQueue) {
    uint32_t nDevice = Open(kFixture);
    ASSERT_EQ(m_nError, 0u);
    ASSERT_NE(nDevice, 0u);
    uint32_t nValue = 0;
    EXPECT_EQ(platform::MediaStatus(nDevice, platform::EMediaStatus::Length, nValue), 0u);
    EXPECT_EQ(nValue, 1500u);
    EXPECT_EQ(platform::MediaStatus(nDevice, platform::EMediaStatus::Port, nValue), 0u);
    EXPECT_EQ(nValue, platform::kMidiMapperPort);
    EXPECT_EQ(Mode(nDevice), platform::kMediaModeStopped);

    Clock::time_point start = Clock::now();
    // Without a start and an end the whole file is played; the last argument asks for the notice.
    ASSERT_EQ(platform::MediaPlay(nDevice, std::nullopt, std::nullopt, true), 0u);
    EXPECT_EQ(Mode(nDevice), platform::kMediaModePlaying);
    ASSERT_TRUE(AwaitNotice(std::chrono::seconds(10)));
    // At the file's pace, less the little the renderer runs ahead.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1300));
    EXPECT_EQ(m_notices, std::vector<uint32_t>{nDevice});
    EXPECT_EQ(Mode(nDevice), platform::kMediaModeStopped);
    // A play that ran out leaves the position at the end instead of returning it to 0.
    EXPECT_EQ(platform::MediaStatus(nDevice, platform::EMediaStatus::Position, nValue), 0u);
    EXPECT_EQ(nValue, 1500u);
    // Stereo frames of the whole length, and the notes are heard.
    EXPECT_GE(m_pRecording->Count(), size_t(44100 * 3 / 2 * 2));
    EXPECT_GT(m_pRecording->Loudest(), 1000);
    EXPECT_EQ(platform::MediaClose(nDevice), 0u);
}

TEST_F(MediaDevices, ANoticeOfAPlayThatWasReplacedIsNotTold) {
    uint32_t nDevice = Open(kFixture);
    ASSERT_NE(nDevice, 0u);
    // Starting at 1450 leaves 50 ms to play, so the notice is soon queued.
    ASSERT_EQ(platform::MediaPlay(nDevice, 1450u, std::nullopt, true), 0u);
    Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    // Waits on the count alone. Calling RunPending here would deliver the notice and leave nothing
    // to become stale.
    while (m_queue.PendingCount() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(m_queue.PendingCount(), 1u);
    // Its notice waits in the queue while the device plays again.
    ASSERT_EQ(platform::MediaPlay(nDevice, 0u, std::nullopt, false), 0u);
    m_queue.RunPending();
    // The second play asked for no notice, so an entry here could only come from the first. The
    // stale notice must not stop the new play either.
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(Mode(nDevice), platform::kMediaModePlaying);
    EXPECT_EQ(platform::MediaStop(nDevice), 0u);
    EXPECT_EQ(Mode(nDevice), platform::kMediaModeStopped);
}

TEST_F(MediaDevices, APlayFromAPositionStartsThere) {
    uint32_t nDevice = Open(kFixture);
    ASSERT_NE(nDevice, 0u);
    // The notes end at 1000 ms; what follows is silence at the slower tempo.
    ASSERT_EQ(platform::MediaPlay(nDevice, 1000u, std::nullopt, true), 0u);
    ASSERT_TRUE(AwaitNotice(std::chrono::seconds(10)));
    // A small limit instead of zero leaves room for a faint rest in the rendered sound.
    EXPECT_LT(m_pRecording->Loudest(), 100);
    // Half a second of stereo frames, not the whole file.
    EXPECT_LT(m_pRecording->Count(), size_t(44100 * 2));
    uint32_t nValue = 0;
    EXPECT_EQ(platform::MediaStatus(nDevice, platform::EMediaStatus::Position, nValue), 0u);
    EXPECT_EQ(nValue, 1500u);
}

TEST_F(MediaDevices, FailuresAnswerThePlatformsNumbers) {
    testsupport::CTempFolder folder("media");
    fs::path text = folder.Write("notes.mid", "not a MIDI file");
    struct Case {
        const char* pszType;
        fs::path element;
        uint32_t nError;
    };
    // A folder counts as a missing file, while a file with the right extension and the wrong
    // content is invalid. CDAudio stands beside cdaudio because types are matched without regard
    // to case.
    const Case cases[] = {
        {"sequencer", folder.Path() / "missing.mid", platform::MCIERR_FILE_NOT_FOUND},
        {"sequencer", folder.Path(), platform::MCIERR_FILE_NOT_FOUND},
        {"sequencer", text, platform::MCIERR_INVALID_FILE},
        {"sequencer", {}, platform::MCIERR_FILENAME_REQUIRED},
        {"cdaudio", {}, platform::MCIERR_DEVICE_NOT_INSTALLED},
        {"CDAudio", {}, platform::MCIERR_DEVICE_NOT_INSTALLED},
        {"scanner", {}, platform::MCIERR_INVALID_DEVICE_NAME},
    };
    for (const Case& c : cases) {
        // The parentheses make the right side a std::string first; two plain character pointers
        // could not be added.
        SCOPED_TRACE(c.pszType + (" " + c.element.string()));
        platform::CMediaOpen open;
        open.m_strType = c.pszType;
        open.m_element = c.element;
        // Starts at 7 so that the check for 0 proves a failed open clears the number.
        uint32_t nDevice = 7;
        EXPECT_EQ(platform::MediaOpen(open, nDevice), c.nError);
        EXPECT_EQ(nDevice, 0u);
        EXPECT_FALSE(platform::MediaErrorText(c.nError).empty());
    }
    EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());
}

TEST_F(MediaDevices, OneSequencerAtATimeAndNumbersAreNeverReused) {
    uint32_t nFirst = Open(kFixture, "first");
    ASSERT_NE(nFirst, 0u);
    EXPECT_EQ(Open(kFixture, "second"), 0u);
    EXPECT_EQ(m_nError, platform::MCIERR_SEQ_PORT_INUSE);
    EXPECT_EQ(platform::MediaOpenDeviceNames(), std::vector<std::string>{"first"});
    // Names are found without regard to case, but only for the owner given as the second argument.
    EXPECT_EQ(platform::MediaFindDevice("FIRST", 0), nFirst);
    EXPECT_EQ(platform::MediaFindDevice("first", 1), 0u) << "another owner's device";
    // 1600 lies past the file's 1500 ms, so the play is refused instead of ending at once.
    EXPECT_EQ(platform::MediaPlay(nFirst, 1600u, std::nullopt, false), platform::MCIERR_OUTOFRANGE);
    EXPECT_EQ(platform::MediaSetTimeFormat(nFirst, platform::kMediaFormatTmsf),
              platform::MCIERR_BAD_TIME_FORMAT);
    ASSERT_EQ(platform::MediaClose(nFirst), 0u);

    uint32_t nAgain = Open(kFixture, "first");
    EXPECT_NE(nAgain, 0u);
    // The same file and alias get a fresh number. A caller still holding the old one gets an error
    // and cannot reach the new device by mistake.
    EXPECT_NE(nAgain, nFirst);
    uint32_t nValue = 0;
    EXPECT_EQ(platform::MediaStatus(nFirst, platform::EMediaStatus::Mode, nValue),
              platform::MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(platform::MediaPlay(nFirst, std::nullopt, std::nullopt, true),
              platform::MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(platform::MediaClose(nFirst), platform::MCIERR_INVALID_DEVICE_ID);
}

TEST(MediaErrorTexts, EachNumberHasAShortTextAndOthersNone) {
    // Numbers without a text pass too, as their answer is empty; 258 is such a gap inside the
    // range.
    for (uint32_t nError = 257; nError <= 350; ++nError)
        EXPECT_LE(platform::MediaErrorText(nError).size(), 255u);
    EXPECT_EQ(platform::MediaErrorText(0), "");
    EXPECT_EQ(platform::MediaErrorText(258), "");
    EXPECT_EQ(platform::MediaErrorText(4000), "");
    EXPECT_NE(platform::MediaErrorText(platform::MCIERR_UNRECOGNIZED_COMMAND), "");
}

// The child's part: plays from the position on the sound output that the driver names; 0 when
// the play ran to its end and was told.
int PlayFrom(const char* pszDriver, uint32_t nFrom) {
    // Must be set before anything in this process uses OpenAL. No sample sink is installed here,
    // so the play takes the regular output path.
    setenv("ALSOFT_DRIVERS", pszDriver, 1);
    platform::CTaskQueue queue;
    bool bTold = false;
    platform::CMediaOpen open;
    open.m_strType = "sequencer";
    open.m_element = kFixture;
    // The callback refers to locals of this function, so MediaExit has to close the device before
    // they go out of scope.
    open.m_notify = {&queue, [&](uint32_t) { bTold = true; }};
    uint32_t nDevice = 0;
    // Each failure has its own exit code: 2 for the open, 3 for the play, 1 when no notice came
    // within the 10 seconds.
    if (platform::MediaOpen(open, nDevice) != 0) return 2;
    if (platform::MediaPlay(nDevice, nFrom, std::nullopt, true) != 0) return 3;
    Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (!bTold && Clock::now() < end) {
        queue.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::MediaExit();
    // The last user lets go of the output: a wave file is finished.
    platform::ReleaseSoundOutput();
    return bTold ? 0 : 1;
}

// OpenAL reads its settings once per process: the children start afresh.
TEST(MediaDevicesOutput, WithoutASoundOutputAPlayStillRunsToItsEnd) {
    // EXPECT_EXIT runs the statement in a child process, and std::exit turns the result of
    // PlayFrom into its exit code. Starting at 1000 leaves half a second to play.
    EXPECT_EXIT(std::exit(PlayFrom("no-such-output", 1000)), ::testing::ExitedWithCode(0), "");
}

TEST(MediaDevicesOutput, TheSamplesReachTheSoundOutput) {
    testsupport::CTempFolder folder("mediawave");
    fs::path wave = folder.Path() / "out.wav";
    fs::path conf = folder.Write("alsoft.conf", platformtest::WaveOutputConfig(wave));
    // Set in the parent because the child inherits the environment, and removed afterwards so that
    // later tests do not write to this file.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    EXPECT_EXIT(std::exit(PlayFrom("wave", 0)), ::testing::ExitedWithCode(0), "");
    unsetenv("ALSOFT_CONF");
    int nLoudest = 0;
    // Read once the child has ended, when the wave file is complete. The loudness limit is the one
    // used for the samples kept in memory.
    for (int16_t n : platformtest::WaveSamples(wave)) nLoudest = std::max(nLoudest, std::abs(int(n)));
    EXPECT_GT(nLoudest, 1000);
}

}  // namespace
