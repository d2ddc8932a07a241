#pragma once

// Voice chat: the settings, the voice host with a group per open space, the client of the host
// of the house the user is in, and push-to-talk. Plain functions over program-wide state; all
// but the network threads' work runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/voice/VoiceConfig.h"
#include "media/voice/VoiceSession.h"

class CSpaceRecord;

// A connection whose audio chain cannot start or lacks a device runs the audio set-up and makes
// the chain again: this many chains in all.
inline constexpr int kVoiceAudioChains = 3;
// The set-up after a first chain that was not usable: the wizard, then the chain again, until
// one is usable or the last was made, which is returned as far as it started. fnMoot ends it
// early (a newer connection).
std::unique_ptr<CVoiceAudioClient> VoiceAudioSetUp(const VoiceConfig& config,
                                                   const std::function<bool()>& fnMoot);

// Fills the record from section "Communication"; 1.
int VoiceReadSettings(VoiceConfig& config);

int VoiceCheckAvailable(int nFlag);
int VoiceInit(int nFlag);
int VoiceApplySettings();
int VoiceRelease();
// 0: the voice host; 1: talking in the current place.
int VoiceStart(int nMode);
// 1: stop talking; 0: stop the voice host (the spaces stay marked for voice).
int VoiceStop(int nMode);
int VoiceAddVisitor(CSpaceRecord* pSpace);
int VoiceRemoveVisitor(CSpaceRecord* pSpace);
// The client to the voice host at the IPv4 address (network order); 1 when the search started.
int VoiceConnectClient(uint32_t dwHost);
int VoiceCloseClient();
int VoiceSendTalk(int nOn);
bool VoiceAvailable();
// The program-wide voice-active flag, as the voice options page sets it on OK.
void VoiceSetActive(bool bOn);
bool VoiceTalking();
// The client of the space of that GUID text: the visited host's address while visiting, else
// the own host for a current space with voice.
void VoiceConnectSpace(const std::string& strGuid);

// The host's admission: the space a player of that name at that address joins, or null. The
// owner's name is taken only from this machine's own address, a visitor's only from the address
// of that visitor's connection (asked of the main frame).
const void* VoiceAdmitPlayer(const std::string& strName, platform::CSockAddr from);

// What tests look at and change.
struct CVoiceState {
    bool bVoiceOn = false;
    bool bReady = false;
    uint16_t nPort = kVoiceDefaultPort;
    VoiceConfig config;
};
CVoiceState VoiceModuleState();
CVoiceHost* VoiceHostForTest();
CVoiceClient* VoiceClientForTest();
// The client's probe interval and clock (none: the steady clock and the thread).
void SetVoiceClientTiming(int64_t nProbeMs, VoiceClockFn fnClock);
// Forgets everything (a new start in the same process).
void VoiceModuleReset();
