#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/voice/VoiceAudioClient.h"

// The audio set-up test of voice chat, and the recording and playback its wizard runs.

// The trace code when the audio layer cannot start (the codec or its processing is missing).
inline constexpr uint32_t kVoiceTestNoAudio = 0x80004005;
// The wizard records this long and plays it back.
inline constexpr uint32_t kVoiceSetupRecordMs = 2000;

// 1 when the audio set-up is usable. Flag 0 checks quietly that a capture and a playback device
// open and runs the wizard only when one does not; any other flag always runs it. Without a
// user interface the wizard counts as not usable.
int VoiceTestAudio(int nFlag);

// The wizard of the user interface (installed by it; none without one): true when the user
// found the set-up usable.
void SetVoiceSetupWizard(std::function<bool()> fnWizard);

// The wizard's work without its window: records through the voice capture while it reports the
// level, then plays the recording back. Each step is 20 ms of sound.
class CVoiceSetupTest {
public:
    enum class EState { Recording, Playing, Done };

    // Opens the devices now; either may be missing.
    CVoiceSetupTest();
    CVoiceSetupTest(std::unique_ptr<CVoiceFrameSource> pSource,
                    std::unique_ptr<CVoiceFrameSink> pSink);
    bool HasCapture() const { return m_pSource != nullptr; }
    bool HasPlayback() const { return m_pSink != nullptr; }

    // One step: records a frame (its level 0..99 in nLevel) or plays one back. A capture that
    // fails or is missing ends the recording with what it has.
    EState Step(int& nLevel);
    EState State() const { return m_eState; }
    // Starts over with a new recording.
    void Restart();
    size_t RecordedFrames() const { return m_recorded.size() / platform::kVoiceFrameSamples; }

private:
    std::unique_ptr<CVoiceFrameSource> m_pSource;
    std::unique_ptr<CVoiceFrameSink> m_pSink;
    std::vector<int16_t> m_recorded;
    size_t m_nPlayed = 0;
    EState m_eState = EState::Recording;
};
