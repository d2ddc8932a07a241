/*
 * Keeps the studio's shared state and takes the program into the studio and out again.
 * ActorFoldersInit has to run first, because the folder and work file paths are empty until then.
 * Entering changes the projection, replaces the current space with the studio room, switches
 * camera and panes and then wakes the panel; leaving settles the owner's look and puts the panes
 * back. The preview is a second actor made from the owner's description, with template texts
 * passed through work files. The panel is optional and is tested before each use.
 */
#include "actors/model/studio/ActorStudio.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "actors/model/PartTexture.h"
#include "actors/model/StudioTextures.h"
#include "actors/model/Template.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "base/world/SceneTools.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"

namespace {

// Resource texts.
constexpr int32_t kStrStudioBusy = 132;
// Serves both as the menu item's resource text and as its command id, which OnMenuCommand
// compares.
constexpr uint32_t kStrStudioNextCamera = 890;

constexpr size_t kTemplateFileMax = 40000;
constexpr char kPreviewName[] = "*Preview*";
constexpr char kStudioSpace[] = "ActorStudio";

// The stage mode of the studio: the room cameras, chosen by the scene.
constexpr int32_t kStudioStageType = 2;
constexpr float kStudioFollowHeading = 0.0f;
constexpr float kStudioFollowSetting = 70.0f;
// The plug-in keeps its own light colours.
constexpr int32_t kPluginOwnColour = -1;
constexpr double kStudioNear = 10.0;
constexpr double kStudioFar = 25000.0;

// Not owned. Whoever registers a panel must register null before destroying it, since the
// functions below call through this pointer.
IStudioPanel* g_pPanel = nullptr;
StudioDialogFn g_fnDialogs;
CStudioFolders g_folders;

std::string Backslashed(std::string str) { return AppendBackslash(str); }

// Ends in a backslash, so folder names can be appended directly.
std::string BaseFolderText() {
    return Backslashed(platform::Utf8ToAnsi(platform::BaseFolder().string()));
}

std::filesystem::path HostOf(const std::string& strPath) { return platform::HostPath(strPath); }

// The error code is dropped on purpose: a file that does not exist counts as deleted.
void DeleteWorkFile(const std::string& strPath) {
    std::error_code error;
    std::filesystem::remove(HostOf(strPath), error);
}

// Replaces an existing target. Empty paths, as left by ActorFoldersInit when the temp folder is
// not private, are refused.
bool CopyWorkFile(const std::string& strFrom, const std::string& strTo) {
    if (strFrom.empty() || strTo.empty()) return false;
    std::error_code error;
    return std::filesystem::copy_file(HostOf(strFrom), HostOf(strTo),
                                      std::filesystem::copy_options::overwrite_existing, error);
}

// A folder link back up the tree would otherwise be followed for ever.
constexpr int kOutfitFolderDepth = 16;

// Lists each folder before its own subfolders. Name and path are pushed together, so one index
// fits both vectors. strFolder must end in a backslash. Starting at depth 0, the limit admits
// folders down to 16 levels below the first one.
void AddOutfitSubfolders(const std::string& strFolder, CActStudioState& state, int nDepth = 0) {
    if (nDepth >= kOutfitFolderDepth) return;
    std::vector<std::string> names;
    SubDirsToStrArray(strFolder.c_str(), names);
    for (const std::string& strName : names) {
        std::string strPath = strFolder + strName + "\\";
        state.outfitNames.push_back(strName);
        state.outfitPaths.push_back(strPath);
        AddOutfitSubfolders(strPath, state, nDepth + 1);
    }
}

// The FUNCTION of that name when the source store holds it, else 0.
uint32_t DefinedFunction(const char* pszName) {
    const uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// A missing function is no error, and the script's result is discarded.
void CallIfDefined(const char* pszName) {
    if (const uint32_t nAtom = DefinedFunction(pszName)) {
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 0, nullptr);
    }
}

void RunScriptText(const char* pszText) {
    CPoly result;
    ExecString(pszText, uint32_t(std::strlen(pszText)), result);
}

std::string ResText(int32_t nString) { return LoadResourceString(uint32_t(nString)).value_or(""); }

// The flag is cleared first because both callers have just changed the view: the projection at the
// start of entry, the room and camera at its end.
void RenderFull(CScene& scene) {
    SceneState().bBackgroundSaved = false;
    scene.Render(0);
}

// The switch to a default actor file, or the tip when the owner keeps its look.
void ConvertOwner(CActStudioState& state) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    // The default is "1" and only the first character counts: "1" and "10" enforce the switch, "0"
    // and an empty value do not.
    const bool bEnforce = RegGetProductString("Settings", "EnforceFileBased", "1").starts_with('1');
    CActor* pOwner = pActors->OwnerActor();
    CActorDesc* pDesc = pOwner ? pActors->ActorDescOf(pOwner) : nullptr;
    const bool bFileBased = pDesc && (pDesc->m_dwFlags.load() & kActorDescFileBased) != 0;
    if (!bEnforce || bFileBased) {
        state.bTip = true;
        return;
    }
    // The old look must be stored before OwnerSetActorFile replaces it. LeaveStudio restores it
    // from these three strings when nothing was worn. Without a description bConverted stays false
    // and nothing is restored.
    if (pDesc) {
        state.bConverted = true;
        state.strConvTemplate = pDesc->m_szTemplate;
        state.strConvOutfit = pDesc->m_szOutfit;
        state.strConvSoul = pDesc->m_szSoul;
    }
    // The soul's gender test answers non-zero for a female actor.
    const bool bFemale = pOwner && pActors->ActorIsFemale(pOwner);
    pActors->OwnerSetActorFile(g_folders.strActors + (bFemale ? "female.actor" : "male.actor"));
}

class CStudioMenuSink : public CPopupMenuSink {
public:
    int OnMenuCommand(uint32_t nCommand) override {
        CScene* pScene = TheScene();
        if (nCommand != kStrStudioNextCamera || !pScene) return 0;
        return pScene->OtherView(nullptr);
    }
};

}  // namespace

// ---- layout ----

CStudioMetrics StudioMetricsForScreen(int32_t nScreenHeight) {
    // The limits are tested from the top down: a height of 1024 takes the first row, 900 the
    // second and 600 the last.
    if (nScreenHeight >= 1024) return {240, 400, 30, 30, 30, 44, 10};
    if (nScreenHeight >= 768) return {240, 300, 25, 30, 30, 44, 10};
    return {200, 200, 20, 20, 20, 20, 4};
}

CStudioLayout StudioLayout(const CStudioMetrics& m, int32_t nClientWidth, bool bCreate,
                           int32_t nTextHeight,
                           const std::array<std::array<int32_t, 2>, kStudioButtons>& buttonSizes) {
    CStudioLayout lay;
    const int32_t W = m.nPreviewWidth, H = m.nPreviewHeight, P = m.nWellPitch;
    // A strip of 80 pixels, 20 of offset and 60 of well, is centred in the space right of W. With
    // W 240 and a client width of 400 this gives 240 + 40 + 20 = 300, so the wells span 300 to
    // 360.
    const int32_t nWellX = W + (nClientWidth - W - 80) / 2 + 20;
    for (int32_t i = 0; i < kStudioWells; ++i)
        lay.wells[size_t(i)] = {nWellX, m.nWellsTop + i * P, nWellX + 60, m.nWellsTop + (i + 1) * P};
    const int32_t nListTop = m.nPreviewTop + H + m.nGapBelowPreview;
    lay.list = {10, nListTop, nClientWidth - 10, nListTop + 100};
    const int32_t nBoxTop = lay.list.b + 12;
    // Only this box's bottom depends on bCreate. The buttons are placed from nBoxTop, so they stay
    // where they are between the two cases.
    lay.folderBox = {10, nBoxTop, nClientWidth - 10, nBoxTop + (bCreate ? 100 : 75)};
    // The image lies 2 pixels inside its frame on each side: a width of 240 gives 12 to 248, which
    // is 236 pixels.
    lay.preview = {10 + 2, m.nPreviewTop + 2, 10 + W - 2, m.nPreviewTop + H - 2};
    int32_t x = 10;
    const int32_t y = nBoxTop + m.nGapAboveButtons + 40;
    for (size_t i = 0; i < buttonSizes.size(); ++i) {
        lay.buttons[i] = {x, y, x + buttonSizes[i][0], y + buttonSizes[i][1]};
        // Each button starts 25 pixels after the previous one ends. Widths of 60 and 50 give
        // starts at 10, 95 and 170.
        x = lay.buttons[i].r + 25;
    }
    lay.title = {10, 10, W + 10, m.nPreviewTop};
    lay.listLabel = {10, lay.list.t - 2 - nTextHeight, nClientWidth - 10, lay.list.t - 2};
    lay.folderLabel = {10, nBoxTop - 2 - nTextHeight, nClientWidth - 10, nBoxTop - 2};
    lay.hint = {W + 20, m.nWellsTop + kStudioWells * P + 4, nClientWidth - 10, lay.list.t};
    return lay;
}

// ---- the preview camera ----

void CStudioCamera::Reset(double dDistance) {
    // The distance is cut to a whole number, 120.9 to 120. fTargetOffset is not touched, so a
    // shift made with the wheel survives a reset.
    nDistance = nDistanceStart = int32_t(dDistance);
    nAngle = 0;
    bDragging = false;
}

// DragTo works from these start values and not from the last mouse position, so rounding does not
// add up over a long drag.
void CStudioCamera::BeginDrag(int32_t x, int32_t y) {
    nStartX = x;
    nStartY = y;
    nAngleStart = nAngle;
    nDistanceStart = nDistance;
    bDragging = true;
}

bool CStudioCamera::DragTo(int32_t x, int32_t y) {
    if (!bDragging) return false;
    // Moving right lowers the angle by one degree per pixel. A drag from x 100 at angle 10 to x
    // 150 gives 100 + 10 - 150 = -40, which wraps to 320.
    nAngle = nStartX + nAngleStart - x;
    if (nAngle > 360) nAngle -= 360;
    while (nAngle < 0) nAngle += 360;
    // Three pixels make one unit, and moving up increases the distance: 30 pixels up from 200
    // gives 210. The division drops the remainder, so a move of 2 pixels changes nothing. The
    // result is held within 10 to 1000.
    nDistance = std::clamp((nStartY - y) / 3 + nDistanceStart, 10, 1000);
    return true;
}

// The step is 5 whatever the size of nDelta; only its sign matters, and zero counts as positive.
void CStudioCamera::Wheel(int32_t nDelta) { fTargetOffset += nDelta < 0 ? 5.0f : -5.0f; }

// ---- the progress wipe ----

void CStudioWipe::Start(uint64_t nNowMs) {
    // Starting again during a wipe goes back to the first band.
    m_bActive = true;
    m_nSteps = 0;
    m_nLastMs = nNowMs;
}

std::optional<int32_t> CStudioWipe::Step(uint64_t nNowMs, int32_t nTop, int32_t nHeight) {
    // A call that comes too early returns nothing and does not use up a band, so callers may
    // report progress as often as they like. Start sets the time as well, so the first band also
    // waits for kMinStepMs. After the last band each call returns nothing until the next Start.
    if (!m_bActive || nNowMs - m_nLastMs < kMinStepMs || m_nSteps >= kBands) return std::nullopt;
    m_nLastMs = nNowMs;
    return Edge(m_nSteps++, nTop, nHeight);
}

// ---- panel, dressing, state ----

void SetStudioPanel(IStudioPanel* pPanel) { g_pPanel = pPanel; }

// Hands back the previous function, so that a caller can reinstate it later.
StudioDialogFn SetStudioDialogs(StudioDialogFn fnDialogs) {
    return std::exchange(g_fnDialogs, std::move(fnDialogs));
}

void RunStudioDialog(EStudioDlg dlg) {
    // A copy, so that a dialog that changes the hooks does not pull the running one away.
    const StudioDialogFn fn = g_fnDialogs;
    // With no function set, the request is dropped silently.
    if (fn) fn(dlg);
}
IStudioPanel* StudioPanel() { return g_pPanel; }

// Created on the first call, which makes it independent of the order of static initialisation.
// StudioState works the same way.
CStudioDressing& StudioDressing() {
    static CStudioDressing dressing;
    return dressing;
}

CActStudioState& StudioState() {
    static CActStudioState state;
    return state;
}

const CStudioFolders& StudioFolders() { return g_folders; }

// strFolder must end in a backslash, because the pattern is joined straight onto it.
std::vector<std::string> FolderOutfits(const std::string& strFolder) {
    std::vector<std::string> files;
    DirToStrArray((strFolder + "*.outfit").c_str(), files, false);
    for (std::string& strName : files) {
        // Only the last extension is cut: "red.v2.outfit" becomes "red.v2".
        const size_t nDot = strName.rfind('.');
        if (nDot != std::string::npos) strName.resize(nDot);
    }
    return files;
}

// ---- the preview ----

bool WriteActorTemplateFile(CActor* pActor, const std::string& strPath,
                            std::span<const int32_t> except) {
    // An actor without a current template fails here, before the file is opened, so an existing
    // file keeps its content.
    CActorTemplates* pTemplates = pActor ? ActorsPort()->ActorTemplates(pActor) : nullptr;
    if (!pTemplates || !pTemplates->m_pCurrent) return false;
    std::string buffer(kTemplateFileMax, '\0');
    const int32_t nLength =
        pTemplates->m_pCurrent->WriteTextExcept(buffer.data(), buffer.size(), except);
    if (nLength < 0) return false;
    buffer.resize(size_t(nLength));
    // The first line is left out but its newline is kept: "head\nbody" is written as "\nbody". A
    // text without a newline produces an empty file and still counts as success.
    const size_t nNewline = buffer.find('\n');
    const std::string_view text =
        nNewline == std::string::npos ? std::string_view() : std::string_view(buffer).substr(nNewline);
    if (strPath.empty()) return false;
    platform::File file;
    if (!file.Open(HostOf(strPath).string(), platform::File::modeCreate | platform::File::modeWrite))
        return false;
    try {
        file.Write(text.data(), text.size());
        file.Close();
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// The port is told first, so that it does not hold a pointer to an actor that has just been
// released.
void StudioDropPreview() {
    CActStudioState& state = StudioState();
    if (!state.pPreview) return;
    ActorsPort()->SetPreviewActor(nullptr);
    state.pPreview.reset();
}

// The earlier preview is dropped before anything else, so a failure leaves no preview at all. The
// returned actor belongs to state.pPreview and must not be used after the next StudioDropPreview.
CActor* StudioMakePreview(bool bCopyTemplate) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    CActStudioState& state = StudioState();
    StudioDropPreview();
    CActor* pOwner = pActors->OwnerActor();
    if (!pOwner) return nullptr;
    state.pPreview = pActors->CreateActorForDesc(pActors->ActorDescOf(pOwner), kPreviewName);
    CActor* pPreview = state.pPreview.get();
    if (!pPreview) return nullptr;
    pActors->SetPreviewActor(pPreview);
    pActors->ActorMarkChanged(pPreview);
    pActors->ActorUpdateParts(pPreview, false, false);
    pActors->ActorSetVisible(pPreview, false, false);

    // Done before the writing, since WriteActorTemplateFile reads the owner's current template and
    // gives up without one.
    InstantiateTemplate(pOwner);
    WriteActorTemplateFile(pOwner, g_folders.strOwnerTpl);
    // Without the copy, the preview's template file keeps whatever it held before.
    if (bCopyTemplate) CopyWorkFile(g_folders.strOwnerTpl, g_folders.strPreviewTpl);

    CActorDesc* pDesc = pActors->ActorDescOf(pPreview);
    if (pDesc && (pDesc->m_dwFlags.load() & kActorDescFileBased) &&
        StudioDressing().fnRegisterActorTextures)
        StudioDressing().fnRegisterActorTextures(pPreview);

    state.preview.FromActor(pPreview);
    state.strSoul = pActors->ActorSoulName(pPreview);
    // A separate list, so that LeaveStudio can clear the preview's parts while the worn ones
    // remain.
    state.worn.m_pHead = AsmPartList::Copy(state.preview.m_pHead.get());

    // Taken once, so that the parts of both actors carry the same stamp even if the second changes
    // during the loop.
    const int32_t nNow = int32_t(std::time(nullptr));
    for (CActor* p : {pOwner, pPreview})
        for (ActorGD& gd : pActors->ActorPartGraphics(p)) gd.m_nHeader = nNow;
    return pPreview;
}

// ---- entering and leaving ----

int CreateStudio(CScene& scene) {
    CActStudioState& state = StudioState();
    // Entering again while inside counts as success and changes nothing.
    if (state.bInStudio) return 1;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    pShell->BeginBusy(ResText(kStrStudioBusy));

    // LeaveStudio decides from these two flags whether the old look comes back, so both are
    // cleared before ConvertOwner can set the second.
    state.bWorn = false;
    state.bConverted = false;
    const uint8_t zero[4] = {};
    RegPutBinary("Owner", "OwnerTplInfoSize", zero);
    RegPutString("Owner", "OwnerTplInfoTpl", "");

    if (const CRendererExports* pPlugin = RendererPlugin()) {
        // The view's values are the plug-in's; only the far plane goes.
        float afProj[4] = {};
        pPlugin->GetProjection(&afProj[0], &afProj[1], &afProj[2], &afProj[3]);
        pPlugin->SetProjection(afProj[0], afProj[1], afProj[2], FLT_MAX);
    } else {
        scene.m_adCurProjection[4] = kStudioNear;
        scene.m_adCurProjection[5] = kStudioFar;
        pShell->UpdateProjection();
    }
    RenderFull(scene);

    ConvertOwner(state);
    pSpaces->ShowShowcases(false);
    // Cleared after ConvertOwner, so that the switch to a default file cannot count as a
    // modification.
    state.bModified = false;

    // Restored explicitly on both ways out: after the last render on success, and in the handler
    // when something throws.
    CSceneEntryGuards guards(scene);
    try {
        scene.LeaveSpace();
        SceneLocation().strSpaceName = kStudioSpace;
        pSpaces->WatchSpaceFolder("");
        scene.BuildStudioRoom();

        CSceneLocation& loc = SceneLocation();
        // The studio is not one of the spaces, so path, space and id are emptied. The text is
        // derived from the cleared id so that the two agree.
        loc.nCurrentPathAtom = 0;
        loc.pCurrentSpace = nullptr;
        loc.current = platform::GUID{};
        loc.strCurrent = platform::GuidToText(loc.current);
        // The steps below place and scale the owner, so one is created first if none exists.
        if (!pActors->OwnerActor()) pActors->OwnerCreateActor();
        if (CActor* pOwner = pActors->OwnerActor()) pActors->ActorResetScales(pOwner);
        pActors->OwnerGoToEntry();
        pActors->OwnerFindRegion(1);
        pShell->UpdateMainCaption();
        if (const CRendererExports* pPlugin = RendererPlugin()) {
            const float afDown[3] = {0.0f, -1.0f, 0.0f};
            pPlugin->SetLighting(afDown, kPluginOwnColour, kPluginOwnColour, 1);
        }

        scene.m_bEnteredOnce = true;
        // Set before the panel and the script functions run, so that code called from them already
        // finds the studio entered.
        state.bInStudio = true;
        pSpaces->UpdateRoomsWnd();

        pActors->SetFollowCamera(kStudioFollowHeading, kStudioFollowSetting);
        // The switch must not glide the camera in from the last space.
        const double dCamMove = SceneState().dCamMove;
        // A zero move time makes the camera jump. The saved value goes back right after the
        // switch, so later moves glide as before.
        SceneState().dCamMove = 0.0;
        scene.SetOwnerStageMode(true, kStudioStageType, false, -1, true);
        SceneState().dCamMove = dCamMove;
        pShell->FrameBarCameraChanged();
        pShell->EnableFrameBarCamera(false);

        RenderFull(scene);
        guards.Restore();

        pShell->ShowRightPane(2);
        // Must be read before the next line hides the pane; LeaveStudio uses it to put the pane
        // back as it was.
        state.bChatPaneWasShown = pShell->ChatPaneShown();
        pShell->ShowChatPane(false);
        if (g_pPanel) g_pPanel->Enter();
        CallIfDefined("__InitializeActorStudioPanel");
        // LeaveStudio runs the counterpart, "Cam()".
        RunScriptText("CamClose()");
        pShell->UpdateMainCaption();
        pShell->EndBusy();
        return 1;
    } catch (...) {
        DebugLogText("C ActStudioEnter\n");
        pShell->EndBusy();
        guards.Restore();
        return 0;
    }
}

int LeaveStudio(CScene&) {
    CActStudioState& state = StudioState();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::shared_ptr<IShellPort> pShell = ShellPort();
    EndCompositionRecording();
    // The order of the tests matters: a converted look that was never worn is replaced by the old
    // one, and the last actor is not written even if bModified is set. Otherwise it is written
    // only after a modification, with a worn list present and a writer installed.
    if (!state.bWorn && state.bConverted)
        pActors->OwnerSetActorDesc(state.strConvTemplate, state.strConvOutfit, state.strConvSoul);
    else if (state.bModified && state.worn.m_pHead && StudioDressing().fnWriteLastActor)
        StudioDressing().fnWriteLastActor();
    state.preview.Clear();
    // While the program is closing, the panel and panes are left alone; the script function and
    // the flag below are still handled.
    if (!pShell->ProgramExiting()) {
        if (g_pPanel) g_pPanel->Leave();
        pShell->ShowRightPane(0);
        pShell->ShowChatPane(state.bChatPaneWasShown);
        RunScriptText("Cam()");
        pShell->EnableFrameBarCamera(true);
        SpacesPort()->ShowShowcases(true);
    }
    CallIfDefined("__InitializeMainPanel");
    state.bInStudio = false;
    return 1;
}

void StudioLeaveCommand(CScene& scene) {
    // Stopped first, so that a delayed outfit choice does not fire while the scene is changing.
    if (g_pPanel) g_pPanel->StopOutfitTimer();
    scene.EnterLastLocation(nullptr);
}

void RefreshStudioPreview() {
    if (g_pPanel) g_pPanel->RebuildPreview();
}

void StudioProgress(int32_t nStep) {
    if (g_pPanel) g_pPanel->ProgressWipe(nStep);
}

int StudioContextMenu(CScene&, int32_t x, int32_t y) {
    // Static, so that the pointer given to the menu host stays valid after this function returns.
    static CStudioMenuSink sink;
    std::shared_ptr<IToolkitPort> pToolkit = ToolkitPort();
    // The 3-D view's menu: the host hands the choice to the sink.
    if (!pToolkit->PopupMenuBegin(&sink, kMenuSinkView)) return 0;
    // The position comes in client coordinates and is converted in place, because the menu is
    // tracked on the screen.
    ShellPort()->ClientToScreen(x, y);
    pToolkit->PopupMenuAddItemRes(kStrStudioNextCamera, kStrStudioNextCamera, false, false);
    return pToolkit->PopupMenuTrack(x, y);
}

int EnterOrLeaveStudio(bool bEnter) {
    CScene* pScene = TheScene();
    if (!pScene) return 0;
    if (bEnter) return CreateStudio(*pScene);
    // Leaving when the studio was not entered answers 0 and does not touch the location.
    if (!StudioState().bInStudio) return 0;
    StudioLeaveCommand(*pScene);
    return 1;
}

void StudioModuleInit() {
    // The hook looks at g_pPanel on each call instead of capturing it, so it can be installed
    // before a panel exists and follows a later change of panel.
    SetAsmProgressHook([] {
        if (g_pPanel) g_pPanel->ProgressWipe(1);
    });
}

// Answers 1 when the temp folder is private and 0 when it is not; the actor and outfit folders and
// the outfit list are set up in both cases.
int ActorFoldersInit() {
    const std::string strBase = BaseFolderText();
    g_folders.strActors = strBase + "Actors\\";
    g_folders.strLast = g_folders.strActors + "Last\\";
    g_folders.strOutfits = strBase + "Outfits\\";
    g_folders.strTextures = StudioTextureFolder();
    const std::string strTemp = strBase + "Temp\\";
    g_folders.strCurrentActor = strTemp + "current.actor";
    g_folders.strPreviewTpl = strTemp + "preview.tpl";
    g_folders.strOwnerTpl = strTemp + "owner.tpl";
    g_folders.strThumb = strTemp + "thumb.bmp";
    for (const std::string* p : {&g_folders.strActors, &g_folders.strLast, &g_folders.strOutfits})
        CreatePathFolders(p->c_str());
    uint32_t nError = 0;
    const bool bPrivate = platform::EnsurePrivateFolder(HostOf(strTemp), &nError);
    if (bPrivate) {
        CreatePathFolders(g_folders.strTextures.c_str());
    } else {
        // Nothing is written where someone else could read it or plant a link.
        DebugLogF("F ActorFoldersInit private temp %u\n", nError);
        // An empty path switches the work files off: WriteActorTemplateFile and CopyWorkFile both
        // return false for it.
        g_folders.strCurrentActor.clear();
        g_folders.strPreviewTpl.clear();
        g_folders.strOwnerTpl.clear();
        g_folders.strThumb.clear();
    }

    CActStudioState& state = StudioState();
    // Assigned and not appended, so a second call starts a fresh list. Entry 0 is the root folder
    // itself, and its subfolders follow.
    state.outfitNames = {"Outfits"};
    state.outfitPaths = {g_folders.strOutfits};
    AddOutfitSubfolders(g_folders.strOutfits, state);

    // Work files left from an earlier run are removed, so that old templates are not taken for
    // current ones.
    for (const std::string* p :
         {&g_folders.strCurrentActor, &g_folders.strPreviewTpl, &g_folders.strOwnerTpl})
        if (!p->empty()) DeleteWorkFile(*p);
    return bPrivate ? 1 : 0;
}

int StudioModuleExit() {
    // LeaveStudio clears only the preview's parts, so the worn list lives until here.
    StudioState().worn.Clear();
    return 1;
}
