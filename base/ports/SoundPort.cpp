/*
 * Holds the program's one sound implementation in a slot that starts out with the Null object.
 */
#include "base/ports/SoundPort.h"

#include "base/program/AppHooks.h"

namespace {

CPort<ISoundPort>& Slot() {
    // A function-local static is built on first use, even from another file's static initialiser.
    static CPort<ISoundPort> port(std::make_shared<CNullSoundPort>());
    return port;
}

}  // namespace

bool CNullSoundPort::SoundSwitch() { return SettingsRead("Settings", "Sounds", "1") == "1"; }

std::shared_ptr<ISoundPort> InstallSoundPort(std::shared_ptr<ISoundPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<ISoundPort> SoundPort() { return Slot().Get(); }

bool SoundPortInstalled() { return Slot().Installed(); }
