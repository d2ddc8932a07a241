/*
 * Carries out the application's menu commands by number. AppOnCommand runs a small action on the
 * scene, the view, the settings or a file, and AppOnUpdateCommand reports the matching check mark
 * or enabled state from the same values. Both answer false for a number they do not take. The
 * longest path is the shadow-map conversion, which asks for a picture, reduces it to 8 bits and
 * asks where to save it; its dialogs go through a replaceable chooser.
 */
#include "app/AppCommands.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/frame/MainFrame.h"
#include "app/view/TessarandView.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/UIFuncTypes.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "media/SoundFX.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneSprite.h"
#include "spaces/FolderChoice.h"
#include "spaces/vhcall/VhCall.h"
#include "ui/toolkit/dialogs/SaveFileDlg.h"

namespace {

constexpr uint32_t kCloseMessage = 0x10;
constexpr char kBitmapFilter[] = "Bitmap files (*.BMP)|*.BMP|All Files (*.*)|*.*||";

std::optional<std::string> DefaultFileChooser(const CAppFileRequest& request) {
    if (request.bOpen) {
        std::string strPath = ChooseOpenFile(
            {.m_strTitle = request.strTitle, .m_strFolder = request.strFolder,
             .m_strPattern = "*.BMP", .m_strDefaultExt = "BMP"});
        // An empty path counts as a cancel, so callers need to test only the optional.
        if (strPath.empty()) return std::nullopt;
        return strPath;
    }
    return ChooseSaveFile({.m_strFolder = request.strFolder, .m_strName = request.strName});
}

AppFileChooser& FileChooser() {
    // Made on first use, so a chooser can be installed at any point of the start;
    // SetAppFileChooser swaps it through this reference.
    static AppFileChooser fn = DefaultFileChooser;
    return fn;
}

std::optional<std::string> AskFile(const CAppFileRequest& request) {
    // An empty chooser acts as a cancel; calling an empty std::function would throw.
    return FileChooser() ? FileChooser()(request) : std::nullopt;
}

// The folder of a chosen path, Windows- or host-style.
std::string FolderOf(const std::string& strPath) {
    const size_t n = strPath.find_last_of("/\\");
    // The separator stays on the folder: "maps/a.bmp" gives "maps/", and a bare name gives an
    // empty string.
    return n == std::string::npos ? std::string() : strPath.substr(0, n + 1);
}

std::string StemOf(const std::string& strPath) {
    const size_t nSlash = strPath.find_last_of("/\\");
    std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    const size_t nDot = strName.rfind('.');
    // Only the last extension goes: "floor.v2.bmp" becomes "floor.v2". A name whose only dot comes
    // first, such as ".bmp", is kept whole.
    if (nDot != std::string::npos && nDot > 0) strName.resize(nDot);
    return strName;
}

void RepaintView() {
    if (CTessarandView* pView = CTessarandView::Get()) pView->PaintView(false);
}

int32_t RoomCameras() {
    const CScene* pScene = TheScene();
    const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    // No scene or no room counts as no cameras, which also disables the camera commands in
    // AppOnUpdateCommand.
    return pRoom ? pRoom->m_nCameras : 0;
}

void AddGroundSquare() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    // Four corners of three numbers each, the middle one 0: a flat square 10000 units wide,
    // centred on the origin.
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
        // Slots may be null or out of use, and a sprite without phases has no frame to move to.
        if (pSprite && pSprite->InUse() && pSprite->m_nPhaseCount > 0)
            pSprite->NextFrame(*pScene, true);
    }
}

void NextCamera() {
    CScene* pScene = TheScene();
    const int32_t nCameras = RoomCameras();
    if (!pScene || nCameras < 2) return;
    // Steps round the room's cameras: with three of them 0, 1, 2 and then 0 again. A negative
    // current number, meaning no valid index, also leads to 0.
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
    // Without a choice the owner's actor stays as it is.
    if (choice) ActorsPort()->OwnerSetActorDesc(choice->first, choice->second, {});
}

void ToggleSounds() {
    const bool bOn = !SoundFXEnabled();
    SoundFXSetEnabled(bOn);
    // The switch is stored along with the change, so the setting and the running state agree.
    RegPutString("Settings", "Sounds", bOn ? "1" : "0");
}

// These numbers are taken without any effect: AppOnCommand answers true for them, so they do not
// count as unknown commands.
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
    // The former chooser is handed back, so a caller can put it back afterwards.
    return std::exchange(FileChooser(), std::move(fnChooser));
}

void OnEmptyCommand() {}

uint8_t ShadowMapShade(int nRed, int nGreen, int nBlue) {
    // The average is centred on 0, and the dark side gets twice the slope of the bright side.
    // Black gives -128 / 3 + 42 = 0, a mid grey of 128 gives 42, and white gives 127 / 6 + 42 =
    // 63, so shades stay within 0 to 63.
    const int c = (nRed + nGreen + nBlue) / 3 - 128;
    return uint8_t(c < 0 ? c / 3 + 42 : c / 6 + 42);
}

DIBHandle ConvertShadowMap(const DIBHandle& hSource, int& nError) {
    nError = 0;
    // The order matters: the header is read for its depth only once the handle is known to be set
    // and to hold a picture.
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
    // The palette follows the 40-byte header, four bytes per entry: blue, green, red and a
    // reserved 0.
    for (int i = 0; i < 256; ++i) {
        pPalette[i * 4] = pPalette[i * 4 + 1] = pPalette[i * 4 + 2] = uint8_t(i);
        pPalette[i * 4 + 3] = 0;
    }
    const uint8_t* pIn = DIBBits(pHeader);
    uint8_t* pOut = DIBBits(pOutHeader);
    // Rows are padded to four bytes, so the two pictures differ in stride: at width 5 a 24-bit row
    // takes 16 bytes and an 8-bit row 8. Each row therefore starts from its own offset instead of
    // running on from the last one.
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
    // Remembered as soon as a file is chosen, whether or not the conversion then succeeds.
    RegPutString("Directories", "ShadowMapRaw", FolderOf(*source));
    DIBHandle hOut;
    {
        DIBHandle hSource = DIBLoad(source->c_str(), true);
        // Preset to the read error, so a failed load is reported without a branch of its own;
        // ConvertShadowMap resets it to 0 when it runs. The block also releases the source picture
        // before the next dialog opens.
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
    // The cast is needed because isalnum is undefined for negative char values. Other characters
    // are dropped: "My Actor!" becomes "MyActor".
    for (char c : strName)
        if (std::isalnum(static_cast<unsigned char>(c)) && strBase.size() < 64) strBase += c;
    if (strBase.empty()) return std::nullopt;
    std::string strPrefix = strFolder;
    if (!strPrefix.empty() && strPrefix.back() != '/' && strPrefix.back() != '\\')
        strPrefix += '/';
    auto free = [](const std::string& strPath) {
        std::error_code error;
        // A path that cannot be checked counts as taken, so an unreadable folder ends in no result
        // rather than a doubtful path.
        return !std::filesystem::exists(strPath, error) && !error;
    };
    std::string strPath = strPrefix + strBase + strExt;
    if (free(strPath)) return strPath;
    // The number replaces the name's end when it would grow past 64.
    const std::string strStem = strBase.substr(0, 61);
    // 61 characters and three digits make 64 at most. A taken "MyActor" is followed by
    // "MyActor000", then "MyActor001", up to 999.
    for (int n = 0; n < 1000; ++n) {
        char szNumber[16];
        std::snprintf(szNumber, sizeof szNumber, "%03d", n);
        strPath = strPrefix + strStem + szNumber + strExt;
        if (free(strPath)) return strPath;
    }
    return std::nullopt;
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
    case kCmdChooseActor: ChooseActor(); return true;
    case kCmdGroundSquare: AddGroundSquare(); return true;
    case kCmdStageMode: ToggleStageMode(); return true;
    case kCmdNextCamera: NextCamera(); return true;
    case kCmdPhysicsAnimation: {
        // The settings are changed in a copy and set as a whole, so the other values pass through
        // unchanged.
        CUserSettings settings = UserSettings();
        settings.m_bAnimPhysics = !settings.m_bAnimPhysics;
        SetUserSettings(settings);
        return true;
    }
    case kCmdGameMode: {
        // The exchange reads the old value and clears it in one step: 0 means the mode was off and
        // is now stored as 1, while any other value leaves it at 0.
        const bool bOn = VhSwitches().m_nGameMode.exchange(0) == 0;
        VhSwitches().m_nGameMode.store(bOn ? 1 : 0);
        // As the script's switch: game mode leaves the stage mode.
        if (CScene* pScene = TheScene(); bOn && pScene)
            pScene->SetOwnerStageMode(false, 0, true, -1, false);
        return true;
    }
    case kCmdSceneSnapshot: SceneSnapshot(nullptr, 0, 0, 0, 0, 0, 0); return true;
    case kCmdCloseMain:
        // Posted rather than done here, so the command returns before the window starts to close.
        // The frame is looked up when the task runs, as it may be gone by then.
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
        // Stage mode needs at least one room camera, while stepping to the next needs two, the
        // same limit NextCamera applies.
        probe.Enable(RoomCameras() > 0);
        probe.SetCheck(pScene && pScene->m_bRoomCamera ? 1 : 0);
        return true;
    }
    case kCmdNextCamera: probe.Enable(RoomCameras() > 1); return true;
    case 32810: probe.SetCheck(0); return true;
    default: return false;
    }
}
