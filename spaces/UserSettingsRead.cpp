/*
 * Reads the settings into a local record, publishes it in one call and hands single values on to
 * the parts of the program that keep their own. Small helpers turn the registry's texts and binary
 * values into flags, numbers, floats and single characters. Sound, the renderer plug-in and the
 * space options are served while the record is still being filled, so during those calls the
 * program-wide record holds the previous values. The scene's copies, the local database, the logs
 * and the picture and time settings follow after publication. The registry root must already be
 * the user's when ReadUserSettings runs.
 */
#include "spaces/UserSettingsRead.h"

#include <array>
#include <cstring>
#include <string>

#include "base/errors/LogFile.h"
#include "base/image/Jpeg.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"

namespace {

constexpr char kSettings[] = "Settings";
constexpr char kInternational[] = "Control Panel\\International";
constexpr int32_t kSignalNoFilter = 5;

// The default is a text and goes through the same conversion. A stored text that does not begin
// with a number gives 0, not the default: "65" gives 65, "abc" gives 0.
int UserInt(const char* pszSection, const char* pszName, const char* pszDef) {
    return std::atoi(RegGetString(pszSection, pszName, pszDef).c_str());
}

// A 4-byte binary float; 1.0 when the value is missing or of another size.
float UserFloat(const char* pszName) {
    std::array<uint8_t, 4> bytes{};
    if (!RegGetBinary(kSettings, pszName, bytes)) return 1.0f;
    float f = 0.0f;
    // The four bytes are taken in the machine's own order; copying them avoids reading a byte
    // array through a float pointer.
    std::memcpy(&f, bytes.data(), sizeof f);
    return f;
}

// Guards front(), which must not be called on an empty text.
char FirstChar(const std::string& strText, char chDef) {
    return strText.empty() ? chDef : strText.front();
}

// On when the setting begins with "1" and the log is closed; off (exit line) when it does not
// and the log is open.
void SwitchLog(EProgramLog which, const char* pszSetting) {
    // When the setting and the log's state agree nothing happens, so reading the settings again
    // does not restart a log that is already running.
    const bool bOn = UserFlag(kSettings, pszSetting, "0");
    const bool bOpen = ProgramLog(which) != nullptr;
    if (bOn && !bOpen) OpenProgramLog(which);
    if (!bOn && bOpen) CloseProgramLog(which);
}

}  // namespace

// "1" and "10" are on; "0", "true" and an empty text are off.
bool UserFlag(const char* pszSection, const char* pszName, const char* pszDef) {
    return RegGetString(pszSection, pszName, pszDef).starts_with("1");
}

void ReadUserSettings() {
    CUserSettings s;
    s.m_bBusyWindow = UserFlag(kSettings, "BusyWindow", "1");
    s.m_bAdvancedUser = UserFlag(kSettings, "AdvancedUser", "0");
    s.m_bDebugger = UserFlag(kSettings, "Debugger", "0");
    s.m_bUseXferCache = UserFlag(kSettings, "UseXFerCache", "1");
    s.m_bHouseWnd = UserFlag(kSettings, "HouseWnd", "0");
    s.m_bXferMon = UserFlag(kSettings, "XferMon", "1");
    s.m_bWaitAnim = UserFlag(kSettings, "WaitAnim", "1");
    s.m_bSmallScope = UserFlag(kSettings, "SmallScope", "0");
    s.m_bTransitUI = UserFlag(kSettings, "TransitUI", "0");
    // The wait animation wins over the small scope: with both set to "1", m_bSmallScope ends up
    // false.
    if (s.m_bWaitAnim) s.m_bSmallScope = false;
    s.m_bShowNames = UserFlag(kSettings, "ShowNames", "0");
    s.m_bHiQThumbs = UserFlag(kSettings, "HiQThumbs", "1");
    s.m_nXferQuality = UserInt(kSettings, "XferQuality", "65");
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->ViewExists()) pShell->ResetFixedViewSize();
    s.m_bShowMenu = UserFlag(kSettings, "ShowMenu", "0");
    s.m_bAnimPhysics = UserFlag(kSettings, "AnimPhysics", "0");
    s.m_bShowInternal = UserFlag(kSettings, "ShowInternal", "0");
    s.m_bCDMode = UserFlag(kSettings, "CDMode", "0");
    s.m_nMsgCleanInterval = UserInt(kSettings, "MsgCleanInterval", "30000");
    s.m_nTimeOut = UserInt("Communication", "TimeOut", "300000");
    s.m_nPingTimeOut = UserInt("Communication", "PingTimeOut", "3000");
    s.m_bShortNameCD = UserFlag(kSettings, "ShortNameCD", "1");
    s.m_bSmallThumbs = UserFlag(kSettings, "SmallThumbs", "0");
    s.m_bNoFilter = UserFlag(kSettings, "NoFilter", "0");
    const CRendererExports* pPlugin = RendererPlugin();
    // The plug-in may be absent or lack this entry, so both are tested. The signal is sent for off
    // as well, or the previous user's filter setting would stay in force.
    if (pPlugin && pPlugin->Signal) pPlugin->Signal(kSignalNoFilter, s.m_bNoFilter ? 1 : 0);
    s.m_bAltShortcuts = UserFlag(kSettings, "AltShortcuts", "0");
    s.m_dCamMove = UserFlag(kSettings, "CamMove", "1") ? 1.0 : 0.0;
    s.m_bAllowRemoteURLOpen = UserFlag(kSettings, "AllowRemoteURLOpen", "1");
    s.m_bTelegrams = UserFlag(kSettings, "Telegrams", "1");
    s.m_bActorAutoAcquire = UserFlag(kSettings, "ActorAutoAcquire", "1");
    s.m_fMasterVolume = UserFloat("MasterVolume");
    s.m_fDistFactor = UserFloat("DistFactor");
    s.m_fStereoFactor = UserFloat("StereoFactor");
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    pSound->SetDistFactor(s.m_fDistFactor);
    pSound->SetStereoFactor(s.m_fStereoFactor);
    s.m_bSounds = UserFlag(kSettings, "Sounds", "0");
    // With sounds off the port gets volume 0 while the record keeps the stored one: a volume of
    // 0.5 with Sounds "0" sends 0.0 and leaves 0.5 in m_fMasterVolume.
    pSound->SetMasterVolume(s.m_bSounds ? s.m_fMasterVolume : 0.0f);
    s.m_bDoorBell = UserFlag(kSettings, "DoorBell", "1");
    s.m_bXferVis = UserFlag(kSettings, "XFerVis", "1");
    s.m_bUseBalloons = UserFlag(kSettings, "UseBalloons", "1");
    SpacesPort()->ReadSpaceOptions();
    if (pPlugin && pPlugin->SetFont) {
        const std::string strMessage = RegGetString("Fonts", "MessageFont", "Arial,*12,B");
        const std::string strNames = RegGetString("Fonts", "NamesFont", "Arial,12");
        const std::string strBalloon = RegGetString("Fonts", "BalloonMedium", "Arial,12");
        // The first argument is the plug-in's font slot: 0 for messages, 1 for balloons, 2 for
        // names. The calls are not in slot order.
        pPlugin->SetFont(0, strMessage.c_str());
        pPlugin->SetFont(2, strNames.c_str());
        pPlugin->SetFont(1, strBalloon.c_str());
    }
    s.m_strTimeFormat =
        RegGetString(kSettings, "TimeFormat", kTimeFormatDefault).substr(0, kUserTimeFormatMax);
    s.m_nDimValue = UserInt(kSettings, "DimValue", "3");
    // The separators and the short date come from the Windows regional settings, not from the
    // program's sections. Only the first character of a separator is used.
    s.m_chDecimal = FirstChar(RegGetStringAt(kInternational, "sDecimal", "."), '.');
    s.m_chThousand = FirstChar(RegGetStringAt(kInternational, "sThousand", ","), ',');
    s.m_strShortDate =
        RegGetStringAt(kInternational, "sShortDate", "M/d/yy").substr(0, kUserShortDateMax);
    SetUserSettings(s);

    // The scene keeps its own copies of the two it draws with.
    SceneState().dCamMove = s.m_dCamMove;
    // There may be no scene yet, whereas the camera factor above lies in a state that is set
    // without one.
    if (CScene* pScene = TheScene()) pScene->m_bShowNames = s.m_bShowNames;

    PeerPort()->OpenLocalDB();
    SwitchLog(EProgramLog::Net, "NetLog");
    SwitchLog(EProgramLog::Xfer, "XferLog");
    SwitchLog(EProgramLog::Sleep, "SleepLog");
    // The picture and time settings wait for the user's root.
    JpegInit();
    TimeFormatLoad();
}
