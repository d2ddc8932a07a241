// MIDI, audio CD, media texts and mail as compiled scripts reach them: the sequencer plays the
// fixture into memory and the main thread's queue closes it at the end; the sound switch, the
// path guard and the missing CD device; command strings; the mail composer replaced by a
// recording program; and two threads playing and stopping against each other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/program/AppHooks.h"
#include "base/testing/AppHooksFakes.h"
#include "platform/media/MediaDevices.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/FakeProgram.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The peak of what was played, shared by the fixture and its sinks. The lock makes the compare and
// store in Write one step, should two sinks write together.
struct CLoudness {
    std::mutex m_lock;
    int m_nLoudest = 0;
};

// Keeps only the loudest sample and throws the sound away, so the tests need no audio device yet
// can tell notes from silence. Through shared ownership the record lasts as long as the last sink
// that writes to it.
class CLoudnessSink : public platform::CSampleSink {
public:
    explicit CLoudnessSink(std::shared_ptr<CLoudness> p) : m_p(std::move(p)) {}
    void Write(std::span<const int16_t> frames) override {
        std::lock_guard guard(m_p->m_lock);
        for (int16_t n : frames) m_p->m_nLoudest = std::max(m_p->m_nLoudest, std::abs(int(n)));
    }

private:
    std::shared_ptr<CLoudness> m_p;
};

// A CD device that records what it is told; a play ends at once.
struct CCdRecord {
    std::vector<std::string> m_calls;
};

// Writes its orders down in the caller's record, which it holds by reference and which must
// therefore outlive it. A return value of 0 means success.
class CFakeCd : public platform::CMediaDriver {
public:
    CFakeCd(CCdRecord& record, std::function<void()> fnFinished)
        : m_record(record), m_fnFinished(std::move(fnFinished)) {}
    uint32_t Play(std::optional<uint32_t> from, std::optional<uint32_t> to) override {
        m_record.m_calls.push_back("play " + (from ? std::to_string(*from) : "-") + " " +
                                   (to ? std::to_string(*to) : "-"));
        // The end is announced before Play returns, so the caller must cope with a notice that
        // early. The device still counts as playing until the main queue has run.
        m_fnFinished();
        return 0;
    }
    uint32_t Stop() override {
        m_record.m_calls.push_back("stop");
        return 0;
    }
    uint32_t SetTimeFormat(uint32_t nFormat) override {
        m_record.m_calls.push_back("format " + std::to_string(nFormat));
        return 0;
    }
    uint32_t Status(platform::EMediaStatus, uint32_t& nValue) override {
        nValue = platform::kMediaModeStopped;
        return 0;
    }

private:
    CCdRecord& m_record;
    std::function<void()> m_fnFinished;
};

class MediaScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The folder becomes the base first, since the path guard and relative names such as
        // seq.mid in a command string go by it.
        platform::SetBaseFolder(m_folder.Path());
        fs::copy_file(fs::path(TESS_MEDIA_FIXTURES) / "four-notes.mid", m_folder.Path() / "seq.mid");
        // The factory holds its own share of the loudness record and makes the same kind of sink
        // whatever number it is passed. The earlier factory is kept for TearDown.
        m_prevSink = platform::SetMediaSampleSink([p = m_pLoudness](uint32_t) {
            return std::make_unique<CLoudnessSink>(p);
        });
        // Play and Stop are one system function with and without a file, and so are Cd and CdOff.
        // PlayMany answers how many plays failed, so 0 is the good result.
        Load(
            "FUNCTION Play(s)\nRETURN MIDIPlayFile(s)\n"
            "FUNCTION Stop\nRETURN MIDIPlayFile()\n"
            "FUNCTION Playing\nRETURN MIDIIsPlaying()\n"
            "FUNCTION Cd(a, b)\nRETURN AudioPlay(a, b)\n"
            "FUNCTION CdOff\nRETURN AudioPlay()\n"
            "FUNCTION CdPlaying\nRETURN AudioIsPlaying()\n"
            "FUNCTION Text(n)\nRETURN MCIErrorString(n)\n"
            "FUNCTION Send(s)\nRETURN MCISendString(s)\n"
            "FUNCTION ListCount(b)\nRETURN ALen(MCIDeviceList(b))\n"
            "FUNCTION ListFirst(b)\nLOCAL a := MCIDeviceList(b)\nRETURN a[0]\n"
            "FUNCTION Mail(s, d)\nRETURN MAPISendMail(s, d)\n"
            "FUNCTION MailOne(s)\nRETURN MAPISendMail(s)\n"
            "FUNCTION PlayMany(s)\nLOCAL i, n := 0\nFOR i := 1 TO 500\n"
            "IF MIDIPlayFile(s) <> 0\nn := n + 1\nENDIF\nNEXT\nRETURN n\n"
            "FUNCTION StopMany\nLOCAL i\nFOR i := 1 TO 500\nMIDIPlayFile()\nNEXT\nRETURN 1\n");
    }
    void TearDown() override {
        // The script system goes down first, while the memory sink and the base folder are still
        // in place for whatever it closes.
        CScriptSystemTest::TearDown();
        platform::SetMediaSampleSink(std::move(m_prevSink));
        platform::SetBaseFolder({});
    }
    static CPoly S(const std::string& str) {
        // The test's strings live as long as the calls that read them.
        static thread_local std::vector<std::unique_ptr<std::string>> kept;
        // Each string has a heap object of its own because a growing vector moves its elements,
        // and moving a short std::string moves its characters too. The pointer handed to CPoly
        // would then be stale.
        kept.push_back(std::make_unique<std::string>(str));
        return CPoly::String(kept.back()->c_str(), uint32_t(kept.back()->size()));
    }
    std::string InBase(const char* pszName) { return (m_folder.Path() / pszName).string(); }
    // Runs the main thread's queue until the function answers FALSE or the time is up.
    bool AwaitFalse(const char* pszFunction) {
        Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (Call(pszFunction) == "TRUE" && Clock::now() < end) {
            // The notice of the end closes the device from this queue; without running it the
            // answer would stay TRUE.
            platform::MainQueue().RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Call(pszFunction) == "FALSE";
    }

    std::shared_ptr<CLoudness> m_pLoudness = std::make_shared<CLoudness>();
    platform::SampleSinkFactory m_prevSink;
};

TEST_F(MediaScripts, AMidiFilePlaysToItsEndAndTheNoticeClosesIt) {
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Call("Play", {S(InBase("seq.mid"))}), "0");
    EXPECT_EQ(Call("Playing"), "TRUE");
    EXPECT_EQ(platform::MediaOpenDeviceNames(), std::vector<std::string>{InBase("seq.mid")});
    ASSERT_TRUE(AwaitFalse("Playing"));
    // Playing runs in real time, so the length of the file sets a lower limit; an earlier end
    // would mean that it was cut short.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1300));
    EXPECT_GT(m_pLoudness->m_nLoudest, 1000) << "the notes were heard";
    EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());

    // Called without a file it stops and closes at once.
    EXPECT_EQ(Call("Play", {S(InBase("seq.mid"))}), "0");
    EXPECT_EQ(Call("Stop"), "0");
    EXPECT_EQ(Call("Playing"), "FALSE");
    EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(MediaScripts, WithSoundsOffNothingIsOpened) {
    // Only the Sounds entry is answered with 0; other settings get their default, so the
    // replacement changes nothing else.
    SettingsReader prev = SetSettingsReader([](const char* pszSection, const char* pszName,
                                               const char* pszDef) -> std::string {
        return std::string(pszSection) == "Settings" && std::string(pszName) == "Sounds" ? "0"
                                                                                          : pszDef;
    });
    // Silence counts as success. No CD driver is registered here, yet Cd answers 0 and not
    // MCIERR_DEVICE_NOT_INSTALLED, so the switch is asked before a device is looked for.
    auto expectNothingOpened = [this] {
        EXPECT_EQ(Call("Play", {S(InBase("seq.mid"))}), "0");
        EXPECT_EQ(Call("Playing"), "FALSE");
        EXPECT_EQ(Call("Cd", {CPoly::Int(1), CPoly{}}), "0");
        EXPECT_EQ(Call("CdPlaying"), "FALSE");
        EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());
    };
    {
        SCOPED_TRACE("the setting, while the sound module is not there");
        expectNothingOpened();
    }
    // The reader goes back before the next block, so that there the module's switch alone decides.
    SetSettingsReader(std::move(prev));
    {
        SCOPED_TRACE("the sound module's switch");
        basetest::CSoundHooksFake sound;
        sound.SetSoundSwitch(false);
        expectNothingOpened();
        // Switched off while playing, the next call only closes.
        sound.SetSoundSwitch(true);
        EXPECT_EQ(Call("Play", {S(InBase("seq.mid"))}), "0");
        EXPECT_EQ(Call("Playing"), "TRUE");
        sound.SetSoundSwitch(false);
        EXPECT_EQ(Call("Play", {S(InBase("seq.mid"))}), "0");
        EXPECT_EQ(Call("Playing"), "FALSE");
    }
}

TEST_F(MediaScripts, GuardMissingFilesAndTheMissingCdDevice) {
    EXPECT_EQ(Call("Play", {S("/etc/hosts")}), "<none>");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Attempt to access path '/etc/hosts'"), std::string::npos)
        << m_reports[0];
    // Two kinds of failure differ here: a path outside the base ends the call with a report, while
    // a missing file inside it is an ordinary answer, the error code.
    EXPECT_EQ(Call("Play", {S(InBase("missing.mid"))}),
              std::to_string(platform::MCIERR_FILE_NOT_FOUND));
    EXPECT_EQ(Call("Playing"), "FALSE");
    EXPECT_EQ(Call("Cd", {CPoly::Int(3), CPoly{}}),
              std::to_string(platform::MCIERR_DEVICE_NOT_INSTALLED));
    EXPECT_EQ(Call("CdPlaying"), "FALSE");
    EXPECT_EQ(Call("Text", {CPoly::Int(int32_t(platform::MCIERR_DEVICE_NOT_INSTALLED))}),
              platform::MediaErrorText(platform::MCIERR_DEVICE_NOT_INSTALLED));
    EXPECT_EQ(Call("Text", {CPoly::Int(0)}), "");
    EXPECT_EQ(Call("Text", {CPoly::Int(-1)}), "");
}

TEST_F(MediaScripts, TheCdPlaysTracksInTmsfAndItsNoticeClosesIt) {
    CCdRecord record;
    platform::MediaDriverFactory prev = platform::SetMediaDriver(
        "cdaudio", [&record](const fs::path&, std::function<void()> fnFinished,
                             std::unique_ptr<platform::CMediaDriver>& pDriver) -> uint32_t {
            record.m_calls.push_back("open");
            pDriver = std::make_unique<CFakeCd>(record, std::move(fnFinished));
            return 0;
        });
    struct Case {
        int32_t nTrack1;
        std::optional<int32_t> nTrack2;
        std::vector<std::string> calls;
    };
    const std::string tmsf = "format " + std::to_string(platform::kMediaFormatTmsf);
    // The device stays open between rows, so the second and third begin with stop and not open.
    // The end limit is the track after the last one wanted: 5 gives 6. After 255 there is no next
    // number in a byte, so no limit is passed. 0x103 loses its high byte and becomes track 3.
    const Case cases[] = {
        {3, std::nullopt, {"open", tmsf, "play 3 -"}},
        {3, 5, {"stop", tmsf, "play 3 6"}},
        // The low bytes only: track 255 plays to the end.
        {0x103, 255, {"stop", tmsf, "play 3 -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTrack1);
        record.m_calls.clear();
        CPoly second = c.nTrack2 ? CPoly::Int(*c.nTrack2) : CPoly{};
        EXPECT_EQ(Call("Cd", {CPoly::Int(c.nTrack1), second}), "0");
        EXPECT_EQ(record.m_calls, c.calls);
        EXPECT_EQ(Call("CdPlaying"), "TRUE");
    }
    // Each play ended at once: the notice closes the device.
    ASSERT_TRUE(AwaitFalse("CdPlaying"));
    EXPECT_EQ(Call("Cd", {CPoly::Int(1), CPoly{}}), "0");
    EXPECT_EQ(Call("CdOff"), "0");
    EXPECT_EQ(Call("CdPlaying"), "FALSE");
    // The factory refers to the local record, so it must not stay registered once this test is
    // over.
    platform::SetMediaDriver("cdaudio", std::move(prev));
}

TEST_F(MediaScripts, CommandStringsAndTheDeviceList) {
    EXPECT_EQ(Call("Send", {S("open seq.mid type sequencer alias m")}), "");
    EXPECT_EQ(Call("Send", {S("status m mode")}), "stopped");
    // TRUE lists the open devices, here by alias, while FALSE or an empty argument lists the kinds
    // of device there are.
    EXPECT_EQ(Call("ListCount", {CPoly::Bool(1)}), "1");
    EXPECT_EQ(Call("ListFirst", {CPoly::Bool(1)}), "m");
    EXPECT_EQ(Call("ListCount", {CPoly{}}), "1");
    EXPECT_EQ(Call("ListFirst", {CPoly::Bool(0)}), "sequencer");
    EXPECT_EQ(Call("Send", {S("play m")}), "");
    EXPECT_EQ(Call("Send", {S("status m mode")}), "playing");
    const std::string unknown = platform::MediaErrorText(platform::MCIERR_UNRECOGNIZED_COMMAND);
    EXPECT_EQ(Call("Send", {S("save m x.mid")}), unknown);
    EXPECT_EQ(Call("Send", {S("record m")}), unknown);
    // A command string answers a path outside the base with the text for a file not found, where
    // MIDIPlayFile would end the call with a report. The .. written with a backslash gets the same
    // answer.
    EXPECT_EQ(Call("Send", {S("open /etc/hosts")}),
              platform::MediaErrorText(platform::MCIERR_FILE_NOT_FOUND));
    EXPECT_EQ(Call("Send", {S("open ..\\seq.mid type sequencer alias n")}),
              platform::MediaErrorText(platform::MCIERR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "x.mid"));
    EXPECT_EQ(Call("Send", {S("close m")}), "");
    EXPECT_EQ(Call("ListCount", {CPoly::Bool(1)}), "0");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(MediaScripts, MailHandsTheGuardedFileToTheComposer) {
    m_folder.Write("a.txt", "attached");
    {
        testsupport::CFakeProgram composer({"xdg-email"});
        EXPECT_EQ(Call("MailOne", {S(InBase("a.txt"))}), "0");
        EXPECT_EQ(composer.TakeArgs("xdg-email"),
                  (std::vector<std::string>{"--attach", InBase("a.txt")}));

        // Without a second argument the file was attached from where it lies; with one, a copy
        // under that name is attached, so the path has to be taken from the composer's arguments.
        EXPECT_EQ(Call("Mail", {S(InBase("a.txt")), S("report.txt")}), "0");
        std::optional<std::vector<std::string>> args = composer.TakeArgs("xdg-email");
        ASSERT_TRUE(args && args->size() == 2);
        fs::path copy = (*args)[1];
        EXPECT_EQ(copy.filename(), "report.txt");
        std::ifstream in(copy);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "attached");
        // A name that would leave its folder stays one name inside it.
        EXPECT_EQ(Call("Mail", {S(InBase("a.txt")), S("../x")}), "0");
        args = composer.TakeArgs("xdg-email");
        ASSERT_TRUE(args && args->size() == 2);
        // The slash of ../x becomes an underscore and another goes in front, so no part of the
        // name can be read as a step up.
        EXPECT_EQ(fs::path((*args)[1]).filename(), "_.._x");
        EXPECT_EQ(fs::path((*args)[1]).parent_path().parent_path(), copy.parent_path().parent_path());

        // The argument report ends the call here, as run-time errors do in these tests.
        EXPECT_EQ(Call("MailOne", {CPoly::Int(1)}), "<none>");
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_NE(m_reports[0].find("Arg 1 for sysfunc 'MAPISendMail'"), std::string::npos)
            << m_reports[0];
        EXPECT_EQ(Call("MailOne", {S("/etc/hosts")}), "<none>");
        ASSERT_EQ(m_reports.size(), 2u);
        EXPECT_NE(m_reports[1].find("Attempt to access path '/etc/hosts'"), std::string::npos);
        // The copies go at shut-down.
        MailSysfuncsExit();
        EXPECT_FALSE(fs::exists(copy));
    }
    // Copied into a string at once, since setenv may invalidate the pointer that getenv returns.
    std::string strPath = getenv("PATH");
    // The test folder holds no xdg-email, so the composer can't be found and the answer is -2.
    setenv("PATH", m_folder.Path().c_str(), 1);
    EXPECT_EQ(Call("MailOne", {S(InBase("a.txt"))}), "-2");
    setenv("PATH", strPath.c_str(), 1);
}

TEST_F(MediaScripts, TwoThreadsPlayAndStopAgainstEachOther) {
    std::string strFile = InBase("seq.mid");
    std::atomic<int> nDone{0};
    std::string results[2];
    // A worker makes its own runtime thread, ends it, and only then counts itself as done. Its
    // result goes into a string that no other thread touches before the join.
    auto run = [&](const char* pszName, std::vector<CPoly> args, std::string* pstrResult) {
        RuntimeThread& thread = NewRuntimeThread();
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(), thread);
        *pstrResult = result.AsText();
        SimThreadEnd(thread);
        ++nDone;
    };
    // S runs here on the main thread, so the string lives in that thread's list and outlasts both
    // workers.
    std::thread player(run, "PlayMany", std::vector<CPoly>{S(strFile)}, &results[0]);
    std::thread stopper(run, "StopMany", std::vector<CPoly>{}, &results[1]);
    // The main thread delivers the notices meanwhile.
    while (nDone.load() < 2) {
        // Joining straight away would leave the queue unserved while the threads play; the loop
        // serves it until both are done.
        platform::MainQueue().RunPending();
        std::this_thread::yield();
    }
    player.join();
    stopper.join();
    EXPECT_EQ(results[0], "0") << "plays that failed";
    EXPECT_EQ(results[1], "1");
    // The last play may still be running, depending on which thread finished last, so it is
    // stopped before the final checks.
    EXPECT_EQ(Call("Stop"), "0");
    EXPECT_EQ(Call("Playing"), "FALSE");
    EXPECT_TRUE(platform::MediaOpenDeviceNames().empty());
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace

namespace {

// Called as the table's records, where an argument report returns to the handler: its neutral
// result follows.
using MediaArguments = sysfunctest::CRegisteredSysfuncTest;

TEST_F(MediaArguments, WrongTypesAreReportedAndAnswerTheNeutralResult) {
    // Should a wrong argument get through, mail would reach this recording program and not a real
    // composer.
    testsupport::CFakeProgram composer({"xdg-email"});
    const CPoly text = CPoly::String("x", 1);
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        const char* pszResult;
        const char* pszReport;
    };
    // The neutral result is not always zero: mail answers -1, the two text functions an empty
    // string. The second row gets past argument 1 with a proper text, so that argument 2 is the
    // one refused.
    const Case cases[] = {
        {"MAPISendMail", {CPoly::Int(1), CPoly{}}, "-1", "Arg 1 for sysfunc 'MAPISendMail'"},
        {"MAPISendMail", {text, CPoly::Int(5)}, "-1", "Arg 2 for sysfunc 'MAPISendMail'"},
        {"MCIErrorString", {text}, "", "Arg 1 for sysfunc 'MCIErrorString'"},
        {"MCISendString", {CPoly::Int(5)}, "", "Arg 1 for sysfunc 'MCISendString'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        EXPECT_STREQ(CallWith(c.pszName, c.args).AsText(), c.pszResult);
        ExpectNewReport(nBefore, c.pszReport);
    }
}

}  // namespace
