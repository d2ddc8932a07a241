#pragma once

// The sound effects' tests: a base folder of their own with the slot sounds as tone fixtures,
// a trace log to read, and the module started afresh. OpenAL reads its settings once per
// process, so every case runs in a process of its own and names its output first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "media/SoundFX.h"
#include "media/testing/WaveFixtures.h"
#include "platform/files/Path.h"
#include "platform/tests/WaveSamples.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace sfxtest {

namespace fs = std::filesystem;

inline constexpr const char* kSlotNames[kSoundSlots] = {
    "SWOOSH.wav", "THUD.wav",  "BELL.wav", "MAGIC.wav",    "ERROR.wav",
    "MENTAL.wav", "SERVO.wav", "DOOR.wav", "DOORBELL.wav", "ZIP.wav"};

class CSoundFXTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        OpenProgramLog(EProgramLog::Error);
        m_nShow = ShowInternal.exchange(0);
        SoundFXReset();
    }
    void TearDown() override {
        SoundFXReset();
        SetSoundFXFallbackPlayer({});
        ShowInternal = m_nShow;
        CloseProgramLog(EProgramLog::Error);
        platform::SetBaseFolder({});
    }
    static void UseDriver(const char* pszDriver) { setenv("ALSOFT_DRIVERS", pszDriver, 1); }
    // OpenAL Soft's wave-file writer: the samples land in Written().
    void UseWaveOutput() {
        const fs::path conf =
            m_base.Write("alsoft.conf", platformtest::WaveOutputConfig(m_base.Path() / "out.wav"));
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        UseDriver("wave");
    }
    // The samples written; the module ends first, so that the output finishes its file.
    std::vector<int16_t> Written() {
        SoundFXExit();
        return platformtest::WaveSamples(m_base.Path() / "out.wav");
    }
    fs::path Sounds() const { return m_base.Path() / "SOUNDS"; }
    // Slot n sounds a second of a tone of 220 + 110 (n - 1) Hz: slot 3 at 440 Hz.
    void WriteSlotSounds() const {
        for (int i = 0; i < kSoundSlots; ++i) {
            mediatest::CToneWave tone;
            tone.nToneHz = 220 + 110 * uint32_t(i);
            mediatest::WriteToneWave(Sounds() / kSlotNames[i], tone);
        }
    }
    void WriteSound(const fs::path& file, const mediatest::CToneWave& tone) const {
        mediatest::WriteToneWave(file, tone);
    }
    static std::string Trace() {
        std::ifstream in(ErrorLogFile()->Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static size_t Count(const std::string& strText, const std::string& strPart) {
        size_t n = 0;
        for (size_t at = strText.find(strPart); at != std::string::npos;
             at = strText.find(strPart, at + 1))
            ++n;
        return n;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"soundfx"};
    uint32_t m_nShow = 0;
};

}  // namespace sfxtest
