/*
 * Starts the sound effects, then hands the stored master volume to the module only when it reports
 * sound as enabled.
 */
#include "app/frame/FrameSound.h"

#include <array>
#include <cstring>

#include "base/settings/Registry.h"
#include "media/SoundFX.h"

namespace {

float StoredMasterVolume() {
    std::array<uint8_t, 4> bytes{};
    if (!RegGetBinary("Settings", "MasterVolume", bytes)) return 1.0f;
    float f = 0.0f;
    // Copied bit for bit, in the machine's own byte order.
    std::memcpy(&f, bytes.data(), sizeof f);
    return f;
}

}  // namespace

int FrameStartSound() {
    const int nDevice = SoundFXInit();
    if (SoundFXEnabled()) SoundFXSetMasterVolume(StoredMasterVolume());
    return nDevice;
}
