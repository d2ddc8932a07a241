// The sound effects' state: volumes, the folder and the search for sound files, sharing, the
// fallback mode without an output, the reports, the waits of a play once and the sound lock.
// Cases that need an output take OpenAL Soft's silent one.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/sync/LockHooks.h"
#include "base/sync/SpinLock.h"
#include "base/testing/PortFake.h"
#include "media/SoundPortImpl.h"
#include "media/tests/SoundFXFixture.h"
#include "platform/threads/Clock.h"
#include "spaces/Agency.h"

namespace {

namespace fs = std::filesystem;
using fs::path;
using sfxtest::CSoundFXTest;

class SoundFXState : public CSoundFXTest {};

// The master volume in and out: hundredths of a decibel behind it, clamped; 0 turns sound off
// and suspends, and a later volume turns it on again without leaving the fallback mode.
TEST_F(SoundFXState, TheMasterVolumeAndItsFallback) {
    UseDriver("null");
    WriteSlotSounds();
    ASSERT_EQ(SoundFXInit(), 1);
    EXPECT_EQ(SoundFXInit(), 0) << "the start runs once";
    struct Case {
        float fSet;
        float fGet;
        bool bOn;
    };
    for (auto [fSet, fGet, bOn] : std::initializer_list<Case>{
             {0.5f, 0.5f, true}, {1.7f, 1.0f, true}, {-3.0f, 0.0f, false}, {0.25f, 0.25f, true}}) {
        SCOPED_TRACE(fSet);
        SoundFXSetMasterVolume(fSet);
        EXPECT_FLOAT_EQ(SoundFXGetMasterVolume(), fGet);
        EXPECT_EQ(SoundFXEnabled(), bOn);
    }
    std::vector<std::string> played;
    SetSoundFXFallbackPlayer([&](const std::string& strPath) {
        played.push_back(strPath);
        return 1;
    });
    SoundFXSetMasterVolume(0.0f);
    EXPECT_EQ(SoundFXGetMasterVolume(), 0.0f);
    EXPECT_TRUE(SoundFXFallbackMode()) << "volume 0 suspends";
    EXPECT_EQ(PlaySlotSound(1, false), 0) << "sound is off";
    SoundFXSetMasterVolume(0.3f);
    EXPECT_FLOAT_EQ(SoundFXGetMasterVolume(), 0.3f);
    EXPECT_TRUE(SoundFXFallbackMode());
    EXPECT_EQ(PlaySlotSound(2, false), 1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].ends_with("THUD.wav")) << played[0];
    EXPECT_EQ(SoundFXResume(), 1);
    EXPECT_FALSE(SoundFXFallbackMode());
    EXPECT_EQ(SoundFXResume(), 0) << "not suspended";
    EXPECT_EQ(PlaySlotSound(2, false), 1);
    EXPECT_EQ(played.size(), 1u) << "the device plays it now";
    SoundFXSetDistFactor(0.25f);
    SoundFXSetStereoFactor(2.0f);
    EXPECT_EQ(SoundFXGetDistFactor(), 0.25f);
    EXPECT_EQ(SoundFXGetStereoFactor(), 2.0f);
}

// Without an output: the fallback mode, object sounds without a buffer, slot sounds through the
// file player, and only the first failure to make the device in the trace.
TEST_F(SoundFXState, WithoutAnOutputSlotSoundsGoToTheFilePlayer) {
    UseDriver("no-such-output");
    WriteSlotSounds();
    std::vector<std::string> played;
    SetSoundFXFallbackPlayer([&](const std::string& strPath) {
        played.push_back(strPath);
        return 7;
    });
    EXPECT_EQ(SoundFXInit(), 0);
    EXPECT_TRUE(SoundFXFallbackMode());
    EXPECT_TRUE(SoundFXEnabled()) << "the client goes on silently";
    WAVBuffer* pDoor = SoundFXCreateSound("DOOR", false, false, 1.0f);
    ASSERT_NE(pDoor, nullptr) << "the file is checked only";
    EXPECT_EQ(pDoor->m_pBuffer, nullptr);
    EXPECT_EQ(pDoor->m_strFile, GetSoundFolder() + "DOOR.WAV");
    EXPECT_EQ(pDoor->Play(), -1);
    EXPECT_EQ(SoundFXFilesLoaded(), 0u);
    EXPECT_EQ(PlaySlotSound(9, false), 7) << "the player's answer";
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], GetSoundFolder() + "DOORBELL.wav");
    // The real player has no output to play on.
    SetSoundFXFallbackPlayer({});
    EXPECT_EQ(PlaySlotSound(9, false), 0);
    // A resume tries the device again: it fails again, without a second trace.
    EXPECT_EQ(SoundFXResume(), 0);
    EXPECT_EQ(PlaySlotSound(4, false), 0);
    EXPECT_EQ(Count(Trace(),
                    "Couldn't create a Directsound object:\n"
                    "No sound driver is available for use (0x88780078)\n"),
              1u);
    SoundFXDeleteSound(pDoor);
}

// A folder that cannot hold the file names, or one without slot 1's file, turns sound off for
// the run: every operation gives its empty result.
TEST_F(SoundFXState, AnUnusableFolderTurnsSoundOff) {
    UseDriver("null");
    std::string strLong = m_base.Path().string() + "/";
    while (strLong.size() < 246) strLong += "x";
    fs::create_directories(strLong);
    const fs::path noSwoosh = m_base.Path() / "quiet";
    mediatest::WriteToneWave(noSwoosh / "THUD.wav", {});
    for (const std::string& strFolder : {strLong, noSwoosh.string()}) {
        SCOPED_TRACE(strFolder);
        SoundFXReset();
        ASSERT_TRUE(RegPutString("Directories", "Sounds", strFolder));
        mediatest::WriteToneWave(fs::path(strLong) / "SWOOSH.wav", {});
        std::atomic<int> nPlayed{0};
        SetSoundFXFallbackPlayer([&](const std::string&) { return ++nPlayed; });
        EXPECT_EQ(SoundFXInit(), 0);
        EXPECT_FALSE(SoundFXEnabled());
        EXPECT_EQ(PlaySlotSound(2, false), 0);
        EXPECT_EQ(IsSlotSoundPlaying(2), 0);
        EXPECT_EQ(SoundFXCreateSound(noSwoosh.string() + "/THUD.wav", false, true, 1.0f), nullptr);
        EXPECT_EQ(SoundFXGetMasterVolume(), 0.0f);
        EXPECT_EQ(nPlayed.load(), 0);
        EXPECT_EQ(SoundFXFilesLoaded(), 0u);
    }
}

// The search for a named sound: the theme folder, the sound folder, then the installation
// drive's sound folder, which the path guard puts into the base folder.
TEST_F(SoundFXState, FindSoundFileTakesThemeFolderThenTheInstallationDrive) {
    UseDriver("null");
    const fs::path folder = m_base.Path() / "fx";
    mediatest::WriteToneWave(folder / "SWOOSH.wav", {});
    ASSERT_TRUE(RegPutString("Directories", "Sounds", folder.string()));
    AgencyCreate();
    ASSERT_NE(TheAgency(), nullptr);
    SoundFXInit();
    const std::string strFolder = GetSoundFolder();
    ASSERT_EQ(strFolder, folder.string() + "/");
    for (const path& file : {folder / "Theme/BOTH.WAV", folder / "BOTH.WAV", folder / "PLAIN.WAV",
                             m_base.Path() / "Sounds/PLAIN.WAV", m_base.Path() / "Sounds/DRIVE.WAV",
                             folder / "Theme/THEME.WAV"})
        m_base.Write(fs::relative(file, m_base.Path()).string(), "x");
    struct Case {
        std::string strName;
        std::string strExpect;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"BOTH", strFolder + "Theme\\BOTH.WAV"},
                                     {"THEME", strFolder + "Theme\\THEME.WAV"},
                                     {"PLAIN", strFolder + "PLAIN.WAV"},
                                     {"DRIVE", (m_base.Path() / "Sounds/DRIVE.WAV").string()},
                                     {"NONE", ""},
                                     {std::string(256, 'N'), ""}}) {
        SCOPED_TRACE(c.strName.substr(0, 10));
        std::string strPath = "old";
        EXPECT_EQ(FindSoundFile(strPath, c.strName), c.strExpect.empty() ? 0 : 1);
        EXPECT_EQ(strPath, c.strExpect);
    }
    AgencyDelete();
    std::string strPath;
    EXPECT_EQ(FindSoundFile(strPath, "DRIVE"), 0) << "no drive is known without the agency";
}

// A second sound of the same base name, from any folder and in any case, shares the samples
// read once; deleting the first leaves the second playing.
TEST_F(SoundFXState, SoundsOfOneBaseNameShareOneRead) {
    UseDriver("null");
    WriteSlotSounds();
    mediatest::WriteToneWave(m_base.Path() / "a/DOOR.WAV", {});
    mediatest::WriteToneWave(m_base.Path() / "b/door.wav", {.nToneHz = 880});
    ASSERT_EQ(SoundFXInit(), 1);
    WAVBuffer* pFirst = SoundFXCreateSound("a\\DOOR.WAV", true, false, 1.0f);
    ASSERT_NE(pFirst, nullptr);
    WAVBuffer* pSecond = SoundFXCreateSound("b\\door.wav", true, false, 0.5f);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(SoundFXFilesLoaded(), 1u);
    EXPECT_EQ(pSecond->m_strFile, "a\\DOOR.WAV") << "a duplicate keeps its original's file";
    EXPECT_EQ(pSecond->m_nVolume, -5000);
    EXPECT_EQ(pSecond->m_nFrequency, 22050u);
    EXPECT_EQ(pFirst->m_pNext.get(), pSecond) << "linked behind its original";
    EXPECT_EQ(pFirst->Play(), 0);
    EXPECT_EQ(pSecond->Play(), 0);
    EXPECT_EQ(pSecond->Play(), 0) << "a looping sound goes on";
    SoundFXDeleteSound(pFirst);
    EXPECT_EQ(pSecond->IsPlaying(), 1);
    EXPECT_EQ(pSecond->Stop(), 0);
    EXPECT_EQ(pSecond->IsPlaying(), 0);
    // A name that is no list record is left alone.
    WAVBuffer stray;
    SoundFXDeleteSound(&stray);
    SoundFXDeleteSound(nullptr);
    EXPECT_EQ(pSecond->Play(), 0);
}

// A play once waits the frames at the base frequency: a second of 16-bit stereo one second.
TEST_F(SoundFXState, PlaySyncWaitsTheLengthInFrames) {
    UseDriver("null");
    WriteSlotSounds();
    struct Case {
        mediatest::CToneWave tone;
        uint64_t nWaitMs;
    };
    const std::initializer_list<Case> cases = {
        {{.nRate = 22050, .nChannels = 2, .nBits = 16, .nFrames = 22050}, 1000},
        {{.nRate = 22050, .nChannels = 1, .nBits = 8, .nFrames = 44100}, 2000},
        {{.nRate = 44100, .nChannels = 2, .nBits = 8, .nFrames = 11025}, 250}};
    ASSERT_EQ(SoundFXInit(), 1);
    int n = 0;
    for (const Case& c : cases) {
        const std::string strName = "ONCE" + std::to_string(n++);
        SCOPED_TRACE(strName);
        mediatest::WriteToneWave(Sounds() / (strName + ".WAV"), c.tone);
        WAVBuffer* pSound = SoundFXCreateSound(strName, true, false, 1.0f);
        ASSERT_NE(pSound, nullptr);
        EXPECT_EQ(pSound->m_nLength, c.tone.nFrames);
        EXPECT_EQ(pSound->m_nSize, c.tone.nFrames * c.tone.nChannels * c.tone.nBits / 8);
        platform::CManualClock clock;
        platform::CScopedClock scoped(clock);
        EXPECT_EQ(pSound->PlaySync(), 0);
        EXPECT_EQ(clock.SleptMs(), c.nWaitMs);
        EXPECT_EQ(pSound->m_bLoop, 1) << "the loop flag comes back";
        SoundFXDeleteSound(pSound);
    }
}

// The report's form, and the texts of the codes that the reader and the output give.
TEST_F(SoundFXState, ReportsNameTheCodeAndItsText) {
    struct Case {
        int32_t nCode;
        const char* pszText;
        const char* pszLine;
    };
    for (auto [nCode, pszText, pszLine] : std::initializer_list<Case>{
             {57601, "x", "x:\nNot a WAVE file (0xe101)\n"},
             {0, "x", "x (0x0)\n"},
             {0xE000, "y", "y:\nCouldn't allocate sufficient memory (0xe000)\n"},
             {sfx::DSERR_BADFORMAT, "z",
              "z:\nThe specified WAVE format is not supported (0x88780064)\n"},
             {sfx::E_OUTOFMEMORY, "m",
              "m:\nThe DSound subsystem couldn't allocate sufficient memory (0x8007000e)\n"},
             {12345, "u", "u:\n (0x3039)\n"}}) {
        SCOPED_TRACE(pszLine);
        const size_t nBefore = Trace().size();
        SoundFXReportError(nCode, pszText);
        EXPECT_EQ(Trace().substr(nBefore), pszLine);
    }
}

// A missing file and a format the output cannot play give their codes; the unsupported format
// is traced only with the internal output on.
TEST_F(SoundFXState, AMissingFileAndABadFormatAreReported) {
    UseDriver("null");
    WriteSlotSounds();
    mediatest::WriteToneWave(Sounds() / "DEEP.WAV", {.nBits = 24});
    mediatest::WriteToneWave(Sounds() / "FLOAT.WAV", {.nTag = 3});
    m_base.Write("SOUNDS/TEXT.WAV", "not a wave at all");
    ASSERT_EQ(SoundFXInit(), 1);
    EXPECT_EQ(SoundFXCreateSound("NOPE", false, false, 1.0f), nullptr);
    EXPECT_EQ(Count(Trace(), "NOPE.WAV:\nCouldn't open file (0xe100)\n"), 1u) << Trace();
    // The folder is tried quietly first; a path with its folder is tried once, not quietly.
    const std::string strText = (Sounds() / "TEXT.WAV").string();
    EXPECT_EQ(SoundFXCreateSound(strText, false, false, 1.0f), nullptr);
    EXPECT_EQ(Count(Trace(), strText + ":\nNot a WAVE file (0xe101)\n"), 1u) << Trace();
    EXPECT_EQ(SoundFXCreateSound("NOPE", false, true, 1.0f), nullptr);
    EXPECT_EQ(Count(Trace(), "NOPE.WAV:\n"), 1u) << "quiet";
    EXPECT_EQ(SoundFXCreateSound("DEEP", false, true, 1.0f), nullptr);
    EXPECT_EQ(Count(Trace(), "The specified WAVE format"), 0u);
    ShowInternal = 1;
    for (const char* pszName : {"DEEP", "FLOAT"}) {
        EXPECT_EQ(SoundFXCreateSound(pszName, false, true, 1.0f), nullptr);
        const std::string strLine = "DirectSound Error: Cannot create new buffer: '" +
                                    GetSoundFolder() + pszName +
                                    ".WAV':\nThe specified WAVE format is not supported "
                                    "(0x88780064)\n";
        EXPECT_EQ(Count(Trace(), strLine), 1u) << Trace();
    }
}

// Interface sounds wait for the switch the frame clears while it makes the own actor; the next
// one replaces the last.
TEST_F(SoundFXState, InterfaceSoundsFollowTheirSwitch) {
    UseDriver("null");
    WriteSlotSounds();
    mediatest::WriteToneWave(Sounds() / "HELLO.WAV", {});
    mediatest::WriteToneWave(Sounds() / "Theme/BYE.WAV", {});
    ASSERT_EQ(SoundFXInit(), 1);
    InterfaceSoundsAllowed = false;
    PlayUISound("HELLO");
    EXPECT_EQ(SoundFXFilesLoaded(), 0u);
    InterfaceSoundsAllowed = true;
    PlayUISound("HELLO");
    EXPECT_EQ(SoundFXFilesLoaded(), 1u);
    PlayUISound("BYE");
    EXPECT_EQ(SoundFXFilesLoaded(), 2u);
    PlayUISound("HELLO");
    EXPECT_EQ(SoundFXFilesLoaded(), 3u) << "the previous interface sound was deleted";
    PlayUISound(nullptr);
}

// Eight threads make, play and delete shared sounds while a ninth suspends and resumes: no
// deadlock, nothing used after it went.
TEST_F(SoundFXState, ThreadsShareSoundsWhileTheDeviceComesAndGoes) {
    UseDriver("null");
    WriteSlotSounds();
    ASSERT_EQ(SoundFXInit(), 1);
    SoundFXSetMasterVolume(1.0f);
    std::atomic<bool> bStop{false};
    std::thread suspender([&] {
        while (!bStop.load()) {
            SoundFXSuspend();
            std::this_thread::yield();
            SoundFXResume();
        }
    });
    std::vector<std::thread> players;
    for (int t = 0; t < 8; ++t) {
        players.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                const SoundHandle h =
                    SoundFXCreateSoundHandle(i % 2 ? "BELL" : "bell.wav", t % 2 == 0, true, 0.5f);
                SoundFXPlayHandle(h);
                SoundFXIsPlayingHandle(h);
                SoundFXSetFrequencyScaleHandle(h, 1.5f);
                PlaySlotSound(1 + (i + t) % kSoundSlots, false);
                SoundFXStopHandle(h);
                SoundFXDeleteHandle(h);
            }
        });
    }
    for (std::thread& player : players) player.join();
    bStop = true;
    suspender.join();
    SoundFXExit();
    EXPECT_EQ(SoundFXCreateSoundHandle("BELL", false, true, 1.0f), 0u) << "exit is final";
    EXPECT_EQ(SoundFXCreateDevice(), 0);
}

// A wait on the sound lock that outlasts the sleep log's limit turns sound off through the port.
TEST_F(SoundFXState, AStuckSoundLockTurnsSoundOff) {
    UseDriver("null");
    WriteSlotSounds();
    ASSERT_EQ(SoundFXInit(), 1);
    InstallSoundOwnPort();
    std::vector<std::string> trace;
    CLockHooks hooks;
    hooks.m_fnSleepLogOn = [] { return true; };
    hooks.m_fnSleepLog = [](std::string_view) {};
    hooks.m_fnTrace = [&](std::string_view text) { trace.emplace_back(text); };
    hooks.m_fnEndProgram = [] {};
    CScopedLockHooks scopedHooks(hooks);
    platform::CManualClock clock;
    platform::CScopedClock scopedClock(clock);
    ResetLockWaits();
    for (int nPeriod = 0; nPeriod < 32; ++nPeriod) {
        clock.Advance(30000);
        LockWait("media/SoundFX.cpp", 1);
    }
    EXPECT_FALSE(SoundFXEnabled());
    EXPECT_FALSE(SoundPort()->SoundSwitch());
    EXPECT_EQ(trace, std::vector<std::string>{"closing sound because of sleep timeout\n"});
    EXPECT_EQ(PlaySlotSound(1, false), 0);
    RemoveSoundPort();
    ResetLockWaits();
}

// The text of a SOUND pointer without a record.
TEST_F(SoundFXState, APointerWithoutARecordIsAPlainWAVBuffer) {
    char text[256] = {};
    EXPECT_EQ(DescribeWAVBuffer(CPoly::Pointer(12345, 73), 73, text, sizeof text), 1);
    EXPECT_STREQ(text, "WAVBuffer");
}

}  // namespace
