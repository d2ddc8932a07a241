/*
 * Gives scripts their user-interface functions: tool windows, spaces, actors, styles, menus,
 * dialogs, showcases, highlights and the sprite panel. UIFuncInit registers the two function
 * tables and their constants; a script call then enters a handler, which turns its CPoly arguments
 * into plain values, crosses to the main thread through OnMain to use one of the ports, and turns
 * the answer back into a CPoly. Script functions called from here run on the calling script
 * thread. The showcase lists, the inactive flags, the recording state and the balloon colours live
 * in this module and are read elsewhere through the accessors near the end.
 */
#include "script/sysfuncs/shell/UISysfuncs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/crypto/Guid.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"
#include "script/sysfuncs/shell/UIHighlight.h"

namespace {

// ---- module state ----

std::vector<std::string> g_showcaseNames;
// Runs parallel to g_showcaseNames: the same index names one showcase type in both, and that index
// is the number scripts hold. Entries are added or renamed but not removed, as a removal would
// shift the numbers already handed out.
std::vector<std::string> g_showcasePaths;
// Written by UIPutInfo and read through UIInactive(). The flags are stored inverted to an
// "enabled" state: TRUE means the part does not respond.
CUIInactive g_inactive;
// Set up by SetRecordFolder. FrameRecording() hands it out for writing, so the counter can move on
// outside this module.
CFrameRecording g_recording;

// Red sits in the lowest byte and blue in the third, so Rgb(255, 0, 128) is 0x8000FF. The channels
// are not masked and must stay within 0 to 255, or they spill into the next one.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t kDark = Rgb(10, 10, 10);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
// Dark text is 10, 10, 10: pixels of 0 are left out when a balloon is copied.
std::array<uint32_t, kBalloonColors> g_balloonText = {
    kDark,  kWhite, kDark,  kDark,  kDark,  kWhite, kDark,  kWhite,
    kDark,  kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kDark};
// Shares its index with g_balloonText, so the two tables have to be changed together to keep texts
// readable: scheme 1 is white on 0, 0, 255, scheme 3 is dark on 255, 255, 0.
std::array<uint32_t, kBalloonColors> g_balloonBox = {
    Rgb(255, 255, 255), Rgb(0, 0, 255),     Rgb(0, 255, 0),   Rgb(255, 255, 0),
    Rgb(0, 255, 255),   Rgb(128, 0, 64),    Rgb(173, 173, 173), Rgb(0, 0, 128),
    Rgb(255, 0, 128),   Rgb(0, 128, 0),     Rgb(128, 0, 0),   Rgb(0, 128, 128),
    Rgb(128, 0, 128),   Rgb(128, 128, 0),   Rgb(128, 128, 128), Rgb(64, 255, 255)};

// Lies above the 24 bits that three byte channels fill, so it differs from every colour Rgb makes
// out of them; UIGetBalloonColor answers it for an index out of range.
constexpr uint32_t kNoBalloonColor = 0x2000000;

// ---- helpers ----

// A BOOL argument given as another type counts as FALSE.
bool IsTrue(const CPoly& v) { return v.Tag() == kPolyBool && v.Word() != 0; }
// The default stands in for Nil alone. An INT 1 gives false even when the default is true, because
// IsTrue accepts nothing but a BOOL.
bool BoolOr(const CPoly& v, bool bDefault) { return v.IsNil() ? bDefault : IsTrue(v); }
// Copies by length, so zero bytes inside the text survive, and the copy no longer depends on the
// script's string while the main thread works with it.
std::string Text(const CPoly& v) {
    CStringSpan span = v.AsStringSpan();
    return std::string(span.m_pChars, span.m_nLength);
}
// Keeps "no text" apart from "empty text": Nil or a number gives nullopt, an empty STRING gives an
// empty string. Handlers use it for arguments that may be left out.
std::optional<std::string> OptText(const CPoly& v) {
    if (v.Tag() != kPolyString) return std::nullopt;
    return Text(v);
}
CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// Runs fn on the main thread (waiting from another thread) and answers its result; none when the
// shut-down closed the queue first.
template <class R, class Fn>
R OnMain(R none, Fn&& fn) {
    // The lambda can capture by reference because UIFuncRunOnMain comes back after fn has run or
    // has been dropped; in the second case result still holds none.
    R result = none;
    UIFuncRunOnMain([&] { result = fn(); });
    return result;
}

// For arguments that receive results. Null means the type error has been reported already, so a
// handler just answers its failure value. The element count is not looked at here: each caller
// compares it with 2 before it touches the elements.
ArrayHead* ArrayArg(SysfuncHandler pHandler, CPoly* pArgs, uint32_t nArgs, uint32_t nIndex) {
    if (pArgs[nIndex].Tag() == kPolyArray) return pArgs[nIndex].Head();
    SysfuncArgTypeError(pHandler, pArgs, nArgs);
    return nullptr;
}

// Elements 1 and 2 become INT x and y.
void PutPoint(ArrayHead* pHead, CUIPoint p) {
    // The elements count from 0 here. The caller must have checked that the array holds at least
    // two.
    pHead->m_pElements[0] = CPoly::Int(p.x);
    pHead->m_pElements[1] = CPoly::Int(p.y);
}

// ---- tool windows ----

// Without an argument reports whether the window is open; otherwise opens, destroys or
// activates it as wanted and answers the state before.
CPoly Toggle(EUIToolWnd wnd, const CPoly& on, const char* pszSetting) {
    // The state is read and changed within one main-thread call, so no other main-thread work
    // comes between the test and the action. With a closed window TRUE opens it and answers FALSE;
    // with an open one TRUE brings it forward and answers TRUE.
    return OnMain(CPoly::Bool(0), [&] {
        auto shell = ShellPort();
        const bool bOpen = shell->ToolWndIsOpen(wnd);
        if (on.IsNil()) return Bool(bOpen);
        const bool bWanted = IsTrue(on);
        // Stored even when the window is already as wanted, so the setting follows the script's
        // last wish. A null pszSetting, as the painter passes, stores nothing.
        if (pszSetting) RegPutString("Settings", pszSetting, bWanted ? "1" : "0");
        if (bWanted != bOpen)
            shell->ToolWndOpenClose(wnd, bWanted);
        else if (bWanted)
            shell->ToolWndActivate(wnd);
        return Bool(bOpen);
    });
}

CPoly SfUIXferMon(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Toggle(EUIToolWnd::XferMon, pArgs[0], "XferMon");
}
CPoly SfUIHouse(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Toggle(EUIToolWnd::House, pArgs[0], "HouseWnd");
}
CPoly SfUIPainter(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // While visiting, the painter is neither opened nor closed, and its state is not reported
    // either: the answer is FALSE with any argument. During the shut-down OnMain gives false here,
    // and Toggle then answers FALSE by the same path.
    if (OnMain(false, [] { return PeerPort()->Visiting(); })) return CPoly::Bool(0);
    return Toggle(EUIToolWnd::Painter, pArgs[0], nullptr);
}

// ---- spaces ----

CPoly SfUICreateSpace(RuntimeThread&, CPoly*, uint32_t) {
    // The whole sequence runs as one main-thread call, and each return leaves the steps done so
    // far in place: cancelling the room choice writes nothing, while declining to leave keeps the
    // new record. The script gets TRUE in all these cases, so the answer does not tell whether a
    // space was made.
    UIFuncRunOnMain([] {
        auto spaces = SpacesPort();
        const std::string strGuid = platform::GuidToText(platform::NewGuid());
        std::optional<CRoomChoice> choice = spaces->RoomChoiceDlg(strGuid);
        if (!choice) return;
        // Written before the space can be entered, since EnterSpace is given nothing but the GUID.
        spaces->WriteSpaceRecord(strGuid, *choice);
        spaces->HouseInfoPage();
        // A missing setting counts as "1" and enters the space; any other stored text, such as "0"
        // or an empty one, stops after the record and the house page.
        if (RegGetString("Settings", "EnterCreatedSpace", "1") != "1") return;
        if (!spaces->RemoteLeaveQuestion()) return;
        spaces->EnterSpace(strGuid);
    });
    return CPoly::Bool(1);
}

CPoly SfUIRoomsCSUpdate(RuntimeThread&, CPoly*, uint32_t) {
    // Passes on the page's own answer; FALSE also when the shut-down kept it from opening.
    return Bool(OnMain(false, [] { return SpacesPort()->HouseInfoPage(); }));
}

// ---- actors ----

CPoly SfUIBodyshop(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // The array serves as input and output: its first two elements preselect template and outfit,
    // and the choice is written back over them. Elements that are not STRINGs count as empty text.
    // When the dialog is cancelled the array keeps its old contents and the answer is FALSE.
    ArrayHead* pHead = ArrayArg(SfUIBodyshop, pArgs, nArgs, 0);
    if (!pHead || pHead->m_nCount < 2) return CPoly::Bool(0);
    const std::string strTemplate = OptText(pHead->m_pElements[0]).value_or("");
    const std::string strOutfit = OptText(pHead->m_pElements[1]).value_or("");
    std::optional<std::pair<std::string, std::string>> chosen;
    UIFuncRunOnMain([&] { chosen = ActorsPort()->ActorChoiceDlg(strTemplate, strOutfit); });
    if (!chosen) return CPoly::Bool(0);
    // The array stays reachable through the argument while the strings are made.
    CPoly name = sim::NewStringCopy(thread, chosen->first.data(), uint32_t(chosen->first.size()));
    // The head is fetched again through pArgs after each string is made, and the first string is
    // stored before the second is made, so that it hangs on the array and not just on a local
    // variable. Keep this order.
    pArgs[0].Head()->m_pElements[0] = name;
    CPoly outfit = sim::NewStringCopy(thread, chosen->second.data(), uint32_t(chosen->second.size()));
    pArgs[0].Head()->m_pElements[1] = outfit;
    return CPoly::Bool(1);
}

// ---- style ----

CPoly SfUILoadStyle(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The optional owns the text that pszName points into, so it has to live until OnMain returns.
    // A left-out name reaches the toolkit as null, an empty STRING as a pointer to empty text.
    std::optional<std::string> name = OptText(pArgs[0]);
    const char* pszName = name ? name->c_str() : nullptr;
    return Bool(OnMain(0, [&] { return ToolkitPort()->LoadStyle(pszName); }) != 0);
}

CPoly SfUITextEdit(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(1); }

CPoly SfUIGetStyleColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The port fills cr by reference. It is set back to 0 on failure so that nothing half-written
    // gets out; a script therefore cannot tell an unknown name from black.
    uint32_t cr = 0;
    const std::string strName = Text(pArgs[0]);
    if (!OnMain(false, [&] { return ToolkitPort()->GetStyleColor(strName, cr); })) cr = 0;
    return CPoly::Color(cr);
}

CPoly SfUIPutStyleColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = Text(pArgs[0]);
    // The colour is taken out of the argument here, so the main thread receives a plain number and
    // a copied name and does not touch the script's values.
    const uint32_t cr = pArgs[1].ColorValue();
    return Bool(OnMain(false, [&] { return ToolkitPort()->PutStyleColor(strName, cr); }));
}

CPoly SfUIGetBalloonColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly index = pArgs[0];
    const int32_t n = index.AsInt();
    // The test has to come before the cast: as a size_t, -1 would become a huge index. The value
    // for a wrong index is a marker and not a colour to draw with.
    if (n < 0 || n >= kBalloonColors) return CPoly::Color(kNoBalloonColor);
    return CPoly::Color(IsTrue(pArgs[1]) ? g_balloonText[size_t(n)] : g_balloonBox[size_t(n)]);
}

CPoly SfUIPutBalloonColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly index = pArgs[0];
    const int32_t n = index.AsInt();
    // The same range as in UIGetBalloonColor. A wrong index changes nothing and answers FALSE. The
    // tables hold plain numbers, so no hand-over to the main thread takes place.
    if (n < 0 || n >= kBalloonColors) return CPoly::Bool(0);
    (IsTrue(pArgs[2]) ? g_balloonText : g_balloonBox)[size_t(n)] = pArgs[1].ColorValue();
    return CPoly::Bool(1);
}

CPoly SfUIGetBalloonFont(RuntimeThread& thread, CPoly*, uint32_t) {
    return sim::NewStringCopy(thread, "", 0);
}
CPoly SfUIPutBalloonFont(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(0); }

// ---- menus, cursor, items ----

CPoly SfUICtxMenu(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Title and flags may be left out: then the title is nullopt and the flags are 0. The first
    // six arguments go on as the raw pArgs, which stays valid because this thread waits until the
    // menu is closed.
    std::optional<std::string> title = OptText(pArgs[6]);
    const int32_t nFlags = pArgs[7].Tag() == kPolyInt ? pArgs[7].IntValue() : 0;
    return Bool(OnMain(false, [&] { return ToolkitPort()->RunContextMenu(pArgs, title, nFlags); }));
}

CPoly SfUIGetCursorPos(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    ArrayHead* pHead = ArrayArg(SfUIGetCursorPos, pArgs, nArgs, 0);
    if (!pHead || pHead->m_nCount < 2) return CPoly::Bool(0);
    const bool bClient = IsTrue(pArgs[1]);
    // The empty optional doubles as the value for a closed queue, so a missing position and a
    // shut-down take the same way out. The script's array is written after that test and keeps its
    // contents on failure.
    std::optional<CUIPoint> point =
        OnMain(std::optional<CUIPoint>{}, [&] { return ShellPort()->CursorPos(bClient); });
    if (!point) return CPoly::Bool(0);
    PutPoint(pHead, *point);
    return CPoly::Bool(1);
}

CPoly SfUIGetItemScrCoord(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    ArrayHead* pHead = ArrayArg(SfUIGetItemScrCoord, pArgs, nArgs, 0);
    if (!pHead || pHead->m_nCount < 2) return CPoly::Bool(0);
    const std::string strItem = Text(pArgs[1]);
    std::optional<CUIPoint> point;
    // The names are compared exactly, so "panel" matches nothing. PANEL takes the item number from
    // the third argument and SCOPE ignores that argument; for any other name point stays empty and
    // the answer is FALSE.
    if (strItem == "PANEL") {
        CPoly data = pArgs[2];
        const int32_t nItem = data.AsInt();
        // point is still empty here and serves as the value for the case that the call did not
        // run.
        point = OnMain(point, [&] { return ShellPort()->PanelItemCenter(nItem); });
    } else if (strItem == "SCOPE") {
        point = OnMain(point, [] { return ShellPort()->ScopeLeftCenter(); });
    }
    if (!point) return CPoly::Bool(0);
    PutPoint(pHead, *point);
    return CPoly::Bool(1);
}

// ---- busy, confirm ----

CPoly SfUIStartBusy(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strText = Text(pArgs[0]);
    return Bool(OnMain(false, [&] { return ShellPort()->BeginBusy(strText); }));
}

CPoly SfUIStopBusy(RuntimeThread&, CPoly*, uint32_t) {
    // The answer of the hand-over is ignored: when the queue is closed there is no busy state left
    // to end for the script, and the function has no result to report.
    UIFuncRunOnMain([] { ShellPort()->EndBusy(); });
    return CPoly::Nil();
}

// The request is taken by value and so owns its texts while the dialog runs on the other thread.
// -1 stands for "not shown" and is also what UIStdDialog starts from.
int RunInfoDlg(CInfoDlgRequest request) {
    return OnMain(-1, [&] { return ToolkitPort()->UIInfoDlg(request); });
}

CPoly SfUIConfirm(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Of the dialog's answers 1 alone counts as a yes. Any other one, including the -1 of a
    // shut-down, gives FALSE, so a script does not go on unconfirmed.
    return Bool(RunInfoDlg({Text(pArgs[0]), EInfoDlgForm::Question, 0, std::nullopt}) == 1);
}

// ---- menu commands ----

constexpr uint32_t kMenuFlagsCommands[] = {
    0x8004, 0x8073, 0x8074, 0x8075, 0x8085, 0x8086, 0x808C, 0x808D, 0x80AD, 0x808F,
    0x8091, 0x8093, 0x8096, 0x80A3, 0x80A2, 0x80A1, 0x80A0, 0x809F, 0x80A5, 0x80A7,
    0x80AE, 0x80AF, 0x80B0, 0x80B1, 0x80BE, 0x80BF, 0x80C4, 0xE104, 0xE122, 0xE123,
    0xE125, 0xE12B};

CPoly SfUIExecMenuCmd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The command number goes to the shell without the list check that UIGetMenuFlags makes; the
    // shell's answer decides the result.
    const uint32_t nCmd = pArgs[0].Word();
    return Bool(OnMain(false, [&] { return ShellPort()->ExecCommand(nCmd); }));
}

CPoly SfUIGetMenuFlags(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nCmd = pArgs[0].Word();
    // Commands outside the list answer 0 without asking the shell, so a script cannot tell them
    // from a listed command whose flags are 0. A command has to be added to the list before
    // scripts can query it.
    if (std::find(std::begin(kMenuFlagsCommands), std::end(kMenuFlagsCommands), nCmd) ==
        std::end(kMenuFlagsCommands))
        return CPoly::Int(0);
    // Stands in for the menu item: the shell's update routine sets its state on the probe, and the
    // flags are read off afterwards. If the call was dropped, the flags of an untouched probe are
    // answered.
    CCmdUIProbe probe;
    UIFuncRunOnMain([&] { ShellPort()->UpdateCommand(nCmd, probe); });
    return CPoly::Int(int32_t(probe.Flags()));
}

// ---- switches and values ----

enum : int32_t {
    // Counted up from 1, which makes UII_MAIN_RECT 11 and UII_RECORD 15. A name put in the middle
    // shifts all codes after it, so new ones belong at the end.
    UII_ROOMMODE = 1, UII_MFLAG, UII_FIXEDMODE, UII_FIXEDSIZE, UII_PANEL_INACTIVE,
    UII_CHATBUT_INACTIVE, UII_SCOPE_INACTIVE, UII_MENU_INACTIVE, UII_SCENE_INACTIVE,
    UII_CHATPANE_HEIGHT, UII_MAIN_RECT, UII_SCREEN_RES_X, UII_SCREEN_RES_Y,
    UII_INACTIVE_WARN_FUNC, UII_RECORD
};

// A script names a folder for the renderer's frames: it must be one a script may write to.
bool SetRecordFolder(const CPoly& folder) {
    // Anything but a STRING switches the recording off. Folder and counter stay as they are, since
    // switching it on again sets both anew.
    if (folder.Tag() != kPolyString) {
        g_recording.m_bOn = false;
        return true;
    }
    std::string strFolder = Text(folder);
    // Also protects the look at strFolder[0] below and the call of back(), which need at least one
    // character.
    if (strFolder.empty()) return false;
    // A relative folder lies below the program folder, where the renderer writes it.
    const bool bRelative = strFolder[0] != '\\' && strFolder[0] != '/' &&
                           (strFolder.size() < 2 || strFolder[1] != ':');
    // The check sees the full path, while the text stored below stays relative if it was given so:
    // "rec" is checked as ProgramFolder() + "rec" and kept as "rec\". "C:\rec" has a colon in
    // second place and is checked as it stands. A refused folder leaves a running recording
    // untouched.
    if (!ResolveWritablePath(bRelative ? ProgramFolder() + strFolder : strFolder)) return false;
    // The stored folder ends in a backslash, so a file name can be appended directly; "C:\rec\"
    // does not get a second one.
    if (strFolder.back() != '\\') strFolder += '\\';
    g_recording.m_strFolder = strFolder;
    // Each accepted folder starts counting from 0 again, even when it is the folder already in
    // use.
    g_recording.m_nCounter = 0;
    g_recording.m_bOn = true;
    return true;
}

bool SetMainRect(const CPoly& rect) {
    // Needs four elements at least; further ones are ignored. The type is tested first, because
    // Head() is meaningful for an ARRAY alone.
    if (rect.Tag() != kPolyArray || rect.Head()->m_nCount <= 3) return false;
    std::array<int32_t, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
        CPoly e = rect.Head()->m_pElements[i];
        // All four are converted before the hand-over, so the main thread gets plain numbers. They
        // go to the shell in the order of the array.
        v[i] = e.AsInt();
    }
    return OnMain(false, [&] { return ShellPort()->SetMainRect(v[0], v[1], v[2], v[3]); });
}

// Changes one setting and answers whether the code was accepted. Values for the inactive flags go
// through IsTrue, so a value that is not a BOOL makes the part active again rather than being
// refused.
CPoly SfUIPutInfo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& val = pArgs[1];
    switch (pArgs[0].IntValue()) {
        case UII_PANEL_INACTIVE:
            g_inactive.m_bPanel = IsTrue(val);
            // The panel has to be told about its flag; the other four flags are just stored, for
            // whoever asks UIInactive(). The lambda reads the stored flag, so shell and module
            // agree.
            UIFuncRunOnMain([&] { ShellPort()->EnablePanel(!g_inactive.m_bPanel); });
            return CPoly::Bool(1);
        case UII_CHATBUT_INACTIVE: g_inactive.m_bChatButton = IsTrue(val); return CPoly::Bool(1);
        case UII_SCOPE_INACTIVE: g_inactive.m_bScope = IsTrue(val); return CPoly::Bool(1);
        case UII_MENU_INACTIVE: g_inactive.m_bMenu = IsTrue(val); return CPoly::Bool(1);
        case UII_SCENE_INACTIVE: g_inactive.m_bScene = IsTrue(val); return CPoly::Bool(1);
        case UII_MAIN_RECT: return Bool(SetMainRect(val));
        case UII_INACTIVE_WARN_FUNC: {
            CPoly func = val;
            // Stored as a number, not called here. AsSymbolOrInt lets a script name the function
            // by a symbol or by its integer.
            g_inactive.m_nWarnFunc = func.AsSymbolOrInt();
            return CPoly::Bool(1);
        }
        case UII_RECORD: return Bool(SetRecordFolder(val));
        // Codes that can be read but not set, such as UII_ROOMMODE, end here as well as unknown
        // ones.
        default: return CPoly::Bool(0);
    }
}

// Reads one value from the shell; the port is fetched once and held by the shared pointer for the
// duration of the call. It covers fewer codes than the enum has: the inactive flags and the
// recording, for instance, can be set but are answered with Nil.
CPoly SfUIGetInfo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto shell = ShellPort();
    switch (pArgs[0].IntValue()) {
        case UII_ROOMMODE:
            return Bool(OnMain(false, [&] { return shell->RoomMode(); }));
        case UII_MFLAG:
            // Bit 0x40 of the menu state alone decides: 0x41 gives TRUE, 0x3F gives FALSE. The 0u
            // matters for the template, which takes the result type from it.
            return Bool((OnMain(0u, [&] { return shell->MenuState(); }) & 0x40) != 0);
        case UII_FIXEDMODE:
        case UII_FIXEDSIZE: {
            // One query serves both codes: the pair's first part is the mode, its second the size.
            // Without a view the mode is FALSE and the size 0.
            std::optional<std::pair<bool, int32_t>> view;
            view = OnMain(view, [&] { return shell->FixedView(); });
            if (pArgs[0].IntValue() == UII_FIXEDMODE) return Bool(view && view->first);
            return CPoly::Int(view ? view->second : 0);
        }
        case UII_SCREEN_RES_X:
        case UII_SCREEN_RES_Y: {
            // Both resolution codes fetch the whole size and pick one side of it. It starts as
            // zeros, which is the answer when the program is shutting down.
            CUIPoint size{};
            size = OnMain(size, [&] { return shell->ScreenSize(); });
            return CPoly::Int(pArgs[0].IntValue() == UII_SCREEN_RES_X ? size.x : size.y);
        }
        default: return CPoly::Nil();
    }
}

// ---- standard dialogs ----

enum : int32_t {
    // The STD_ codes run from 0 to 8; AS_ADJUST starts a second group at 16, which ends with
    // AS_SOUL_EDITOR at 19. The gap leaves room for more STD_ codes without moving the second
    // group.
    STD_PROBLEM = 0, STD_CONFIRM, STD_TIP, STD_WARN, STD_COLOR, STD_WHO, STD_LIGHTING,
    STD_ACCESS_CONTROL, STD_SPACE_EDIT, AS_ADJUST = 16, AS_DEL_SUBPART, AS_EXPORT_OUTFIT,
    AS_SOUL_EDITOR
};

// The room choice dialog for the current space, in room mode.
void EditCurrentSpace() {
    // Must run on the main thread, as it uses the ports directly; UIStdDialog passes it to
    // UIFuncRunOnMain. Room mode is switched on before the space is looked up, so it stays on even
    // when there is no current space or the dialog is cancelled.
    auto shell = ShellPort();
    auto spaces = SpacesPort();
    shell->SetRoomMode();
    std::string strGuid = spaces->CurrentSpaceGuid();
    if (strGuid.empty()) return;
    std::optional<CRoomChoice> choice = spaces->RoomChoiceDlg(strGuid);
    if (!choice) return;
    // The caption keeps at most 65 characters of the name.
    shell->SetSpaceCaption(choice->m_strName.substr(0, 65));
    if (choice->m_bOfferHouseInfo) spaces->HouseInfoPage();
}

CPoly SfUIStdDialog(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // -1 remains the answer for dialogs that have no result of their own, such as lighting or
    // access, for a cancelled colour choice and for codes without a case.
    int32_t nResult = -1;
    switch (pArgs[0].IntValue()) {
        case STD_PROBLEM: {
            const std::string strText = Text(pArgs[1]);
            nResult = OnMain(-1, [&] { return ToolkitPort()->UIProblemDlg(strText); });
            break;
        }
        case STD_CONFIRM: {
            CPoly options = pArgs[2];
            // The third argument is read as an integer for the Confirm form, whereas the Warning
            // form below takes the same argument as an optional text. The copy is needed because
            // the call is made inside the request's braces.
            nResult = RunInfoDlg({Text(pArgs[1]), EInfoDlgForm::Confirm, options.AsInt(), {}});
            break;
        }
        case STD_TIP: nResult = RunInfoDlg({Text(pArgs[1]), EInfoDlgForm::Tip, 0, {}}); break;
        case STD_WARN:
            nResult = RunInfoDlg({Text(pArgs[1]), EInfoDlgForm::Warning, 0, OptText(pArgs[2])});
            break;
        case STD_COLOR: {
            std::optional<uint32_t> cr =
                OnMain(std::optional<uint32_t>{}, [] { return ToolkitPort()->ColorDlg(); });
            // The colour travels as an INT with red in the lowest byte. Black is 0 and so stays
            // distinct from the -1 of a cancelled dialog, as a 24-bit colour does not become
            // negative.
            if (cr) nResult = int32_t(*cr);
            break;
        }
        case STD_WHO: {
            // Holds a share of the actor until the card call has returned, so the actor cannot be
            // freed while this thread waits for the main one.
            std::shared_ptr<void> pActor;
            if (pArgs[1].Tag() == kPolyPointer && pArgs[1].PtrClass() == kAtomActor)
                pActor = pArgs[1].PtrObject(kAtomActor);
            if (!pActor) {
                // Reached for three kinds of argument: not a POINTER, a POINTER of another class,
                // and an actor POINTER that gives no object. In each case the error is reported,
                // no card opens and the result stays -1.
                SysfuncPtrClassError(SfUIStdDialog, pArgs[1], kAtomActor);
                break;
            }
            UIFuncRunOnMain([&] { ActorsPort()->ActorInfoCard(pActor); });
            break;
        }
        case STD_LIGHTING:
            UIFuncRunOnMain([] { SpacesPort()->LightingDlg(); });
            break;
        case STD_ACCESS_CONTROL:
            UIFuncRunOnMain([] { SpacesPort()->AccessDlg(); });
            break;
        case STD_SPACE_EDIT:
            UIFuncRunOnMain(EditCurrentSpace);
            break;
        case AS_ADJUST:
        case AS_DEL_SUBPART: {
            const EStudioDlg dlg =
                pArgs[0].IntValue() == AS_ADJUST ? EStudioDlg::Adjust : EStudioDlg::DelSubpart;
            // Whether the studio is open is asked in the same main-thread call that opens the
            // dialog; asked beforehand from the script thread, the answer could be out of date by
            // then. With the studio closed nothing happens and the script sees no error.
            UIFuncRunOnMain([&] {
                auto actors = ActorsPort();
                if (actors->StudioOpen()) actors->StudioDlg(dlg);
            });
            break;
        }
        case AS_SOUL_EDITOR:
            // Needs an open studio like the two dialogs above. Cancelling the choice leaves the
            // studio's soul as it was.
            UIFuncRunOnMain([] {
                auto actors = ActorsPort();
                if (!actors->StudioOpen()) return;
                std::optional<std::string> soul = actors->SoulChoiceDlg();
                if (soul) actors->SetStudioSoul(*soul);
            });
            break;
        default: break;
    }
    return CPoly::Int(nResult);
}

// ---- showcases ----

uint32_t AtomShowCase() {
    // Added to the symbol table on the first call and remembered. The language makes this
    // initialisation happen once, even when two script threads arrive together.
    static const uint32_t nAtom = Symbols.Add("ShowCase");
    return nAtom;
}

CPoly SfUIShowcase(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly type = pArgs[0];
    // The type argument may be any number, so a REAL is converted and everything else is read as
    // an INT. -1 skips the lookup and leaves the name empty, which is the Actors showcase.
    const int32_t nIndex = type.Tag() == kPolyReal ? type.GetInt() : type.IntValue();
    std::string strName;
    if (nIndex != -1) {
        // With two types registered, 0 and 1 are accepted, while 2 and -2 give a null POINTER. The
        // negative test comes first because the cast to size_t would hide the sign.
        if (nIndex < 0 || size_t(nIndex) >= g_showcaseNames.size())
            return CPoly::Pointer(0, AtomShowCase());
        // A name given by the script wins over the registered one; the index goes to the port
        // besides, so the type is known in either case.
        strName = OptText(pArgs[1]).value_or(g_showcaseNames[size_t(nIndex)]);
    }
    const bool bMature = IsTrue(pArgs[2]);
    const std::optional<std::string> sub = OptText(pArgs[3]);
    std::shared_ptr<void> pWnd = OnMain(std::shared_ptr<void>{}, [&] {
        return SpacesPort()->OpenShowcase(strName, bMature, nIndex, sub);
    });
    // A failure is still a POINTER of class ShowCase, with value 0, so scripts get the same type
    // back whether or not a window opened.
    if (!pWnd) return CPoly::Pointer(0, AtomShowCase());
    // The script's pointer takes over the share in the window, so the window object lives at least
    // as long as this handle needs it.
    return NewPointer(AtomShowCase(), std::move(pWnd));
}

CPoly SfUIAddShowcaseType(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyString || pArgs[1].Tag() != kPolyString) return CPoly::Int(-1);
    const std::string strName = Text(pArgs[0]);
    const std::string strPath = Text(pArgs[1]);
    // The path identifies a type, not the name. Adding "Hats" with path "a" and then "Caps" with
    // path "a" again answers index 0 both times, and type 0 is called "Caps" afterwards; two paths
    // may carry the same name.
    auto it = std::find(g_showcasePaths.begin(), g_showcasePaths.end(), strPath);
    if (it != g_showcasePaths.end()) {
        const size_t n = size_t(it - g_showcasePaths.begin());
        g_showcaseNames[n] = strName;
        return CPoly::Int(int32_t(n));
    }
    // Both lists grow together, which keeps their indexes equal. The new index is the size less
    // one: the first type gets 0.
    g_showcaseNames.push_back(strName);
    g_showcasePaths.push_back(strPath);
    return CPoly::Int(int32_t(g_showcasePaths.size() - 1));
}

// ---- actor pick menus ----

CUIPoint MenuPosition(const CPoly* pXY) {
    // Uses the shell directly, so it has to be called on the main thread. The x value alone
    // decides: when it is Nil the menu opens at the mouse, and at the default point if the mouse
    // position is unknown.
    if (pXY[0].IsNil()) return ShellPort()->CursorPos(false).value_or(CUIPoint{});
    CPoly x = pXY[0];
    CPoly y = pXY[1];
    return {x.AsInt(), y.AsInt()};
}

// The actors as a menu numbered from 1 at the point; the chosen one, null for none.
std::shared_ptr<void> PickActor(const std::vector<CUIActor>& actors, CUIPoint at) {
    // Builds the menu and waits in it until the user is done. Main thread only, as the menu host
    // belongs to it. An empty list shows no menu at all.
    CPopupMenuHost* pHost = PopupMenuHost();
    if (actors.empty() || !pHost) return nullptr;
    pHost->Begin(kMenuSinkFunction, nullptr);
    for (size_t i = 0; i < actors.size(); ++i)
        pHost->AddItem(actors[i].m_strName, uint32_t(i + 1), false, false);
    const uint32_t nChosen = pHost->TrackAligned(0, at.x, at.y);
    // 0 means that nothing was chosen, which is why the items count from 1: item 3 is actors[2].
    // The upper test keeps an unexpected number from reading past the list.
    if (nChosen == 0 || nChosen > actors.size()) return nullptr;
    return actors[nChosen - 1].m_pActor;
}

std::shared_ptr<void> PickSpaceActor(const CPoly* pXY, bool bVisitors, bool bServants,
                                     bool bOwner) {
    // List, menu and choice happen in one main-thread call, so the list belongs to the menu that
    // is shown. The return type is spelled out because the lambda returns nullptr in one place and
    // a shared pointer in another.
    return OnMain(std::shared_ptr<void>{}, [&]() -> std::shared_ptr<void> {
        std::optional<std::vector<CUIActor>> actors =
            SpacesPort()->SpaceActors(bVisitors, bServants);
        // No list is different from an empty one: without a list nothing is offered, even with
        // bOwner, whereas an empty list plus the own actor still gives a menu with one entry.
        if (!actors) return nullptr;
        if (bOwner) {
            CUIActor own = ActorsPort()->OwnActor();
            // Appended at the end, so the program's own actor is the last entry and the numbers of
            // the others do not change.
            if (own.m_pActor) actors->push_back(std::move(own));
        }
        return PickActor(*actors, MenuPosition(pXY));
    });
}

CPoly SfUIOwnerInteract(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // pArgs + 1 points at x and y, which MenuPosition reads as a pair. Left-out flags offer
    // visitors but no servants, and the own actor is not offered here.
    std::shared_ptr<void> pActor =
        PickSpaceActor(pArgs + 1, BoolOr(pArgs[3], true), BoolOr(pArgs[4], false), false);
    if (!pActor) return CPoly::Bool(0);
    // A second trip to the main thread. pActor keeps the chosen actor alive between the two, and
    // pArgs[0], the interaction, is passed on as the script gave it.
    return Bool(OnMain(false, [&] { return ActorsPort()->OwnerInteract(pArgs[0], pActor); }));
}

CPoly SfUIInteract(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The defaults differ from UIOwnerInteract: servants are offered as well when the flag is left
    // out. The own actor needs an explicit TRUE in the sixth argument.
    std::shared_ptr<void> pActor = PickSpaceActor(pArgs + 1, BoolOr(pArgs[3], true),
                                                  BoolOr(pArgs[4], true), IsTrue(pArgs[5]));
    if (!pActor) return CPoly::Bool(0);
    CPoly func = pArgs[0];
    const uint32_t nAtom = func.AsSymbolOrInt();
    // The FUNCTION runs on the calling script thread; only the menu belonged to the main thread.
    CPoly arg = NewPointer(kAtomActor, std::move(pActor));
    CPoly result;
    // The call can fail, and the function may return something that is not a BOOL; the script gets
    // FALSE for both. A BOOL result is passed through unchanged.
    if (!SimCallFunction(nAtom, result, 1, &arg, thread)) return CPoly::Bool(0);
    return result.Tag() == kPolyBool ? result : CPoly::Bool(0);
}

// ---- editors, macros ----

constexpr uint32_t kMsgEditor = 1338;

// The editor's message is posted: the script goes on while the editor runs.
template <int32_t nKind>
CPoly SfUIEditor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Owns a copy of the file name, because the posted work may run after this call has returned
    // and its arguments are gone. The lambda holds a shared pointer and so stays copyable; the
    // unique_ptr that the port takes is made when the work runs, and is null if no name was given.
    auto file = std::make_shared<std::optional<std::string>>(OptText(pArgs[0]));
    platform::MainQueue().Post(
        [shell = ShellPort(), file] {
            shell->PostEditor(nKind,
                              *file ? std::make_unique<std::string>(std::move(**file)) : nullptr);
        },
        kMsgEditor);
    // TRUE says that the message was posted. What the editor does with the file is not known at
    // this point.
    return CPoly::Bool(1);
}

CPoly SfUIFalse(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(0); }

// ---- highlight ----

CPoly SfUIHighlightSet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::optional<std::string> picture = OptText(pArgs[0]);
    // An offset needs both numbers. With one of them missing the offset stays empty and
    // HighlightSet points with the picture's centre instead, which is not the same as an offset of
    // 0, 0.
    std::optional<CUIPoint> offset;
    if (pArgs[1].Tag() == kPolyInt && pArgs[2].Tag() == kPolyInt)
        offset = CUIPoint{pArgs[1].IntValue(), pArgs[2].IntValue()};
    std::array<int32_t, 4> area{};
    for (size_t i = 0; i < 4; ++i) {
        CPoly v = pArgs[3 + i];
        // Each missing edge counts as 0 on its own; the order is left, top, right, bottom, from
        // arguments 3 to 6.
        area[i] = v.Tag() == kPolyInt ? v.IntValue() : 0;
    }
    // With no arguments at all the picture is empty too: HighlightSet then just destroys the
    // present windows and answers true.
    const std::string strText = OptText(pArgs[7]).value_or("");
    return Bool(OnMain(false, [&] {
        return HighlightSet(picture, offset, {area[0], area[1], area[2], area[3]}, strText);
    }));
}

CPoly SfUIHighlightShow(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bShow = IsTrue(pArgs[0]);
    // FALSE means that there is no highlight to show or hide, or that the program is shutting
    // down; hiding one that is already hidden still answers TRUE.
    return Bool(OnMain(false, [&] { return HighlightShow(bShow); }));
}

CPoly SfUIHighlightMove(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly x = pArgs[0];
    CPoly y = pArgs[1];
    const int32_t nX = x.AsInt();
    const int32_t nY = y.AsInt();
    // Without an INT the mode is 0, a plain jump. In the other modes the script stands still until
    // the glide and the swings are over, because OnMain waits for HighlightMove to return.
    const int32_t nMode = pArgs[2].Tag() == kPolyInt ? pArgs[2].IntValue() : 0;
    return Bool(OnMain(false, [&] { return HighlightMove(nX, nY, nMode); }));
}

// ---- the sprite panel ----
// Each function does its work on the main thread, where the panel lives; without a panel, and
// while the program exits, it answers its failure value.

constexpr int32_t kNoPanelItem = 2147483647;
// The first four values are used as indexes into CPanelItemInfo::rect, so they must stay 0 to 3 in
// the order left, top, right, bottom.
enum : int32_t { PNI_ITEM_RECT_LEFT, PNI_ITEM_RECT_TOP, PNI_ITEM_RECT_RIGHT, PNI_ITEM_RECT_BOTTOM,
                 PNI_ITEM_EXEC };

// Asked directly on the calling thread, without OnMain, so a handler can give up early instead of
// queueing work for a main thread that is ending.
bool ProgramExiting() { return ShellPort()->ProgramExiting(); }

// The panel the first argument names: a POINTER of class PANEL its handle, any other value the
// main panel (0, as is the null PANEL that PanelGet gives without one). A POINTER of another
// class is reported, and nothing is done.
std::optional<uint32_t> PanelArg(SysfuncHandler pHandler, const CPoly& v) {
    // Three outcomes: 0 for the main panel, a handle for a PANEL pointer, and nullopt when the
    // error has been reported and the caller must stop. An INT or Nil therefore also means the
    // main panel.
    if (v.Tag() != kPolyPointer) return 0u;
    if (v.PtrClass() != kAtomPanel) {
        SysfuncPtrClassError(pHandler, v, kAtomPanel);
        return std::nullopt;
    }
    return v.PtrValue();
}

// Runs fn(shell, panel) on the main thread when the panel exists; otherwise none, and a
// POINTER that names no live panel any more is reported as a wrong pointer.
template <class R, class Fn>
R OnPanel(SysfuncHandler pHandler, const CPoly& panel, R none, Fn&& fn) {
    // The argument is judged on the calling thread and the panel looked up on the main one, in the
    // same call that runs fn, so the panel cannot go away between the test and its use.
    const std::optional<uint32_t> hPanel = PanelArg(pHandler, panel);
    if (!hPanel) return none;
    bool bStale = false;
    R result = OnMain(none, [&] {
        auto shell = ShellPort();
        if (!shell->PanelExists(*hPanel)) {
            // A lost handle, say 7, is an error of the script; a missing main panel, handle 0, is
            // normal before it is made and gives none without a report.
            bStale = *hPanel != 0;
            return none;
        }
        return fn(*shell, *hPanel);
    });
    // Reported after the hand-over, so the error is raised on the script's own thread.
    if (bStale) SysfuncPtrClassError(pHandler, panel, kAtomPanel);
    return result;
}

// An update flag: TRUE when left out; a value of another type is reported and counts as FALSE.
bool UpdateFlag(const CPoly& v) {
    if (v.IsNil()) return true;
    if (v.Tag() == kPolyBool) return v.Word() != 0;
    // TypeError is called on a copy because the argument came in as const. An INT 1 is thus
    // reported and gives false, while Nil gives true.
    CPoly wrong = v;
    wrong.TypeError(kPolyBool);
    return false;
}

std::string PrintedText(const CPoly& v) {
    CStringSpan span = v.AsStringSpan();
    return std::string(span.m_pChars, span.m_nLength);
}

CPoly SfPanelGet(RuntimeThread&, CPoly*, uint32_t) {
    // Without a main panel this gives a PANEL pointer of value 0, which PanelArg takes as the main
    // panel again. A script can keep that pointer, and it works once the panel has been made.
    const uint32_t hPanel = OnMain(0u, [] { return ShellPort()->MainPanelHandle(); });
    return CPoly::Pointer(hPanel, kAtomPanel);
}

CPoly SfPanelSetHandler(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ProgramExiting()) return CPoly::Symbol(0);
    CPoly handler = pArgs[1];
    const uint32_t nAtom = handler.AsSymbolOrInt();
    // An optional rather than a plain atom, so that "no panel" and "no handler before" can pass
    // through OnPanel separately; the script sees Symbol 0 for both.
    const std::optional<uint32_t> previous =
        OnPanel(SfPanelSetHandler, pArgs[0], std::optional<uint32_t>{},
                [&](IShellPort& shell, uint32_t h) { return shell.PanelSetHandler(h, nAtom); });
    return CPoly::Symbol(previous.value_or(0));
}

CPoly SfPanelClear(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ProgramExiting()) return CPoly::Bool(0);
    OnPanel(SfPanelClear, pArgs[0], false,
            [](IShellPort& shell, uint32_t h) { return shell.PanelClear(h); });
    return CPoly::Bool(1);
}

CPoly SfPanelAddItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ProgramExiting()) return CPoly::Int(-1);
    const bool bUpdate = UpdateFlag(pArgs[6]);
    // Filled completely on the calling thread, with the texts copied, so the main thread reads
    // nothing but this local record. The record outlives its use because OnPanel waits.
    CPanelItemSpec item;
    item.nFlags = pArgs[5].AsInt();
    item.nImage = pArgs[2].AsInt();
    item.nId = pArgs[1].AsInt();
    item.strCaption = PrintedText(pArgs[3]);
    item.strTip = PrintedText(pArgs[4]);
    const std::optional<int32_t> nIndex =
        OnPanel(SfPanelAddItem, pArgs[0], std::optional<int32_t>{},
                [&](IShellPort& shell, uint32_t h) { return shell.PanelAddItem(h, item, bUpdate); });
    // Indexes start from what the shell answers; -1 covers a wrong pointer, a missing panel, a
    // refused item and a program that is ending.
    return CPoly::Int(nIndex.value_or(-1));
}

CPoly SfPanelItemState(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (ProgramExiting()) return CPoly::Int(-1);
    const int32_t nIndex = pArgs[1].AsInt();
    // An empty state means "just ask": the shell gets nullopt and the answer is the present state.
    // With an INT the state is to be set and the answer is the one before; another type also
    // counts as a query.
    std::optional<int32_t> nState;
    if (pArgs[2].Tag() == kPolyInt) nState = pArgs[2].IntValue();
    const bool bUpdate = UpdateFlag(pArgs[3]);
    const std::optional<int32_t> nPrevious = OnPanel(
        SfPanelItemState, pArgs[0], std::optional<int32_t>{}, [&](IShellPort& shell, uint32_t h) {
            return shell.PanelItemState(h, nIndex, nState, bUpdate);
        });
    return CPoly::Int(nPrevious.value_or(-1));
}

CPoly SfPanelGetInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The item may be left out by the tables' minimum, but every code here concerns an item, so
    // without one the answer is Nil.
    if (ProgramExiting() || pArgs[2].IsNil()) return CPoly::Nil();
    const int32_t nCode = pArgs[1].AsInt();
    const int32_t nIndex = pArgs[2].AsInt();
    // Rectangle, handler and id are taken together in one main-thread call. Whatever happens to
    // the item afterwards, the code below works with this copy.
    const std::optional<CPanelItemInfo> info =
        OnPanel(SfPanelGetInfo, pArgs[0], std::optional<CPanelItemInfo>{},
                [&](IShellPort& shell, uint32_t h) { return shell.PanelItemInfo(h, nIndex); });
    if (!info) return CPoly::Nil();
    // The code is the index: PNI_ITEM_RECT_TOP reads rect[1]. The range test guards the array, as
    // the code comes straight from the script.
    if (nCode >= PNI_ITEM_RECT_LEFT && nCode <= PNI_ITEM_RECT_BOTTOM)
        return CPoly::Int(info->rect[size_t(nCode)]);
    // Nil is the answer for an unknown code and for an item that has no handler to run.
    if (nCode != PNI_ITEM_EXEC || info->nHandler == 0) return CPoly::Nil();
    // The handler runs on the calling thread, as the script's own call would.
    CPoly id = CPoly::Int(info->nId);
    CPoly result;
    // The handler gets the item's id, not the index the script passed in. It runs after OnPanel
    // has returned, so the main thread is not held up by it and the handler may call panel
    // functions itself.
    SimCallFunction(info->nHandler, result, 1, &id, thread);
    return result;
}

constexpr uint32_t kAny = kPolyMaskAny;
constexpr uint32_t kSymStr = kPolySymbolString;

}  // namespace

std::span<SysfuncRecord> PanelSysfuncTable() {
    // The table is static because the returned span points into it. The position of a type in
    // .args is the position at which the handler reads pArgs, so the two have to change together;
    // arguments beyond .min may be missing and are tested for Nil or type in the handlers.
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "PanelGet",
                     .handler = SfPanelGet,
                     .args = {kPolyInt},
                     .result = kPolyPointer,
                     .min = 0,
                     .help = "([nPanelNum] )\nreturns ptr to panel\n 0/NIL = main panel"}),
        SysfuncMake({.name = "PanelSetHandler",
                     .handler = SfPanelSetHandler,
                     .args = {kPolyPointer, kPolySymbol},
                     .result = kPolySymbol,
                     .help = "(pPanel, symHandler)\nSets new panel handler function\nreturns "
                             "previuos name"}),
        SysfuncMake({.name = "PanelClear",
                     .handler = SfPanelClear,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .help = "(pPanel)\nClears all items\nreturns success"}),
        SysfuncMake({.name = "PanelAddItem",
                     .handler = SfPanelAddItem,
                     .args = {kPolyPointer, kPolyInt, kPolyInt, kPolyString, kPolyString, kPolyInt,
                              kPolyBool},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "(pPanel, nId [, nImageId, sCaption, sToolTip, nFlags, fUpdate])\n"
                             "\nreturns item idx or -1"}),
        SysfuncMake({.name = "PanelItemState",
                     .handler = SfPanelItemState,
                     .args = {kPolyPointer, kPolyInt, kPolyInt, kPolyBool},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "(pPanel, nId [, nState, fUpdate )\nset/retrieves item "
                             "state\nreturns previous state"}),
        SysfuncMake({.name = "PanelGetInfo",
                     .handler = SfPanelGetInfo,
                     .args = {kPolyPointer, kPolyInt, kPolyInt},
                     .result = SYSFUNC_ANY,
                     .min = 2,
                     .help = "(pPanel, nCode PNI_, nItem)\nqueries panel information"}),
    };
    return table;
}

std::span<FixedSymbolRecord> PanelConstants() {
    // Takes the values from the enum that SfPanelGetInfo tests, so a script's names and the
    // handler cannot drift apart.
    static FixedSymbolRecord constants[] = {
        {"PNI_ITEM_RECT_LEFT", PNI_ITEM_RECT_LEFT, ""},
        {"PNI_ITEM_RECT_TOP", PNI_ITEM_RECT_TOP, ""},
        {"PNI_ITEM_RECT_RIGHT", PNI_ITEM_RECT_RIGHT, ""},
        {"PNI_ITEM_RECT_BOTTOM", PNI_ITEM_RECT_BOTTOM, ""},
        {"PNI_ITEM_EXEC", PNI_ITEM_EXEC, ""},
    };
    return constants;
}

std::span<SysfuncRecord> UISysfuncTable() {
    // Static for the same reason as the panel's table. One handler can serve several entries:
    // SfUIEditor is made for kind 3 in UIPostureEdit and for kind 2 in UIFaceEdit, the number
    // being fixed when the program is built.
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "UIStdDialog",
             .handler = SfUIStdDialog,
             .args = {kPolyInt, kAny, kAny, kAny},
             .result = kPolyInt,
             .min = 1,
             .help =
                 "(nType STD_, arg0, arg1, arg2),\nStarts a standard modal dialog\nReturns return "
                 "value of the dialog"}),
        SysfuncMake({.name = "UIBodyshop",
                     .handler = SfUIBodyshop,
                     .args = {kPolyArray},
                     .result = kPolyBool,
                     .help = "(aSel[2]),\nStarts costume selection (V1 actors) dialog\naSel[0] : "
                             "input/output for "
                             "template\naSel[1] : input/output for outfit\nReturns success"}),
        SysfuncMake({.name = "UIExecMenuCmd",
                     .handler = SfUIExecMenuCmd,
                     .args = {kPolyInt},
                     .result = kPolyBool,
                     .help = "(nCmdId ID_),\nExecutes given menu command\nReturns success"}),
        SysfuncMake({.name = "UIPutInfo",
                     .handler = SfUIPutInfo,
                     .args = {kPolyInt, kAny},
                     .result = kPolyBool,
                     .help = "(nCode UII_xxx, val ),\nSets specified information to new "
                             "value\nReturns success"}),
        SysfuncMake({.name = "UIGetInfo",
                     .handler = SfUIGetInfo,
                     .args = {kPolyInt},
                     .result = SYSFUNC_ANY,
                     .help = "(nCode UII_xxx ),\nReturns specified information about the UI"}),
        SysfuncMake({.name = "UIGetMenuFlags",
                     .handler = SfUIGetMenuFlags,
                     .args = {kPolyInt},
                     .result = kPolyInt,
                     .help = "(nCmdId ),\nReturns current menu flags for given item"}),
        SysfuncMake(
            {.name = "UICtxMenu",
             .handler = SfUICtxMenu,
             .args = {kAny, kAny, kPolySymbol, kPolyArray, kPolyInt, kPolyInt, kPolyString,
                      kPolyInt},
             .result = kPolyBool,
             .min = 6,
             .help =
                 "(pOwner, arg, symHandler, aItems, nX, nY [, sTitle, nFlags]),\nRuns a context "
                 "menu\aItem is an array of strings, followed by values\neach value: "
                 "'|name|flags|menu_pic_id' or another array (submenu)"}),
        SysfuncMake({.name = "UIPostureEdit",
                     .handler = SfUIEditor<3>,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([sPostureFile]),\ncontrols posture edit dialog"}),
        SysfuncMake({.name = "UIFaceEdit",
                     .handler = SfUIEditor<2>,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([sExprFile]),\ncontrols FaceEdit dialog"}),
        SysfuncMake({.name = "UIPainter",
                     .handler = SfUIPainter,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([fOn]),\ncontrols room painter dialog"}),
        SysfuncMake({.name = "UICreateSpace",
                     .handler = SfUICreateSpace,
                     .result = kPolyBool,
                     .help = "(),\ncreates new space"}),
        SysfuncMake({.name = "UIRoomsCSUpdate",
                     .handler = SfUIRoomsCSUpdate,
                     .result = kPolyBool,
                     .help = "(),\nStarts Community Server dialog for room info updating"}),
        SysfuncMake({.name = "UIXferMon",
                     .handler = SfUIXferMon,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([fOn]),\ncontrols parcel service window"}),
        SysfuncMake({.name = "UIHouse",
                     .handler = SfUIHouse,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([fOn]),\ncontrols house display"}),
        SysfuncMake({.name = "UITextEdit",
                     .handler = SfUITextEdit,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .help = "(sFileName)\nStarts a text editor"}),
        SysfuncMake({.name = "UILoadStyle",
                     .handler = SfUILoadStyle,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([sStyleName]), loads new style\nIf sStyleName is undefined, loads "
                             "default style"}),
        SysfuncMake({.name = "UIGetCursorPos",
                     .handler = SfUIGetCursorPos,
                     .args = {kPolyArray, kPolyBool},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(arrPos[2] [, fClient]),\nReturns current cursor position in given "
                             "array\nMaps to "
                             "client coordinated if specified"}),
        SysfuncMake(
            {.name = "UIStartBusy",
             .handler = SfUIStartBusy,
             .args = {kPolyString},
             .result = kPolyBool,
             .help =
                 "(sBusyText),\nStart busy state if necessary, displays text\nIf busy state was "
                 "started, returns TRUE\n"}),
        SysfuncMake({.name = "UIStopBusy",
                     .handler = SfUIStopBusy,
                     .result = kPolyNil,
                     .help = "(),\nStops busy state"}),
        SysfuncMake({.name = "UIConfirm",
                     .handler = SfUIConfirm,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .help = "(sPrompt),\nRuns the confirm dialog"}),
        SysfuncMake({.name = "UIGetStyleColor",
                     .handler = SfUIGetStyleColor,
                     .args = {kPolyString},
                     .result = kPolyColor,
                     .help = "(sName),\nReturns the current style value for given color"}),
        SysfuncMake(
            {.name = "UIPutStyleColor",
             .handler = SfUIPutStyleColor,
             .args = {kPolyString, kPolyColor, kPolyBool},
             .result = kPolyBool,
             .min = 2,
             .help =
                 "(sName, color [, fUpdate]),\nSets current style value for given color\nReturns "
                 "success"}),
        SysfuncMake(
            {.name = "UIGetBalloonColor",
             .handler = SfUIGetBalloonColor,
             .args = {kPolyInt, kPolyBool},
             .result = kPolyColor,
             .help =
                 "(nIdx, fText),\nReturns the current color for given balloon color idxUse fText = "
                 "TRUE for text color, fText = FALSE for background"}),
        SysfuncMake({.name = "UIPutBalloonColor",
                     .handler = SfUIPutBalloonColor,
                     .args = {kPolyInt, kPolyColor, kPolyBool},
                     .result = kPolyBool,
                     .help = "(nIdx, color, fText),\nSets current color for given balloon color "
                             "idx\nUse fText = "
                             "TRUE for text, fText = FALSE for background\nReturns success"}),
        SysfuncMake({.name = "UIGetBalloonFont",
                     .handler = SfUIGetBalloonFont,
                     .result = kPolyString,
                     .help = "(),\nReturns string containing the current balloon font"}),
        SysfuncMake({.name = "UIPutBalloonFont",
                     .handler = SfUIPutBalloonFont,
                     .args = {kPolyString},
                     .result = kPolyBool,
                     .help = "(sFont),\nSets current balloon font\n"}),
        SysfuncMake(
            {.name = "UIShowcase",
             .handler = SfUIShowcase,
             .args = {kPolyNumber, kPolyString, kPolyBool, kPolyString},
             .result = kPolyPointer,
             .min = 1,
             .help = "( nTypeIdx [, sName , fMature [,sSub] ),\nopens a new root showcase "
                     "window\nnTypeIdx is the return value of UIAddShowcaseType\nOr -1 for Actors "
                     "showcase"}),
        SysfuncMake(
            {.name = "UIOwnerInteract",
             .handler = SfUIOwnerInteract,
             .args = {kSymStr, kPolyInt, kPolyInt, kPolyBool, kPolyBool},
             .result = kPolyBool,
             .min = 1,
             .help =
                 "( symInteract [, nX, nY, fVisitors = TRUE, fServants = FALSE, fOwner = FALSE] "
                 "),\nPopsup actor menu, executes interaction"}),
        SysfuncMake({.name = "UIInteract",
                     .handler = SfUIInteract,
                     .args = {kSymStr, kPolyInt, kPolyInt, kPolyBool, kPolyBool, kPolyBool},
                     .result = kPolyBool,
                     .min = 1,
                     .help =
                         "( symFunc [, nX, nY, fVisitors = TRUE, fServants = TRUE, fOwner = FALSE] "
                         "),\nPopsup actor menu, executes function"}),
        SysfuncMake({.name = "UIAddShowcaseType",
                     .handler = SfUIAddShowcaseType,
                     .args = {kPolyString, kPolyString},
                     .result = kPolyInt,
                     .help = "( sName, sPath ),\nCreates a new showcase type\nReturns index"}),
        SysfuncMake(
            {.name = "UIHighlightSet",
             .handler = SfUIHighlightSet,
             .args = {kPolyString, kPolyInt, kPolyInt, kPolyInt, kPolyInt, kPolyInt, kPolyInt,
                      kPolyString},
             .result = kPolyBool,
             .min = 0,
             .help =
                 "( [sPic, nXOff = 0, nYOff = 0, \nnTextAreaLeft, nTextAreaTop, nTextAreaRight, "
                 "nTextAreaBottom, sText] ),\nCreates a new highlight window\nCall without args to "
                 "destroy\nReturns success"}),
        SysfuncMake({.name = "UIHighlightShow",
                     .handler = SfUIHighlightShow,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .help = "( fShow ),\nShows or hides to highlight window\nReturns success"}),
        SysfuncMake(
            {.name = "UIHighlightMove",
             .handler = SfUIHighlightMove,
             .args = {kPolyInt, kPolyInt, kPolyInt},
             .result = kPolyBool,
             .min = 2,
             .help =
                 "( nX, nY, nAnimateAndEmphasis = 0..2] ),\nRepositions highlight window\nReturns "
                 "success"}),
        SysfuncMake({.name = "UIGetItemScrCoord",
                     .handler = SfUIGetItemScrCoord,
                     .args = {kPolyArray, kPolyString, kAny},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(arrCoord[2], sItemDesc [, data]),\nReturns the screen coordinates "
                             "of given item"}),
        SysfuncMake(
            {.name = "UIMacroRecord",
             .handler = SfUIFalse,
             .args = {kPolyString},
             .result = kPolyBool,
             .min = 0,
             .help = "(sUNIFileName),\nIntercepts and writes mouse / keyboard activity to given "
                     "file.\nStop recording with Ctrl+Esc\n"}),
        SysfuncMake(
            {.name = "UIMacroPlay",
             .handler = SfUIFalse,
             .args = {kPolyString, kPolyBool},
             .result = kPolyBool,
             .min = 0,
             .help =
                 "(sMacroString [, fString = TRUE] ),\nReplays recorded macro string or file\n"}),
    };
    return table;
}

std::span<FixedSymbolRecord> UIConstants() {
    // The list file consists of UI_CONSTANT lines, and the macro turns each into a record:
    // UI_CONSTANT(A, 5) becomes {"A", 5, ""}. The macro is taken back afterwards, so another place
    // can include the list with a different meaning.
    static FixedSymbolRecord constants[] = {
#define UI_CONSTANT(name, value) {#name, value, ""},
#include "script/sysfuncs/shell/UIConstants.inc"
#undef UI_CONSTANT
    };
    return constants;
}

// Read-only outside, in contrast to the recording below: the flags change through UIPutInfo, which
// also informs the panel.
const CUIInactive& UIInactive() { return g_inactive; }
CFrameRecording& FrameRecording() { return g_recording; }

// Takes the scheme number that scripts use as an index. Out of range it gives 0, not the marker of
// UIGetBalloonColor, so callers get a value that is an ordinary colour.
uint32_t BalloonTextColor(int32_t nScheme) {
    return nScheme >= 0 && nScheme < kBalloonColors ? g_balloonText[size_t(nScheme)] : 0;
}
uint32_t BalloonBoxColor(int32_t nScheme) {
    return nScheme >= 0 && nScheme < kBalloonColors ? g_balloonBox[size_t(nScheme)] : 0;
}

// Both lists come out as references to the live vectors. Adding a type can move their elements, so
// do not keep pointers or iterators into them.
const std::vector<std::string>& ShowcaseTypeNames() { return g_showcaseNames; }
const std::vector<std::string>& ShowcaseTypePaths() { return g_showcasePaths; }

// The toolkit's style names and the shell's panel are not asked for here: their owners start
// after the script system (ToolkitInit fills the names itself).
int UIFuncInit() {
    SysfuncRegisterTable(UISysfuncTable());
    // Bound by reference, so the records in the static array are registered and not copies made by
    // the loop.
    for (FixedSymbolRecord& constant : UIConstants()) RegisterFixedSymbol(constant);
    // The panel functions need no window to register: their work reaches the panel through the
    // shell's port once the main frame has made it.
    SysfuncRegisterTable(PanelSysfuncTable());
    for (FixedSymbolRecord& constant : PanelConstants()) RegisterFixedSymbol(constant);
    return 1;
}

int UIFuncExit() {
    // The ports are used directly, without OnMain, so this belongs on the main thread, and while
    // toolkit and shell still exist. The highlight windows and their timer go before the panel,
    // whose result is the answer.
    ToolkitPort()->FreePinPictures();
    HighlightDestroy();
    return ShellPort()->PanelExit();
}

int UIMenuCommandHook(int32_t) { return 0; }
