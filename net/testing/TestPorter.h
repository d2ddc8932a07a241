#pragma once

// This client's porter as the tests start it: online, entries waited for five seconds, listening
// on a free port of every address.
#include "actors/world/Actor.h"
#include "base/settings/UserSettings.h"
#include "net/Porter.h"
#include "platform/net/Socket.h"
#include "platform/testing/LoopbackPeer.h"

namespace nettest {

// PorterInit's result.
inline int StartTestPorter() {
    CUserSettings settings;
    settings.m_nTimeOut = 5000;
    SetUserSettings(settings);
    SetClientOnline(true);
    SetPorterPort(platformtest::FreePort(platform::kAnyAddress));
    return PorterInit();
}

}  // namespace nettest
