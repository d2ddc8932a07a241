#include "media/MediaInit.h"

#include "media/SoundFX.h"
#include "media/SoundPortImpl.h"
#include "media/voice/VoiceChat.h"

int MediaInit() {
    // A start after an earlier run's exit in the same process (the tests) begins afresh.
    SoundFXReset();
    VoiceModuleReset();
    InstallSoundOwnPort();
    return 1;
}

void MediaExit() {
    VoiceModuleReset();
    SoundFXExit();
    RemoveSoundPort();
}
