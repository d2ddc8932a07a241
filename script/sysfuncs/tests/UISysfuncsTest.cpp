// The user-interface functions over the recording fake of the windows above them: registration,
// the toggle rule, switches and values, menu states, standard dialogs, showcases, actor pick
// menus and the calls from script threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/testing/PopupMenuHostHooksFake.h"
#include "script/sysfuncs/testing/UIFuncHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;
// Script values carry their type: BOOL TRUE and INT 1 are different values, and several tests
// below depend on that difference.
constexpr CPoly kTrue = CPoly::Bool(1);
constexpr CPoly kFalse = CPoly::Bool(0);
constexpr CPoly I(int32_t n) { return CPoly::Int(n); }

// Runs the functions through their registered records while the fakes log what reaches the
// windows. A test sets the fakes' answers, calls Sf, then compares the result, the log from
// TakeCalls and, where reports matter, m_errors.
class UISysfuncs : public sysfunctest::CBaseFolderScriptTest {
protected:
    // The base class goes first, since the rest needs the script system. Running the queue and
    // dropping the log at the end keep the work of set-up out of the first comparison in a test.
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        platform::MainQueue().RunPending();
        PopupMenuHostInit();
        m_ui.TakeCalls();
    }
    // The reverse of SetUp: the menu host ends and posted work runs while the script system is
    // still there, and only then does the base class take it down.
    void TearDown() override {
        PopupMenuHostExit();
        platform::MainQueue().RunPending();
        CBaseFolderScriptTest::TearDown();
    }
    // Calls the function's handler, with run-time reports recorded instead of ending the call.
    CPoly Sf(const char* pszName, std::vector<CPoly> args) {
        testasm::CRunTimeErrorCapture capture(
            [this](const char* pszText) { m_errors.push_back(pszText); });
        // An arbitrary symbol as the starting value: a handler that forgets to write its result
        // leaves 777 here and fails the caller's comparison.
        CPoly result = CPoly::Symbol(777);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        // EXPECT_NE records the failure but goes on, so the record must be tested again before it
        // is dereferenced.
        if (pRecord) SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    // Calls a script function by name without arguments. Unlike Sf it does not go through a system
    // function's record, and it serves to read back what a loaded script has stored.
    static CPoly SfCall(const char* pszName) {
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, 0, nullptr, CurrentRuntimeThread());
        return result;
    }
    // Builds a script string on the current runtime thread. The length comes from strlen, so a
    // text with a zero byte inside would be cut there.
    static CPoly S(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly Array(std::vector<CPoly> values) {
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    // Uses the stored length instead of relying on a terminating zero. Another type gives a marker
    // text, so a wrong result shows up as a readable mismatch and Chars is not called on it.
    static std::string Str(const CPoly& v) {
        return v.Tag() == kPolyString ? std::string(v.Chars(), v.Length()) : "<not a string>";
    }

    testsupport::CRegistryScope m_registry;
    sysfunctest::CUIFuncHooksFake m_ui;
    sysfunctest::CPopupMenuHostHooksFake m_menus;
    // Grows over the whole test, as Sf only appends. Tests that expect reports therefore compare
    // the size or look at the newest entry.
    std::vector<std::string> m_errors;
};

// ---- registration ----

TEST_F(UISysfuncs, RegistersTheTableInOrderWithItsTypes) {
    // Short names for the argument masks, to keep the rows below readable.
    constexpr uint32_t A = kPolyMaskAny, B = kPolyBool, N = kPolyInt, R = kPolyArray,
                       T = kPolyString, C = kPolyColor;
    // One expected record. There is a mask for each argument, so the length of masks is also the
    // highest argument count: UIStdDialog needs 1 argument and has 4 masks, so it takes 1 to 4.
    struct Row {
        const char* pszName;
        uint8_t nMin;
        std::vector<uint32_t> masks;
        uint32_t nResult;
        const char* pszHelpStart;
    };
    const Row rows[] = {
        {"UIStdDialog", 1, {N, A, A, A}, N, "(nType STD_, arg0, arg1, arg2),\nStarts a standard"},
        {"UIBodyshop", 1, {R}, B, "(aSel[2]),\nStarts costume selection (V1 actors) dialog\n"},
        {"UIExecMenuCmd", 1, {N}, B, "(nCmdId ID_),\nExecutes given menu command\nReturns success"},
        {"UIPutInfo", 2, {N, A}, B, "(nCode UII_xxx, val ),\nSets specified information"},
        {"UIGetInfo", 1, {N}, SYSFUNC_ANY, "(nCode UII_xxx ),\nReturns specified information"},
        {"UIGetMenuFlags", 1, {N}, N, "(nCmdId ),\nReturns current menu flags for given item"},
        {"UICtxMenu", 6, {A, A, kPolySymbol, R, N, N, T, N}, B,
         "(pOwner, arg, symHandler, aItems, nX, nY [, sTitle, nFlags]),\nRuns a context menu\a"},
        {"UIPostureEdit", 0, {T}, B, "([sPostureFile]),\ncontrols posture edit dialog"},
        {"UIFaceEdit", 0, {T}, B, "([sExprFile]),\ncontrols FaceEdit dialog"},
        {"UIPainter", 0, {B}, B, "([fOn]),\ncontrols room painter dialog"},
        {"UICreateSpace", 0, {}, B, "(),\ncreates new space"},
        {"UIRoomsCSUpdate", 0, {}, B, "(),\nStarts Community Server dialog for room info"},
        {"UIXferMon", 0, {B}, B, "([fOn]),\ncontrols parcel service window"},
        {"UIHouse", 0, {B}, B, "([fOn]),\ncontrols house display"},
        {"UITextEdit", 1, {T}, B, "(sFileName)\nStarts a text editor"},
        {"UILoadStyle", 0, {T}, B, "([sStyleName]), loads new style\nIf sStyleName"},
        {"UIGetCursorPos", 1, {R, B}, B, "(arrPos[2] [, fClient]),\nReturns current cursor"},
        {"UIStartBusy", 1, {T}, B, "(sBusyText),\nStart busy state if necessary, displays text"},
        {"UIStopBusy", 0, {}, kPolyNil, "(),\nStops busy state"},
        {"UIConfirm", 1, {T}, B, "(sPrompt),\nRuns the confirm dialog"},
        {"UIGetStyleColor", 1, {T}, C, "(sName),\nReturns the current style value"},
        {"UIPutStyleColor", 2, {T, C, B}, B, "(sName, color [, fUpdate]),\nSets current style"},
        {"UIGetBalloonColor", 2, {N, B}, C, "(nIdx, fText),\nReturns the current color for given "
                                            "balloon color idxUse fText"},
        {"UIPutBalloonColor", 3, {N, C, B}, B, "(nIdx, color, fText),\nSets current color"},
        {"UIGetBalloonFont", 0, {}, T, "(),\nReturns string containing the current balloon font"},
        {"UIPutBalloonFont", 1, {T}, B, "(sFont),\nSets current balloon font\n"},
        {"UIShowcase", 1, {kPolyNumber, T, B, T}, kPolyPointer, "( nTypeIdx [, sName , fMature"},
        {"UIOwnerInteract", 1, {kPolySymbolString, N, N, B, B}, B,
         "( symInteract [, nX, nY, fVisitors = TRUE, fServants = FALSE, fOwner = FALSE] )"},
        {"UIInteract", 1, {kPolySymbolString, N, N, B, B, B}, B,
         "( symFunc [, nX, nY, fVisitors = TRUE, fServants = TRUE, fOwner = FALSE] )"},
        {"UIAddShowcaseType", 2, {T, T}, N, "( sName, sPath ),\nCreates a new showcase type"},
        {"UIHighlightSet", 0, {T, N, N, N, N, N, N, T}, B, "( [sPic, nXOff = 0, nYOff = 0, \n"},
        {"UIHighlightShow", 1, {B}, B, "( fShow ),\nShows or hides to highlight window"},
        {"UIHighlightMove", 2, {N, N, N}, B, "( nX, nY, nAnimateAndEmphasis = 0..2] ),\n"},
        {"UIGetItemScrCoord", 2, {R, T, A}, B, "(arrCoord[2], sItemDesc [, data]),\nReturns"},
        {"UIMacroRecord", 0, {T}, B, "(sUNIFileName),\nIntercepts and writes mouse / keyboard"},
        {"UIMacroPlay", 0, {T, B}, B, "(sMacroString [, fString = TRUE] ),\nReplays recorded"},
    };
    // Compared by position, so a function added, removed or moved in the table needs the same
    // change in the rows above.
    std::span<SysfuncRecord> table = UISysfuncTable();
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.pszName);
        EXPECT_STREQ(table[i].m_pszName, row.pszName);
        const SysfuncRecord* p = SysfuncLookupName(row.pszName);
        // The lookup must return this very record, not an equal one elsewhere. That also catches a
        // second function registered under the same name.
        ASSERT_EQ(p, &table[i]);
        EXPECT_EQ(p->m_nMinArgs, row.nMin);
        EXPECT_EQ(p->m_nMaxArgs, row.masks.size());
        for (size_t a = 0; a < row.masks.size(); ++a) EXPECT_EQ(p->m_aArgMasks[a], row.masks[a]);
        EXPECT_EQ(p->m_nResult, row.nResult);
        EXPECT_EQ(p->m_nClass, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test: the help
        // text may go on after the part given in the row.
        EXPECT_EQ(std::string(p->m_pszHelp).rfind(row.pszHelpStart, 0), 0u) << p->m_pszHelp;
    }
}

TEST_F(UISysfuncs, EntersTheConstantsInOrderWithEmptyComments) {
    std::span<FixedSymbolRecord> constants = UIConstants();
    // The count is fixed, so the indexes used below run from 0 to 81. Adding a constant in the
    // middle shifts the ones behind it.
    ASSERT_EQ(constants.size(), 82u);
    struct Case { size_t nIndex; const char* pszName; int32_t nValue; };
    // Samples from the list, among them its first and last entry and the neighbours 16 and 17,
    // where the prefix changes. Two names may share a value, as 79 and 80 do with 0x8083.
    for (auto [nIndex, pszName, nValue] : std::initializer_list<Case>{
             {0, "MMF_MAIN", 1}, {2, "UII_ROOMMODE", 1}, {16, "UII_RECORD", 15},
             {17, "STD_PROBLEM", 0}, {26, "AS_ADJUST", 16}, {29, "AS_SOUL_EDITOR", 19},
             {30, "ID_FILE_NEW_EXPLORER", 0x80A8}, {71, "ID_THEATRICS", 0x8004},
             {79, "ID_HELP_ORDERCD", 0x8083}, {80, "ID_HELP_VELTO", 0x8083},
             {81, "ID_HELP_ABOUT", 0x8084}}) {
        SCOPED_TRACE(pszName);
        EXPECT_STREQ(constants[nIndex].m_pszName, pszName);
        // Starts at -1, a value that no sampled constant has, so a lookup that reports success
        // without writing the value is caught.
        int32_t nRegistered = -1;
        ASSERT_TRUE(FixedSymbolValue(FixedSymbols.Find(pszName), &nRegistered));
        EXPECT_EQ(nRegistered, nValue);
    }
    for (const FixedSymbolRecord& c : constants) EXPECT_STREQ(c.m_pszComment, "");
}

// The init asks neither the toolkit nor the shell, whose owners start after the script system.
TEST_F(UISysfuncs, ExitReachesThePinsAndThePanel) {
    // The fixture has already started the script system, so it is ended first and the calls this
    // makes are dropped. Only the next start and end are measured.
    ScriptSystemExit();
    m_ui.TakeCalls();
    std::string strError;
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    EXPECT_EQ(m_ui.TakeCalls(), Lines{});
    // The pins are freed before the panel ends, and the comparison fixes that order.
    ScriptSystemExit();
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"FreePins", "PanelExit"}));
    // Started once more so that TearDown finds a running system to take down. A fresh start
    // answers 0 for the menu command.
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    EXPECT_EQ(UIMenuCommandHook(0x8004), 0);
}

// ---- tool windows ----

TEST_F(UISysfuncs, ToggleRule) {
    // The expected result is the state before the call, so it equals bOpenBefore in each row. NIL
    // only asks, TRUE opens or activates, and another value such as INT 5 closes.
    struct Case {
        const char* pszFunc;
        bool bOpenBefore;
        CPoly arg;
        CPoly expect;
        Lines calls;
        const char* pszSetting;  // "Settings" value afterwards, null when untouched
    };
    const Case cases[] = {
        {"UIXferMon", true, CPoly::Nil(), kTrue, {}, nullptr},
        {"UIXferMon", false, CPoly::Nil(), kFalse, {}, nullptr},
        {"UIXferMon", true, I(5), kTrue, {"Close XferMon"}, "0"},
        {"UIXferMon", false, kTrue, kFalse, {"Open XferMon"}, "1"},
        {"UIXferMon", true, kTrue, kTrue, {"Activate XferMon"}, "1"},
        {"UIXferMon", false, kFalse, kFalse, {}, "0"},
        {"UIHouse", true, kFalse, kTrue, {"Close House"}, "0"},
        {"UIPainter", false, kTrue, kFalse, {"Open Painter"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFunc) + " " + c.arg.AsText());
        // Both settings start as "x", which the functions do not write, so an untouched setting
        // can be told from a stored "0" or "1".
        RegPutString("Settings", "XferMon", "x");
        RegPutString("Settings", "HouseWnd", "x");
        // The third letter of the function's name picks the window: X in UIXferMon, H in UIHouse,
        // and anything else means the painter. A new row for another function needs a branch here.
        const EUIToolWnd wnd = c.pszFunc[2] == 'X'   ? EUIToolWnd::XferMon
                               : c.pszFunc[2] == 'H' ? EUIToolWnd::House
                                                     : EUIToolWnd::Painter;
        m_ui.m_open[wnd] = c.bOpenBefore;
        m_ui.TakeCalls();
        EXPECT_EQ(Sf(c.pszFunc, {c.arg}), c.expect);
        EXPECT_EQ(m_ui.TakeCalls(), c.calls);
        // The painter's row also looks at HouseWnd. It expects no stored setting, so that value
        // must still be "x".
        const char* pszName = wnd == EUIToolWnd::XferMon ? "XferMon" : "HouseWnd";
        EXPECT_EQ(RegGetString("Settings", pszName, ""), c.pszSetting ? c.pszSetting : "x");
    }
}

TEST_F(UISysfuncs, PainterRefusesWhileVisiting) {
    // Both fakes answer the peer port's one visit state; the menus' was set last.
    m_ui.m_bVisiting = true;
    m_menus.m_bVisiting = true;
    // While visiting, both the request to open and the mere question answer FALSE, and the empty
    // log shows that no window was touched.
    EXPECT_EQ(Sf("UIPainter", {kTrue}), kFalse);
    EXPECT_EQ(Sf("UIPainter", {CPoly::Nil()}), kFalse);
    EXPECT_EQ(m_ui.TakeCalls(), Lines{});
}

// ---- colours, showcases, small answers ----

TEST_F(UISysfuncs, BalloonColoursKeepTheirRange) {
    // Indexes run from 0 to 15. Outside that range the answer is 0x2000000, which has a bit above
    // the 24 colour bits and so cannot be mistaken for a real colour.
    EXPECT_EQ(Sf("UIGetBalloonColor", {I(16), kTrue}), CPoly::Color(0x2000000));
    EXPECT_EQ(Sf("UIGetBalloonColor", {I(-1), kFalse}), CPoly::Color(0x2000000));
    EXPECT_EQ(Sf("UIPutBalloonColor", {I(16), CPoly::Color(5), kTrue}), kFalse);
    // Scheme 5: white text on 128, 0, 64.
    EXPECT_EQ(Sf("UIGetBalloonColor", {I(5), kTrue}), CPoly::Color(0xFFFFFF));
    // Red sits in the low byte: 128, 0, 64 is 0x80, 0x00, 0x40 and reads as 0x400080.
    EXPECT_EQ(Sf("UIGetBalloonColor", {I(5), kFalse}), CPoly::Color(0x400080));
    EXPECT_EQ(Sf("UIGetBalloonColor", {I(0), kTrue}), CPoly::Color(0x0A0A0A));
    EXPECT_EQ(Sf("UIPutBalloonColor", {I(15), CPoly::Color(0x010203), kFalse}), kTrue);
    // The flag FALSE addressed the box colour, so the text colour of the same entry must keep its
    // value.
    EXPECT_EQ(BalloonBoxColor(15), 0x010203u);
    EXPECT_EQ(BalloonTextColor(15), 0x0A0A0Au);
    EXPECT_EQ(Sf("UIPutBalloonColor", {I(15), CPoly::Color(0xFFFF40), kFalse}), kTrue);
}

TEST_F(UISysfuncs, StyleColoursByName) {
    EXPECT_EQ(Sf("UIGetStyleColor", {S("DIALOGBK")}), CPoly::Color(0x123456));
    // Reading an unknown name gives colour 0, the same value as black. Only the put reports the
    // unknown name, by answering FALSE.
    EXPECT_EQ(Sf("UIGetStyleColor", {S("NOSUCH")}), CPoly::Color(0));
    EXPECT_EQ(Sf("UIPutStyleColor", {S("NOSUCH"), CPoly::Color(1)}), kFalse);
    EXPECT_EQ(Sf("UIPutStyleColor", {S("DIALOGBK"), CPoly::Color(7), kTrue}), kTrue);
    EXPECT_EQ(m_ui.m_styleColors["DIALOGBK"], 7u);
    // NIL for the style name is allowed and reaches the shell as a null name, logged as "LoadStyle
    // null".
    EXPECT_EQ(Sf("UILoadStyle", {CPoly::Nil()}), kTrue);
    // From here the shell reports failure, which the function has to pass on as FALSE although the
    // call itself was made.
    m_ui.m_nLoadStyle = 0;
    EXPECT_EQ(Sf("UILoadStyle", {S("DARK")}), kFalse);
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"LoadStyle null", "LoadStyle DARK"}));
}

TEST_F(UISysfuncs, FixedAnswers) {
    // These functions answer without asking the windows, whatever their arguments are; the empty
    // log at the end proves it.
    EXPECT_EQ(Sf("UITextEdit", {S("a.txt")}), kTrue);
    EXPECT_EQ(Str(Sf("UIGetBalloonFont", {})), "");
    EXPECT_EQ(Sf("UIPutBalloonFont", {S("Arial,10")}), kFalse);
    EXPECT_EQ(Sf("UIMacroRecord", {S("m.uni")}), kFalse);
    EXPECT_EQ(Sf("UIMacroPlay", {S("x"), kTrue}), kFalse);
    EXPECT_EQ(m_ui.TakeCalls(), Lines{});
}

TEST_F(UISysfuncs, ShowcaseTypesAndShowcases) {
    // The list may already hold types, so the test counts from its present size instead of
    // assuming an empty list.
    const size_t nBefore = ShowcaseTypeNames().size();
    const CPoly first = Sf("UIAddShowcaseType", {S("Hats"), S("TROLM\\hats")});
    // The path identifies a type. Adding the same path again returns the first index and replaces
    // the name, so "Hats" becomes "Caps" and the list grows by one, not two.
    EXPECT_EQ(Sf("UIAddShowcaseType", {S("Caps"), S("TROLM\\hats")}), first);
    EXPECT_EQ(ShowcaseTypeNames()[size_t(first.IntValue())], "Caps");
    EXPECT_EQ(ShowcaseTypeNames().size(), nBefore + 1);
    // Both arguments must be strings. An INT as the name or NIL as the path gives -1, an index no
    // type has.
    EXPECT_EQ(Sf("UIAddShowcaseType", {CPoly::Int(1), S("x")}), I(-1));
    EXPECT_EQ(Sf("UIAddShowcaseType", {S("x"), CPoly::Nil()}), I(-1));

    m_ui.m_pShowcase = std::make_shared<int>(1);
    // With NIL as the name the type's own name is used, which is why the log below shows "Caps".
    CPoly window = Sf("UIShowcase", {first, CPoly::Nil(), kTrue, S("sub")});
    EXPECT_EQ(window.Tag(), kPolyPointer);
    EXPECT_EQ(window.PtrClass(), Symbols.Find("ShowCase"));
    EXPECT_EQ(window.PtrObject(window.PtrClass()), m_ui.m_pShowcase);
    // Index -1 is accepted and still opens a window, unlike an index past the end.
    EXPECT_EQ(Sf("UIShowcase", {I(-1)}).Tag(), kPolyPointer);
    // The last valid index is nBefore, so nBefore + 5 names no type. The answer is a null pointer
    // that still carries the ShowCase class, and nothing is logged for it.
    const CPoly unknown = Sf("UIShowcase", {I(int32_t(nBefore) + 5)});
    EXPECT_EQ(unknown, CPoly::Pointer(0, Symbols.Find("ShowCase")));
    EXPECT_EQ(m_ui.TakeCalls(),
              (Lines{"Showcase Caps 1 " + std::to_string(first.IntValue()) + " sub",
                     "Showcase  0 -1 -"}));
}

// ---- switches and values ----

TEST_F(UISysfuncs, PutInfoTable) {
    struct Case { int32_t nCode; CPoly val; CPoly expect; };
    const CPoly rect4 = Array({I(1), I(2), I(3), I(4)});
    const CPoly rect3 = Array({I(1), I(2), I(3)});
    // Code 11 wants an array of four numbers, so three elements or a plain INT are refused. Codes
    // 10, 99 and 1 are refused as well. The rows run in turn on one shared state, which is checked
    // after the loop.
    const Case cases[] = {
        {5, kTrue, kTrue},  {6, kTrue, kTrue},     {7, I(1), kTrue},      {8, kTrue, kTrue},
        {9, kTrue, kTrue},  {11, rect3, kFalse},   {11, I(4), kFalse},    {11, rect4, kTrue},
        {14, S("Warn"), kTrue}, {10, I(1), kFalse}, {99, kTrue, kFalse},  {1, kTrue, kFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        EXPECT_EQ(Sf("UIPutInfo", {I(c.nCode), c.val}), c.expect);
    }
    const CUIInactive& inactive = UIInactive();
    EXPECT_TRUE(inactive.m_bPanel && inactive.m_bChatButton && inactive.m_bMenu &&
                inactive.m_bScene);
    EXPECT_FALSE(inactive.m_bScope);  // INT 1 is not TRUE
    EXPECT_EQ(inactive.m_nWarnFunc, Symbols.Find("Warn"));
    // MainRect appears once, so the two refused values for code 11 never got as far as the window.
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"EnablePanel 0", "MainRect 1 2 3 4"}));
    // UIInactive hands out a reference to state that does not belong to the fixture, so the
    // switches are turned off again before the next test.
    for (int32_t nCode = 5; nCode <= 9; ++nCode) Sf("UIPutInfo", {I(nCode), kFalse});
}

TEST_F(UISysfuncs, RecordFolderPassesTheWriteGuard) {
    // Starts with recognisable values in all three fields, so that a refused folder can be shown
    // to change none of them.
    FrameRecording() = {"old\\", 12, true};
    // Among these are a step to the parent folder and an absolute path, neither of which may
    // become the target of recorded pictures.
    for (const char* pszRefused : {"..\\x", "/etc", ""}) {
        SCOPED_TRACE(pszRefused);
        EXPECT_EQ(Sf("UIPutInfo", {I(15), S(pszRefused)}), kFalse);
        EXPECT_EQ(FrameRecording().m_strFolder, "old\\");
        EXPECT_EQ(FrameRecording().m_nCounter, 12);
        EXPECT_TRUE(FrameRecording().m_bOn);
    }
    // An accepted folder gets a closing backslash, "rec" becoming "rec\\", and the counter goes
    // from 12 back to 0.
    EXPECT_EQ(Sf("UIPutInfo", {I(15), S("rec")}), kTrue);
    EXPECT_EQ(FrameRecording().m_strFolder, "rec\\");
    EXPECT_EQ(FrameRecording().m_nCounter, 0);
    EXPECT_TRUE(FrameRecording().m_bOn);
    // A name that already ends in a backslash keeps just the one.
    EXPECT_EQ(Sf("UIPutInfo", {I(15), S("shots\\")}), kTrue);
    EXPECT_EQ(FrameRecording().m_strFolder, "shots\\");
    // A value that is not a string, here INT 0, switches recording off.
    EXPECT_EQ(Sf("UIPutInfo", {I(15), I(0)}), kTrue);
    EXPECT_FALSE(FrameRecording().m_bOn);
}

TEST_F(UISysfuncs, GetInfoValues) {
    m_ui.m_bRoomMode = true;
    // 0x41 has the bit 0x40 set. The later value 0x3F has each lower bit set but not that one, so
    // the lower bits alone cannot produce TRUE.
    m_ui.m_nMenuState = 0x41;
    m_ui.m_fixedView = std::pair{true, 320};
    struct Case { int32_t nCode; CPoly expect; };
    // Codes 5, 10 and 15 appear in the tests of UIPutInfo, but reading them gives NIL, as does the
    // unknown code 0.
    for (auto [nCode, expect] : std::initializer_list<Case>{
             {1, kTrue}, {2, kTrue}, {3, kTrue}, {4, I(320)}, {12, I(1024)}, {13, I(768)},
             {10, CPoly::Nil()}, {5, CPoly::Nil()}, {15, CPoly::Nil()}, {0, CPoly::Nil()}}) {
        SCOPED_TRACE(nCode);
        EXPECT_EQ(Sf("UIGetInfo", {I(nCode)}), expect);
    }
    m_ui.m_nMenuState = 0x3F;
    // Without a fixed view code 4 answers INT 0 rather than NIL, so a script can go on calculating
    // with the result.
    m_ui.m_fixedView.reset();
    EXPECT_EQ(Sf("UIGetInfo", {I(2)}), kFalse);
    EXPECT_EQ(Sf("UIGetInfo", {I(3)}), kFalse);
    EXPECT_EQ(Sf("UIGetInfo", {I(4)}), I(0));
}

TEST_F(UISysfuncs, WithoutTheWindowsEveryFunctionAnswersNone) {
    // Puts null in place of each port that the functions ask. The guards are locals, so they end
    // with the test body, before TearDown runs.
    CScopedPort<IToolkitPort> noToolkit(&InstallToolkitPort, nullptr);
    CScopedPort<IShellPort> noShell(&InstallShellPort, nullptr);
    CScopedPort<ISpacesPort> noSpaces(&InstallSpacesPort, nullptr);
    CScopedPort<IActorsPort> noActors(&InstallActorsPort, nullptr);
    CScopedPort<IPeerPort> noPeer(&InstallPeerPort, nullptr);
    // Each function falls back to the failure value of its own result type: FALSE, INT 0 or, for
    // UIStdDialog, -1.
    EXPECT_EQ(Sf("UIGetInfo", {I(1)}), kFalse);
    EXPECT_EQ(Sf("UIGetInfo", {I(4)}), I(0));
    EXPECT_EQ(Sf("UIExecMenuCmd", {I(0x8004)}), kFalse);
    EXPECT_EQ(Sf("UIGetMenuFlags", {I(0x8004)}), I(0));
    EXPECT_EQ(Sf("UIXferMon", {CPoly::Nil()}), kFalse);
    EXPECT_EQ(Sf("UIStdDialog", {I(0), S("x")}), I(-1));
    EXPECT_EQ(Sf("UIConfirm", {S("x")}), kFalse);
    EXPECT_EQ(Sf("UIGetCursorPos", {Array({I(0), I(0)})}), kFalse);
    EXPECT_EQ(Sf("UICtxMenu", {CPoly::Nil(), CPoly::Nil(), CPoly::Symbol(1), Array({}), I(1),
                               I(2)}),
              kFalse);
    EXPECT_EQ(Sf("UIHighlightShow", {kTrue}), kFalse);
    // PutInfoTable passes this same array with success, so the FALSE here comes from the absent
    // window and not from the argument.
    EXPECT_EQ(Sf("UIPutInfo", {I(11), Array({I(1), I(2), I(3), I(4)})}), kFalse);
}

// ---- menus, cursor, items ----

TEST_F(UISysfuncs, MenuFlagsThroughTheUpdateHandlers) {
    // Each handler plays the frame's update handler for one command. Disabled counts 1 and checked
    // counts 8, so 0x8074, which is both, gives 9; its radio mark and text add nothing.
    m_ui.m_updates[0x8004] = [](CCmdUIProbe& p) { p.Enable(false); };
    m_ui.m_updates[0x8073] = [](CCmdUIProbe& p) { p.SetCheck(1); };
    m_ui.m_updates[0x8074] = [](CCmdUIProbe& p) {
        p.Enable(false);
        p.SetCheck(1);
        p.SetRadio(true);
        p.SetText("x");
    };
    m_ui.m_updates[0x8075] = [](CCmdUIProbe& p) {
        p.Enable(true);
        // Only check state 1 counts as checked: with state 2 and the command enabled the flags
        // stay 0.
        p.SetCheck(2);
    };
    // Handled by the frame, but not one of the commands the probe is offered for.
    m_ui.m_updates[0xE101] = [](CCmdUIProbe& p) { p.Enable(false); };
    struct Case { int32_t nCmd; int32_t nFlags; };
    for (auto [nCmd, nFlags] : std::initializer_list<Case>{
             {0x8004, 1}, {0x8073, 8}, {0x8074, 9}, {0x8075, 0}, {0xE101, 0}, {0xE12B, 0}}) {
        SCOPED_TRACE(nCmd);
        EXPECT_EQ(Sf("UIGetMenuFlags", {I(nCmd)}), I(nFlags));
    }
    EXPECT_EQ(Sf("UIExecMenuCmd", {I(0x8084)}), kTrue);
    // The log writes the command in decimal: 0x8084 is 32768 + 132 = 32900.
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"Exec 32900"});
}

TEST_F(UISysfuncs, CursorItemsAndContextMenu) {
    // The third element is there to show that only the first two are overwritten: 9 must survive
    // the call.
    CPoly pos = Array({I(0), I(0), I(9)});
    EXPECT_EQ(Sf("UIGetCursorPos", {pos, kTrue}), kTrue);
    EXPECT_EQ(pos.Head()->m_pElements[0], I(7));
    EXPECT_EQ(pos.Head()->m_pElements[1], I(8));
    EXPECT_EQ(pos.Head()->m_pElements[2], I(9));
    // An array that is too short just answers FALSE. A value that is no array at all, two lines
    // further on, is reported as an argument error too.
    EXPECT_EQ(Sf("UIGetCursorPos", {Array({I(0)})}), kFalse);
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(Sf("UIGetCursorPos", {I(3)}), kFalse);
    EXPECT_EQ(m_errors.size(), 1u);

    CPoly coord = Array({I(0), I(0)});
    // The third argument selects an item within the panel. The fake knows item 2 but not item 3,
    // so the second call finds nothing and answers FALSE.
    EXPECT_EQ(Sf("UIGetItemScrCoord", {coord, S("PANEL"), I(2)}), kTrue);
    EXPECT_EQ(coord.Head()->m_pElements[0], I(40));
    EXPECT_EQ(Sf("UIGetItemScrCoord", {coord, S("PANEL"), I(3)}), kFalse);
    EXPECT_EQ(Sf("UIGetItemScrCoord", {coord, S("SCOPE")}), kFalse);
    // The scope has a position only from here on; before that its lookup fails in the same way as
    // an unknown item.
    m_ui.m_scope = CUIPoint{600, 30};
    EXPECT_EQ(Sf("UIGetItemScrCoord", {coord, S("SCOPE")}), kTrue);
    EXPECT_EQ(coord.Head()->m_pElements[0], I(600));
    EXPECT_EQ(coord.Head()->m_pElements[1], I(30));
    EXPECT_EQ(Sf("UIGetItemScrCoord", {coord, S("CHAT")}), kFalse);

    const CPoly items = Array({S("a")});
    EXPECT_EQ(Sf("UICtxMenu", {CPoly::Nil(), I(1), CPoly::Symbol(Symbols.Add("H")), items, I(5),
                               I(6), S("Title"), I(3)}),
              kTrue);
    // Optional arguments of the wrong type count as left out: INT 7 as the title and TRUE as the
    // flags are logged as "-" and 0, and the menu still runs.
    EXPECT_EQ(Sf("UICtxMenu", {CPoly::Nil(), I(1), CPoly::Symbol(Symbols.Add("H")), items, I(5),
                               I(6), I(7), kTrue}),
              kTrue);
    // Only one cursor call is logged, so the short array and the INT were turned away before the
    // window was asked.
    EXPECT_EQ(m_ui.TakeCalls(),
              (Lines{"Cursor 1", "CtxMenu 5 6 Title 3", "CtxMenu 5 6 - 0"}));
}

TEST_F(UISysfuncs, BusyConfirmAndEditors) {
    EXPECT_EQ(Sf("UIStartBusy", {S("Loading")}), kTrue);
    EXPECT_EQ(Sf("UIStopBusy", {}), CPoly::Nil());
    EXPECT_EQ(Sf("UIConfirm", {S("Sure?")}), kTrue);
    // Another dialog result turns the answer to FALSE; the dialog itself is shown in the same way
    // both times.
    m_ui.m_nDlgResult = 2;
    EXPECT_EQ(Sf("UIConfirm", {S("Sure?")}), kFalse);
    // TRUE means that the message was posted, not that an editor is open. No editor appears in the
    // log until the queue has run.
    EXPECT_EQ(Sf("UIPostureEdit", {S("walk.pos")}), kTrue);
    EXPECT_EQ(Sf("UIFaceEdit", {CPoly::Nil()}), kTrue);
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"BeginBusy Loading", "EndBusy", "InfoDlg Question Sure? 0 -",
                                       "InfoDlg Question Sure? 0 -"}));
    // The editors' message is posted, and handled when the main thread gets to it.
    platform::MainQueue().RunPending();
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"Editor 3 walk.pos", "Editor 2 null"}));
}

// ---- standard dialogs ----

TEST_F(UISysfuncs, StandardDialogTypes) {
    m_ui.m_nDlgResult = 1;
    m_ui.m_color = 0x00FF8040;
    m_ui.m_strCurrentGuid = "{G}";
    // The name has 70 characters on purpose: the caption logged for type 8 is cut to 65.
    m_ui.m_roomChoice = CRoomChoice{3, std::string(70, 'n'), true};
    m_ui.m_bStudio = true;
    m_ui.m_soul = "Dancer";
    struct Case { std::vector<CPoly> args; CPoly expect; Lines calls; };
    // Types 0 to 3 return the dialog's own result and type 4 the colour. The other types return -1
    // even when their dialog ran, so only the log shows what happened. For type 3 the third
    // argument counts only as a string: INT 2 is dropped.
    const Case cases[] = {
        {{I(0), S("Oops")}, I(1), {"ProblemDlg Oops"}},
        {{I(1), S("Go?"), I(4)}, I(1), {"InfoDlg Confirm Go? 4 -"}},
        {{I(2), S("Tip")}, I(1), {"InfoDlg Tip Tip 0 -"}},
        {{I(3), S("Careful"), S("more")}, I(1), {"InfoDlg Warning Careful 0 more"}},
        {{I(3), S("Careful"), I(2)}, I(1), {"InfoDlg Warning Careful 0 -"}},
        {{I(4)}, I(0x00FF8040), {"ColorDlg"}},
        {{I(6)}, I(-1), {"LightingDlg"}},
        {{I(7)}, I(-1), {"AccessDlg"}},
        {{I(8)}, I(-1),
         {"RoomMode", "RoomChoice 3", "Caption " + std::string(65, 'n'), "HouseInfo"}},
        {{I(16)}, I(-1), {"StudioDlg 0"}},
        {{I(17)}, I(-1), {"StudioDlg 1"}},
        {{I(18)}, I(-1), {}},
        {{I(19)}, I(-1), {"SetSoul Dancer"}},
        {{I(42)}, I(-1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0].IntValue());
        EXPECT_EQ(Sf("UIStdDialog", c.args), c.expect);
        EXPECT_EQ(m_ui.TakeCalls(), c.calls);
    }
    // No colour chosen gives -1, but the dialog was shown, so its call is still logged.
    m_ui.m_color.reset();
    EXPECT_EQ(Sf("UIStdDialog", {I(4)}), I(-1));
    m_ui.m_bStudio = false;
    EXPECT_EQ(Sf("UIStdDialog", {I(16)}), I(-1));
    EXPECT_EQ(Sf("UIStdDialog", {I(19)}), I(-1));
    // The single entry belongs to type 4: once the studio is off, types 16 and 19 answer -1
    // without reaching a window.
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"ColorDlg"});
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(UISysfuncs, WhoWantsALiveActorPointer) {
    // Any shared object can play the actor here. It has to stay alive during the calls, since the
    // pointer value is meant to name a live object.
    auto pActor = std::make_shared<int>(5);
    const CPoly live = NewPointer(kAtomActor, pActor);
    EXPECT_EQ(Sf("UIStdDialog", {I(5), live}), I(-1));
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"InfoCard"});
    EXPECT_TRUE(m_errors.empty());

    // Flipping one bit gives a value of the right class that names no live object.
    const CPoly stale = CPoly::Pointer(live.PtrValue() ^ 0x100000, kAtomActor);
    // Three different mistakes: right class but no live object, no pointer at all, and a live
    // value under the wrong class. Each must be reported exactly once.
    for (const CPoly& bad : {stale, CPoly::Int(3), CPoly::Pointer(live.PtrValue(), 7)}) {
        SCOPED_TRACE(bad.AsText());
        // The result is -1 for a good actor too, so only the growth of the error list tells
        // success from refusal.
        const size_t nBefore = m_errors.size();
        EXPECT_EQ(Sf("UIStdDialog", {I(5), bad}), I(-1));
        ASSERT_EQ(m_errors.size(), nBefore + 1);
        EXPECT_NE(m_errors.back().find("ACTOR"), std::string::npos) << m_errors.back();
    }
    EXPECT_EQ(m_ui.TakeCalls(), Lines{});
}

// ---- spaces and actors ----

TEST_F(UISysfuncs, CreateSpace) {
    // With no room chosen the function still answers TRUE, but stops after the dialog: nothing is
    // written and nobody moves.
    EXPECT_EQ(Sf("UICreateSpace", {}), kTrue);
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"RoomChoice 38"});
    // Type 0x21 is the 33 in the log. The order matters: the space is written and its information
    // shown before the present room is left and the new one entered.
    m_ui.m_roomChoice = CRoomChoice{0x21, "Den", false};
    EXPECT_EQ(Sf("UICreateSpace", {}), kTrue);
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"RoomChoice 38", "WriteSpace 1 33", "HouseInfo",
                                       "RemoteLeave", "Enter 1"}));
    // If leaving is refused the new space is not entered, yet it stays written and the answer is
    // still TRUE.
    m_ui.m_bLeave = false;
    EXPECT_EQ(Sf("UICreateSpace", {}), kTrue);
    EXPECT_EQ(m_ui.TakeCalls(),
              (Lines{"RoomChoice 38", "WriteSpace 1 33", "HouseInfo", "RemoteLeave"}));
    // With this setting at "0" the space is created without leaving the present one, so both the
    // leave and the enter step are missing.
    RegPutString("Settings", "EnterCreatedSpace", "0");
    m_ui.m_bLeave = true;
    EXPECT_EQ(Sf("UICreateSpace", {}), kTrue);
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"RoomChoice 38", "WriteSpace 1 33", "HouseInfo"}));
    m_ui.m_bHouseInfo = false;
    EXPECT_EQ(Sf("UIRoomsCSUpdate", {}), kFalse);
}

TEST_F(UISysfuncs, BodyshopFillsTheArray) {
    // The array must have room for two results. With one element the function gives up before
    // opening the dialog, as the empty log shows.
    EXPECT_EQ(Sf("UIBodyshop", {Array({S("t")})}), kFalse);
    EXPECT_EQ(m_ui.TakeCalls(), Lines{});
    CPoly sel = Array({S("Troll"), I(4)});
    // No choice has been set in the fake yet, which stands for a dialog closed without one: the
    // dialog ran, and the answer is FALSE.
    EXPECT_EQ(Sf("UIBodyshop", {sel}), kFalse);
    m_ui.m_actorChoice = std::pair<std::string, std::string>{"Elf", "Green"};
    EXPECT_EQ(Sf("UIBodyshop", {sel}), kTrue);
    // The choice is written into the caller's own array, replacing the INT in the second place
    // with a string.
    EXPECT_EQ(Str(sel.Head()->m_pElements[0]), "Elf");
    EXPECT_EQ(Str(sel.Head()->m_pElements[1]), "Green");
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"ActorChoice Troll ", "ActorChoice Troll "}));
    EXPECT_EQ(Sf("UIBodyshop", {S("x")}), kFalse);
    EXPECT_EQ(m_errors.size(), 1u);
}

// Greet keeps its argument under #Got so that a test can fetch it with Got, and returns TRUE.
// Count returns INT 3, which is a result but not TRUE.
constexpr const char kInteractSource[] =
    "FUNCTION Greet(p)\nDictExternPut(#Got, p)\nRETURN TRUE\n"
    "FUNCTION Count(p)\nRETURN 3\n"
    "FUNCTION Got()\nRETURN DictExternGet(#Got)\n";

TEST_F(UISysfuncs, InteractCallsTheFunctionWithTheChosenActor) {
    Load(kInteractSource);
    auto pAnna = std::make_shared<int>(1);
    auto pBert = std::make_shared<int>(2);
    // No valid space, then nothing to list.
    EXPECT_EQ(Sf("UIInteract", {S("Greet")}), kFalse);
    // An empty list is a different case from an unset one, which stands for no valid space.
    // Neither shows a menu.
    m_ui.m_actors = std::vector<CUIActor>{};
    EXPECT_EQ(Sf("UIInteract", {S("Greet")}), kFalse);
    EXPECT_EQ(m_menus.Calls(), Lines{});

    m_ui.m_actors = std::vector<CUIActor>{{"Anna", pAnna}, {"Bert", pBert}};
    m_ui.m_own = {"Me", std::make_shared<int>(3)};
    // No choice stands for a menu closed without picking. The menu was still built, so its items
    // can be examined.
    m_menus.m_choice.reset();
    EXPECT_EQ(Sf("UIInteract", {S("Greet"), I(10), I(20), kTrue, kFalse, kTrue}), kFalse);
    // Two listed actors and the own one, which comes last and is there because the last argument,
    // fOwner, is TRUE.
    ASSERT_EQ(m_menus.m_shown.m_items.size(), 3u);
    EXPECT_EQ(m_menus.m_shown.m_items[2].m_strText, "Me");
    // Commands count from 1, so the choice 2 below means the second item, Bert. That leaves 0 free
    // for no selection.
    EXPECT_EQ(m_menus.m_shown.m_items[0].m_nCommand, 1u);

    m_menus.m_choice = 2;
    // The function may be named by a symbol as well as by a string.
    EXPECT_EQ(Sf("UIInteract", {CPoly::Symbol(Symbols.Add("Greet"))}), kTrue);
    CPoly got = SfCall("Got");
    EXPECT_EQ(got.PtrClass(), kAtomActor);
    // The script received a pointer to the very object from the list, not merely an actor of the
    // same name.
    EXPECT_EQ(got.PtrObject(kAtomActor), pBert);
    // Count runs, but its INT 3 is not BOOL TRUE, so the whole call answers FALSE.
    EXPECT_EQ(Sf("UIInteract", {S("Count")}), kFalse);
    // The two digits after Actors are the visitor and servant flags, both 1 by default. The call
    // with 10 and 20 has no Cursor entry, because the position is asked for only when none is
    // given.
    EXPECT_EQ(m_ui.TakeCalls(), (Lines{"Actors 1 1", "Actors 1 1", "Cursor 0", "Actors 1 0",
                                       "Actors 1 1", "Cursor 0", "Actors 1 1", "Cursor 0"}));
}

TEST_F(UISysfuncs, OwnerInteractAsksTheOwnActor) {
    auto pAnna = std::make_shared<int>(1);
    m_ui.m_actors = std::vector<CUIActor>{{"Anna", pAnna}};
    // The fake compares the actor handed to it with this one, which shows that the menu choice was
    // turned back into the right object.
    m_ui.m_chosenCheck = pAnna;
    m_menus.m_choice = 1;
    // The flag for servants is left out here and defaults to FALSE, unlike in UIInteract, so the
    // log has "Actors 1 0".
    EXPECT_EQ(Sf("UIOwnerInteract", {CPoly::Symbol(Symbols.Add("Wave")), I(3), I(4)}), kTrue);
    // The own actor now declines, and its answer becomes the function's result. NIL for both
    // coordinates counts as not given, so the cursor is asked.
    m_ui.m_bInteract = false;
    EXPECT_EQ(Sf("UIOwnerInteract", {S("Wave"), CPoly::Nil(), CPoly::Nil(), kFalse, kTrue}),
              kFalse);
    // Command 0 selects nobody: the menu is prepared, but the log ends without another
    // OwnerInteract.
    m_menus.m_choice = 0;
    EXPECT_EQ(Sf("UIOwnerInteract", {S("Wave")}), kFalse);
    EXPECT_EQ(m_ui.TakeCalls(),
              (Lines{"Actors 1 0", "OwnerInteract 8 1", "Actors 0 1", "Cursor 0",
                     "OwnerInteract 16 1", "Actors 1 0", "Cursor 0"}));
}

// The functions drive windows of the main thread: from a script thread they wait for it.
TEST_F(UISysfuncs, CallsFromAScriptThreadRunOnTheMainThread) {
    m_ui.m_open[EUIToolWnd::House] = true;
    m_ui.m_updates[0x8004] = [](CCmdUIProbe& p) { p.Enable(false); };
    // Set by the worker as its last step; it ends the loop in which the main thread serves the
    // queue. Going straight to join would hang, as the worker waits for that queue to run.
    std::atomic<bool> bDone = false;
    CPoly result;
    std::thread worker([&] {
        // A script thread needs its own runtime thread, made and ended on the worker itself,
        // before a system function can be called from it.
        RuntimeThread& thread = NewRuntimeThread();
        SimCallSysfunc(*SysfuncLookupName("UIHouse"), result, 1, &kFalse);
        CPoly flags;
        const CPoly cmd = I(0x8004);
        SimCallSysfunc(*SysfuncLookupName("UIGetMenuFlags"), flags, 1, &cmd);
        SimThreadEnd(thread);
        bDone = true;
    });
    while (!bDone) platform::MainQueue().RunPending();
    worker.join();
    // Read only after join, so the worker has finished writing it. TRUE is the state before the
    // call: the house window was open and has been closed.
    EXPECT_EQ(result, kTrue);
    EXPECT_EQ(m_ui.TakeCalls(), Lines{"Close House"});
    // The fake notes the thread of its calls, so this covers the menu query as well, whose flags
    // are not compared.
    EXPECT_TRUE(m_ui.m_bAllOnMain);
}

// ---- the sprite panel ----

TEST_F(UISysfuncs, ThePanelFunctionsRegisterWithTheirConstants) {
    // Mask names as in the table test above, but local to this one, as the letters are chosen
    // anew.
    constexpr uint32_t P = kPolyPointer, N = kPolyInt, T = kPolyString, B = kPolyBool;
    struct Row {
        const char* pszName;
        uint8_t nMin, nMax;
        std::vector<uint32_t> masks;
        uint32_t nResult;
        const char* pszHelp;
    };
    const Row rows[] = {
        {"PanelGet", 0, 1, {N}, P, "([nPanelNum] )\nreturns ptr to panel\n 0/NIL = main panel"},
        {"PanelSetHandler", 2, 2, {P, kPolySymbol}, kPolySymbol,
         "(pPanel, symHandler)\nSets new panel handler function\nreturns previuos name"},
        {"PanelClear", 1, 1, {P}, B, "(pPanel)\nClears all items\nreturns success"},
        {"PanelAddItem", 2, 7, {P, N, N, T, T, N, B}, N,
         "(pPanel, nId [, nImageId, sCaption, sToolTip, nFlags, fUpdate])\n\nreturns item idx or "
         "-1"},
        {"PanelItemState", 2, 4, {P, N, N, B}, N,
         "(pPanel, nId [, nState, fUpdate )\nset/retrieves item state\nreturns previous state"},
        {"PanelGetInfo", 2, 3, {P, N, N}, SYSFUNC_ANY,
         "(pPanel, nCode PNI_, nItem)\nqueries panel information"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(row.pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nClass, 0);
        EXPECT_EQ(pRecord->m_nMinArgs, row.nMin);
        EXPECT_EQ(pRecord->m_nMaxArgs, row.nMax);
        // Compares as many masks as the row lists; the highest argument count is checked
        // separately through nMax.
        for (size_t i = 0; i < row.masks.size(); ++i) EXPECT_EQ(pRecord->m_aArgMasks[i], row.masks[i]);
        EXPECT_EQ(pRecord->m_nResult, row.nResult);
        // Here the whole help text must match, not just its beginning, so any change to the
        // wording shows up.
        EXPECT_STREQ(pRecord->m_pszHelp, row.pszHelp);
    }
    const char* names[] = {"PNI_ITEM_RECT_LEFT", "PNI_ITEM_RECT_TOP", "PNI_ITEM_RECT_RIGHT",
                           "PNI_ITEM_RECT_BOTTOM", "PNI_ITEM_EXEC"};
    // The position in the list is the expected value: the four edges are 0 to 3 and PNI_ITEM_EXEC
    // is 4.
    for (int32_t i = 0; i < 5; ++i) {
        int32_t nValue = -1;
        ASSERT_TRUE(FixedSymbolValue(FixedSymbols.Find(names[i]), &nValue)) << names[i];
        EXPECT_EQ(nValue, i);
    }
}

// While the program exits every function answers its failure value without asking the shell;
// without a panel the same values come back.
TEST_F(UISysfuncs, ThePanelFunctionsFailWhileExitingAndWithoutAPanel) {
    basetest::CPortFake<basetest::CShellPortFake> shell;
    // The same expectations hold in both rounds, so a script cannot tell from these results
    // whether the program is ending or has no panel.
    for (bool bExiting : {true, false}) {
        SCOPED_TRACE(bExiting);
        shell.Set(&basetest::CShellPortFake::m_bProgramExiting, bExiting);
        EXPECT_EQ(Sf("PanelAddItem", {CPoly::Nil(), I(7)}), I(-1));
        EXPECT_EQ(Sf("PanelItemState", {CPoly::Nil(), I(0), I(3)}), I(-1));
        EXPECT_EQ(Sf("PanelGetInfo", {CPoly::Nil(), I(4), I(0)}), CPoly::Nil());
        EXPECT_EQ(Sf("PanelSetHandler", {CPoly::Nil(), CPoly::Symbol(Symbols.Add("H"))}),
                  CPoly::Symbol(0));
        // Even the null pointer carries the PANEL class, so it can be passed on to the other panel
        // functions as an argument of the right type.
        EXPECT_EQ(Sf("PanelGet", {}), CPoly::Pointer(0, kAtomPanel)) << "the null panel";
    }
    // PanelClear stays out of the loop because its answers differ: FALSE while exiting, but TRUE
    // when there is simply no panel to clear.
    shell.Set(&basetest::CShellPortFake::m_bProgramExiting, true);
    EXPECT_EQ(Sf("PanelClear", {CPoly::Nil()}), kFalse);
    shell.Set(&basetest::CShellPortFake::m_bProgramExiting, false);
    EXPECT_EQ(Sf("PanelClear", {CPoly::Nil()}), kTrue) << "TRUE without a panel too";
    EXPECT_TRUE(m_errors.empty());
}

// A POINTER of another class, or one that names no live panel, is reported and changes nothing;
// an update flag of another type is a type error.
TEST_F(UISysfuncs, WrongPanelPointersAndFlagsAreReported) {
    // The complete report for a wrong class, with both class names and the pointer's value in
    // hexadecimal.
    const std::string strActor =
        "Arg for sysfunc 'PanelAddItem' has ptr 'ACTOR' instead of 'PANEL', value is: 0x5";
    // First the wrong class, then the right class with values that name no live panel. Each call
    // adds one report and returns the function's failure value.
    EXPECT_EQ(Sf("PanelAddItem", {CPoly::Pointer(5, kAtomActor), I(7)}), I(-1));
    EXPECT_EQ(Sf("PanelAddItem", {CPoly::Pointer(5, kAtomPanel), I(7)}), I(-1));
    EXPECT_EQ(Sf("PanelGetInfo", {CPoly::Pointer(9, kAtomPanel), I(0), I(0)}), CPoly::Nil());
    ASSERT_EQ(m_errors.size(), 3u);
    EXPECT_EQ(m_errors[0], strActor);
    EXPECT_NE(m_errors[1].find("'PANEL'"), std::string::npos) << m_errors[1];
    EXPECT_NE(m_errors[2].find("PanelGetInfo"), std::string::npos) << m_errors[2];

    // Type errors come out as a message box rather than through the capture in Sf, so the
    // toolkit's box is replaced to collect the text.
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    std::vector<std::string> boxes;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                [&](const std::string& strText, const std::string&, uint32_t) {
                    boxes.push_back(strText);
                    return 5;
                });
    // exchange sets the value and hands back the old one. Both are free-standing state, so they
    // are put back right after the call, before the checks that could end the test early.
    const uint32_t nShow = ShowInternal.exchange(1);
    const uintptr_t nView = MainViewWindow.exchange(1);
    // Only the last argument is wrong: INT 5 stands where the update flag must be a BOOL.
    Sf("PanelAddItem", {CPoly::Nil(), I(7), I(0), S("c"), S("t"), I(0), I(5)});
    ShowInternal = nShow;
    MainViewWindow = nView;
    ASSERT_EQ(boxes.size(), 1u);
    // Only the start of the text is compared, so the box may add further details after it.
    EXPECT_EQ(boxes[0].rfind("CPoly has type INT instead of BOOL", 0), 0u) << boxes[0];
}

}  // namespace
