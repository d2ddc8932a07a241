#include "base/ports/SoundPort.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
#include "base/AppHooks.h"
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace {

CPort<ISoundPort>& Slot() {
    static CPort<ISoundPort> port(std::make_shared<CNullSoundPort>());
    return port;
}

}  // namespace

// [h2]
// [h2 end]
// [h3]
bool CNullSoundPort::SoundSwitch() { return SettingsRead("Settings", "Sounds", "1") == "1"; }
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// [h8 end]

std::shared_ptr<ISoundPort> InstallSoundPort(std::shared_ptr<ISoundPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<ISoundPort> SoundPort() { return Slot().Get(); }

bool SoundPortInstalled() { return Slot().Installed(); }
