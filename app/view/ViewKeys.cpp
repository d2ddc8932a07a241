/*
 * Turns the 3-D view's key messages into avatar moves, camera changes, script hooks, self actions
 * and chat input. The handlers reach scripts, chat and the desktop through Keys(), which gives
 * either the services set from outside or CViewKeyServices, while avatar, camera and scene state
 * is used directly. An inactive scene stops plain keys and characters before they have an effect.
 * Alt keys take their own path: PreTranslateMessage checks the setting, then HandleAltKey asks the
 * script hook before it looks in m_anSelfActions. LoadSelfActionAccel must have filled that table
 * for the Alt letters to do anything.
 */
#include "app/view/ViewKeys.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "app/view/TessarandView.h"
#include "app/view/ViewMove.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "platform/desktop/Launcher.h"
#include "platform/storage/RegistryStore.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "spaces/vhcall/VhHooks.h"
#include "ui/toolkit/controls/ChatEntry.h"

namespace {

// A function-local static is built at its first use, so a keyboard may be installed even while
// other globals are still being initialised.
ViewKeyStateFn& KeyState() {
    static ViewKeyStateFn fn;
    return fn;
}

constexpr const char* kAccelHook = "__AccelHook";
constexpr const char* kFKeyHook = "__FKeyHook";
constexpr const char* kSteadyCam = "Fairy_SteadyCam";
// The source name the self-action table's failure is reported with.
constexpr const char* kViewSource = "virhovw.cpp";
// Function keys are numbered in a row from F1, so key n is kVkFirstFunction + n - 1: F7 is 0x70 +
// 6 = 0x76.
constexpr uint32_t kVkF2 = kVkFirstFunction + 1;
constexpr uint32_t kVkF5 = kVkFirstFunction + 4;
constexpr uint32_t kVkF7 = kVkFirstFunction + 6;
constexpr uint32_t kVkF8 = kVkFirstFunction + 7;
constexpr uint32_t kVkF12 = kVkFirstFunction + 11;
// These are separate bits, so the F-key hook gets 12 when Shift and Ctrl are both held.
constexpr int32_t kShiftFlag = 4;
constexpr int32_t kCtrlFlag = 8;

// A routine's atom when the store has it as a FUNCTION; 0 otherwise.
uint32_t DefinedRoutine(const char* pszName) {
    // Atom 0 stands for no routine. It is also the answer when there is no script store, so
    // callers need a single test.
    const uint32_t nAtom = Symbols.Find(pszName);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return nAtom && pStore && pStore->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// Gives false for atom 0 without entering the interpreter. The inactive warning and the Esc hook
// rely on this: with no routine set they do nothing. An empty argument list is passed as a null
// pointer with count 0.
bool CallAtom(uint32_t nAtom, const std::vector<CPoly>& args, CPoly& result) {
    return nAtom != 0 && SimCallFunction(nAtom, result, uint32_t(args.size()),
                                         args.empty() ? nullptr : args.data(),
                                         CurrentRuntimeThread()) != 0;
}

class CViewKeyServices : public IViewKeyServices {
public:
    bool SceneInactive() override { return UIInactive().m_bScene; }
    void RunInactiveWarning() override {
        CPoly result;
        CallAtom(UIInactive().m_nWarnFunc, {}, result);
    }
    void CloseMediaAudio() override { CDAudioClose(); }
    void RunEscHook() override {
        CPoly result;
        CallAtom(VhHookRoutine(EVhHook::Esc), {}, result);
    }
    // The main frame's chat entry line is open while its pane is shown.
    bool ChatEntryOpen() override {
        return ShellPort()->ChatPaneShown() && WindowsPort()->TextEntryHeight() > 0;
    }
    void PostToChatEntry(bool bChar, uint32_t nKey) override {
        WindowsPort()->TextEntryPostKey(bChar, nKey);
    }
    void PostCommand(uint32_t nCommand) override { ShellPort()->PostCommand(nCommand); }
    void ChatSayText(const std::string& strLine) override { ShellPort()->HandleChatLine(strLine); }
    void BeginChatEntry(uint32_t nChar) override { ::BeginChatEntry(nChar); }
    // Both an undefined routine and a failed call come back as nullopt, so a caller can't tell
    // them apart; HookTrue takes either as "not handled".
    std::optional<CPoly> CallRoutine(const char* pszName,
                                     const std::vector<int32_t>& args) override {
        const uint32_t nAtom = DefinedRoutine(pszName);
        if (!nAtom) return std::nullopt;
        std::vector<CPoly> polys;
        for (int32_t n : args) polys.push_back(CPoly::Int(n));
        CPoly result;
        if (!CallAtom(nAtom, polys, result)) return std::nullopt;
        return result;
    }
    void ReportHookType(CPoly& result) override { result.TypeError(kPolyBool | kPolyMaskNil); }
    void RunSelfAction(uint32_t nAtom) override { OwnerRunInteraction(nAtom, nullptr); }
    void ApplyExpression(int32_t nExpression) override { OwnerApplyExpression(nExpression); }
    // Without an owner the count is 0, which makes HandleAltKey turn down the digits 1 to 9.
    int32_t ExpressionCount() override {
        const CActor* pOwner = OwnerActor();
        return pOwner ? pOwner->m_nMaxExpr.Load() : 0;
    }
    bool Visiting() override { return PeerPort()->Visiting(); }
    std::optional<std::string> SelectedFile() override {
        const CScene* pScene = TheScene();
        int32_t nKind = 0;
        void* pObject = pScene ? pScene->SelectedObject(nKind) : nullptr;
        // The picked object comes as a void pointer, which carries no type. The kind must
        // therefore be tested before the cast to CPolyGroup; only after that can dynamic_cast find
        // out whether the group is a thing.
        if (!pObject || nKind != kPickGroup) return std::nullopt;
        // Only a thing has a file.
        auto* pThing = dynamic_cast<CThingBase*>(static_cast<CPolyGroup*>(pObject));
        if (!pThing) return std::nullopt;
        std::string strPath = pThing->FilePath();
        if (strPath.empty()) return std::nullopt;
        return strPath;
    }
    uint32_t StartProgram(const std::vector<std::string>& args) override {
        return platform::StartProgram(args);
    }
    bool ShowInFileManager(const std::string& strPath) override {
        return platform::ShowInFileManager(strPath);
    }
};

// False without a scene or while the room camera is off, whatever camera kind is stored.
bool StageType(int32_t nType) {
    const CScene* pScene = TheScene();
    return pScene && pScene->m_bRoomCamera && pScene->m_nCameraKind == nType;
}

// Keeps control characters such as Tab, Backspace and Esc, and 0x7F, from opening a chat entry.
// Codes above 0x7F count as printable.
bool IsPrintable(uint32_t nChar) { return nChar >= 0x20 && nChar != 0x7F; }

}  // namespace

void SetViewKeyState(ViewKeyStateFn fn) { KeyState() = std::move(fn); }

// An empty std::function throws when called, so it is tested first; with no keyboard installed the
// key counts as not held.
bool ViewKeyHeld(uint32_t nVirtualKey) {
    const ViewKeyStateFn& fn = KeyState();
    return fn && fn(nVirtualKey);
}

std::unique_ptr<IViewKeyServices> MakeViewKeyServices() {
    return std::make_unique<CViewKeyServices>();
}

// The line is split before the path goes in, so blanks in the path can't make new arguments: edit
// "-f %s" with C:\My Docs\a.txt gives two arguments, edit and -f C:\My Docs\a.txt.
std::vector<std::string> F2Command(const std::string& strCommandLine, const std::string& strPath) {
    std::vector<std::string> args = platform::SplitCommandLine(strCommandLine);
    for (std::string& strArg : args) {
        std::string strOut;
        size_t nFrom = 0;
        // The search runs over the original argument and goes on behind each "%s", so a "%s"
        // within the path is not replaced again. For a%sb%s and path P, strOut grows from aP to
        // aPbP, and the rest from position 6 is empty.
        for (size_t nAt; (nAt = strArg.find("%s", nFrom)) != std::string::npos; nFrom = nAt + 2)
            strOut += strArg.substr(nFrom, nAt - nFrom) + strPath;
        strArg = strOut + strArg.substr(nFrom);
    }
    return args;
}

// Only the first character counts, in either case: "wave" and "W" both give 'W' - 'A' = 22.
int32_t SelfActionSlot(const std::string& strValueName) {
    if (strValueName.empty()) return -1;
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 0x7F can have.
    const int c = std::toupper(static_cast<unsigned char>(strValueName[0]));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// ---- the view's members ----

IViewKeyServices& CTessarandView::Keys() {
    // Services set from outside win. The view's own are made at the first call that needs them and
    // then kept, so references handed out stay valid between key handlers.
    if (m_pKeys) return *m_pKeys;
    if (!m_pOwnKeys) m_pOwnKeys = MakeViewKeyServices();
    return *m_pOwnKeys;
}

void CTessarandView::LoadSelfActionAccel() {
    // Clearing comes first, so letters without a stored value, and the whole table after a failed
    // key, hold 0, which HandleAltKey reads as no action.
    m_anSelfActions.fill(0);
    platform::CRegKey key;
    const std::string strKey = RegBasePath() + "\\" + kSelfActionAccelKey;
    if (key.Create(platform::ERegRoot::CurrentUser, strKey, kRegKeyClass) !=
        platform::ERROR_SUCCESS) {
        AppError(kViewSource, __LINE__, kErrorSelfActionKey);
        return;
    }
    std::string strName;
    platform::CRegValue value;
    // The enumeration gives the names; the action text is then read by name through the product
    // settings, with kSelfActionDefault as the fallback. Skipped names still advance the index.
    // When two names start with the same letter, the one listed later takes the slot.
    for (uint32_t i = 0; key.EnumValue(i, strName, value) == platform::ERROR_SUCCESS; ++i) {
        if (strName.size() > kSelfActionNameMax) continue;
        const int32_t nSlot = SelfActionSlot(strName);
        if (nSlot < 0) continue;
        const std::string strAction =
            RegGetProductString(kSelfActionAccelKey, strName, kSelfActionDefault);
        m_anSelfActions[size_t(nSlot)] = uint16_t(Symbols.Add(strAction.c_str()));
    }
}

// Only a boolean true counts as handled. A missing result and nil are quietly false; a value of
// another type, an integer 1 for example, is reported as a type error and is false too.
bool CTessarandView::HookTrue(std::optional<CPoly> result) {
    if (!result) return false;
    if (result->Tag() == kPolyBool) return result->Word() != 0;
    if (!result->IsNil()) Keys().ReportHookType(*result);
    return false;
}

// Returning false lets the key go on to its usual handling. The setting is asked for at each Alt
// key-down, and its default of "0" leaves the shortcuts off.
bool CTessarandView::PreTranslateMessage(bool bSysKeyDown, uint32_t nKey, uint32_t nFlags) {
    if (!bSysKeyDown || RegGetString("Settings", "AltShortcuts", "0") != "1") return false;
    return HandleAltKey(nKey, nFlags) != 0;
}

int CTessarandView::HandleAltKey(uint32_t nKey, uint32_t nFlags) {
    IViewKeyServices& keys = Keys();
    // The hook comes before the built-in shortcuts, so a script can take over a letter or digit by
    // returning true. It runs only when the key data says Alt was held.
    if ((nFlags & kKeyAltContext) &&
        HookTrue(keys.CallRoutine(kAccelHook, {int32_t(nKey)})))
        return 1;
    if (nKey >= 'A' && nKey <= 'Z') {
        const uint16_t nAtom = m_anSelfActions[nKey - 'A'];
        // An empty slot returns 0, so Alt with an unassigned letter remains free for others.
        if (!nAtom) return 0;
        keys.RunSelfAction(nAtom);
        return 1;
    }
    if (nKey >= '1' && nKey <= '9') {
        const int32_t nExpression = int32_t(nKey - '0');
        // Expressions count from 1, so the digit is used as it is: with 5 expressions Alt+5 is
        // applied and Alt+6 is passed on.
        if (nExpression > keys.ExpressionCount()) return 0;
        keys.ApplyExpression(nExpression);
        return 1;
    }
    return 0;
}

int CTessarandView::OnFunctionKey(int32_t nKey) {
    // Either source is enough for Shift: the flag OnKeyDown keeps, or the installed keyboard.
    const int32_t nFlags = (m_bShift || ViewKeyHeld(kVkShift) ? kShiftFlag : 0) |
                           (CtrlHeld() ? kCtrlFlag : 0);
    return HookTrue(Keys().CallRoutine(kFKeyHook, {nKey, nFlags})) ? 1 : 0;
}

// Audio and hook come first and run even while the chat entry is open. An open entry then takes
// the Esc for itself, and neither the frame's command nor the teleport follows.
void CTessarandView::EscapeKey() {
    IViewKeyServices& keys = Keys();
    keys.CloseMediaAudio();
    keys.RunEscHook();
    if (keys.ChatEntryOpen()) {
        keys.PostToChatEntry(false, kVkEscape);
        return;
    }
    keys.PostCommand(kEscCommand);
    CActor* pOwner = OwnerActor();
    if (!pOwner || !m_services.RoomShown()) return;
    CVector pos;
    float fRotX = 0.0f, fRotY = 0.0f;
    {
        // The pose is copied under the owner's read lock, so position and angles belong together.
        // The scope ends before OwnerTeleportTo, which is thus called without this lock; it sends
        // the owner to the x and z it already has.
        CReadGuard guard(pOwner->m_lock);
        pos = pOwner->m_vPos;
        fRotX = pOwner->m_fRotX;
        fRotY = pOwner->m_fRotY;
    }
    OwnerTeleportTo(pos.x, pos.z, fRotX, fRotY);
}

// Expects one of the four keys OnKeyDown passes on, so the default case is Delete. Distance moves
// in steps of 5 and stops at its bounds, while the angle wraps round. The new values stay in the
// shared follow camera even when there is no owner to place it for.
void CTessarandView::FollowCameraKey(uint32_t nKey) {
    CFollowCamera& cam = FollowCamera();
    switch (nKey) {
        case kVkPrior:
            cam.fDistance = std::min(cam.fDistance + 5.0f, kFollowElevationMax);
            break;
        case kVkNext:
            cam.fDistance = std::max(cam.fDistance - 5.0f, FollowSettings().fLowerBound);
            break;
        case kVkInsert:
            cam.fAngle = WrapAzimuth(cam.fAngle - kFollowAzimuthStep);
            break;
        default:
            cam.fAngle = WrapAzimuth(cam.fAngle + kFollowAzimuthStep);
            break;
    }
    if (CActor* pOwner = OwnerActor()) pOwner->PlaceFollowCamera(true);
}

// Steps through the room's cameras in a ring and draws the result at once. For a jump dCamMove is
// 0 during both SetCamera and Render.
void CTessarandView::CameraKey(bool bPrevious, bool bJump) {
    CScene* pScene = TheScene();
    const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    if (!pRoom || pRoom->m_nCameras <= 0) return;
    CSceneState& state = SceneState();
    const double dCamMove = state.dCamMove;
    try {
        if (bJump) state.dCamMove = 0.0;
        const int32_t nCount = pRoom->m_nCameras;
        const int32_t nCurrent = pScene->m_nCurCamera;
        int32_t nNext = 0;
        // A current index outside the list is handled like an end of the ring. With 3 cameras,
        // previous goes 2, 1, 0, 2 and next goes 0, 1, 2, 0; from -1 they give 2 and 0.
        if (bPrevious)
            nNext = nCurrent > 0 && nCurrent < nCount ? nCurrent - 1 : nCount - 1;
        else
            nNext = nCurrent >= 0 && nCurrent + 1 < nCount ? nCurrent + 1 : 0;
        pScene->SetCamera(nNext, false, true);
        pScene->Render(0);
    } catch (...) {
        m_services.Trace("C VK_F7\n");
    }
    // The catch above lets nothing out, so this line is reached after a failure too and a jump
    // can't leave dCamMove at 0.
    state.dCamMove = dCamMove;
}

void CTessarandView::F2Key() {
    IViewKeyServices& keys = Keys();
    if (keys.Visiting()) return;
    const std::optional<std::string> strPath = keys.SelectedFile();
    if (!strPath) return;
    const std::string strCommand = RegGetString("Settings", "F2String", "");
    // With no command set, the file is shown in the file manager instead. A command of nothing but
    // blanks is not empty here, and a split without arguments starts nothing.
    if (strCommand.empty()) {
        keys.ShowInFileManager(*strPath);
        return;
    }
    const std::vector<std::string> args = F2Command(strCommand, *strPath);
    if (!args.empty()) keys.StartProgram(args);
}

// Moves and turns need a shown room, and the moves share one time stamp taken at the start. Page
// Up and Page Down steer the follow camera while the chase camera is on and zoom otherwise; Insert
// and Delete have no effect outside it.
void CTessarandView::OnKeyDown(uint32_t nKey, uint32_t, uint32_t) {
    IViewKeyServices& keys = Keys();
    if (keys.SceneInactive()) return;
    const uint32_t nTime = m_services.Now();
    const bool bRoom = m_services.RoomShown();
    switch (nKey) {
        case kVkBack:
            if (bRoom) TurnAround(nTime);
            break;
        case kVkShift:
            m_bShift = true;
            break;
        case kVkEscape:
            EscapeKey();
            break;
        case kVkPrior:
        case kVkNext:
            if (StageType(kStageChase))
                FollowCameraKey(nKey);
            else
                Zoom(nKey == kVkPrior);
            break;
        case kVkEnd:
        case kVkHome:
            if (bRoom) SideStep(nTime, nKey == kVkEnd);
            break;
        case kVkLeft:
            if (bRoom) TurnLeft(nTime);
            break;
        case kVkUp:
            if (bRoom) StepForward(nTime);
            break;
        case kVkRight:
            if (bRoom) TurnRight(nTime);
            break;
        case kVkDown:
            if (bRoom) StepBackward(nTime);
            break;
        case kVkInsert:
        case kVkDelete:
            if (StageType(kStageChase)) FollowCameraKey(nKey);
            break;
        case kVkF2:
            F2Key();
            break;
        case kVkF5:
            keys.CallRoutine(kSteadyCam, {});
            break;
        case kVkF7:
            // Ctrl chooses the previous camera instead of the next, and Shift makes the change a
            // jump; the two can be combined.
            CameraKey(CtrlHeld(), m_bShift || ViewKeyHeld(kVkShift));
            break;
        case kVkF8:
            SceneSnapshot(nullptr, 0, 0, 0, 0, 0, 0);
            break;
        case kVkF12:
            if (CScene* pScene = TheScene()) pScene->OtherView(nullptr);
            break;
        default:
            break;
    }
}

void CTessarandView::OnKeyUp(uint32_t nKey, uint32_t, uint32_t) {
    IViewKeyServices& keys = Keys();
    if (keys.SceneInactive()) {
        // The warning runs on release, not on press, because a held key repeats its key-down and
        // would run the routine again and again.
        keys.RunInactiveWarning();
        return;
    }
    if (nKey == kVkShift) m_bShift = false;
}

// True means the character is used up, which includes characters typed while the scene is
// inactive. Enter is let through although it is a control character, because it sends the chat
// line.
bool CTessarandView::OnChar(uint32_t nChar, uint32_t, uint32_t) {
    IViewKeyServices& keys = Keys();
    if (keys.SceneInactive()) return true;
    if (nChar != '\r' && !IsPrintable(nChar)) return false;
    // An open entry gets Enter as well as text. With the entry closed, Enter says the empty line
    // and a printable character becomes the first one of a new entry.
    if (keys.ChatEntryOpen()) {
        keys.PostToChatEntry(true, nChar);
        return true;
    }
    if (nChar == '\r')
        keys.ChatSayText("");
    else
        keys.BeginChatEntry(nChar);
    return true;
}
