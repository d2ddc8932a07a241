/*
 * Decides whether voice audio is usable, either by probing the devices or by asking an installed
 * wizard, and supplies the record-then-play-back machine such a wizard can drive. CVoiceSetupTest
 * advances one frame per Step call, from Recording through Playing to Done, and Restart begins
 * again with the same devices. The installed wizard is shared state guarded by a mutex.
 */
#include "media/voice/VoiceTestAudio.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "media/voice/VoiceDevices.h"
#include "media/voice/VoiceSignal.h"
#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/VoiceCodec.h"
#include "platform/media/VoiceDsp.h"

namespace {

// 2000 ms in 20 ms frames is 100 frames.
constexpr size_t kRecordFrames = kVoiceSetupRecordMs / 20;

std::mutex g_wizardLock;
std::function<bool()> g_fnWizard;

bool RunWizard() {
    // The function is copied under the lock and called outside it, so a wizard may itself call
    // SetVoiceSetupWizard without deadlock.
    std::function<bool()> fnWizard;
    {
        std::lock_guard lock(g_wizardLock);
        fnWizard = g_fnWizard;
    }
    return fnWizard && fnWizard();
}

}  // namespace

void SetVoiceSetupWizard(std::function<bool()> fnWizard) {
    std::lock_guard lock(g_wizardLock);
    g_fnWizard = std::move(fnWizard);
}

int VoiceTestAudio(int nFlag) {
    ShellPort()->EndBusy();
    if (!platform::VoiceCodecAvailable() || !platform::VoiceDspAvailable()) {
        DebugLogF("NC DP Test 0x%x\n", kVoiceTestNoAudio);
        return 0;
    }
    // The output is acquired only after the flag and the input have passed.
    if (nFlag == 0 && platform::SoundInputPresent() && platform::AcquireSoundOutput()) return 1;
    // Either device missing, or the caller asked: the user decides in the wizard.
    return RunWizard() ? 1 : 0;
}

CVoiceSetupTest::CVoiceSetupTest() : CVoiceSetupTest(OpenVoiceCapture(), OpenVoicePlayback()) {}

CVoiceSetupTest::CVoiceSetupTest(std::unique_ptr<CVoiceFrameSource> pSource,
                                 std::unique_ptr<CVoiceFrameSink> pSink)
    : m_pSource(std::move(pSource)), m_pSink(std::move(pSink)) {
    m_recorded.reserve(kRecordFrames * platform::kVoiceFrameSamples);
}

void CVoiceSetupTest::Restart() {
    m_recorded.clear();
    m_nPlayed = 0;
    m_eState = EState::Recording;
}

CVoiceSetupTest::EState CVoiceSetupTest::Step(int& nLevel) {
    nLevel = 0;
    constexpr size_t kFrame = platform::kVoiceFrameSamples;
    if (m_eState == EState::Recording) {
        std::array<int16_t, kFrame> frame{};
        // A missing source or failed read falls through to Playing with the frames so far.
        if (m_pSource && RecordedFrames() < kRecordFrames && m_pSource->ReadFrame(frame)) {
            nLevel = VoiceFrameLevel(frame);
            m_recorded.insert(m_recorded.end(), frame.begin(), frame.end());
            if (RecordedFrames() < kRecordFrames) return m_eState;
        }
        m_eState = EState::Playing;
        return m_eState;
    }
    if (m_eState == EState::Playing) {
        // With no recorded frames this ends at once, before any write.
        if (!m_pSink || m_nPlayed >= RecordedFrames()) {
            m_eState = EState::Done;
            return m_eState;
        }
        // Frames lie back to back: frame 2 starts at sample 2 * kFrame.
        const platform::CVoiceFrameIn frame(m_recorded.data() + m_nPlayed * kFrame, kFrame);
        nLevel = VoiceFrameLevel(frame);
        m_pSink->WriteFrame(frame);
        ++m_nPlayed;
    }
    return m_eState;
}
