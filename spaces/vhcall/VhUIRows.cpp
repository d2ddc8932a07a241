// The user-interface functions of the house-and-visitor module: the view's message line and
// script timer, cursors, the busy window, the main window and its menu, the choosers, the HTML
// view and dialogs, the quick-help page and the program-wide switches; the family's handlers and
// its rows in table order.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "actors/world/ActionLists.h"
#include "actors/world/InfoCard.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "platform/desktop/Launcher.h"
#include "platform/threads/Thread.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/FolderChoice.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhUI.h"

namespace {

// Handed to VhAssertMainThread by SfUpdateActionList and used for nothing else here.
constexpr int kLineUpdateActionList = 8802;
// The view's message line takes script texts in this style.
constexpr int32_t kScriptMessageStyle = 225;

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }
// Only a BOOL with a nonzero word is TRUE. INT 1 is not, and neither is an omitted argument that
// arrives as NIL, so optional flags read through this default to off.
bool IsTrue(const CPoly& v) { return v.Tag() == kPolyBool && v.Word() != 0; }
bool IsNumber(const CPoly& v) { return v.Tag() == kPolyInt || v.Tag() == kPolyReal; }

CPoly Text(RuntimeThread& thread, const std::string& str) {
    return sim::NewStringCopy(thread, str.data(), uint32_t(str.size()));
}

// The size test comes first because std::equal walks the whole prefix and would run past a shorter
// text. The casts to unsigned char are needed too: toupper is undefined for negative char values,
// which bytes above 127 can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}
// The size test guards the subtraction, which would wrap around for a text shorter than the
// suffix. The tail has the suffix's length, so the prefix comparison then covers it completely:
// "page.hta" with ".HTA" compares ".hta" and matches.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Messages are dispatched inside this call, so window handlers can run before the script goes on.
// State read before a yield may have changed after it.
CPoly SfYield(RuntimeThread&, CPoly*, uint32_t) {
    ShellPort()->PumpMessages();
    return CPoly::Nil();
}

CPoly SfScreenDispMsg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // A missing text becomes the empty string, which is how a script clears the line.
    const std::string strText = VhText(pArgs[0]).value_or("");
    // The view's line is set directly only on the main thread. Scripts on other threads go through
    // the peer notice, and the style constant plays no part on that way.
    if (platform::IsMainThread())
        ShellPort()->SetViewMessage(strText, kScriptMessageStyle);
    else
        // Flag 0: the frame sets the line without copying the text to the log.
        ShellPort()->ShowPeerNotice(strText, 0);
    return CPoly::Nil();
}

CPoly SfSetRoomTimerFunc(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Without a view there is no timer to set or stop, so the call ends without any effect and
    // gives no sign of it to the script.
    if (!pShell->ViewExists()) return CPoly::Nil();
    // Both arguments must fit: a routine symbol and a number. A symbol alone does not keep an old
    // interval; it takes the other branch and stops the timer.
    if (pArgs[0].Tag() == kPolySymbol && IsNumber(pArgs[1])) {
        const int32_t nInterval = VhInt(pArgs[1]);
        // The interval is passed twice, so both time arguments of the timer are equal. With 500
        // the call gets 500 and 500.
        pShell->SetViewScriptTimer(pArgs[0].Word(), nInterval, nInterval);
    } else {
        pShell->SetViewScriptTimer(0, 0, 0);
    }
    return CPoly::Nil();
}

CPoly SfUpdateActionList(RuntimeThread&, CPoly*, uint32_t) {
    // The check comes before any work, so a call from a wrong thread is caught before the lists
    // are touched. The lists are read before the accelerators are loaded, so that the loading
    // comes after the new lists are in place.
    VhAssertMainThread(kLineUpdateActionList);
    ReadActionLists();
    ShellPort()->LoadSelfActionAccel();
    return CPoly::Nil();
}

CPoly SfSetConfTimeOut(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nMs = VhInt(pArgs[0]);
    // The switch keeps the raw number, while the cards get it clamped at 0, because a negative
    // value cast to unsigned would become a huge time-out. After -5 the cards have 0 and the next
    // call returns -5. The exchange stores and fetches in one step, so no change by another thread
    // is lost between the two.
    const int32_t nPrevious = VhSwitches().m_nConfTimeOut.exchange(nMs);
    // The confirmation cards read the time-out where they live.
    SetConfTimeOut(uint32_t(std::max(nMs, 0)));
    return CPoly::Int(nPrevious);
}

CPoly SfCursorSet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The handle travels as a 32-bit INT in both directions, so a script can keep the returned
    // cursor and pass it back later to restore it.
    return CPoly::Int(int32_t(ToolkitPort()->SetCurrentCursor(uint32_t(VhInt(pArgs[0])))));
}

CPoly SfCursorLoad(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The tag decides between the two ways of loading. A string is taken as a cursor's name, and
    // any other value goes on as a stock number.
    if (pArgs[0].Tag() == kPolyString)
        return CPoly::Int(int32_t(ToolkitPort()->LoadNamedCursor(*VhText(pArgs[0]))));
    // Only the low 16 bits of the number are used: 0x17F00 asks for the same stock cursor as
    // 0x7F00.
    return CPoly::Int(int32_t(ToolkitPort()->LoadStockCursor(uint32_t(VhInt(pArgs[0])) & 0xFFFF)));
}

CPoly SfScribble(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Ending is handled before the scribbler switch is looked at, so a busy window that was
    // started earlier can still be ended after the switch was turned off. Any value other than
    // TRUE ends it, and the answer is then TRUE.
    if (!IsTrue(pArgs[0])) {
        pShell->EndBusy();
        return Bool(true);
    }
    // With the scribbler off the busy display starts nothing.
    if (VhSwitches().m_nScribbler.load() == 0) return Bool(false);
    // Keeps "no text given" apart from an empty text: only a string argument leads to SetBusyText
    // below, even when it is empty.
    const std::optional<std::string> text =
        pArgs[1].Tag() == kPolyString ? VhText(pArgs[1]) : std::nullopt;
    const bool bStarted = pShell->BeginBusy(text.value_or(""));
    // The text is set whatever BeginBusy answered, so this step does not depend on a new start.
    // The script's result still tells only whether this call started the display.
    if (text) pShell->SetBusyText(*text);
    return Bool(bStarted);
}

// A switch of the module: the previous value; a BOOL argument sets it.
CPoly Switch(std::atomic<int32_t>& value, const CPoly& arg) {
    // The old value comes out of the same atomic step that stores the new one. With the switch at
    // 1 and FALSE passed, 0 is stored and TRUE returned. Any argument that is not a BOOL only
    // reads, so an INT 0 does not turn the switch off.
    if (arg.Tag() == kPolyBool) return Bool(value.exchange(arg.Word() != 0 ? 1 : 0) != 0);
    return Bool(value.load() != 0);
}

CPoly SfScribbleMaster(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Switch(VhSwitches().m_nScribbler, pArgs[0]);
}
CPoly SfDlgActorFreeze(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Switch(VhSwitches().m_nDlgActorFreeze, pArgs[0]);
}

// The rows that remain from a dashboard the program no longer has.
CPoly SfLogWindow(RuntimeThread&, CPoly*, uint32_t) { return Bool(true); }
// Each of these stubs gives the type its row in the table declares, so scripts that still call
// them run on: here a null pointer, and -1 for the two INT functions below.
CPoly SfDBLoad(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Pointer(0, 0); }
CPoly SfDBDelete(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }
CPoly SfDBUser(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(-1); }
CPoly SfDBSys(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(-1); }
CPoly SfDBMaster(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }
CPoly SfURLRegisterEcho(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfDBCommand(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The row requires only the first argument, so the sub-command is whatever VhInt makes of the
    // second slot when a script leaves it out.
    ShellPort()->PostDBCommand(VhInt(pArgs[0]), VhInt(pArgs[1]));
    return CPoly::Nil();
}

// What the desktop's opener may be handed: web and mail addresses, and files of the program's
// folder that are not programs (the opener starts programs and desktop entries as well).
std::optional<std::string> ExternalTarget(const std::string& strUrl) {
    for (std::string_view prefix : {"http://", "https://", "mailto:"})
        if (StartsWithNoCase(strUrl, prefix)) return strUrl;
    // The name is tested here as the script wrote it and again below after resolving, since the
    // resolved path can end in a different name.
    if (IsProgramFileName(strUrl)) return std::nullopt;
    std::optional<std::filesystem::path> path = ResolveAllowedPath(strUrl);
    // Directories are left out of the mode test below: on Unix their execute bit means that they
    // may be entered, so testing it would refuse nearly every folder. The error code keeps the
    // file queries from throwing.
    std::error_code ec;
    // Only what exists, and no program by its name nor by its mode.
    if (!path || !std::filesystem::exists(*path, ec) || IsProgramFileName(path->string()) ||
        (!std::filesystem::is_directory(*path, ec) && platform::IsExecutableFile(*path)))
        return std::nullopt;
    // The resolved path is given back, not the script's text, so the opener receives exactly the
    // path that was tested.
    return path->string();
}

CPoly SfURLOpen(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The row declares no type for this argument, so the handler tests the tag itself. It also
    // makes the dereference of VhText's result below valid.
    if (pArgs[0].Tag() != kPolyString) return Bool(false);
    const std::string strUrl = *VhText(pArgs[0]);
    // HTML applications are never opened.
    if (EndsWithNoCase(strUrl, ".HTA")) return Bool(false);
    // The external way needs an explicit TRUE. Without it the address goes to the main view, and
    // the checks of ExternalTarget are not applied.
    if (IsTrue(pArgs[2])) {
        const std::optional<std::string> target = ExternalTarget(strUrl);
        if (!target) {
            DebugLogF("C URLOpen refused %s\n", strUrl.c_str());
            return Bool(false);
        }
        // ShellOpen's nonzero answer becomes TRUE. A refused target never gets this far and leaves
        // a trace line instead.
        return Bool(ShellOpen(target->c_str()) != 0);
    }
    // A missing second argument counts as TRUE, so the browser is activated unless the script
    // passes FALSE. The TRUE below says that the navigation was asked for, not that the page has
    // loaded.
    NavigateMainView(strUrl.c_str(), VhOptBool(pArgs[1], true) ? 1 : 0);
    return Bool(true);
}

CPoly SfEnableMainWnd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    ShellPort()->EnableMainFrame(IsTrue(pArgs[0]));
    return CPoly::Nil();
}

CPoly SfSetForeground(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // The two ways differ in what the result means: focusing the view always gives TRUE, while
    // raising the main window gives the shell's own answer.
    if (IsTrue(pArgs[0])) {
        pShell->FocusView();
        return Bool(true);
    }
    return Bool(pShell->RaiseMainFrame());
}

CPoly SfMainMenu(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Read before the change, so the script gets the earlier state and can restore it with a
    // second call. Without a BOOL argument the call is a plain query.
    const bool bShown = pShell->MainMenuShown();
    if (pArgs[0].Tag() == kPolyBool) pShell->ShowMainMenu(pArgs[0].Word() != 0);
    return Bool(bShown);
}

CPoly SfShowInternal(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Saved before the switch is written, since both ways out return the earlier state. With the
    // switch off, ShowInternal(TRUE) gives FALSE and leaves it on.
    const bool bPrevious = ShowInternal.load() != 0;
    if (pArgs[0].Tag() != kPolyBool) return Bool(bPrevious);
    const bool bOn = pArgs[0].Word() != 0;
    ShowInternal = bOn ? 1 : 0;
    // The setting decides what internal information the program shows, and scripts may not
    // write it: only the running program changes.
    if (IsTrue(pArgs[1]))
        DebugLogF("C ShowInternal %d kept in the settings: scripts may not write it\n", bOn);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Only a menu that is on screen is rebuilt. Without this test a menu the user or a script had
    // hidden would appear as a side effect.
    if (pShell->MainMenuShown()) {
        // Hidden and shown again, the menu is built anew for the switch.
        pShell->ShowMainMenu(false);
        pShell->ShowMainMenu(true);
    }
    return Bool(bPrevious);
}

CPoly SfSetHelpFunc(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::atomic<uint32_t>& routine = VhSwitches().m_nHelpRoutine;
    // NIL only reads the routine. Any other argument replaces it, and the exchange hands back the
    // one that was set before, so a script can put it back.
    if (pArgs[0].IsNil()) return CPoly::Symbol(routine.load());
    return CPoly::Symbol(routine.exchange(VhRoutineAtom(pArgs[0])));
}

CPoly SfDlgFile(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CVhFileDlgRequest request;
    // The first argument is a number, not a BOOL: 0 asks for the save dialog and any other value
    // for the open dialog.
    request.m_bOpen = VhInt(pArgs[0]) != 0;
    if (pArgs[1].Tag() == kPolyString) request.m_strExtension = *VhText(pArgs[1]);
    if (pArgs[2].Tag() == kPolyString) request.m_strFileName = *VhText(pArgs[2]);
    if (pArgs[3].Tag() == kPolyString) request.m_strFolder = *VhText(pArgs[3]);
    // Only a missing or non-string filter gets the default. An empty string from the script is
    // kept as it is.
    request.m_strFilter =
        pArgs[4].Tag() == kPolyString ? *VhText(pArgs[4]) : std::string(kVhDefaultFileFilter);
    // With no file dialog installed the answer is "", the same as for a cancelled dialog, so
    // scripts need only one test.
    const CVhUIWindows& windows = VhUIWindows();
    return Text(thread, windows.m_fnFileDlg ? windows.m_fnFileDlg(request) : std::string());
}

CPoly SfBrowseDir(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The start folder is accepted and not used: the chooser starts where the platform starts.
    CFolderRequest request;
    request.m_strTitle = VhText(pArgs[0]).value_or("");
    return Text(thread, ChooseFolder(request));
}

CPoly SfOpenQuickHelp(RuntimeThread&, CPoly*, uint32_t) {
    // The answer is dropped and the script gets NIL either way. It cannot learn from this call
    // whether a window came up.
    VhOpenQuickHelp();
    return CPoly::Nil();
}

CPoly SfSpriteManager(RuntimeThread&, CPoly*, uint32_t) {
    return Bool(ShellPort()->SpriteManagerDlg());
}

CPoly SfHtmlExecScript(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Code that is not text is refused before the view is asked. NIL stands for this case and for
    // a failed run alike.
    const std::optional<std::string> code = VhText(pArgs[0]);
    if (!code) return CPoly::Nil();
    // The language is optional and goes on as an empty string when it was not given as text.
    const std::string strLanguage =
        pArgs[1].Tag() == kPolyString ? *VhText(pArgs[1]) : std::string();
    const std::optional<CHtmlScriptValue> result =
        ShellPort()->HtmlViewExecScript(*code, strLanguage);
    if (!result) return CPoly::Nil();
    // The result holds one of several types, and each is turned into the matching script type.
    // Bool and string are tested first, which leaves double for the end.
    if (const bool* pb = std::get_if<bool>(&*result)) return Bool(*pb);
    if (const std::string* ps = std::get_if<std::string>(&*result)) return Text(thread, *ps);
    // This get throws if the result holds anything else, so a new alternative in CHtmlScriptValue
    // needs its own branch above. From here 3.0 becomes INT 3 and 2.5 stays REAL.
    const double d = std::get<double>(*result);
    // Whole numbers in the INT range come back as INT, others as REAL.
    if (d == double(int32_t(d)) && d >= -2147483648.0 && d <= 2147483647.0)
        return CPoly::Int(int32_t(d));
    return CPoly::Real(d);
}

CPoly SfHtmlDialog(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CVhUIWindows& windows = VhUIWindows();
    const std::optional<std::string> url = VhText(pArgs[0]);
    // INT 0 stands for a missing address, a missing dialog callback and a dialog that could not be
    // shown. A real answer is always a string, so even the text "0" can be told from a failure by
    // its type.
    if (!url || !windows.m_fnHtmlDialog) return CPoly::Int(0);
    // The owner window is the main frame whatever the script names: window handles are not
    // script values here.
    const std::optional<std::string> answer =
        windows.m_fnHtmlDialog(*url, VhText(pArgs[1]).value_or(""));
    return answer ? Text(thread, *answer) : CPoly::Int(0);
}

CPoly SfHtmlAsk(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The address is checked here, before StartHtmlAsk is called, so a bad argument gives FALSE
    // and starts nothing.
    const std::optional<std::string> url = VhText(pArgs[0]);
    if (!url) return Bool(false);
    // TRUE means only that the request was started. The answer comes later through the routine,
    // and the third argument is handed over along with it.
    return Bool(StartHtmlAsk(url->c_str(), VhRoutineAtom(pArgs[1]), VhInt(pArgs[2])) != 0);
}

CPoly SfProcessAddress(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // A missing text turns into "", which holds none of the refused characters and so still
    // reaches the shell. "news" passes too, while "a.b" and "a/b" are refused for their dot and
    // slash.
    const std::string strText = VhText(pArgs[0]).value_or("");
    // Only web addresses may look like names or paths; a bare word goes to the frame's search.
    if (!StartsWithNoCase(strText, "HTTP://") &&
        strText.find_first_of("./\\") != std::string::npos)
        return Bool(false);
    return Bool(ShellPort()->TypeAddress(strText));
}

CPoly SfInSysExit(RuntimeThread&, CPoly*, uint32_t) {
    // Lets a long-running script see that the program is ending and stop by itself. The state is
    // asked anew at each call.
    return Bool(ShellPort()->ProgramExiting());
}

}  // namespace

// Gives the family's table, which ties each script name to its handler, argument types and result
// type. The handlers have internal linkage, so this table is how the rest of the program gets at
// them. Callers receive a view of the one array, not a copy, and a change made through the span is
// seen by all of them.
std::span<SysfuncRecord> VhUIRows() {
    // Short names for the type constants in the rows. They can be joined with |, so S | N accepts
    // a string or a number. A result of 0 is used where the handler gives NIL or where its type
    // varies, as with HtmlExecScript.
    constexpr uint32_t S = kPolyString, B = kPolyBool, I = kPolyInt, N = kPolyNumber,
                       Y = kPolySymbol, P = kPolyPointer;
    // Static, because the returned span only points at the rows: an ordinary local array would be
    // gone when the caller reads it. In a row, min is the number of arguments a script must give.
    // Scribble lists two types with min 1, so its text may be left out. Handlers read their slots
    // without looking at the count, so a new optional argument must also work when it is absent.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "Yield",
                     .handler = SfYield,
                     .args = {},
                     .result = 0,
                     .help = "() dispatches the window messages waiting for this thread"}),
        SysfuncMake({.name = "ScreenDispMsg",
                     .handler = SfScreenDispMsg,
                     .args = {S},
                     .result = 0,
                     .min = 0,
                     .help = "([sMsg]) shows the text in the view's message line, or clears it"}),
        SysfuncMake({.name = "SetRoomTimerFunc",
                     .handler = SfSetRoomTimerFunc,
                     .args = {Y, N},
                     .result = 0,
                     .cls = 0x20,
                     .min = 0,
                     .help = "([#func, nIntervalMsec]) sets the view's script timer; without "
                             "both, stops it"}),
        SysfuncMake({.name = "UpdateActionList",
                     .handler = SfUpdateActionList,
                     .args = {},
                     .result = 0,
                     .help = "() reads the action lists again; main thread"}),
        SysfuncMake({.name = "SetConfTimeOut",
                     .handler = SfSetConfTimeOut,
                     .args = {I},
                     .result = I,
                     .help = "(nMSec) the confirmation time-out (0 none); the previous one"}),
        SysfuncMake({.name = "CursorSet",
                     .handler = SfCursorSet,
                     .args = {I},
                     .result = I,
                     .help = "(nCurHandle) makes the cursor current; the previous cursor"}),
        SysfuncMake({.name = "CursorLoad",
                     .handler = SfCursorLoad,
                     .args = {S | N},
                     .result = I,
                     .help = "(sCurName or ##IDC_...) the cursor's handle; 0 when it cannot be "
                             "loaded"}),
        SysfuncMake({.name = "Scribble",
                     .handler = SfScribble,
                     .args = {B, S},
                     .result = B,
                     .min = 1,
                     .help = "(fOn, [sMessage]) starts the busy window with the text, or ends "
                             "it"}),
        SysfuncMake({.name = "ScribbleMaster",
                     .handler = SfScribbleMaster,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fOn]) whether the busy window may start; sets it"}),
        SysfuncMake({.name = "LogWindow",
                     .handler = SfLogWindow,
                     .args = {B},
                     .result = B,
                     .help = "(fOn) no effect; TRUE"}),
        SysfuncMake({.name = "DBLoad",
                     .handler = SfDBLoad,
                     .args = {S},
                     .result = P,
                     .help = "(sDBName) no effect; a null pointer"}),
        SysfuncMake({.name = "DBDelete",
                     .handler = SfDBDelete,
                     .args = {P},
                     .result = 0,
                     .help = "(pDB) no effect"}),
        SysfuncMake({.name = "DBUser",
                     .handler = SfDBUser,
                     .args = {P},
                     .result = I,
                     .help = "(pDB) no effect; -1"}),
        SysfuncMake({.name = "DBSys",
                     .handler = SfDBSys,
                     .args = {N},
                     .result = I,
                     .help = "(nSysDBIdx) no effect; -1"}),
        SysfuncMake({.name = "DBMaster",
                     .handler = SfDBMaster,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fOn]) no effect; FALSE"}),
        SysfuncMake({.name = "DBCommand",
                     .handler = SfDBCommand,
                     .args = {I, I},
                     .result = 0,
                     .min = 1,
                     .help = "(##DBC_..., [nSubCmd]) posts the command to the main window"}),
        SysfuncMake({.name = "URLOpen",
                     .handler = SfURLOpen,
                     .args = {0, B, B},
                     .result = B,
                     .min = 1,
                     .help = "(sURL, [fActivateBrowser, fExtern]) shows the address in the main "
                             "window, or with fExtern in the desktop's program for it"}),
        SysfuncMake({.name = "URLRegisterEcho",
                     .handler = SfURLRegisterEcho,
                     .args = {Y | S},
                     .result = B,
                     .min = 0,
                     .help = "([sFuncName]) no effect; FALSE"}),
        SysfuncMake({.name = "EnableMainWnd",
                     .handler = SfEnableMainWnd,
                     .args = {B},
                     .result = 0,
                     .help = "(fOn) enables or disables the main window"}),
        SysfuncMake({.name = "SetForeground",
                     .handler = SfSetForeground,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fFocus]) the focus to the view, or the main window to the "
                             "front"}),
        SysfuncMake({.name = "MainMenu",
                     .handler = SfMainMenu,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fOn]) whether the main menu is shown; shows or hides it"}),
        SysfuncMake({.name = "ShowInternal",
                     .handler = SfShowInternal,
                     .args = {B, B},
                     .result = B,
                     .min = 0,
                     .help = "([fOn, fPersistent]) the show-internal switch; sets it for this "
                             "run"}),
        SysfuncMake({.name = "SetHelpFunc",
                     .handler = SfSetHelpFunc,
                     .args = {Y | S},
                     .result = Y,
                     .min = 0,
                     .help = "([#func]) the routine the help command calls; sets it"}),
        SysfuncMake({.name = "DlgFile",
                     .handler = SfDlgFile,
                     .args = {N, S, S, S, S},
                     .result = S,
                     .min = 1,
                     .help = "(fOpen, [sExtension, sFileName, sPath, sFilter]) the file dialog; "
                             "the chosen path or \"\""}),
        SysfuncMake({.name = "BrowseDir",
                     .handler = SfBrowseDir,
                     .args = {S, S},
                     .result = S,
                     .min = 1,
                     .help = "(sTitle, [sStartPath]) the folder chooser; the chosen folder or "
                             "\"\""}),
        SysfuncMake({.name = "OpenQuickHelp",
                     .handler = SfOpenQuickHelp,
                     .args = {},
                     .result = 0,
                     .help = "() shows the quick-help page"}),
        SysfuncMake({.name = "SpriteManager",
                     .handler = SfSpriteManager,
                     .args = {},
                     .result = B,
                     .help = "() the sprite manager; TRUE when closed with OK"}),
        SysfuncMake({.name = "HtmlExecScript",
                     .handler = SfHtmlExecScript,
                     .args = {S, S},
                     .result = 0,
                     .min = 1,
                     .help = "(sCode, [sLanguage]) runs the code in the main window's page; its "
                             "result, NIL on failure"}),
        SysfuncMake({.name = "HtmlDialog",
                     .handler = SfHtmlDialog,
                     .args = {S, S, I},
                     .result = 0,
                     .min = 1,
                     .help = "(sURL, [sOptions, nHwnd]) a modal HTML dialog; its return value, "
                             "0 when it cannot be shown"}),
        SysfuncMake({.name = "HtmlAsk",
                     .handler = SfHtmlAsk,
                     .args = {S, Y | S, I},
                     .result = B,
                     .help = "(sURL, #func, wId) fetches the address on a thread of its own and "
                             "calls the routine with the answer"}),
        SysfuncMake({.name = "ProcessAddress",
                     .handler = SfProcessAddress,
                     .args = {S},
                     .result = B,
                     .help = "(sURL) as if typed into the browser's address line"}),
        SysfuncMake({.name = "DlgActorFreeze",
                     .handler = SfDlgActorFreeze,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fOn]) whether a script dialog stops the scene; sets it"}),
        SysfuncMake({.name = "InSysExit",
                     .handler = SfInSysExit,
                     .args = {},
                     .result = B,
                     .help = "() TRUE while the program is ending"}),
    };
    return rows;
}
