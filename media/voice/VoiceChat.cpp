/*
 * Ties voice chat to the program: it reads the settings, runs the user's own voice host with a
 * group per space marked for voice, and keeps at most one client, connected to that host or,
 * during a visit, to the visited house's. Start-up goes from VoiceCheckAvailable through VoiceInit
 * to VoiceStart(0), which starts the host and gives marked spaces their groups; adding the current
 * space also connects the client. The shared state is one CModule with its lock, while the talk
 * flag and the connection number are atomics that callbacks use without it.
 */
#include "media/voice/VoiceChat.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "actors/world/Owner.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "media/voice/VoiceCodecTable.h"
#include "media/voice/VoiceDevices.h"
#include "media/voice/VoiceTestAudio.h"
#include "net/OwnAddress.h"
#include "net/VisitState.h"
#include "platform/threads/TaskQueue.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"

namespace {

constexpr char kSection[] = "Communication";
constexpr uint32_t kVoiceFailed = 0x80004005;

// The lock is recursive because the functions call each other while holding it: VoiceApplySettings
// reaches VoiceCloseClient through VoiceStop and VoiceRemoveVisitor, all on one thread.
struct CModule {
    std::recursive_mutex lock;
    bool bVoiceOn = false;
    bool bReady = false;
    uint16_t nPort = kVoiceDefaultPort;
    VoiceConfig config;
    std::unique_ptr<CVoiceHost> pHost;
    std::unique_ptr<CVoiceClient> pClient;
    int64_t nProbeMs = 500;
    VoiceClockFn fnClock;
};

CModule& Module() {
    static CModule module;
    return module;
}

std::atomic<bool> g_bTalking{false};

int64_t ReadNumber(const std::string& strText) {
    return std::strtoll(strText.c_str(), nullptr, 10);
}

int32_t ReadVolume(const char* pszKey) {
    const int64_t n = ReadNumber(RegGetString(kSection, pszKey));
    return int32_t(std::clamp<int64_t>(n, kVoiceVolumeSilent, 0));
}

// 0 becomes 1; anything above 100, taken unsigned, becomes 100.
uint32_t ReadBufferValue(const char* pszKey) {
    const uint32_t n = uint32_t(ReadNumber(RegGetString(kSection, pszKey)));
    return n == 0 ? 1 : std::min<uint32_t>(n, 100);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Where the user's own host listens, as the user's own client reaches it.
uint32_t OwnHostAddress() {
    // The any-address is only good for listening, so the client then takes loopback; a host bound
    // to one particular address is not reached through loopback and must be called at that
    // address.
    const uint32_t dwBind = BindAddress();
    return dwBind != platform::kAnyAddress ? dwBind : LoopbackAddress();
}

// While the entry into another house runs, and while its connection stands.
bool Visiting() { return VisitEntering() || VisitConnected(); }

// The nickname peers know this user by: the owner's, as the visit entry sends it (any thread).
std::string OwnNickName() {
    if (const CActorDescRef pDesc = OwnerDescForPeer(); pDesc && pDesc->m_szNickname[0])
        return VoiceCutName(std::string(pDesc->m_szNickname));
    return VoiceCutName(ActiveUser().m_strName);
}

void Trace(const char* pszFormat, uint32_t nCode) { DebugLogF(pszFormat, nCode); }

}  // namespace

// A non-null result is the same space pointer that VoiceAddVisitor hands to CreateGroup, so the
// two must stay the same object. The module lock is not taken here, while VoiceStop holds it as it
// stops the host.
const void* VoiceAdmitPlayer(const std::string& strName, platform::CSockAddr from) {
    const std::string strOwn = OwnNickName();
    if (!strOwn.empty() && SameNoCase(strName, strOwn)) {
        if (from.nAddress != OwnHostAddress() && from.nAddress != LoopbackAddress()) {
            VoiceLogPeer(from, "the owner's name from another address");
            return nullptr;
        }
        if (Visiting()) return nullptr;
        CSpaceRecord* pSpace = CurrentSpaceRecord();
        return IsValidSpace(pSpace) ? pSpace : nullptr;
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    CSpaceRecord* pSpace = pShell->VisitorSpaceByName(strName);
    if (!pSpace) return nullptr;
    const std::optional<std::string> strPeer = pShell->XferPeerNickName(from.nAddress);
    // The client sends its name already cut by VoiceCutName, so the connection's full nickname is
    // cut before comparing; otherwise a name that was shortened would not match.
    if (!strPeer || !SameNoCase(VoiceCutName(*strPeer), strName)) {
        VoiceLogPeer(from, "a visitor's name from another address");
        return nullptr;
    }
    return pSpace;
}

namespace {

// The audio chain on the default devices; bUsable when it started with both of them.
std::unique_ptr<CVoiceAudioClient> MakeAudio(const VoiceConfig& config, bool& bUsable) {
    std::unique_ptr<CVoiceFrameSource> pCapture = OpenVoiceCapture();
    std::unique_ptr<CVoiceFrameSink> pPlayback = OpenVoicePlayback();
    // Has to be worked out before the pointers are moved into the chain. A chain with one device
    // missing is still returned, so callers look at bUsable and not just at the pointer.
    bUsable = pCapture && pPlayback;
    auto pAudio =
        std::make_unique<CVoiceAudioClient>(config, std::move(pCapture), std::move(pPlayback));
    const int nError = pAudio->Start();
    if (nError != platform::kVoiceOk) {
        Trace("NC V Cl Ini 0x%x\n", uint32_t(nError));
        bUsable = false;
        return nullptr;
    }
    return pAudio;
}

// The connection whose audio a set-up run is for: a newer one makes it moot.
std::atomic<uint64_t> g_nConnection{0};

// The wizard is the main thread's, and the client's lock must not be held meanwhile: the rest
// of the set-up runs there.
void SetUpAudioAgain(const VoiceConfig& config, uint64_t nConnection) {
    platform::MainQueue().Post([config, nConnection] {
        std::unique_ptr<CVoiceAudioClient> pAudio = VoiceAudioSetUp(
            config, [nConnection] { return g_nConnection.load() != nConnection; });
        CModule& m = Module();
        std::lock_guard guard(m.lock);
        // Asked again under the lock, since the connection may have ended or been replaced while
        // the wizard was open; a chain for an old connection is dropped here.
        if (pAudio && m.pClient && g_nConnection.load() == nConnection)
            m.pClient->AttachAudio(std::move(pAudio));
    });
}

// The client's configuration: push-to-talk leaves the transmitting to the talk messages.
VoiceConfig ClientConfig(const VoiceConfig& config) {
    // Works on a copy, so m.config keeps the activation flags and they count again once
    // push-to-talk is switched off.
    VoiceConfig client = config;
    if (client.bPushToTalk)
        client.dwClientFlags &= ~(kVoiceFlagAutoActivated | kVoiceFlagManualActivated);
    return client;
}

// Both callers hold the module lock. A result of 1 means the user agreed or the prompt is
// disabled, not that voice started; callers check bReady or pHost afterwards.
int AskToSwitchOn() {
    if (RegGetString(kSection, "VoicePrompt", "1") == "1" &&
        AskInfoQuestion(LoadResourceString(1193).value_or("")) != IDOK)
        return 0;
    // Set first, because VoiceInit(1) does not read the saved switch and would return without
    // starting anything.
    Module().bVoiceOn = true;
    VoiceCheckAvailable(1);
    return 1;
}

}  // namespace

std::unique_ptr<CVoiceAudioClient> VoiceAudioSetUp(const VoiceConfig& config,
                                                   const std::function<bool()>& fnMoot) {
    // Counting begins at 2 because fnConnected already made the first chain; with
    // kVoiceAudioChains at 3 the wizard runs at most twice, before chains 2 and 3.
    for (int nChain = 2; nChain <= kVoiceAudioChains; ++nChain) {
        if (fnMoot && fnMoot()) return nullptr;
        VoiceTestAudio(1);
        bool bUsable = false;
        std::unique_ptr<CVoiceAudioClient> pAudio = MakeAudio(config, bUsable);
        // The last chain goes back even with a device missing, so the user can still listen or
        // talk with the other; it is null when Start failed.
        if (bUsable || nChain == kVoiceAudioChains) return pAudio;
    }
    return nullptr;
}

int VoiceReadSettings(VoiceConfig& config) {
    config.dwClientFlags = uint32_t(ReadNumber(RegGetString(kSection, "VoiceClFlags", "0")));
    config.lPlaybackVolume = ReadVolume("VoicePlaybackVolume");
    config.lRecordVolume = ReadVolume("VoiceRecordVolume");
    const std::string strThreshold = RegGetString(kSection, "VoiceThreshold");
    config.dwThreshold =
        strThreshold.empty() ? kVoiceThresholdDefault : int32_t(ReadNumber(strThreshold));
    if (!(config.dwClientFlags & kVoiceFlagManualActivated))
        config.dwThreshold = kVoiceThresholdUnused;
    config.dwSessionType = RegGetString(kSection, "VoiceSessionType", "1") == "1"
                               ? kVoiceSessionMixing
                               : kVoiceSessionForwarding;
    config.dwBufferQuality = ReadBufferValue("VoiceQuality");
    config.dwBufferAggressiveness = ReadBufferValue("VoiceAggressiveness");
    config.bPushToTalk = RegGetString(kSection, "VoicePushToTalk", "1") == "1";
    config.guidCodec = VoiceCodecGuid(VoiceCodecFromText(RegGetString(kSection, "VoiceCodec")));
    config.dwNotifyPeriod = 0;
    return 1;
}

int VoiceCheckAvailable(int nFlag) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    // VoiceInit also returns 1 when voice is switched off, so its result alone does not mean
    // ready. Callers find the outcome in bReady, as this function returns 1 either way.
    if (VoiceInit(nFlag) && m.bVoiceOn) {
        m.bReady = true;
    } else {
        m.bReady = false;
        if (m.bVoiceOn) ToolkitPort()->ProblemDlg(1190, nullptr, nullptr, "NoVoiceNoWarn", nullptr);
    }
    return 1;
}

int VoiceInit(int nFlag) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    // With any other flag the caller has settled bVoiceOn beforehand, as AskToSwitchOn does, and
    // the saved value must not undo it.
    if (nFlag == 0) m.bVoiceOn = RegGetString(kSection, "Voice", "0") == "1";
    if (!m.bVoiceOn) {
        m.bReady = false;
        return 1;
    }
    VoiceTestAudio(0);
    const int64_t nPort = ReadNumber(RegGetString(kSection, "VoiceServerPort", "9790"));
    // Checked at full width before narrowing: 70000 would otherwise wrap to port 4464. Zero,
    // negative and too large values fall back to the default.
    m.nPort = nPort > 0 && nPort < 65536 ? uint16_t(nPort) : kVoiceDefaultPort;
    VoiceReadSettings(m.config);
    ShellPort()->ShowVoiceButton(m.config.bPushToTalk);
    return VoiceStart(0);
}

int VoiceApplySettings() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (ActiveUser().m_strName.empty()) return 0;
    VoiceConfig config;
    if (!VoiceReadSettings(config)) return 0;
    // A reference to the stored settings, not a copy, so each comparison with old has to come
    // before m.config is overwritten below.
    const VoiceConfig& old = m.config;
    const bool bClient =
        config.dwClientFlags != old.dwClientFlags || config.lRecordVolume != old.lRecordVolume ||
        config.lPlaybackVolume != old.lPlaybackVolume || config.dwThreshold != old.dwThreshold ||
        config.bPushToTalk != old.bPushToTalk || config.dwBufferQuality != old.dwBufferQuality ||
        config.dwBufferAggressiveness != old.dwBufferAggressiveness;
    const bool bSession =
        config.dwSessionType != old.dwSessionType || !(config.guidCodec == old.guidCodec);
    const bool bPushToTalkOff = old.bPushToTalk && !config.bPushToTalk;
    m.config = config;
    // The host gets its codec and session type at construction, so a change needs a new host.
    // m.config is already new here, and the host and any client made on the way use it.
    if (bSession) {
        VoiceStop(0);
        VoiceStart(0);
    }
    if (bClient && m.pClient) m.pClient->Configure(ClientConfig(config));
    if (config.bPushToTalk)
        VoiceSendTalk(0);
    else if (bPushToTalkOff)
        VoiceSendTalk(1);  // without the button the user talks freely
    if (m.bVoiceOn) ShellPort()->ShowVoiceButton(config.bPushToTalk);
    return 1;
}

int VoiceRelease() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (m.bReady) {
        VoiceStop(1);
        VoiceStop(0);
    }
    if (m.pClient) VoiceCloseClient();
    m.pHost.reset();
    m.bReady = false;
    return 1;
}

int VoiceStart(int nMode) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (nMode == 0) {
        if (m.pHost) return 1;
        CVoiceHostSettings settings;
        settings.nBindAddress = BindAddress();
        settings.nPort = m.nPort;
        settings.nSessionType = m.config.dwSessionType;
        settings.codec = m.config.guidCodec;
        const int nRow = VoiceCodecFind(m.config.guidCodec);
        settings.nBitrate = VoiceCodecTable()[nRow >= 0 ? nRow : kVoiceCodecDefault].nBitrate;
        auto pHost = std::make_unique<CVoiceHost>(settings, VoiceAdmitPlayer);
        if (const uint32_t nError = pHost->Start()) {
            Trace("F Host 0x%x\n", nError);
            m.bReady = false;
            return 0;
        }
        // Stored before the spaces are walked: VoiceAddVisitor would otherwise find no host and
        // ask the user to switch voice on.
        m.pHost = std::move(pHost);
        try {
            if (CSpaceMan* pMan = TheSpaceMan()) {
                CSpaceManBusy busy(*pMan);
                for (CSpaceRecord* pSpace : pMan->Spaces())
                    if (IsValidSpace(pSpace) && (pSpace->AccessFlags() & kSpaceRightVoice))
                        VoiceAddVisitor(pSpace);
            }
        } catch (...) {
            DebugLogText("C VoiceStart\n");
        }
        return 1;
    }
    // Settled by the second pass: a yes sets bVoiceOn, after which bReady decides between going on
    // and returning 0.
    for (;;) {
        if (m.bVoiceOn && m.bReady) break;
        if (m.bVoiceOn) return 0;
        if (!AskToSwitchOn()) return 0;
    }
    if (Visiting()) {
        VoiceConnectClient(VisitHouse().dwHost);
    } else {
        CSpaceRecord* pSpace = CurrentSpaceRecord();
        if (IsValidSpace(pSpace) && (pSpace->AccessFlags() & kSpaceRightVoice))
            VoiceConnectClient(OwnHostAddress());
    }
    return 1;
}

int VoiceStop(int nMode) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (nMode == 1) {
        if (m.bReady) VoiceCloseClient();
        if (!ShellPort()->ProgramExiting()) ShellPort()->ShowVoiceButton(false);
        return 1;
    }
    // The groups go while the host still exists. Without it VoiceRemoveVisitor returns at once and
    // leaves the old number in m_nVoiceGroup; VoiceAddVisitor would then take the space as done
    // and give it no group on the next host.
    try {
        if (CSpaceMan* pMan = TheSpaceMan()) {
            CSpaceManBusy busy(*pMan);
            for (CSpaceRecord* pSpace : pMan->Spaces()) {
                if (!IsValidSpace(pSpace) || !(pSpace->AccessFlags() & kSpaceRightVoice)) continue;
                VoiceRemoveVisitor(pSpace);
                // Still marked for voice: a new host gives it its group again.
                pSpace->m_nRights |= kSpaceRightVoice;
            }
        }
    } catch (...) {
        DebugLogText("C VoiceStop\n");
    }
    if (m.pHost) m.pHost->Stop();
    m.pHost.reset();
    return 1;
}

int VoiceAddVisitor(CSpaceRecord* pSpace) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (!IsValidSpace(pSpace)) return 0;
    if (!m.pHost && !AskToSwitchOn()) return 0;
    // The user agreed but no host came up: voice is switched off in the saved settings too, so the
    // next VoiceInit(0) does not try again. A declined question leaves the setting as it was.
    if (!m.pHost) {
        RegPutString(kSection, "Voice", "0");
        m.bVoiceOn = false;
        m.bReady = false;
        return 0;
    }
    // Covers repeated calls, and a space already marked for voice that VoiceStart(0) has just
    // handled when the question above started the host.
    if (pSpace->m_nVoiceGroup >= 0) return 1;
    pSpace->m_nVoiceGroup = m.pHost->CreateGroup(platform::GuidToText(pSpace->m_guid), pSpace);
    pSpace->SetAccessFlags(pSpace->AccessFlags() | kSpaceRightVoice, true);
    if (!Visiting() && pSpace == CurrentSpaceRecord()) VoiceConnectClient(OwnHostAddress());
    return 1;
}

int VoiceRemoveVisitor(CSpaceRecord* pSpace) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (!m.pHost) return 0;
    if (!IsValidSpace(pSpace) || pSpace->m_nVoiceGroup < 0) return 1;
    if (!Visiting() && pSpace == CurrentSpaceRecord()) VoiceCloseClient();
    pSpace->SetAccessFlags(pSpace->AccessFlags() & ~kSpaceRightVoice, true);
    const bool bDestroyed = m.pHost->DestroyGroup(pSpace->m_nVoiceGroup);
    if (!bDestroyed) Trace("F VCR DG 0x%x\n", kVoiceFailed);
    // Cleared even when DestroyGroup failed, so that a later VoiceAddVisitor makes a new group.
    pSpace->m_nVoiceGroup = -1;
    return bDestroyed ? 1 : 0;
}

int VoiceConnectClient(uint32_t dwHost) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    VoiceCloseClient();
    CVoiceClientSettings settings;
    settings.nBindAddress = BindAddress();
    settings.nHost = dwHost;
    settings.nPort = m.nPort;
    settings.strName = OwnNickName();
    settings.nProbeMs = m.nProbeMs;
    settings.fnClock = m.fnClock;
    settings.bStartSilent = m.config.bPushToTalk;
    // The callbacks below work from copies and do not read the module directly, whose lock
    // VoiceCloseClient holds while it closes the client.
    const VoiceConfig config = ClientConfig(m.config);
    CVoiceClient::CEvents events;
    // The voice client: the audio chain on the default devices, and the frame told.
    const uint64_t nConnection = ++g_nConnection;
    events.fnConnected = [config, nConnection] {
        bool bUsable = false;
        std::unique_ptr<CVoiceAudioClient> pAudio = MakeAudio(config, bUsable);
        // An incomplete chain is released before the set-up opens the devices again; the
        // connection goes on without audio unless AttachAudio later brings a chain.
        if (!bUsable) {
            pAudio.reset();
            SetUpAudioAgain(config, nConnection);
        }
        ShellPort()->VoiceStateText(LoadResourceString(1194).value_or(""));
        return pAudio;
    };
    events.fnTargets = [](uint32_t nTargets) {
        g_bTalking = nTargets != 0;
        ShellPort()->RedrawVoiceButton();
    };
    auto pClient = std::make_unique<CVoiceClient>(settings, std::move(events));
    CVoiceClient::EStep eFailed = CVoiceClient::EStep::None;
    if (const uint32_t nError = pClient->Start(eFailed)) {
        switch (eFailed) {
            case CVoiceClient::EStep::Socket:
                Trace("NC DP Cl 0x%x\n", nError);
                break;
            case CVoiceClient::EStep::Bind:
                Trace("NC Cl la 0x%x\n", nError);
                break;
            default:
                Trace("F ehost 0x%x\n", nError);
                break;
        }
        return 0;
    }
    m.pClient = std::move(pClient);
    return 1;
}

int VoiceCloseClient() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (m.config.bPushToTalk) {
        g_bTalking = false;
        ShellPort()->RedrawVoiceButton();
    }
    // Makes a waiting audio set-up moot before the client goes. VoiceConnectClient counts once
    // more, so reconnecting from connection 4 passes 5 and yields 6, and a run for 4 matches
    // neither.
    ++g_nConnection;
    if (m.pClient) m.pClient->Close();
    m.pClient.reset();
    return 1;
}

int VoiceSendTalk(int nOn) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (!m.pClient) return 0;
    // The end of talking is shown at once; its start is shown only when fnTargets reports a
    // target, so sending the request alone does not change the button.
    if (nOn == 0) {
        g_bTalking = false;
        ShellPort()->RedrawVoiceButton();
    }
    return m.pClient->SendTalk(uint32_t(nOn)) ? 1 : 0;
}

bool VoiceAvailable() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    return m.bVoiceOn && m.bReady;
}

bool VoiceTalking() { return g_bTalking; }

void VoiceConnectSpace(const std::string& strGuid) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    if (!m.bVoiceOn || !m.bReady) return;
    if (Visiting()) {
        VoiceConnectClient(VisitHouse().dwHost);
        return;
    }
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    // Empty text stands for the current space, whichever it is; the GUID of another space connects
    // nothing. During a visit the text is not looked at.
    if (IsValidSpace(pSpace) && (pSpace->AccessFlags() & kSpaceRightVoice) &&
        (strGuid.empty() || platform::GuidFromText(strGuid) == std::optional(pSpace->m_guid)))
        VoiceConnectClient(OwnHostAddress());
}

void VoiceSetActive(bool bOn) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    // Changes the flag alone: nothing is started, stopped or saved, and bReady stays as it was.
    m.bVoiceOn = bOn;
}

CVoiceState VoiceModuleState() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    return {m.bVoiceOn, m.bReady, m.nPort, m.config};
}

CVoiceHost* VoiceHostForTest() { return Module().pHost.get(); }
CVoiceClient* VoiceClientForTest() { return Module().pClient.get(); }

void SetVoiceClientTiming(int64_t nProbeMs, VoiceClockFn fnClock) {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    m.nProbeMs = nProbeMs;
    m.fnClock = std::move(fnClock);
}

void VoiceModuleReset() {
    CModule& m = Module();
    std::lock_guard guard(m.lock);
    // Unlike VoiceRelease this leaves the spaces' groups and the voice button alone, and the
    // timing from SetVoiceClientTiming stays.
    if (m.pClient) m.pClient->Close();
    m.pClient.reset();
    m.pHost.reset();
    m.bVoiceOn = false;
    m.bReady = false;
    m.nPort = kVoiceDefaultPort;
    m.config = VoiceConfig{};
    g_bTalking = false;
}
