/*
 * Moves the values of the sound, video, voice, service and community server pages between the
 * settings store, the running modules and the dialog's controls. The page base runs Load, then
 * Exchange to fill the controls, then AfterInit for buttons and visibility that Exchange leaves
 * out; OnCommand puts a click on such a button straight into a member. Apply reads members, not
 * controls, so UpdateData(true) must have run before it. Texts are stored before the video or
 * voice module is told to take them up. The sound and service pages share the user settings, and
 * each changes its own fields in a fresh copy.
 */
#include "ui/windows/options/OptionsMedia.h"

#include <array>
#include <cctype>
#include <string_view>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/SoundFX.h"
#include "media/video/Video.h"
#include "media/voice/VoiceChat.h"
#include "media/voice/VoiceCodecTable.h"
#include "media/voice/VoiceTestAudio.h"
#include "net/Porter.h"
#include "net/xfer/XferMan.h"
#include "platform/crypto/Guid.h"
#include "spaces/User.h"
#include "ui/windows/options/Options.h"

namespace {

constexpr char kSettings[] = "Settings";
constexpr char kCommunication[] = "Communication";

// Only the first character counts: "1" and "10" are on, while "0", "yes" and an empty text are
// off.
bool BeginsWithOne(const std::string& strText) { return !strText.empty() && strText[0] == '1'; }

// The default is a text too and goes through the same first-character test, so it has to be "1" or
// "0" like a stored flag.
int32_t StoredFlag(const char* pszName, const char* pszDef) {
    return BeginsWithOne(RegGetString(kCommunication, pszName, pszDef)) ? 1 : 0;
}

// atol reports no errors: an empty or non-numeric text gives 0 and trailing characters are
// ignored, so "50x" gives 50. Callers that must tell empty from "0" have to look at the text
// itself.
int32_t Number(const std::string& strText) { return int32_t(std::atol(strText.c_str())); }

void PutText(const char* pszName, const std::string& strText) {
    RegPutString(kCommunication, pszName, strText);
}
// Any non-zero value is written as "1", the form StoredFlag reads back as on.
void PutFlag(const char* pszName, int32_t bOn) { PutText(pszName, bOn ? "1" : "0"); }
void PutNumber(const char* pszName, int32_t nValue) { PutText(pszName, std::to_string(nValue)); }

// A factor's raw 4-byte value.
void PutFloat(const char* pszName, float fValue) {
    std::array<uint8_t, 4> bytes{};
    // Copying the bit pattern keeps the factor exact, where a decimal text could round it; the
    // bytes stay in the machine's own order.
    std::memcpy(bytes.data(), &fValue, bytes.size());
    RegPutBinary(kSettings, pszName, bytes);
}

// The fraction is cut off, not rounded: 0.5 gives 50 and 0.758 gives 75. Apply divides by 100 to
// get back.
int32_t Position(float fValue) { return int32_t(fValue * 100.0f); }

bool VoiceActive() { return VoiceModuleState().bVoiceOn; }

// The page of that class in the running dialog, when it has its window.
template <class T>
T* RunningPage(const char* pszClass) {
    // The result is null when no dialog runs, when Find has no such page, or when the page is of
    // another type, since a dynamic_cast of null is null as well. Callers must test it before
    // touching the other page.
    COptionsBook* pBook = RunningOptions();
    return pBook ? dynamic_cast<T*>(pBook->Find(pszClass)) : nullptr;
}

// The stored codec's row: empty or unreadable texts give the default codec's GUID, whose row
// is then looked for like any other.
int32_t StoredCodec() {
    const int nRow = VoiceCodecFind(VoiceCodecGuid(
        VoiceCodecFromText(RegGetString(kCommunication, "VoiceCodec"))));
    // VoiceCodecFind answers with a negative number for a GUID outside the table; row 0 then
    // stands in, so callers get an index they can use as a list row.
    return nRow < 0 ? 0 : nRow;
}

}  // namespace

// ---- sound ----

void COptionsSnd::Load() {
    // Ranges are set here because InitPage copies the members into the sliders right after Load,
    // and a position needs its range first. Without a window only this part is skipped; the
    // members are still loaded.
    if (IOptionsControls* pControls = Controls()) {
        for (int nId : {kOptSndMasterVolume, kOptSndDistFactor, kOptSndStereoFactor})
            pControls->SetRange(nId, 0, 100);
    }
    const CUserSettings user = UserSettings();
    m_nMasterVolume = Position(user.m_fMasterVolume);
    m_bSounds = user.m_bSounds ? 1 : 0;
    // The two factors come from the sound module, which holds the values in use, while the volume
    // and the switches come from the user settings.
    m_nDistFactor = Position(SoundFXGetDistFactor());
    m_nStereoFactor = Position(SoundFXGetStereoFactor());
    m_bDoorBell = user.m_bDoorBell ? 1 : 0;
}

// Checks and sliders hold no text to parse, so this exchange raises no validation error of its
// own.
void COptionsSnd::Exchange(COptionsExchange& dx) {
    dx.Position(kOptSndMasterVolume, m_nMasterVolume);
    dx.Check(kOptSndSounds, m_bSounds);
    dx.Position(kOptSndDistFactor, m_nDistFactor);
    dx.Position(kOptSndStereoFactor, m_nStereoFactor);
    dx.Check(kOptSndDoorBell, m_bDoorBell);
}

void COptionsSnd::Apply() {
    // A whole copy is changed and put back, so fields that belong to other pages keep their
    // values.
    CUserSettings user = UserSettings();
    const float fVolume = float(m_nMasterVolume / 100.0);
    user.m_fMasterVolume = fVolume;
    SetUserSettings(user);
    PutFloat("MasterVolume", fVolume);
    user.m_bSounds = m_bSounds != 0;
    SetUserSettings(user);
    RegPutString(kSettings, "Sounds", m_bSounds ? "1" : "0");
    // Switching sounds off mutes by a zero volume in the module only. The chosen volume stays in
    // the settings and the store, so switching sounds on again brings it back: position 70 with
    // sounds off stores 0.7 and plays at 0.
    SoundFXSetMasterVolume(m_bSounds ? fVolume : 0.0f);
    const float fDist = float(m_nDistFactor / 100.0);
    SoundFXSetDistFactor(fDist);
    PutFloat("DistFactor", fDist);
    const float fStereo = float(m_nStereoFactor / 100.0);
    SoundFXSetStereoFactor(fStereo);
    PutFloat("StereoFactor", fStereo);
    // The factors join the same copy that already carries the new volume and sounds switch, so
    // this last write does not undo the earlier ones.
    user.m_fDistFactor = fDist;
    user.m_fStereoFactor = fStereo;
    user.m_bDoorBell = m_bDoorBell != 0;
    SetUserSettings(user);
    RegPutString(kSettings, "DoorBell", m_bDoorBell ? "1" : "0");
}

// ---- video ----

namespace {
constexpr const char* kVideoSizes[] = {"160", "320", "640", "1024"};
}

int32_t VideoSizeIndex(const std::string& strWidth) {
    // Row 1 is left out because it is also the fallback: "320" and an unknown "800" both end
    // there.
    for (int32_t i : {0, 2, 3})
        if (strWidth == kVideoSizes[i]) return i;
    return 1;
}

const char* VideoSizeText(int32_t nIndex) {
    // The bounds check also covers -1, which a drop-down list reports when no row is selected;
    // that stores "320".
    return nIndex >= 0 && nIndex < 4 ? kVideoSizes[nIndex] : kVideoSizes[1];
}

void COptionsVideo::Load() {
    if (IOptionsControls* pControls = Controls()) pControls->SetRange(kOptVideoQuality, 0, 100);
    // The switch shows what the video module holds now; the other values on this page come from
    // the stored texts, with the defaults given here.
    m_bVideo = VideoSettings().bVideo ? 1 : 0;
    m_bPrompt = StoredFlag("VideoPrompt", "0");
    m_bAutoSave = StoredFlag("VideoAutoSave", "1");
    m_nMaxToSnap = Number(RegGetString(kCommunication, "VideoMaxToSnap", "10"));
    m_strSnapFolder = RegGetString(kCommunication, "VideoSnapFolder", "");
    m_nQuality = Number(RegGetString(kCommunication, "VideoQuality", "50"));
    m_nSize = VideoSizeIndex(RegGetString(kCommunication, "VideoSize", "320"));
}

void COptionsVideo::Exchange(COptionsExchange& dx) {
    dx.Check(kOptVideoOn, m_bVideo);
    dx.Check(kOptVideoPrompt, m_bPrompt);
    dx.Check(kOptVideoAutoSave, m_bAutoSave);
    // This is the one field here that can be refused. When it throws, the three checks above have
    // already been taken, while the folder, quality and size members keep their old values.
    dx.Number(kOptVideoMaxToSnap, m_nMaxToSnap);
    dx.Text(kOptVideoSnapFolder, m_strSnapFolder);
    dx.Position(kOptVideoQuality, m_nQuality);
    dx.Position(kOptVideoSize, m_nSize);
}

void COptionsVideo::Apply() {
    PutFlag("Video", m_bVideo);
    PutFlag("VideoPrompt", m_bPrompt);
    PutFlag("VideoAutoSave", m_bAutoSave);
    PutText("VideoSnapFolder", m_strSnapFolder);
    PutNumber("VideoMaxToSnap", m_nMaxToSnap);
    PutNumber("VideoQuality", m_nQuality);
    PutText("VideoSize", VideoSizeText(m_nSize));
    // Has to come last: the module is handed no values, so whatever it rereads must already be
    // stored.
    VideoReadSettings();
}

// ---- voice ----

void COptionsVoice::Load() {
    // Shows whether voice is on in the module at this moment, not what the "Voice" text says.
    m_bVoice = VoiceActive() ? 1 : 0;
    m_bPrompt = StoredFlag("VoicePrompt", "0");
    m_bPushToTalk = StoredFlag("VoicePushToTalk", "1");
    m_nCodec = StoredCodec();
    // Rows count from 0, so the last valid position is one less than the number of codecs.
    if (IOptionsControls* pControls = Controls())
        pControls->SetRange(kOptVoiceCodec, 0, kVoiceCodecCount - 1);
}

void COptionsVoice::Exchange(COptionsExchange& dx) {
    dx.Check(kOptVoiceOn, m_bVoice);
    dx.Check(kOptVoicePrompt, m_bPrompt);
    dx.Check(kOptVoicePushToTalk, m_bPushToTalk);
    dx.Position(kOptVoiceCodec, m_nCodec);
}

void COptionsVoice::OnCommand(int nId) {
    if (nId == kOptVoiceTest) {
        VoiceTestAudio(1);
        return;
    }
    if (nId != kOptVoiceCodec) return;
    // Takes the new selection into m_nCodec before it is handed on; without this the other page
    // would get the previous codec.
    UpdateData(true);
    if (auto* pAdv = RunningPage<COptionsVoiceAdv0>("COptionsVoiceAdv0")) {
        pAdv->m_nCodec = m_nCodec;
        // Refreshes all the controls of the other page from its members, not just its codec list.
        pAdv->UpdateData(false);
    }
}

void COptionsVoice::Apply() {
    PutFlag("Voice", m_bVoice);
    PutFlag("VoicePrompt", m_bPrompt);
    // The codec is stored by its GUID, not its row, so the stored choice does not depend on the
    // order of the table. StoredCodec turns it back into a row.
    PutText("VoiceCodec", platform::GuidToText(VoiceCodecGuid(m_nCodec)));
    PutFlag("VoicePushToTalk", m_bPushToTalk);
    // Read once, before the calls below can change the state, so the branches judge the state the
    // user started from. Voice on and running reapplies the settings; on but not running checks
    // availability; off while running releases the module; off and not running needs neither.
    const bool bActive = VoiceActive();
    if (m_bVoice) {
        if (bActive)
            VoiceApplySettings();
        else
            VoiceCheckAvailable(0);
    } else if (bActive) {
        VoiceRelease();
    }
    // Runs in all four cases and after the branch above, which depends on the previous state.
    VoiceSetActive(m_bVoice != 0);
}

void COptionsVoiceAdv0::Load() {
    m_nCodec = StoredCodec();
    // A codec picked on the voice page but not yet applied exists only in that page's member, so
    // it wins over the stored one.
    if (auto* pVoice = RunningPage<COptionsVoice>("COptionsVoice")) m_nCodec = pVoice->m_nCodec;
    if (IOptionsControls* pControls = Controls()) {
        std::vector<std::string> names;
        // The list rows follow the table's order, which is what lets m_nCodec serve both as row
        // and as table index. The rows must be in place before InitPage selects one.
        for (const CVoiceCodec& codec : VoiceCodecTable()) names.push_back(codec.pszName);
        pControls->SetItems(kOptVoiceAdvCodec, names);
        pControls->SetRange(kOptVoiceQuality, 1, 100);
        pControls->SetRange(kOptVoiceAggr, 1, 100);
    }
    m_nQuality = Number(RegGetString(kCommunication, "VoiceQuality", ""));
    m_nAggressiveness = Number(RegGetString(kCommunication, "VoiceAggressiveness", ""));
    // 0 lies below the sliders' lowest position of 1 and so is free to mean "use the default". An
    // empty text also gives 0: "" sets the default, "40" a quality of 40 with the default off.
    m_bDefQuality = m_nQuality == 0;
    m_bDefAggressiveness = m_nAggressiveness == 0;
    m_nSessionType = StoredFlag("VoiceSessionType", "1");
}

void COptionsVoiceAdv0::Exchange(COptionsExchange& dx) {
    dx.Position(kOptVoiceAdvCodec, m_nCodec);
    dx.Position(kOptVoiceQuality, m_nQuality);
    dx.Position(kOptVoiceAggr, m_nAggressiveness);
}

// These buttons are not part of Exchange, so their first state is set here, one button of each
// pair, after the members went into the other controls.
void COptionsVoiceAdv0::AfterInit() {
    IOptionsControls* pControls = Controls();
    if (!pControls) return;
    pControls->SetCheck(m_bDefQuality ? kOptVoiceDefQualityOn : kOptVoiceDefQualityOff, true);
    pControls->SetCheck(m_bDefAggressiveness ? kOptVoiceDefAggrOn : kOptVoiceDefAggrOff, true);
    pControls->SetCheck(m_nSessionType ? kOptVoiceSession1 : kOptVoiceSession0, true);
}

// Button clicks go straight into the members because Exchange does not read these buttons; Apply
// would otherwise miss them.
void COptionsVoiceAdv0::OnCommand(int nId) {
    switch (nId) {
    case kOptVoiceSession0: m_nSessionType = 0; break;
    case kOptVoiceSession1: m_nSessionType = 1; break;
    case kOptVoiceDefQualityOn: m_bDefQuality = 1; break;
    case kOptVoiceDefQualityOff: m_bDefQuality = 0; break;
    case kOptVoiceDefAggrOn: m_bDefAggressiveness = 1; break;
    case kOptVoiceDefAggrOff: m_bDefAggressiveness = 0; break;
    case kOptVoiceAdvCodec:
        // The mirror of the voice page's handler: take this page's choice first, then pass it on,
        // so the two pages agree.
        UpdateData(true);
        if (auto* pVoice = RunningPage<COptionsVoice>("COptionsVoice")) {
            pVoice->m_nCodec = m_nCodec;
            pVoice->UpdateData(false);
        }
        break;
    default: break;
    }
}

void COptionsVoiceAdv0::Apply() {
    PutFlag("VoiceSessionType", m_nSessionType);
    // The voice page writes the same value in its own Apply. Keeping the two codec members equal
    // is what makes the order of the two Apply steps unimportant.
    PutText("VoiceCodec", platform::GuidToText(VoiceCodecGuid(m_nCodec)));
    // With the default chosen, 0 replaces the slider's position, which is then not stored; Load
    // recognises the 0 as the default again.
    PutNumber("VoiceQuality", m_bDefQuality ? 0 : m_nQuality);
    PutNumber("VoiceAggressiveness", m_bDefAggressiveness ? 0 : m_nAggressiveness);
    // When voice is not running the values are only stored.
    if (VoiceActive()) VoiceApplySettings();
}

int32_t VoiceVolumePosition(const std::string& strStored) {
    // Shifts -10000..0 to 0..10000 and scales it to 0..100: "-2500" gives 7500 * 100 / 10000 = 75,
    // "-10000" gives 0 and "0" gives 100. The division drops the remainder, so "-50" gives 99. The
    // 64-bit sum keeps a very large stored number from overflowing in the multiplication.
    return int32_t((int64_t(Number(strStored)) + 10000) * 100 / 10000);
}

// One slider step is 100 units: 75 gives -2500 and 100 gives 0. Stored values between steps are
// not kept exactly: -2550 loads as position 74 and would go back as -2600.
int32_t VoiceVolumeFromPosition(int32_t nPos) { return nPos * 100 - 10000; }

void COptionsVoiceAdv1::Load() {
    if (IOptionsControls* pControls = Controls()) {
        pControls->SetRange(kOptVoicePlayback, 0, 100);
        pControls->SetRange(kOptVoiceRecord, 0, 100);
        // The slider starts at 0, which leaves -1 free as the mark for the default threshold.
        pControls->SetRange(kOptVoiceThreshold, 0, 99);
    }
    // The flags are kept as a decimal text, so both bits together, 0x8 and 0x20, read as "40".
    const uint32_t nFlags = uint32_t(Number(RegGetString(kCommunication, "VoiceClFlags", "0")));
    m_bAutoGain = (nFlags & kVoiceClAutoGain) ? 1 : 0;
    m_bAutoActivate = (nFlags & kVoiceClAutoActivate) ? 1 : 0;
    // An empty value is the device's default; a stored "0" is full volume.
    const std::string strPlayback = RegGetString(kCommunication, "VoicePlaybackVolume", "");
    m_nPlayback = VoiceVolumePosition(strPlayback);
    m_bDefPlayback = strPlayback.empty();
    const std::string strRecord = RegGetString(kCommunication, "VoiceRecordVolume", "");
    m_nRecord = VoiceVolumePosition(strRecord);
    m_bDefRecord = strRecord.empty();
    const std::string strThreshold = RegGetString(kCommunication, "VoiceThreshold", "");
    // An empty text and a stored "-1" both mean the default; 0 is a real threshold and must not be
    // confused with either.
    m_nThreshold = strThreshold.empty() ? -1 : Number(strThreshold);
    m_bDefThreshold = m_nThreshold == -1;
}

void COptionsVoiceAdv1::Exchange(COptionsExchange& dx) {
    dx.Position(kOptVoicePlayback, m_nPlayback);
    dx.Position(kOptVoiceRecord, m_nRecord);
    dx.Position(kOptVoiceThreshold, m_nThreshold);
}

void COptionsVoiceAdv1::AfterInit() {
    IOptionsControls* pControls = Controls();
    if (!pControls) return;
    pControls->SetCheck(m_bDefPlayback ? kOptVoiceDefPlaybackOn : kOptVoiceDefPlaybackOff, true);
    // The recording buttons form one choice of three: automatic gain, default or own volume.
    // Automatic gain goes first, whatever m_bDefRecord says; the threshold buttons below follow
    // the same pattern with automatic activation.
    if (m_bAutoGain)
        pControls->SetCheck(kOptVoiceAutoGain, true);
    else
        pControls->SetCheck(m_bDefRecord ? kOptVoiceDefRecordOn : kOptVoiceDefRecordOff, true);
    if (m_bAutoActivate)
        pControls->SetCheck(kOptVoiceAutoActivate, true);
    else
        pControls->SetCheck(m_bDefThreshold ? kOptVoiceDefThresholdOn : kOptVoiceDefThresholdOff,
                            true);
}

void COptionsVoiceAdv1::OnCommand(int nId) {
    switch (nId) {
    case kOptVoiceDefPlaybackOn: m_bDefPlayback = 1; break;
    case kOptVoiceDefPlaybackOff: m_bDefPlayback = 0; break;
    // m_bDefRecord is left alone, so the earlier choice between default and own volume is still
    // there for Apply.
    case kOptVoiceAutoGain: m_bAutoGain = 1; break;
    // Choosing one of the other two buttons has to clear automatic gain, because AfterInit and the
    // stored flags give it precedence otherwise.
    case kOptVoiceDefRecordOn: m_bAutoGain = 0; m_bDefRecord = 1; break;
    case kOptVoiceDefRecordOff: m_bAutoGain = 0; m_bDefRecord = 0; break;
    case kOptVoiceAutoActivate: m_bAutoActivate = 1; break;
    case kOptVoiceDefThresholdOn: m_bAutoActivate = 0; m_bDefThreshold = 1; break;
    case kOptVoiceDefThresholdOff: m_bAutoActivate = 0; m_bDefThreshold = 0; break;
    default: break;
    }
}

void COptionsVoiceAdv1::Apply() {
    PutNumber("VoicePlaybackVolume", m_bDefPlayback ? 0 : VoiceVolumeFromPosition(m_nPlayback));
    PutNumber("VoiceRecordVolume", m_bDefRecord ? 0 : VoiceVolumeFromPosition(m_nRecord));
    // -1 is written for the default, the mark Load looks for.
    PutNumber("VoiceThreshold", m_bDefThreshold ? -1 : m_nThreshold);
    // Read again from the store so that bits this page does not own survive. A stored 9 (0x9) with
    // gain turned off and activation turned on becomes 0x1 | 0x20, stored as "33".
    uint32_t nFlags = uint32_t(Number(RegGetString(kCommunication, "VoiceClFlags", "0")));
    nFlags = m_bAutoGain ? (nFlags | kVoiceClAutoGain) : (nFlags & ~kVoiceClAutoGain);
    nFlags = m_bAutoActivate ? (nFlags | kVoiceClAutoActivate) : (nFlags & ~kVoiceClAutoActivate);
    PutNumber("VoiceClFlags", int32_t(nFlags));
    if (VoiceActive()) VoiceApplySettings();
}

// ---- service ----

void COptionsService::Load() {
    m_bShowInternal = UserSettings().m_bShowInternal ? 1 : 0;
    // The log boxes follow the logs themselves, not the texts stored for them.
    m_bNetLog = NetLogFile() ? 1 : 0;
    m_bSleepLog = SleepLogFile() ? 1 : 0;
    m_bXferLog = XferLogFile() ? 1 : 0;
    // Before the porter first listened, the port it will take.
    m_nPorterPort = PorterPort();
    if (m_nPorterPort == 0)
        m_nPorterPort = Number(RegGetProductString(kCommunication, "Q7Port", "9793"));
    m_nXferPort = GetXferPort();
}

void COptionsService::Exchange(COptionsExchange& dx) {
    // The ports are checked before the boxes are taken, so a refused port, such as 0 or 65536,
    // leaves all the check members as they were.
    dx.Number(kOptSvcPorterPort, m_nPorterPort, 1, 65535);
    dx.Number(kOptSvcXferPort, m_nXferPort, 1, 65535);
    dx.Check(kOptSvcShowInternal, m_bShowInternal);
    dx.Check(kOptSvcNetLog, m_bNetLog);
    dx.Check(kOptSvcSleepLog, m_bSleepLog);
    dx.Check(kOptSvcXferLog, m_bXferLog);
}

void COptionsService::AfterInit() {
    // Decided once per dialog: turning the switch on shows them the next time.
    if (IOptionsControls* pControls = Controls()) {
        pControls->ShowControl(kOptSvcCommand, m_bShowInternal != 0);
        pControls->ShowControl(kOptSvcMonitor, m_bShowInternal != 0);
    }
}

void COptionsService::OnCommand(int nId) {
    if (nId == kOptSvcMonitor) ShellPort()->ExecCommand(kCmdMonitorCompilerOptions);
}

void COptionsService::Apply() {
    // Only stored: the listeners take them at the next start.
    RegPutProductString(kCommunication, "Q7Port", std::to_string(m_nPorterPort));
    RegPutProductString(kCommunication, "Q7XFerPort", std::to_string(m_nXferPort));
    // Fetched afresh, so changes that another page's Apply has just made to the shared settings
    // are carried along.
    CUserSettings user = UserSettings();
    user.m_bShowInternal = m_bShowInternal != 0;
    SetUserSettings(user);
    RegPutString(kSettings, "ShowInternal", m_bShowInternal ? "1" : "0");
    const struct {
        const char* pszName;
        EProgramLog which;
        int32_t bOn;
    } logs[] = {{"NetLog", EProgramLog::Net, m_bNetLog},
                {"XferLog", EProgramLog::Xfer, m_bXferLog},
                {"SleepLog", EProgramLog::Sleep, m_bSleepLog}};
    // Each log's text and its open state are changed together. An unchanged box still makes its
    // call, so these functions are also reached for logs already in the wanted state.
    for (const auto& log : logs) {
        RegPutString(kSettings, log.pszName, log.bOn ? "1" : "0");
        if (log.bOn)
            OpenProgramLog(log.which);
        else
            CloseProgramLog(log.which);
    }
}

// ---- community servers ----

namespace {
// Only strText is lowered, so strHead must be given in lower case.
bool StartsNoCase(const std::string& strText, std::string_view strHead) {
    if (strText.size() < strHead.size()) return false;
    // The length test above keeps the index inside strText. The cast matters because tolower is
    // undefined for negative values, which a plain char above 127 may be.
    for (size_t i = 0; i < strHead.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(strText[i])) != strHead[i]) return false;
    return true;
}
}  // namespace

void PutServerURL(const char* pszValueName, const char* pszAddress) {
    // A std::string must not be built from a null pointer, so null is turned into an empty address
    // first.
    std::string strAddress = pszAddress ? pszAddress : "";
    // Unlike a plain "HTTP://" test, a secure address keeps its own scheme.
    if (!StartsNoCase(strAddress, "http://") && !StartsNoCase(strAddress, "https://"))
        strAddress = "http://" + strAddress;
    RegPutProductString(kCommunication, pszValueName, strAddress);
}

void COptionsCom::Load() {
    // Tracking of edits starts over with each load; Apply uses the flag to decide whether the
    // session must be renewed.
    m_bChanged = 0;
    m_nActiveServer = Number(RegGetProductString(kCommunication, "ActiveServer", "1"));
    // Servers are numbered from 1 in the stored names and from 0 in the array: "ServerURL1" goes
    // to m_strURL[0].
    for (int i = 0; i < 3; ++i)
        m_strURL[i] =
            RegGetProductString(kCommunication, "ServerURL" + std::to_string(i + 1), "");
}

void COptionsCom::Exchange(COptionsExchange& dx) {
    for (int i = 0; i < 3; ++i) dx.Text(kOptComURL1 + i, m_strURL[i]);
}

void COptionsCom::AfterInit() {
    IOptionsControls* pControls = Controls();
    if (!pControls) return;
    // Every button is set on or off, so exactly the active one is checked: server 2 checks control
    // 1230. A number outside 1 to 3 leaves all three off.
    for (int n = 1; n <= 3; ++n) pControls->SetCheck(1228 + n, n == m_nActiveServer);
}

void COptionsCom::OnCommand(int nId) {
    // Only the user's edits and clicks count: filling the boxes raises no notice.
    if (nId >= kOptComURL1 && nId < kOptComURL1 + 3) {
        m_bChanged = 1;
    } else if (nId >= kOptComActive1 && nId < kOptComActive1 + 3) {
        // Turns the button's number back into the server's: 1230 gives 2.
        m_nActiveServer = nId - 1228;
        m_bChanged = 1;
    }
}

void COptionsCom::Apply() {
    const std::string strActive(1, char('0' + m_nActiveServer));
    // Without an edit the session is left alone, though the values below are stored again. With
    // one, the logout has to come before "ActiveServer" and the addresses are overwritten.
    if (m_bChanged && ClientOnline()) {
        // The notice goes to the server that is still active.
        SendLogoutNotice();
        SetClientOnline(false);
    }
    RegPutProductString(kCommunication, "ActiveServer", strActive);
    for (int i = 0; i < 3; ++i)
        PutServerURL(("ServerURL" + std::to_string(i + 1)).c_str(), m_strURL[i].c_str());
    // Comes after the new server and addresses are stored, so the log-in can find them. It does
    // not depend on having been online before.
    if (m_bChanged) OwnerLogIn();
}
