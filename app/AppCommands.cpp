#include "app/AppCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "actors/model/ActorPackage.h"
#include "actors/model/OutfitCompiler.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "app/frame/MainFrame.h"
#include "app/view/TessarandView.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/UIFuncTypes.h"
#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/SoundFX.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Region.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/SceneSprite.h"
#include "scene/TexMan.h"
#include "script/compiler/CompilerOptions.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/FolderChoice.h"
#include "spaces/vhcall/VhCall.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/SaveFileDlg.h"

namespace {

constexpr uint32_t kCloseMessage = 0x10;
constexpr char kBitmapFilter[] = "Bitmap files (*.BMP)|*.BMP|All Files (*.*)|*.*||";

std::optional<std::string> DefaultFileChooser(const CAppFileRequest& request) {
    if (request.bOpen) {
        std::string strPath = ChooseOpenFile(
            {.m_strTitle = request.strTitle, .m_strFolder = request.strFolder,
             .m_strPattern = "*.BMP", .m_strDefaultExt = "BMP"});
        if (strPath.empty()) return std::nullopt;
        return strPath;
    }
    return ChooseSaveFile({.m_strFolder = request.strFolder, .m_strName = request.strName});
}

AppFileChooser& FileChooser() {
    static AppFileChooser fn = DefaultFileChooser;
    return fn;
}

std::optional<std::string> AskFile(const CAppFileRequest& request) {
    return FileChooser() ? FileChooser()(request) : std::nullopt;
}

// The folder of a chosen path, Windows- or host-style.
std::string FolderOf(const std::string& strPath) {
    const size_t n = strPath.find_last_of("/\\");
    return n == std::string::npos ? std::string() : strPath.substr(0, n + 1);
}

std::string StemOf(const std::string& strPath) {
    const size_t nSlash = strPath.find_last_of("/\\");
    std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    const size_t nDot = strName.rfind('.');
    if (nDot != std::string::npos && nDot > 0) strName.resize(nDot);
    return strName;
}

void RepaintView() {
    if (CTessarandView* pView = CTessarandView::Get()) pView->PaintView(false);
}

int32_t RoomCameras() {
    const CScene* pScene = TheScene();
    const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    return pRoom ? pRoom->m_nCameras : 0;
}

void AddGroundSquare() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    static constexpr float kCorners[12] = {-5000, 0, -5000, 5000, 0, -5000,
                                           5000,  0, 5000,  -5000, 0, 5000};
    pScene->AddFPolygon(4, kCorners, false, false, false, 240, nullptr, 31, 100, false, 0);
    pScene->Render(0);
}

void NextSpriteFrames() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    for (int32_t i = 0; i < pScene->SpriteCount(); ++i) {
        CSceneSprite* pSprite = pScene->Sprite(i);
        if (pSprite && pSprite->InUse() && pSprite->m_nPhaseCount > 0)
            pSprite->NextFrame(*pScene, true);
    }
}

void NextCamera() {
    CScene* pScene = TheScene();
    const int32_t nCameras = RoomCameras();
    if (!pScene || nCameras < 2) return;
    const int32_t nNext = pScene->m_nCurCamera + 1 >= nCameras || pScene->m_nCurCamera < 0
                              ? 0
                              : pScene->m_nCurCamera + 1;
    pScene->SetCamera(nNext, false, true);
    RepaintView();
}

void ToggleStageMode() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    pScene->SetOwnerStageMode(!pScene->m_bRoomCamera, pScene->m_nCameraKind, false, -1, false);
    RepaintView();
}

void ChooseActor() {
    auto choice = ActorsPort()->ActorChoiceDlg({}, {});
    if (choice) ActorsPort()->OwnerSetActorDesc(choice->first, choice->second, {});
}

void ToggleSounds() {
    const bool bOn = !SoundFXEnabled();
    SoundFXSetEnabled(bOn);
    RegPutString("Settings", "Sounds", bOn ? "1" : "0");
}

// The dialog's members (by index) of the scene's monitor bits, with their settings.
struct CMonitorBit {
    size_t nMember;
    uint32_t nBit;
    const char* pszSetting;
};
constexpr CMonitorBit kMonitorBits[] = {{0, 0x01, "MonitorChunks"},
                                        {1, 0x02, "MonitorSprites"},
                                        {3, 0x10, "MonitorBBox"},
                                        {4, 0x20, "MonitorBBoxSP"},
                                        {18, 0x40, nullptr}};
constexpr size_t kTextureMember = 2;
constexpr size_t kPatMatchMember = 15;
// The members of the compiler options 0 to 11.
constexpr size_t kCompilerMembers[12] = {9, 14, 6, 7, 8, 10, 11, 12, 13, 16, 17, 23};

// A name the user typed as a host path the guards allow: relative names count from the program
// folder; nothing for a name that leaves it.
std::string AbsoluteUserName(std::string strName);
std::optional<std::filesystem::path> GuardedUserPath(const std::string& strName) {
    return ResolveAllowedPath(AbsoluteUserName(strName));
}

std::string AbsoluteUserName(std::string strName) {
    const bool bAbsolute = !strName.empty() && (strName[0] == '/' || strName[0] == '\\' ||
                                                  (strName.size() > 1 && strName[1] == ':'));
    return bAbsolute ? strName : ProgramFolder() + strName;
}

struct CPlaces {
    std::mutex mutex;
    std::map<uint32_t, std::string> rooms;
};
CPlaces& Places() {
    static CPlaces places;
    return places;
}

bool EndsWithTxt(const std::string& strName) {
    if (strName.size() < 4) return false;
    std::string strEnd = strName.substr(strName.size() - 4);
    for (char& c : strEnd) c = char(std::toupper(static_cast<unsigned char>(c)));
    return strEnd == ".TXT";
}

std::optional<std::string> AskText(const std::string& strPrompt, const std::string& strDefault) {
    CTextEntryDlg dlg;
    dlg.m_strPrompt = strPrompt;
    dlg.m_strText = strDefault;
    if (dlg.DoModal() != kDlgOK) return std::nullopt;
    return dlg.m_strText;
}

bool DoesNothing(uint32_t nCmd) {
    switch (nCmd) {
    case 32782: case 32783: case 32784: case 32787: case 32789: case 32800: case 32801:
    case 32802: case 32810: case 32815: case 32817: case 32818: case 32819: case 32827:
    case 32828: case 32845:
        return true;
    default:
        return false;
    }
}

}  // namespace

AppFileChooser SetAppFileChooser(AppFileChooser fnChooser) {
    return std::exchange(FileChooser(), std::move(fnChooser));
}

void OnEmptyCommand() {}

uint8_t ShadowMapShade(int nRed, int nGreen, int nBlue) {
    const int c = (nRed + nGreen + nBlue) / 3 - 128;
    return uint8_t(c < 0 ? c / 3 + 42 : c / 6 + 42);
}

DIBHandle ConvertShadowMap(const DIBHandle& hSource, int& nError) {
    nError = 0;
    if (!hSource || !DIBHolds(hSource) || DIBBitCount(hSource.Lock()) != 24) {
        nError = kStrNotTrueColour;
        return {};
    }
    const uint8_t* pHeader = hSource.Lock();
    const int32_t nWidth = DIBWidth(pHeader);
    const int32_t nHeight = DIBHeight(pHeader);
    DIBHandle hOut = DIBCreate(nWidth, nHeight, 8);
    if (!hOut) {
        nError = kErrNoMemory;
        return {};
    }
    uint8_t* pOutHeader = hOut.Lock();
    // A grey ramp, so the shades read as themselves.
    uint8_t* pPalette = pOutHeader + 40;
    for (int i = 0; i < 256; ++i) {
        pPalette[i * 4] = pPalette[i * 4 + 1] = pPalette[i * 4 + 2] = uint8_t(i);
        pPalette[i * 4 + 3] = 0;
    }
    const uint8_t* pIn = DIBBits(pHeader);
    uint8_t* pOut = DIBBits(pOutHeader);
    const uint64_t nInRow = DIBRowBytes(nWidth, 24);
    const uint64_t nOutRow = DIBRowBytes(nWidth, 8);
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t* pSrc = pIn + uint64_t(y) * nInRow;
        uint8_t* pDst = pOut + uint64_t(y) * nOutRow;
        for (int32_t x = 0; x < nWidth; ++x, pSrc += 3)
            pDst[x] = ShadowMapShade(pSrc[2], pSrc[1], pSrc[0]);
    }
    return hOut;
}

bool RunShadowMapConversion() {
    auto source = AskFile({.bOpen = true,
                           .strTitle = "Select File to Convert into a ShadowMap",
                           .strFilter = kBitmapFilter,
                           .strFolder = RegGetString("Directories", "ShadowMapRaw"),
                           .strName = {}});
    if (!source) return false;
    RegPutString("Directories", "ShadowMapRaw", FolderOf(*source));
    DIBHandle hOut;
    {
        DIBHandle hSource = DIBLoad(source->c_str(), true);
        int nError = kStrCannotRead;
        if (hSource) hOut = ConvertShadowMap(hSource, nError);
        if (nError == kErrNoMemory)
            AppError("tessarand", __LINE__, kErrNoMemory);
        else if (nError != 0)
            ErrorStr(source->c_str(), nError);
    }
    auto target = AskFile({.bOpen = false,
                           .strTitle = "Save ShadowMap As...",
                           .strFilter = kBitmapFilter,
                           .strFolder = RegGetString("Directories", "ShadowMap"),
                           .strName = StemOf(*source) + ".BMP"});
    if (!target) return false;
    RegPutString("Directories", "ShadowMap", FolderOf(*target));
    return hOut && DIBSave(hOut, target->c_str()) != 0;
}

std::optional<std::string> UniqueFileName(const std::string& strName, const std::string& strExt,
                                          const std::string& strFolder) {
    std::string strBase;
    for (char c : strName)
        if (std::isalnum(static_cast<unsigned char>(c)) && strBase.size() < 64) strBase += c;
    if (strBase.empty()) return std::nullopt;
    std::string strPrefix = strFolder;
    if (!strPrefix.empty() && strPrefix.back() != '/' && strPrefix.back() != '\\')
        strPrefix += '/';
    auto free = [](const std::string& strPath) {
        std::error_code error;
        return !std::filesystem::exists(strPath, error) && !error;
    };
    std::string strPath = strPrefix + strBase + strExt;
    if (free(strPath)) return strPath;
    // The number replaces the name's end when it would grow past 64.
    const std::string strStem = strBase.substr(0, 61);
    for (int n = 0; n < 1000; ++n) {
        char szNumber[16];
        std::snprintf(szNumber, sizeof szNumber, "%03d", n);
        strPath = strPrefix + strStem + szNumber + strExt;
        if (free(strPath)) return strPath;
    }
    return std::nullopt;
}

bool RunMonitorOptions() {
    CMonitorOptionsDlg dlg;
    CTexMan* pTexMan = TheTexMan();
    uint32_t& nFlags = SceneState().nMonitorFlags;
    for (const CMonitorBit& bit : kMonitorBits)
        dlg.m_anValues[bit.nMember] = (nFlags & bit.nBit) != 0 ? 1 : 0;
    dlg.m_anValues[kTextureMember] = pTexMan && pTexMan->m_bMonitor ? 1 : 0;
    CompilerOptionBlock options = CompilerUserOptions.Load();
    for (size_t i = 0; i < std::size(kCompilerMembers); ++i)
        dlg.m_anValues[kCompilerMembers[i]] = options[i];
    if (dlg.DoModal() != kDlgOK) return false;

    for (const CMonitorBit& bit : kMonitorBits)
        nFlags = dlg.m_anValues[bit.nMember] ? nFlags | bit.nBit : nFlags & ~bit.nBit;
    if (pTexMan) pTexMan->m_bMonitor = dlg.m_anValues[kTextureMember] != 0;
    for (size_t i = 0; i < std::size(kCompilerMembers); ++i)
        options[i] = dlg.m_anValues[kCompilerMembers[i]];
    CompilerUserOptions.Store(options);
    if (CScene* pScene = TheScene()) pScene->Render(0);

    auto Flag = [](bool bOn) { return bOn ? "1" : "0"; };
    RegPutString("Settings", "MonitorChunks", Flag(dlg.m_anValues[0]));
    RegPutString("Settings", "MonitorSprites", Flag(dlg.m_anValues[1]));
    RegPutString("Settings", "MonitorTextures", Flag(dlg.m_anValues[kTextureMember]));
    RegPutString("Settings", "MonitorBBox", Flag(dlg.m_anValues[3]));
    RegPutString("Settings", "MonitorBBoxSP", Flag(dlg.m_anValues[4]));
    RegPutString("Settings", "MonitorPatMatch", Flag(dlg.m_anValues[kPatMatchMember]));
    uint8_t raw[kCompilerOptionCount * 4];
    for (size_t i = 0; i < kCompilerOptionCount; ++i)
        for (size_t k = 0; k < 4; ++k) raw[i * 4 + k] = uint8_t(uint32_t(options[i]) >> (8 * k));
    RegPutBinary("Settings", "CompilerOptions", raw);
    return true;
}

int CompileOutfitDescriptions(const std::string& strName) {
    std::optional<std::filesystem::path> path = GuardedUserPath(strName);
    if (!path) {
        ErrorStr(strName.c_str(), kStrFileNotOpened);
        return 0;
    }
    const bool bFolder = !strName.empty() && (strName.back() == '\\' || strName.back() == '/');
    if (!bFolder) return CreateOutfit(path->string()) ? 1 : 0;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(*path, error), end; !error && it != end;
         it.increment(error)) {
        const std::string strFile = it->path().filename().string();
        // The entry itself, not what a link leads to.
        if (strFile.empty() || strFile[0] == '.' || !EndsWithTxt(strFile)) continue;
        std::error_code typeError;
        if (!std::filesystem::is_regular_file(it->symlink_status(typeError)) || typeError) continue;
        files.push_back(it->path());
    }
    if (error) ErrorStr(strName.c_str(), kStrFileNotOpened);
    std::sort(files.begin(), files.end());
    int nCompiled = 0;
    for (const std::filesystem::path& file : files) nCompiled += CreateOutfit(file.string()) ? 1 : 0;
    return nCompiled;
}

void RunOutfitDescriptions() {
    if (auto name = AskText("Enter the name for the Outfit Description File", "OUTFIT.TXT"))
        CompileOutfitDescriptions(*name);
}

void RunActorImport() {
    auto name = AskText("Enter actor file to import", {});
    if (!name) return;
    std::optional<std::filesystem::path> path = GuardedUserPath(*name);
    if (!path) {
        ErrorStr(name->c_str(), kStrPackageNotOpened);
        return;
    }
    ImportActorPackage(path->string());
}

void RunActorExport() {
    std::optional<CActorExportChoice> choice = ShellPort()->ActorExportDlg();
    if (!choice) return;
    std::optional<std::filesystem::path> path =
        ResolveWritablePath(AbsoluteUserName(choice->m_strFile));
    if (!path) {
        ErrorStr(choice->m_strFile.c_str(), kStrFileNotOpened);
        return;
    }
    ExportActorPackage(choice->m_strTemplate, choice->m_strOutfits, path->string(),
                       choice->m_bRedistribute, choice->m_bSounds);
}

BlitSpeedTest& BlitTest() {
    static BlitSpeedTest fn;
    return fn;
}

BlitSpeedTest SetBlitSpeedTest(BlitSpeedTest fnTest) {
    return std::exchange(BlitTest(), std::move(fnTest));
}

std::vector<std::string> TestReportLines() {
    std::vector<std::string> lines{"==== Test ===="};
    char sz[512];
    const CScene* pScene = TheScene();
    const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    if (pRoom) {
        const int32_t nRegion = ActorsPort()->OwnerFindRegion(0);
        // The owner is reported as seen: it has no flag of its own that says otherwise.
        std::snprintf(sz, sizeof sz, "Owner in reg %d, %s", nRegion, "vis");
        lines.push_back(sz);
        if (nRegion >= 0 && size_t(nRegion) < pRoom->m_pRegions.size()) {
            const CRegion& region = pRoom->m_pRegions[size_t(nRegion)];
            for (int32_t n = 0; n < pRoom->m_nRegions; ++n) {
                if (n == nRegion || !region.SeesRegion(n)) continue;
                std::snprintf(sz, sizeof sz, "this reg sees %d", n);
                lines.push_back(sz);
            }
        }
    }
    if (BlitTest()) {
        std::snprintf(sz, sizeof sz, "nBltSpeed 640 x 480 = %ld ms for 100", BlitTest()());
        lines.push_back(sz);
    }
    for (int32_t nSlot = 0; nSlot < PuppetTableSize(); ++nSlot) {
        const PuppetEntry* pEntry = PuppetEntryAt(nSlot);
        if (!pEntry || !pEntry->actor) continue;
        const CActor& actor = *pEntry->actor;
        std::snprintf(sz, sizeof sz, "%s in reg %d, %s", actor.GetQualifiedName().c_str(),
                      actor.m_nRegion, actor.m_bVisible ? "vis" : "non-vis");
        lines.push_back(sz);
    }
    return lines;
}

void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) {
    std::lock_guard lock(Places().mutex);
    Places().rooms[nPlaceAtom] = strRoom;
}

std::string PlaceRoom(uint32_t nPlaceAtom) {
    std::lock_guard lock(Places().mutex);
    auto it = Places().rooms.find(nPlaceAtom);
    return it == Places().rooms.end() ? std::string() : it->second;
}

void ClearPlaces() {
    std::lock_guard lock(Places().mutex);
    Places().rooms.clear();
}

bool AppOnCommand(uint32_t nCmd) {
    if (DoesNothing(nCmd)) {
        if (nCmd == kCmdEmpty) OnEmptyCommand();
        return true;
    }
    switch (nCmd) {
    case kCmdShadowMap: RunShadowMapConversion(); return true;
    case kCmdPositionLine:
        if (CTessarandView* pView = CTessarandView::Get()) {
            pView->m_bDebugReadout = !pView->m_bDebugReadout;
            pView->PaintView(false);
        }
        return true;
    case kCmdSpriteAnimation:
        SceneState().bSpriteAnimation = !SceneState().bSpriteAnimation;
        return true;
    case kCmdNextSpriteFrame: NextSpriteFrames(); return true;
    case kCmdSounds: ToggleSounds(); return true;
    case kCmdGroundSquare: AddGroundSquare(); return true;
    case kCmdStageMode: ToggleStageMode(); return true;
    case kCmdNextCamera: NextCamera(); return true;
    case kCmdPhysicsAnimation: {
        CUserSettings settings = UserSettings();
        settings.m_bAnimPhysics = !settings.m_bAnimPhysics;
        SetUserSettings(settings);
        return true;
    }
    case kCmdGameMode: {
        const bool bOn = VhSwitches().m_nGameMode.exchange(0) == 0;
        VhSwitches().m_nGameMode.store(bOn ? 1 : 0);
        // As the script's switch: game mode leaves the stage mode.
        if (CScene* pScene = TheScene(); bOn && pScene)
            pScene->SetOwnerStageMode(false, 0, true, -1, false);
        return true;
    }
    case kCmdMonitorOptions: RunMonitorOptions(); return true;
    case kCmdOutfits: RunOutfitDescriptions(); return true;
    case kCmdActorImport: RunActorImport(); return true;
    case kCmdActorExport: RunActorExport(); return true;
    case kCmdCopyClass: WindowsPort()->CopyClassDlg(); return true;
    case kCmdTestReport:
        for (const std::string& strLine : TestReportLines())
            ShellPort()->LogViewAddLines(strLine, 4);
        return true;
    case kCmdChooseActor: ChooseActor(); return true;
    case kCmdSceneSnapshot: SceneSnapshot(nullptr, 0, 0, 0, 0, 0, 0); return true;
    case kCmdCloseMain:
        platform::MainQueue().Post([] {
            if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RequestClose();
        }, kCloseMessage);
        return true;
    default: return false;
    }
}

bool AppOnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) {
    switch (nCmd) {
    case kCmdPositionLine: {
        const CTessarandView* pView = CTessarandView::Get();
        probe.SetCheck(pView && pView->m_bDebugReadout ? 1 : 0);
        return true;
    }
    case kCmdSpriteAnimation: probe.SetCheck(SceneState().bSpriteAnimation ? 1 : 0); return true;
    case kCmdSounds: probe.SetCheck(SoundFXEnabled() ? 1 : 0); return true;
    case kCmdPhysicsAnimation: probe.SetCheck(UserSettings().m_bAnimPhysics ? 1 : 0); return true;
    case kCmdGameMode: probe.SetCheck(VhSwitches().m_nGameMode.load() ? 1 : 0); return true;
    case kCmdStageMode: {
        const CScene* pScene = TheScene();
        probe.Enable(RoomCameras() > 0);
        probe.SetCheck(pScene && pScene->m_bRoomCamera ? 1 : 0);
        return true;
    }
    case kCmdNextCamera: probe.Enable(RoomCameras() > 1); return true;
    case 32810: probe.SetCheck(0); return true;
    default: return false;
    }
}
