// The sound rows with the real script system and a sound engine fake that holds small sound
// objects: the predefined slots, WAVE files and their play threads, buffers held as POINTERs of
// class SOUND, the footstep sounds, and recording from a generated sound input into a WAVE file
// that the base reader loads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/sysfuncs/ActorSounds.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/files/WaveFile.h"
#include "base/program/AppHooks.h"
#include "base/testing/SoundPortFake.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/SoundInput.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

namespace fs = std::filesystem;
using actorworldtest::PoseTemplate;

class ActorSound : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        m_pSound->m_bMakeSounds = true;
        m_pSound->m_fnSoundSwitch = [this] { return m_bSoundOn.load(); };
        m_pSound->m_fnSoundFolder = [this] { return m_strSoundFolder; };
        m_pPrevPort = InstallSoundPort(m_pSound);
        ActorsWorldInit();
        // Reports are answered and the call goes on: the neutral results show.
        m_nShow = ShowInternal.exchange(1);
        m_prevBoxHook = SetAppReportHook(
            [this](const std::string&, const std::string& strText) { m_boxes.push_back(strText); });
    }
    void TearDown() override {
        SetAppReportHook(std::move(m_prevBoxHook));
        ShowInternal = m_nShow;
        SetOwnerActor(nullptr);
        m_actors.clear();
        ActorsWorldExit();
        platform::SetSoundInputSource(nullptr);
        InstallSoundPort(m_pPrevPort);
        CBaseFolderScriptTest::TearDown();
    }
    CActor& NewActor(const char* pszTemplate = "Dog") {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), PoseTemplate(2, pszTemplate));
        RegisterLiveActor(pActor.get(), EActorHolder::Puppet, int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return *pActor;
    }
    CPoly Sysfunc(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return {};
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    // Calls recorded as the line given, or with it as their first words.
    size_t Count(const std::string& strCall) const {
        size_t n = 0;
        for (const std::string& s : m_pSound->m_rec.Calls())
            if (s == strCall || s.rfind(strCall + " ", 0) == 0) ++n;
        return n;
    }
    std::string RecText() const {
        std::string str;
        for (const std::string& s : m_pSound->m_rec.Calls()) str += s + "\n";
        return str;
    }
    std::string Text(const CPoly& value) { return std::string(value.Chars(), value.Length()); }
    CPoly Vec(float x, float y, float z) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), x, y, z));
    }
    static CPoly S(const std::string& str) {
        // The string lives as long as the test's copy of it.
        return CPoly::String(str.c_str(), uint32_t(str.size()));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    static CPoly R(double d) { return CPoly::Real(d); }
    static constexpr CPoly kNil{};
    static constexpr CPoly kTrue = CPoly::Bool(1);
    static constexpr CPoly kFalse = CPoly::Bool(0);

    // The program folder as scripts write it.
    std::string Program() const { return ProgramFolder(); }
    // A short PCM WAVE file.
    void WriteWave(const fs::path& path) {
        fs::create_directories(path.parent_path());
        const WaveFormat format(kWaveFormatPcm, 1, 22050, 16);
        const uint8_t data[8] = {};
        ASSERT_EQ(SaveWaveFile(path.c_str(), sizeof data, 4, format, data), 0u);
    }

    std::shared_ptr<basetest::CSoundPortFake> m_pSound =
        std::make_shared<basetest::CSoundPortFake>();
    std::shared_ptr<ISoundPort> m_pPrevPort;
    std::atomic<bool> m_bSoundOn{true};
    std::string m_strSoundFolder;
    std::vector<std::shared_ptr<CActor>> m_actors;
    std::vector<std::string> m_boxes;  // the pointer-class reports
    AppReportHook m_prevBoxHook;
    uint32_t m_nShow = 0;
};

// ---- predefined sounds ----

TEST_F(ActorSound, SlotsOutsideOneToTenAreRefusedAndSoundOffPlaysNothing) {
    m_pSound->m_fnPlaySlotSoundAt = [](int32_t, bool, const CVector&) { return 1; };
    Load(
        "FUNCTION Play(n)\nRETURN SoundPlay(n)\n"
        "FUNCTION Bell\nRETURN SoundPlay(##SOUND_BELL, TRUE)\n");
    for (int32_t n : {0, 11, -1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Call("Play", {I(n)}), "FALSE");
        EXPECT_EQ(Sysfunc("SoundIsPlaying", {I(n)}), kFalse);
        Sysfunc("SoundFree", {I(n)});
        Sysfunc("SoundStopPlay", {I(n)});
    }
    EXPECT_EQ(Count("PlaySlotSoundAt"), 0u);
    EXPECT_EQ(Count("FreeSlotSound"), 0u);
    EXPECT_EQ(Count("StopSlotSound"), 0u);

    EXPECT_EQ(Call("Bell"), "TRUE");
    EXPECT_EQ(Count("PlaySlotSoundAt 3 1 3.40282e+38 0 0"), 1u) << RecText();
    // A place plays there; a place of another type is reported and the sound has none.
    EXPECT_EQ(Sysfunc("SoundPlay", {I(9), kFalse, Vec(1, 2, 3)}), kTrue);
    EXPECT_EQ(Count("PlaySlotSoundAt 9 0 1 2 3"), 1u);
    m_reports.clear();
    EXPECT_EQ(Sysfunc("SoundPlay", {I(9), I(5), I(4)}), kTrue);
    EXPECT_EQ(m_reports.size(), 1u);  // bLooped of another type is not reported
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 3 for sysfunc 'SoundPlay' has type"));

    m_bSoundOn = false;
    m_pSound->m_rec.TakeCalls();
    EXPECT_EQ(Call("Bell"), "TRUE");
    EXPECT_EQ(Count("PlaySlotSoundAt"), 0u);
}

// ---- WAVE files ----

TEST_F(ActorSound, PlayFileChecksItsNameAndPlaysOnce) {
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S("")}), kFalse);
    m_reports.clear();
    EXPECT_EQ(Sysfunc("WAVPlayFile", {I(5)}), kFalse);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 1 for sysfunc 'WAVPlayFile' has type"));
    EXPECT_EQ(Count("SoundFXCreateSound"), 0u);

    // A bare name goes to the engine's own search; played once, then deleted.
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S("DOOR"), Vec(4, 5, 6), kFalse, R(0.5), R(2.0)}), kTrue);
    EXPECT_EQ(Count("SoundFXCreateSound DOOR 0 0 0.5"), 1u) << RecText();
    EXPECT_EQ(Count("WavSetFrequencyFactor 1 2"), 1u);
    EXPECT_EQ(Count("WavSetPosition 1 4 5 6"), 1u);
    EXPECT_EQ(Count("WavPlayOnce 1"), 1u);
    EXPECT_EQ(Count("SoundFXDeleteSound 1"), 1u);
    EXPECT_TRUE(m_pSound->m_sounds.empty());

    // A path passes the guard, and the engine gets the host path.
    const std::string strInside = Program() + "snd\\x.wav";
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S(strInside)}), kTrue);
    EXPECT_EQ(
        Count("SoundFXCreateSound " + (m_folder.Path() / "snd" / "x.wav").string() + " 0 0 1"), 1u)
        << RecText();
    Load("FUNCTION Play(f)\nRETURN WAVPlayFile(f)\n");
    m_reports.clear();
    EXPECT_EQ(Call("Play", {S("/etc/passwd")}), "<none>");
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Attempt to access path '/etc/passwd'"));

    m_bSoundOn = false;
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S("DOOR")}), kFalse);
}

TEST_F(ActorSound, IsWAVFileLooksInTheSoundFolder) {
    m_strSoundFolder = (m_folder.Path() / "sounds").string() + "/";
    WriteWave(m_folder.Path() / "sounds" / "BELL.WAV");
    WriteWave(m_folder.Path() / "sounds" / "a.b.WAV");
    WriteWave(m_folder.Path() / "snd" / "x.wav");
    m_folder.Write("sounds/text.wav", "not a wave file at all");

    struct Case {
        std::string strName;
        CPoly expect;
    };
    const Case cases[] = {
        {"BELL", kTrue},                    // <sound folder>BELL.WAV
        {"BELL.WAV", kTrue},                // has its extension
        {"a.b", kTrue},                     // "." not fourth from the end: a.b.WAV
        {Program() + "snd\\x.wav", kTrue},  // a path is taken as given
        {Program() + "snd\\x", kTrue},      // x.WAV: names match without regard to case
        {Program() + "snd\\y", kFalse},
        {"text.wav", kFalse},  // a text file renamed
        {"missing", kFalse},
        {std::string(260 - m_strSoundFolder.size() - 4, 'n'), kFalse},  // reaches 260
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        m_reports.clear();
        EXPECT_EQ(Sysfunc("IsWAVFile", {S(c.strName)}), c.expect);
        EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    }
    EXPECT_EQ(WavFileCandidate("BELL", m_strSoundFolder), m_strSoundFolder + "BELL.WAV");
    EXPECT_EQ(WavFileCandidate("a.b", m_strSoundFolder), m_strSoundFolder + "a.b.WAV");
    EXPECT_EQ(WavFileCandidate("C:\\x.wav", m_strSoundFolder), "C:\\x.wav");
    EXPECT_EQ(WavFileCandidate(std::string(256, 'n'), ""), "");
    EXPECT_EQ(WavFileCandidate(std::string(255, 'n'), "").size(), 259u);

    m_reports.clear();
    EXPECT_EQ(Sysfunc("IsWAVFile", {kNil}), kFalse);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(Sysfunc("IsWAVFile", {I(3)}), kFalse);
    EXPECT_EQ(m_reports.size(), 1u);
}

TEST_F(ActorSound, AsyncPlaysCountWhileTheirThreadsRun) {
    std::mutex lock;
    std::condition_variable wake;
    bool bRelease = false;
    m_pSound->m_fnWavPlayOnce = [&](SoundHandle hSound) {
        std::unique_lock guard(lock);
        wake.wait(guard, [&] { return bRelease; });
        if (hSound == 2) throw std::runtime_error("device lost");
    };
    EXPECT_EQ(Sysfunc("WAVFilesStarted", {}), kFalse);
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S("A"), kNil, kTrue}), kTrue);
    EXPECT_EQ(Sysfunc("WAVPlayFile", {S("B"), kNil, kTrue}), kTrue);
    EXPECT_EQ(Sysfunc("WAVFilesStarted", {}), kTrue);
    {
        std::lock_guard guard(lock);
        bRelease = true;
    }
    wake.notify_all();
    // Both end, the throwing one too, and each deletes its sound.
    for (int i = 0; i < 2000 && WavFilesStarted(); ++i) platform::SleepMs(1);
    EXPECT_EQ(Sysfunc("WAVFilesStarted", {}), kFalse);
    ActorSoundsExit();
    EXPECT_TRUE(m_pSound->m_sounds.empty());
    EXPECT_EQ(Count("SoundFXDeleteSound"), 2u);
}

// The exit waits for a play that is still running before the engine could go.
TEST_F(ActorSound, ExitWaitsForRunningPlays) {
    std::atomic<bool> bRelease{false};
    m_pSound->m_fnWavPlayOnce = [&](SoundHandle) {
        while (!bRelease) platform::SleepMs(1);
    };
    CActor& actor = NewActor("Parrot");
    m_pSound->m_fnFindSoundFile = [](const std::string&) { return std::string("P.WAV"); };
    Sysfunc("ActorSoundPlay", {actor.SelfValue(), kTrue});
    EXPECT_EQ(Sysfunc("WAVFilesStarted", {}), kTrue);
    std::thread release([&] {
        platform::SleepMs(50);
        bRelease = true;
    });
    ActorSoundsExit();
    release.join();
    EXPECT_FALSE(WavFilesStarted());
    EXPECT_EQ(Count("SoundFXDeleteSound 1"), 1u);
}

// ---- buffers held by scripts ----

TEST_F(ActorSound, BufferVolumeAndDuration) {
    m_pSound->m_made.nBaseFrequency = 22050;
    m_pSound->m_made.nLength = 44100;
    const CPoly buffer = Sysfunc("WAVAlloc", {S("HUM"), kTrue});
    ASSERT_EQ(buffer.Tag(), kPolyPointer);
    EXPECT_EQ(buffer.PtrClass(), uint32_t(kAtomSound));
    EXPECT_EQ(Count("SoundFXCreateSound HUM 1 0 1"), 1u);

    struct Case {
        double dAlpha;
        int32_t nOffset;
        double dVolume;
    };
    for (const Case& c : {Case{2.0, 0, 1.0}, Case{0.5, -5000, 0.5}, Case{0.0, -10000, 0.0},
                          Case{-1.0, -10000, 0.0}, Case{0.25, -7500, 0.25}}) {
        SCOPED_TRACE(c.dAlpha);
        EXPECT_EQ(SoundVolumeOffset(float(c.dAlpha)), c.nOffset);
        Sysfunc("WAVSetVolume", {buffer, R(c.dAlpha)});
        const SoundHandle hSound = m_pSound->m_sounds.begin()->first;
        EXPECT_EQ(m_pSound->Sound(hSound)->nVolumeOffset, c.nOffset);
        const CPoly volume = Sysfunc("WAVGetVolume", {buffer});
        ASSERT_EQ(volume.Tag(), kPolyReal);
        EXPECT_DOUBLE_EQ(volume.RealValue(), c.dVolume);
    }

    EXPECT_EQ(Sysfunc("WAVGetMilliseconds", {buffer}), I(2000));
    EXPECT_EQ(Sysfunc("WAVGetFrequency", {buffer}), I(22050));
    EXPECT_EQ(Sysfunc("WAVGetSize", {buffer}), I(44100));

    // Played synchronously: waits the duration with the loop flag cleared, then restores it.
    platform::CManualClock clock(1000);
    {
        platform::CScopedClock scoped(clock);
        EXPECT_EQ(Sysfunc("WAVPlaySync", {buffer}), kTrue);
        EXPECT_EQ(clock.SleptMs(), 2000u);
        EXPECT_EQ(Count("WavSetLoop 1 0"), 1u);
        EXPECT_EQ(Count("WavSetLoop 1 1"), 1u);
        EXPECT_TRUE(m_pSound->Sound(1)->bLoop);
        // A base frequency of 0 lasts nothing and is not waited for.
        EXPECT_EQ(Sysfunc("WAVSetFrequency", {buffer, I(0)}), kTrue);
        EXPECT_EQ(Sysfunc("WAVGetMilliseconds", {buffer}), I(0));
        EXPECT_EQ(Sysfunc("WAVPlaySync", {buffer}), kTrue);
        EXPECT_EQ(clock.SleptMs(), 2000u);
    }
    EXPECT_EQ(SoundMilliseconds(1, 3), 333);
    EXPECT_EQ(SoundMilliseconds(2, 3), 667);
    EXPECT_EQ(SoundMilliseconds(100, -5), 0);

    EXPECT_EQ(Sysfunc("WAVSetFrequency", {buffer, I(11025)}), kTrue);
    EXPECT_EQ(Sysfunc("WAVSetFrequencyFactor", {buffer, R(2.0)}), kTrue);
    EXPECT_EQ(m_pSound->Sound(1)->nFrequency, 22050);
    EXPECT_EQ(Sysfunc("WAVGetFrequency", {buffer}), I(11025));
    EXPECT_EQ(Sysfunc("WAVStartPlay", {buffer, Vec(1, 2, 3)}), kTrue);
    EXPECT_EQ(Sysfunc("WAVIsPlaying", {buffer}), kTrue);
    EXPECT_EQ(Sysfunc("WAVStopPlay", {buffer}), kTrue);
    EXPECT_EQ(Sysfunc("WAVIsPlaying", {buffer}), kFalse);
    EXPECT_EQ(Sysfunc("WAVRewind", {buffer}), kTrue);
}

TEST_F(ActorSound, FreedOrForgedBuffersAreRefused) {
    const CPoly buffer = Sysfunc("WAVAlloc", {S("HUM")});
    ASSERT_EQ(buffer.Tag(), kPolyPointer);
    EXPECT_EQ(Sysfunc("WAVFree", {buffer}), kNil);
    EXPECT_EQ(Count("SoundFXDeleteSound 1"), 1u);
    EXPECT_TRUE(m_pSound->m_sounds.empty());

    const CPoly forged = CPoly::Pointer(buffer.PtrValue() + 1, kAtomSound);
    const CPoly otherClass = CPoly::Pointer(buffer.PtrValue(), kAtomActor);
    for (const CPoly& value : {buffer, forged, otherClass, I(7), kNil}) {
        m_boxes.clear();
        EXPECT_EQ(Sysfunc("WAVIsPlaying", {value}), kFalse);
        EXPECT_EQ(Sysfunc("WAVGetMilliseconds", {value}), I(0));
        EXPECT_EQ(Sysfunc("WAVGetVolume", {value}), R(0.0));
        EXPECT_EQ(Sysfunc("WAVFree", {value}), kNil);
        ASSERT_EQ(m_boxes.size(), 4u);
        EXPECT_NE(m_boxes[0].find("'SOUND'"), std::string::npos) << m_boxes[0];
    }
    EXPECT_EQ(m_pSound->m_nStaleUses, 0);
    EXPECT_EQ(Count("SoundFXDeleteSound"), 1u);

    // What a script still holds at exit is freed then; an empty name or none makes nothing.
    EXPECT_EQ(Sysfunc("WAVAlloc", {S("")}), CPoly::Pointer(0, kAtomSound));
    m_pSound->m_bMakeSounds = false;
    EXPECT_EQ(Sysfunc("WAVAlloc", {S("NONE")}), CPoly::Pointer(0, kAtomSound));
    m_pSound->m_bMakeSounds = true;
    const CPoly kept = Sysfunc("WAVAlloc", {S("KEPT")});
    const size_t nHandles = platform::HandleTable().Count();
    ActorSoundsExit();
    EXPECT_TRUE(m_pSound->m_sounds.empty());
    EXPECT_EQ(platform::HandleTable().Count(), nHandles - 1);
    EXPECT_EQ(Sysfunc("WAVIsPlaying", {kept}), kFalse);
}

// ---- the actor's sounds ----

TEST_F(ActorSound, FootstepSoundsStayCurrentOnlyWhileTheyExist) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundWalk", {self, S("STEP"), R(0.5)})), "");
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundRun", {self, S("RUN")})), "");
    EXPECT_EQ(Count("SoundFXCreateSound STEP 1 0 0.5"), 1u);
    const SoundHandle hWalk = actor.m_pSoundWalk, hRun = actor.m_pSoundRun;
    ASSERT_NE(hWalk, 0u);
    ASSERT_NE(hRun, 0u);
    EXPECT_EQ(actor.m_pSoundCur, hWalk);  // not running: the walking sound is current

    // Replacing the current walking sound makes the new one current; the old is never used.
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundWalk", {self, S("STEP2")})), "STEP");
    EXPECT_EQ(actor.m_pSoundCur, actor.m_pSoundWalk);
    EXPECT_FALSE(m_pSound->Sound(hWalk).has_value());

    // While running, a replaced walking sound that is current (a walk stopped mid-run) gives way
    // to the new one, and clearing it leaves none current.
    actor.m_bFast = 1;
    actor.m_pSoundCur = actor.m_pSoundWalk;
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundWalk", {self, S("STEP3")})), "STEP2");
    EXPECT_EQ(actor.m_pSoundCur, actor.m_pSoundWalk);
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundWalk", {self})), "STEP3");
    EXPECT_EQ(actor.m_pSoundWalk, 0u);
    EXPECT_EQ(actor.m_pSoundCur, 0u);
    // The running sound follows the same rule the other way round.
    actor.m_bFast = 0;
    actor.m_pSoundCur = hRun;
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundRun", {self, kNil})), "RUN");
    EXPECT_EQ(actor.m_pSoundCur, 0u);
    EXPECT_EQ(m_pSound->m_nStaleUses, 0);
    m_reports.clear();
    EXPECT_EQ(Text(Sysfunc("ActorSetSoundRun", {self, I(4)})), "");
    EXPECT_EQ(m_reports.size(), 1u);

    // The running sound is chosen at running speed; a chosen sound is kept.
    Sysfunc("ActorSetSoundWalk", {self, S("W")});
    Sysfunc("ActorSetSoundRun", {self, S("R")});
    actor.m_pSoundCur = 0;
    actor.m_fSpeed = actor.m_fSpeedRun;
    Sysfunc("ActorStartWalkSound", {self});
    EXPECT_EQ(actor.m_pSoundCur, actor.m_pSoundRun);
    actor.m_fSpeed = actor.m_fSpeedWalk;
    Sysfunc("ActorStartWalkSound", {self});
    EXPECT_EQ(actor.m_pSoundCur, actor.m_pSoundRun);
    const SoundHandle hCur = actor.m_pSoundCur;
    Sysfunc("ActorStopWalkSound", {self});
    EXPECT_EQ(actor.m_pSoundCur, 0u);
    EXPECT_EQ(Count("WavStop " + std::to_string(hCur)), 1u);
    Sysfunc("ActorStartWalkSound", {self});
    EXPECT_EQ(actor.m_pSoundCur, actor.m_pSoundWalk);
}

TEST_F(ActorSound, ThemeSoundIsNamedAfterTheTemplateAndPlaysAtTheActor) {
    CActor& actor = NewActor("Parrot");
    actor.m_vPos = {10, 20, 30};
    m_pSound->m_fnFindSoundFile = [](const std::string& strName) {
        return strName == "Parrot" ? std::string("/snd/PARROT.WAV") : std::string();
    };
    EXPECT_EQ(Sysfunc("ActorSoundPlay", {actor.SelfValue(), kFalse, R(0.5), R(1.5)}), kNil);
    EXPECT_EQ(RecText(),
              "FindSoundFile Parrot\nSoundFXCreateSoundQuiet /snd/PARROT.WAV 0 0.5\n"
              "WavSetFrequencyFactor 1 1.5\nWavSetPosition 1 10 20 30\nWavPlayOnce 1\n"
              "SoundFXDeleteSound 1\n");
    // Without a file of that name nothing is created.
    m_pSound->m_rec.TakeCalls();
    CActor& other = NewActor("Cat");
    Sysfunc("ActorSoundPlay", {other.SelfValue(), kTrue});
    EXPECT_EQ(RecText(), "FindSoundFile Cat\n");
}

// ---- the sound input ----

TEST_F(ActorSound, RecordingWritesAWaveFileOfTheGeneratedInput) {
    Load(
        "FUNCTION Rec(f, n)\nRETURN WAVRecordFile(f, n)\nFUNCTION Level\nRETURN WAVInputLevel()\n");
    platform::SetSoundInputSource(platform::MakeToneSource(22050, 1, 440, 16000));
    const std::string strFile = Program() + "rec.wav";
    m_pSound->m_rec.TakeCalls();
    EXPECT_EQ(Call("Rec", {S(strFile), I(500)}), "0");
    EXPECT_EQ(RecText(), "SoundFXSuspend\nSoundFXResume\n");
    uint32_t nBytes = 0;
    WaveFormatPtr pFormat;
    std::vector<uint8_t> samples;
    ASSERT_EQ(LoadWaveFile((m_folder.Path() / "rec.wav").c_str(), &nBytes, pFormat, samples), 0u);
    EXPECT_EQ(pFormat->FormatTag(), kWaveFormatPcm);
    EXPECT_EQ(pFormat->SamplesPerSec(), 22050u);
    EXPECT_EQ(pFormat->BitsPerSample(), 16u);
    EXPECT_NEAR(double(nBytes / pFormat->BlockAlign()), 11025.0, platform::kCaptureBlockFrames);

    // The peak of the tone, left in the low word.
    platform::SetSoundInputSource(platform::MakeToneSource(22050, 1, 250, 16000));
    const int nLevel = std::stoi(Call("Level"));
    EXPECT_NEAR(double(nLevel & 0xFFFF), 16000.0, 1.0);

    // Without any input: the missing input's code, no file, and the engine resumed.
    platform::SetSoundInputSource(platform::MakeToneSource(22050, 1, 440, 1000, false));
    m_pSound->m_rec.TakeCalls();
    EXPECT_EQ(Call("Rec", {S(Program() + "none.wav"), I(100)}),
              std::to_string(platform::MCIERR_WAVE_INPUTSUNSUITABLE));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "none.wav"));
    EXPECT_EQ(RecText(), "SoundFXSuspend\nSoundFXResume\n");
    EXPECT_EQ(Call("Level"), std::to_string(-int32_t(platform::MCIERR_WAVE_INPUTSUNSUITABLE)));

    // A path outside the program folder is refused by the guard; the engine still resumes.
    m_pSound->m_rec.TakeCalls();
    m_reports.clear();
    EXPECT_EQ(Call("Rec", {S("/tmp/x.wav"), I(100)}), "<none>");
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Attempt to write file '/tmp/x.wav'"));
    EXPECT_EQ(RecText(), "SoundFXSuspend\nSoundFXResume\n");

    m_reports.clear();
    EXPECT_EQ(Sysfunc("WAVRecordFile", {I(7), I(100)}), I(-1));
    EXPECT_EQ(m_reports.size(), 1u);
}

// A write that fails leaves no file and answers the write error.
TEST_F(ActorSound, RecordingIntoAFolderThatIsAFileFails) {
    platform::SetSoundInputSource(platform::MakeToneSource(8000, 1, 440, 1000));
    m_folder.Write("blocked", "x");
    EXPECT_EQ(Sysfunc("WAVRecordFile", {S(Program() + "blocked/r.wav"), I(50)}),
              I(int32_t(platform::MCIERR_FILE_WRITE)));
    EXPECT_FALSE(fs::exists(m_folder.Path() / "blocked" / "r.wav"));
}

}  // namespace
