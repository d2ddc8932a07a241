#include "media/MediaInit.h"

#include "media/SoundFX.h"
#include "media/SoundPortImpl.h"

int MediaInit() {
    // A start after an earlier run's exit in the same process (the tests) begins afresh.
    SoundFXReset();
    InstallSoundOwnPort();
    return 1;
}

void MediaExit() {
    SoundFXExit();
    RemoveSoundPort();
}
