// The user-interface functions of the house-and-visitor module over the real script system, with
// the shell and the toolkit recording and the desktop's opener a fake program.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "actors/world/InfoCard.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhUI.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using spacestest::CVhRowsTest;

// Tests call a script function by name through Sys, then check both its answer and the calls that
// the shell and toolkit fakes recorded. SetUp empties both records, so the lists hold just what
// the test itself caused.
class VhUIRowsTest : public CVhRowsTest {
protected:
    // The base SetUp builds the script system first. A fatal failure in it stops this SetUp too,
    // because a plain call would return here and carry on with a half-built system.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        platform::SetBaseFolder(m_base.Path());
        // A trace log of the test's own, without stamps.
        m_prevTrace = SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>("vhui.log", kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        // What the start-up asked of the shell is not the rows' doing.
        m_shell->m_rec.TakeCalls();
        // The cursor test compares the toolkit's complete call list, so one call left over from
        // the start-up would fail it.
        m_toolkit->m_rec.TakeCalls();
    }
    // The previous log goes back first and the base class is torn down last. The windows must be
    // reset because tests install lambdas that hold their locals by reference, and those locals
    // are gone once the test body has returned.
    void TearDown() override {
        SetProgramLog(EProgramLog::Error, std::move(m_prevTrace));
        SetVhUIWindows({});
        platform::SetBaseFolder({});
        CVhRowsTest::TearDown();
    }
    // The trace log's text written since MarkTrace.
    void MarkTrace() { m_nTraceMark = Trace().size(); }
    // Gives the text after the size kept by MarkTrace, so it relies on the log having only grown
    // since then: substr throws if the text is now shorter than the mark. Without a MarkTrace the
    // mark is 0 and the whole log comes back.
    std::string TraceSince() { return Trace().substr(m_nTraceMark); }
    // Takes the record as well as returning it, so a second call gives only what came in between.
    // Some tests call it just to throw away earlier calls.
    std::vector<std::string> ShellCalls() { return m_shell->m_rec.TakeCalls(); }
    // The calls of the names among the recorded ones.
    std::vector<std::string> Only(std::initializer_list<std::string_view> names) {
        // The result keeps the order in which the calls were recorded, whatever the order of the
        // names.
        std::vector<std::string> out;
        // Reads the record without emptying it, so repeated uses see the earlier calls again. A
        // name must be followed by a blank or the end: "ShowMainMenu" finds "ShowMainMenu 0" but
        // would not find "ShowMainMenuBar 0".
        for (const std::string& s : m_shell->m_rec.Calls())
            for (std::string_view name : names)
                if (s.compare(0, name.size(), name) == 0 &&
                    (s.size() == name.size() || s[name.size()] == ' '))
                    out.push_back(s);
        return out;
    }
    // The length comes from strlen, so the text ends at its first zero byte and a null pointer is
    // not allowed.
    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(strlen(psz))); }
    // Adds the name to the shared symbol table. The tests rely on the same name giving the same
    // number each time.
    static CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }
    static CPoly True() { return CPoly::Bool(1); }
    static CPoly False() { return CPoly::Bool(0); }

    // These members exist before SetUp runs and are destroyed after TearDown, so the base class
    // still has the fakes and the folder while it shuts down.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"vhui"};
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    // Holds the log that SetUp replaced until TearDown puts it back.
    std::shared_ptr<CLogFile> m_prevTrace;
    size_t m_nTraceMark = 0;
};

// Each case gives the name, the least and the most arguments, the accepted type of each argument
// and the type of the result. A result of 0 does not promise nil: HtmlExecScript has it and
// answers integers, reals, bools and strings.
TEST_F(VhUIRowsTest, TheRowsAreRegisteredWithTheirSignatures) {
    // The types are masks and can be joined, as in S | N for CursorLoad, which takes a name or a
    // number. kPolyNumber covers both integers and reals.
    constexpr uint32_t S = kPolyString, B = kPolyBool, I = kPolyInt, N = kPolyNumber,
                       Y = kPolySymbol, P = kPolyPointer;
    const CSignature cases[] = {
        {"Yield", 0, 0, {}, 0, 0},
        {"ScreenDispMsg", 0, 1, {S}, 0, 0},
        {"SetRoomTimerFunc", 0, 2, {Y, N}, 0, 0x20},
        {"UpdateActionList", 0, 0, {}, 0, 0},
        {"SetConfTimeOut", 1, 1, {I}, I, 0},
        {"CursorSet", 1, 1, {I}, I, 0},
        {"CursorLoad", 1, 1, {S | N}, I, 0},
        {"Scribble", 1, 2, {B, S}, B, 0},
        {"ScribbleMaster", 0, 1, {B}, B, 0},
        {"LogWindow", 1, 1, {B}, B, 0},
        {"DBLoad", 1, 1, {S}, P, 0},
        {"DBDelete", 1, 1, {P}, 0, 0},
        {"DBUser", 1, 1, {P}, I, 0},
        {"DBSys", 1, 1, {N}, I, 0},
        {"DBMaster", 0, 1, {B}, B, 0},
        {"DBCommand", 1, 2, {I, I}, 0, 0},
        {"URLOpen", 1, 3, {0, B, B}, B, 0},
        {"URLRegisterEcho", 0, 1, {Y | S}, B, 0},
        {"EnableMainWnd", 1, 1, {B}, 0, 0},
        {"SetForeground", 0, 1, {B}, B, 0},
        {"MainMenu", 0, 1, {B}, B, 0},
        {"ShowInternal", 0, 2, {B, B}, B, 0},
        {"SetHelpFunc", 0, 1, {Y | S}, Y, 0},
        {"DlgFile", 1, 5, {N, S, S, S, S}, S, 0},
        {"BrowseDir", 1, 2, {S, S}, S, 0},
        {"OpenQuickHelp", 0, 0, {}, 0, 0},
        {"SpriteManager", 0, 0, {}, B, 0},
        {"HtmlExecScript", 1, 2, {S, S}, 0, 0},
        {"HtmlDialog", 1, 3, {S, S, I}, 0, 0},
        {"HtmlAsk", 3, 3, {S, Y | S, I}, B, 0},
        {"ProcessAddress", 1, 1, {S}, B, 0},
        {"DlgActorFreeze", 0, 1, {B}, B, 0},
        {"InSysExit", 0, 0, {}, B, 0},
    };
    // The loop alone would miss a row that has no case here. Comparing the sizes as well means
    // that a new row must also be entered in this table.
    EXPECT_EQ(VhUIRows().size(), std::size(cases));
    for (const CSignature& c : cases) {
        SCOPED_TRACE(c.pszName);
        ExpectSignature(c);
    }
}

TEST_F(VhUIRowsTest, TheDashboardRowsGiveTheirFixedAnswersAndDoNothing) {
    EXPECT_TRUE(IsBool(Sys("LogWindow", {False()}), true));
    // The answer is a pointer whose word is 0, which is not the same as nil: the tag still fits
    // the result type in the signature.
    const CPoly db = Sys("DBLoad", {Str("x")});
    EXPECT_EQ(db.Tag(), kPolyPointer);
    EXPECT_EQ(db.Word(), 0u);
    EXPECT_TRUE(Sys("DBDelete", {CPoly::Pointer(0, 0)}).IsNil());
    EXPECT_EQ(Sys("DBUser", {CPoly::Pointer(0, 0)}).IntValue(), -1);
    EXPECT_EQ(Sys("DBSys", {CPoly::Int(3)}).IntValue(), -1);
    EXPECT_TRUE(IsBool(Sys("DBMaster", {True()}), false));
    EXPECT_TRUE(IsBool(Sys("URLRegisterEcho", {Sym("Echo")}), false));
    // Nothing was taken from the record before this, so the check covers all the calls above.
    EXPECT_TRUE(ShellCalls().empty());
}

TEST_F(VhUIRowsTest, YieldPumpsTheMessagesOfTheCallingThread) {
    Sys("Yield");
    EXPECT_EQ(ShellCalls(), std::vector<std::string>{"PumpMessages"});
}

// The test's own thread counts as the main thread here, and a std::thread plays the part of a
// script running elsewhere.
TEST_F(VhUIRowsTest, ScreenDispMsgSetsTheLineOnTheMainThreadAndSendsItFromOthers) {
    Sys("ScreenDispMsg", {Str("hello")});
    // A missing argument acts as an empty text, which clears the line. That is why the expected
    // call has two blanks in a row: the text between them is empty.
    Sys("ScreenDispMsg");
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"SetViewMessage hello 225",
                                                      "SetViewMessage  225"}));
    const SysfuncRecord* pRecord = SysfuncLookupName("ScreenDispMsg");
    ASSERT_NE(pRecord, nullptr);
    // The runtime thread is fetched here and lent to the new thread. The join comes before
    // anything else uses it, so the two threads do not work on it at the same time.
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly args[1] = {Str("x")};
    std::thread script([&] { pRecord->m_pHandler(thread, args, 1); });
    script.join();
    // Flag 0: the frame does not copy the text to the log.
    EXPECT_EQ(ShellCalls(), std::vector<std::string>{"ShowPeerNotice x 0"});
}

TEST_F(VhUIRowsTest, SetRoomTimerFuncSetsOrClearsTheViewsTimer) {
    // The shell is given the symbol's number and not its name, so the expected text is built from
    // this number.
    const uint32_t nF = Symbols.Add("F");
    Sys("SetRoomTimerFunc", {Sym("F"), CPoly::Real(250.7)});  // no view: nothing
    EXPECT_TRUE(Only({"SetViewScriptTimer"}).empty());
    m_shell->m_fnViewExists = [] { return true; };
    Sys("SetRoomTimerFunc", {Sym("F"), CPoly::Real(250.7)});
    Sys("SetRoomTimerFunc", {Sym("F"), CPoly::Int(40)});
    // Leaving out the function or just the interval both clear the timer, which the shell sees as
    // three zeros. An interval with a fraction is not cut off: 250.7 arrives as 251.
    Sys("SetRoomTimerFunc");
    Sys("SetRoomTimerFunc", {Sym("F")});
    const std::string strF = std::to_string(nF);
    EXPECT_EQ(Only({"SetViewScriptTimer"}),
              (std::vector<std::string>{"SetViewScriptTimer " + strF + " 251 251",
                                        "SetViewScriptTimer " + strF + " 40 40",
                                        "SetViewScriptTimer 0 0 0", "SetViewScriptTimer 0 0 0"}));
}

TEST_F(VhUIRowsTest, UpdateActionListReadsTheListsOnTheMainThreadOnly) {
    Sys("UpdateActionList");
    EXPECT_EQ(Only({"LoadSelfActionAccel"}), std::vector<std::string>{"LoadSelfActionAccel"});
    // Only does not empty the record, so the call made above must be dropped here, or the last
    // check would find it and blame the other thread.
    ShellCalls();

    const SysfuncRecord* pRecord = SysfuncLookupName("UpdateActionList");
    ASSERT_NE(pRecord, nullptr);
    // Collects the texts of message boxes, so that the one raised by the wrong thread can be
    // compared below.
    sysfunctest::CRecordedBoxes boxes;
    RuntimeThread& thread = CurrentRuntimeThread();
    int nLine = 0;
    std::string strFile;
    // The exception has to be caught inside the thread, since one that leaves a std::thread's
    // function ends the program. Its line and file travel out in locals, which are read after the
    // join.
    std::thread other([&] {
        try {
            pRecord->m_pHandler(thread, nullptr, 0);
        } catch (const CScriptException& e) {
            nLine = e.Line();
            strFile = e.File();
        }
    });
    other.join();
    EXPECT_EQ(nLine, 8802);
    EXPECT_EQ(strFile, "Vh_call");
    EXPECT_EQ(boxes.m_texts, std::vector<std::string>{"Wrong Thread"});
    EXPECT_TRUE(Only({"LoadSelfActionAccel"}).empty());
}

TEST_F(VhUIRowsTest, SetConfTimeOutAnswersThePreviousValueAndReachesTheCards) {
    // Each answer is the value set before: first the initial 60000, then 5. A 0 is stored as it is
    // and does not bring the initial value back.
    EXPECT_EQ(Sys("SetConfTimeOut", {CPoly::Int(5)}).IntValue(), 60000);
    EXPECT_EQ(ConfTimeOut(), 5u);
    EXPECT_EQ(Sys("SetConfTimeOut", {CPoly::Int(0)}).IntValue(), 5);
    EXPECT_EQ(ConfTimeOut(), 0u);
}

TEST_F(VhUIRowsTest, ScribbleStartsAndEndsTheBusyWindowUnlessTheMasterIsOff) {
    // Lets the busy window start. The text then goes to the shell twice, once to begin and once as
    // the text to show.
    m_shell->m_fnBeginBusy = [](const std::string&) { return true; };
    EXPECT_TRUE(IsBool(Sys("Scribble", {True(), Str("Loading")}), true));
    EXPECT_TRUE(IsBool(Sys("Scribble", {False()}), true));
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"BeginBusy Loading", "SetBusyText Loading",
                                                      "EndBusy"}));
    EXPECT_TRUE(IsBool(Sys("ScribbleMaster", {False()}), true));
    // Without an argument the switch is read and left alone, so the master is still off for the
    // Scribble that follows.
    EXPECT_TRUE(IsBool(Sys("ScribbleMaster"), false));
    EXPECT_TRUE(IsBool(Sys("Scribble", {True(), Str("x")}), false));
    EXPECT_TRUE(Only({"BeginBusy", "SetBusyText"}).empty());
}

TEST_F(VhUIRowsTest, TheSwitchesAnswerTheirPreviousValue) {
    EXPECT_TRUE(IsBool(Sys("DlgActorFreeze"), false));
    EXPECT_TRUE(IsBool(Sys("DlgActorFreeze", {True()}), false));
    EXPECT_EQ(VhSwitches().m_nDlgActorFreeze.load(), 1);
    EXPECT_TRUE(IsBool(Sys("DlgActorFreeze", {CPoly::Nil()}), true));

    // With no help routine set, the answer is a symbol with the word 0 and not nil.
    const CPoly none = Sys("SetHelpFunc");
    EXPECT_EQ(none.Tag(), kPolySymbol);
    EXPECT_EQ(none.Word(), 0u);
    // A string is accepted in place of a symbol and is turned into one, so the stored number
    // equals that of the symbol "Helper".
    EXPECT_EQ(Sys("SetHelpFunc", {Str("Helper")}).Word(), 0u);
    EXPECT_EQ(VhSwitches().m_nHelpRoutine.load(), Symbols.Add("Helper"));
    EXPECT_EQ(Sys("SetHelpFunc").Word(), Symbols.Add("Helper"));

    EXPECT_TRUE(IsBool(Sys("InSysExit"), false));
    m_shell->m_bProgramExiting = true;
    EXPECT_TRUE(IsBool(Sys("InSysExit"), true));
}

TEST_F(VhUIRowsTest, TheMainWindowRowsReachTheFrame) {
    // A second number that is left out reaches the frame as 0.
    Sys("DBCommand", {CPoly::Int(25)});
    Sys("DBCommand", {CPoly::Int(12), CPoly::Int(3)});
    Sys("EnableMainWnd", {True()});
    Sys("EnableMainWnd", {CPoly::Bool(0)});
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"PostDBCommand 25 0", "PostDBCommand 12 3",
                                                      "EnableMainFrame 1", "EnableMainFrame 0"}));

    // True puts the focus on the view; False or no argument raises the main frame and passes on
    // the frame's own answer. The second call therefore gives false and the third true, once the
    // fake is told to succeed.
    EXPECT_TRUE(IsBool(Sys("SetForeground", {True()}), true));
    EXPECT_TRUE(IsBool(Sys("SetForeground"), false));
    m_shell->m_bRaiseMainFrame = true;
    EXPECT_TRUE(IsBool(Sys("SetForeground", {False()}), true));
    EXPECT_EQ(Only({"FocusView", "RaiseMainFrame"}),
              (std::vector<std::string>{"FocusView", "RaiseMainFrame", "RaiseMainFrame"}));
    ShellCalls();

    m_shell->m_bMainMenuShown = true;
    EXPECT_TRUE(IsBool(Sys("MainMenu"), true));
    // The answer is the state before the change, hence true here and false on the next read. The
    // two reads leave no call in the record.
    EXPECT_TRUE(IsBool(Sys("MainMenu", {False()}), true));
    EXPECT_TRUE(IsBool(Sys("MainMenu"), false));
    EXPECT_EQ(ShellCalls(), std::vector<std::string>{"ShowMainMenu 0"});

    m_shell->m_bSpriteManagerOk = true;
    EXPECT_TRUE(IsBool(Sys("SpriteManager"), true));
}

TEST_F(VhUIRowsTest, ShowInternalChangesTheRunningSwitchAndNeverTheSetting) {
    ShowInternal = 0;
    // The switch and the stored setting both start at 0, so a write that reached the setting would
    // show as a changed string.
    RegPutString("Settings", "ShowInternal", "0");
    m_shell->m_bMainMenuShown = true;
    MarkTrace();

    EXPECT_TRUE(IsBool(Sys("ShowInternal"), false));
    EXPECT_TRUE(ShellCalls().empty()) << "reading only";

    EXPECT_TRUE(IsBool(Sys("ShowInternal", {True(), True()}), false));
    EXPECT_EQ(ShowInternal.load(), 1u);
    EXPECT_EQ(RegGetString("Settings", "ShowInternal", ""), "0");
    EXPECT_NE(TraceSince().find("ShowInternal"), std::string::npos);

    EXPECT_TRUE(IsBool(Sys("ShowInternal", {False()}), true));
    // This is the third change after on and off, so three pairs of menu calls are expected. The
    // plain read at the start adds none.
    EXPECT_TRUE(IsBool(Sys("ShowInternal", {True()}), false));
    EXPECT_EQ(ShowInternal.load(), 1u);
    EXPECT_EQ(RegGetString("Settings", "ShowInternal", ""), "0");
    // Each change hides the menu and shows it again so that it is built anew.
    const std::vector<std::string> rebuilt{"ShowMainMenu 0", "ShowMainMenu 1"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(Only({"ShowMainMenu"}), expected);
}

TEST_F(VhUIRowsTest, ProcessAddressRefusesNamesAndPathsThatAreNotWebAddresses) {
    // "word" is accepted further down, so the refusal here comes from the fake having no address
    // handler yet.
    EXPECT_TRUE(IsBool(Sys("ProcessAddress", {Str("word")}), false)) << "no main frame";
    m_shell->m_fnTypeAddress = [](const std::string&) { return true; };
    struct {
        const char* pszText;
        bool bPassed;
    } const cases[] = {
        {"word", true},   {"C:\\x", false}, {"a.b", false},
        {"a/b", false},   {"hTTp://a.b/c", true}, {"HTTP://x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        // Empties the record so that the count below belongs to this case alone.
        ShellCalls();
        EXPECT_TRUE(IsBool(Sys("ProcessAddress", {Str(c.pszText)}), c.bPassed));
        EXPECT_EQ(Only({"TypeAddress"}).size(), c.bPassed ? 1u : 0u);
    }
}

TEST_F(VhUIRowsTest, URLOpenNeverOpensHtmlApplications) {
    // The ending is compared without regard to case, and asking for the desktop does not get round
    // it. An argument that is not text, such as 3, gives false and raises no script error.
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("x.HtA")}), false));
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("http://a/x.hta"), True(), True()}), false));
    EXPECT_TRUE(IsBool(Sys("URLOpen", {CPoly::Int(3)}), false));
    EXPECT_TRUE(ShellCalls().empty());
}

TEST_F(VhUIRowsTest, URLOpenShowsTheAddressInTheMainViewWithTheBrowserFlag) {
    // The second argument becomes the browser flag and counts as true when left out, so the first
    // call ends in 1 and the second in 0. A third argument of False keeps the address in the main
    // view.
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("http://a/b")}), true));
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("http://a/c"), False()}), true));
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("http://a/d"), True(), False()}), true));
    EXPECT_EQ(Only({"MainFrameNavigate"}),
              (std::vector<std::string>{"MainFrameNavigate http://a/b 1",
                                        "MainFrameNavigate http://a/c 0",
                                        "MainFrameNavigate http://a/d 1"}));
}

TEST_F(VhUIRowsTest, URLOpenHandsOnlyWebAddressesAndPlainFilesToTheDesktop) {
    // Stands in for the desktop's opener and keeps its arguments. TakeArgs empties them, so each
    // check sees one launch.
    testsupport::CFakeProgram opener({"xdg-open"});
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str("http://a/b"), True(), True()}), true));
    EXPECT_EQ(opener.TakeArgs("xdg-open"), std::vector<std::string>{"http://a/b"});

    // The file has to exist, since missing.txt is refused below. The temporary stream closes at
    // the end of the statement, so the text is on disk before the call.
    std::ofstream(m_base.Path() / "page.txt") << "x";
    const std::string strPage = (m_base.Path() / "page.txt").string();
    EXPECT_TRUE(IsBool(Sys("URLOpen", {Str(strPage.c_str()), True(), True()}), true));
    EXPECT_EQ(opener.TakeArgs("xdg-open"), std::vector<std::string>{strPage});

    std::ofstream(m_base.Path() / "a.desktop") << "[Desktop Entry]\n";
    const std::string strDesktop = (m_base.Path() / "a.desktop").string();
    // A program by its mode, whatever its name.
    std::ofstream(m_base.Path() / "run") << "#!/bin/sh\n";
    std::filesystem::permissions(m_base.Path() / "run", std::filesystem::perms::owner_all);
    const std::string strRun = (m_base.Path() / "run").string();
    const std::string strMissing = (m_base.Path() / "missing.txt").string();
    // Being a plain file is not enough: /etc/passwd is refused although page.txt was accepted. The
    // desktop entry is refused both by its bare name and by its full path.
    for (const std::string& strRefused :
         {std::string("/usr/bin/xterm"), std::string("a.desktop"), strDesktop, strRun,
          strMissing, std::string("file:///etc"), std::string("/etc/passwd")}) {
        SCOPED_TRACE(strRefused);
        EXPECT_TRUE(IsBool(Sys("URLOpen", {Str(strRefused.c_str()), True(), True()}), false));
    }
    // A refused address is not shown in the main view instead.
    EXPECT_TRUE(Only({"MainFrameNavigate"}).empty());
}

TEST_F(VhUIRowsTest, HtmlExecScriptConvertsTheAnswer) {
    EXPECT_TRUE(Sys("HtmlExecScript", {Str("1+1")}).IsNil()) << "no HTML view";
    std::optional<CHtmlScriptValue> answer;
    // The lambda holds answer by reference, so each assignment below changes what the next call
    // gets back.
    m_shell->m_fnHtmlViewExecScript = [&](const std::string&, const std::string&) {
        return answer;
    };
    // A whole number comes back from the page as a double and is turned into an integer, while 2.5
    // stays a real.
    answer = 2.0;
    EXPECT_EQ(Sys("HtmlExecScript", {Str("1+1"), Str("JavaScript")}).IntValue(), 2);
    answer = 2.5;
    const CPoly real = Sys("HtmlExecScript", {Str("x")});
    ASSERT_EQ(real.Tag(), kPolyReal);
    EXPECT_DOUBLE_EQ(real.RealValue(), 2.5);
    answer = true;
    EXPECT_TRUE(IsBool(Sys("HtmlExecScript", {Str("x")}), true));
    answer = std::string("text");
    EXPECT_EQ(Text(Sys("HtmlExecScript", {Str("x")})), "text");
    answer.reset();
    EXPECT_TRUE(Sys("HtmlExecScript", {Str("x")}).IsNil()) << "the code failed";
    const std::vector<std::string> calls = Only({"HtmlViewExecScript"});
    // Guards the index below. Entry 0 is the call made before the handler was set, so entry 1 is
    // the one that named JavaScript.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "HtmlViewExecScript 1+1 JavaScript");
}

TEST_F(VhUIRowsTest, TheDialogsAnswerThroughTheInstalledWindows) {
    // Without a window a script still gets a value of a usable type: an empty text from the file
    // dialog and an integer from the HTML dialog.
    EXPECT_EQ(Text(Sys("DlgFile", {CPoly::Int(1)})), "") << "no window installed";
    EXPECT_EQ(Sys("HtmlDialog", {Str("http://a/")}).Tag(), kPolyInt);

    std::vector<CVhFileDlgRequest> requests;
    CVhUIWindows windows;
    // Keeps each request for the checks below. An empty path stands for a dialog that was closed
    // without a choice.
    windows.m_fnFileDlg = [&](const CVhFileDlgRequest& r) {
        requests.push_back(r);
        return std::string(r.m_bOpen ? "/x/open.txt" : "");
    };
    windows.m_fnHtmlDialog = [](const std::string& strUrl, const std::string& strOptions) {
        return std::optional<std::string>(strUrl + "|" + strOptions);
    };
    SetVhUIWindows(windows);
    // The first number chooses between opening (1) and saving (0); extension, file name, folder
    // and filter follow in that order. The filter is left out here, so the request carries the one
    // for all files.
    EXPECT_EQ(Text(Sys("DlgFile", {CPoly::Int(1), Str("txt"), Str("a.txt"), Str("/x")})),
              "/x/open.txt");
    EXPECT_EQ(Text(Sys("DlgFile", {CPoly::Int(0), CPoly::Nil(), CPoly::Nil(), CPoly::Int(4),
                                   Str("Text|*.txt||")})),
              "");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].m_bOpen);
    EXPECT_EQ(requests[0].m_strExtension, "txt");
    EXPECT_EQ(requests[0].m_strFileName, "a.txt");
    EXPECT_EQ(requests[0].m_strFolder, "/x");
    EXPECT_EQ(requests[0].m_strFilter, "(*.*) |*.*||");
    EXPECT_FALSE(requests[1].m_bOpen);
    EXPECT_EQ(requests[1].m_strFolder, "") << "only a STRING names the folder";
    EXPECT_EQ(requests[1].m_strFilter, "Text|*.txt||");

    // The third argument does not reach the window, which is given just the address and the
    // options.
    EXPECT_EQ(Text(Sys("HtmlDialog", {Str("http://a/"), Str("w=1"), CPoly::Int(77)})),
              "http://a/|w=1");
}

// The closing "||" is cut off and the pairs of name and pattern stay as they are. A lone pattern
// has no name and serves as both, so "*.txt" becomes "*.txt|*.txt"; an empty filter stays empty.
TEST(VhFileDlgFilterTest, TheScriptsFilterBecomesThePlatformsForm) {
    struct {
        const char* pszIn;
        const char* pszOut;
    } const cases[] = {
        {"(*.*) |*.*||", "(*.*) |*.*"},
        {"Text|*.txt|Pictures|*.bmp;*.png||", "Text|*.txt|Pictures|*.bmp;*.png"},
        {"Text|*.txt", "Text|*.txt"},
        {"*.txt", "*.txt|*.txt"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VhFileDlgFilter(c.pszIn), c.pszOut) << c.pszIn;
}

// Adds the English resource pack, from which the help page is taken, and a help window that just
// notes the pages it was asked to show.
class VhQuickHelpTest : public VhUIRowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(VhUIRowsTest::SetUp());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        CVhUIWindows windows;
        // The lambda holds this, which stays valid because the base TearDown removes the windows
        // before the test object is destroyed.
        windows.m_fnShowQuickHelp = [this](const std::filesystem::path& page) {
            m_shown.push_back(page);
            return true;
        };
        SetVhUIWindows(windows);
    }
    void TearDown() override {
        platform::UnloadResourcePack();
        VhUIRowsTest::TearDown();
    }
    // Reads in binary mode so that the bytes can be compared exactly with the resource.
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::filesystem::path> m_shown;
};

TEST_F(VhQuickHelpTest, OpenQuickHelpWritesThePageOverALeftoverOneAndShowsIt) {
    const std::filesystem::path page = m_base.Path() / "HTML" / "quickhelp.hta";
    EXPECT_EQ(VhQuickHelpPath(), page);
    // Puts a different page in the way first. The comparison of the whole file below would show
    // any part of it that was left.
    m_base.Write("HTML/quickhelp.hta", "old page, longer than nothing");
    Sys("OpenQuickHelp");
    const std::optional<std::string> data = platform::ResourceData("HLP", "142");
    ASSERT_TRUE(data);
    EXPECT_NE(data->find("<html"), std::string::npos);
    EXPECT_EQ(Read(page), *data);
    EXPECT_EQ(m_shown, std::vector<std::filesystem::path>{page});
}

TEST_F(VhQuickHelpTest, BothPacksShipThePage) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // Loads over the pack from SetUp without unloading it, and TearDown unloads whichever pack
        // came last.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        const std::optional<std::string> data = platform::ResourceData("HLP", "142");
        ASSERT_TRUE(data);
        // A plain page: no script runs in it.
        EXPECT_EQ(data->find("<script"), std::string::npos);
    }
}

TEST_F(VhQuickHelpTest, ALeftoverThatCannotBeDeletedIsTracedAndNothingIsShown) {
    // A folder in the page's place cannot be deleted as a file.
    const std::filesystem::path page = m_base.Path() / "HTML" / "quickhelp.hta";
    // The inner folder keeps the outer one from being empty, so a delete that also takes empty
    // folders fails as well. The last check shows that nothing was cleared out recursively either.
    std::filesystem::create_directories(page / "inside");
    MarkTrace();
    Sys("OpenQuickHelp");
    // The line break in the searched text makes sure that the traced path ends there. Streaming
    // the trace shows what was written if the line is not found.
    EXPECT_NE(TraceSince().find("F Del " + page.string() + "\n"), std::string::npos) << TraceSince();
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(std::filesystem::is_directory(page / "inside"));
}

TEST_F(VhQuickHelpTest, TheSpacesPortOpensItForNewUsers) {
    CSpacesPortImpl port;
    // Goes in through the port and not through a script call, and must end at the same page in the
    // same window.
    port.OpenQuickHelp();
    EXPECT_EQ(m_shown, std::vector<std::filesystem::path>{VhQuickHelpPath()});
}

TEST_F(VhUIRowsTest, CursorsGoThroughTheToolkit) {
    // Knows a single number, so the CursorLoad below gets 7 only if 0x10000 + 32514 has been cut
    // to 32514 first.
    m_toolkit->m_fnLoadStockCursor = [](uint32_t nId) { return nId == 32514 ? 7u : 0u; };
    m_toolkit->m_fnLoadNamedCursor = [](const std::string&) { return 0u; };
    m_toolkit->m_fnSetCurrentCursor = [](uint32_t) { return 5u; };
    // Only the low 16 bits name the stock cursor.
    EXPECT_EQ(Sys("CursorLoad", {CPoly::Int(0x10000 + 32514)}).IntValue(), 7);
    // An unknown name gives 0 and raises no script error.
    EXPECT_EQ(Sys("CursorLoad", {Str("NoSuch")}).IntValue(), 0);
    EXPECT_EQ(Sys("CursorSet", {CPoly::Int(7)}).IntValue(), 5);
    EXPECT_EQ(m_toolkit->m_rec.Calls(),
              (std::vector<std::string>{"LoadStockCursor 32514", "LoadNamedCursor NoSuch",
                                        "SetCurrentCursor 7"}));
}

}  // namespace
