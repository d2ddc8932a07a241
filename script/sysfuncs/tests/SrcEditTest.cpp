// The source editor on a fake window over a real store: writing back, deleting, renaming, the
// write protection, compile, RUN and CALL, the open requests served at idle time, the editor
// list at shut-down, and the console reached from script threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/SrcEdit.h"
#include "script/compiler/testing/SrcEditActorFake.h"
#include "script/compiler/testing/SrcEditViewFake.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

// The lines end in a bare \n here, while the tests expect \r\n back from the store and the editor.
// In name order the functions are Alpha, Args, Beta, Five, so the entry before Beta is Args. Ring
// weights its arguments differently so that a result shows which value went where.
constexpr const char* kStore =
    "FUNCTION Alpha()\nRETURN 1\n"
    "FUNCTION Beta()\nRETURN 2\n"
    "FUNCTION Five()\nRETURN 5\n"
    "FUNCTION Args(a)\nRETURN a\n"
    "CLASS Door\nopen\n"
    "ON Door Knock\nRETURN 7\n"
    "ON Door Ring(a, b)\nRETURN a * 10 + b\n";

// One box as the user would have seen it. Message boxes and application reports end up in the same
// list, in the order raised; a report carries type 0.
struct CBox {
    std::string strText, strCaption;
    uint32_t nType;
};

// Gives each test its own editor state, a recording log, scripted answers for message boxes and
// fake views. What SetUp replaces is kept in the private members and put back by TearDown.
class SrcEdit : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        // The main queue belongs to the process, so tasks still waiting from earlier work are run
        // before the editor state is reset and cannot reach into this test.
        platform::MainQueue().RunPending();
        SrcEditReset();
        // Each setter returns the hook it replaces. Passing an empty one therefore both reads the
        // old hook and clears it, and the three results go back in TearDown.
        m_prevEditorHook = SetCompilerEditorHook({});
        m_prevStatistics = SetCompilerStatisticsHook({});
        m_prevRequest = SetSrcEditRequestHook({});
        // The log window is replaced by a list of lines. It reports a non-zero window and accepts
        // lines from whichever thread writes them, so results of CALL can be checked as text.
        auto log = std::make_shared<basetest::CShellPortFake>();
        log->m_fnLogViewWindow = [] { return 5u; };
        log->m_fnLogViewAddLines = [this](std::string_view text, int32_t) {
            m_logLines.emplace_back(text);
            return true;
        };
        log->m_fnLogViewAnyThread = [] { return true; };
        // Installed through a scoped port inside an optional, so TearDown can end it at a chosen
        // moment instead of waiting for the fixture's destruction.
        m_log.emplace(&InstallShellPort, std::move(log));
        // The console as the toolkit's windows serve it: the source editor's.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnConsoleWindow,
                      [] { return CSrcEditDlg::ConsoleWindow(); });
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnSetConsoleText, [](std::string_view text) {
            SrcEditConsoleText(std::string(text), false);
        });
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnSrcEditNewView,
                      [this](CSrcEditDlg&, std::unique_ptr<ISrcEditView>& view) {
                          // The editor takes ownership of the view. The raw pointer kept in the
                          // list is valid only as long as that editor lives.
                          auto pView = std::make_unique<CSrcEditViewFake>();
                          m_views.push_back(pView.get());
                          view = std::move(pView);
                          return true;
                      });
        // Comes after the hooks were saved, so whatever it puts in their place is undone when
        // TearDown restores the earlier ones.
        InstallSrcEditConsole();
        // The main window gets a non-zero value for the test; the old one is returned by the
        // exchange and written back in TearDown.
        m_nWindow = MainViewWindow.exchange(1);
        m_toolkit.Set(
            &basetest::CToolkitPortFake::m_fnMessageBox,
            [this](const std::string& strText, const std::string& strCaption, uint32_t nType) {
                m_boxes.push_back({strText, strCaption, nType});
                // Without a scripted answer a box returns OK. Otherwise answers are used up from
                // the front: {IDNO, IDYES} says No to the first box and Yes to the second, and a
                // third would get OK.
                if (m_answers.empty()) return IDOK;
                int nAnswer = m_answers.front();
                m_answers.erase(m_answers.begin());
                return nAnswer;
            });
        // The hook passes the caption first and the text second, the reverse of the message box,
        // so the two are swapped when stored.
        m_prevReport =
            SetAppReportHook([this](const std::string& strCaption, const std::string& strText) {
                m_boxes.push_back({strText, strCaption, 0});
            });
        // Allows writing to the store. Tests of the write protection set the value to "0" before
        // they save or compile.
        RegPutProductString("Settings", "EditTROLM", "1");
    }
    // Undoes SetUp roughly backwards. The editors are reset first, while the log, the hooks and
    // the main window they may use are still those of the test; queued tasks run before the base
    // class takes its part down.
    void TearDown() override {
        SrcEditReset();
        SetAppReportHook(std::move(m_prevReport));
        MainViewWindow = m_nWindow;
        m_log.reset();
        SetSrcEditRequestHook(std::move(m_prevRequest));
        SetCompilerStatisticsHook(std::move(m_prevStatistics));
        SetCompilerEditorHook(std::move(m_prevEditorHook));
        platform::MainQueue().RunPending();
        CBaseFolderScriptTest::TearDown();
    }

    std::string Stored(uint32_t nKind, const char* pszName, const char* pszClass = nullptr) {
        sysfunctest::CSourceLockGuard lock(SourceLock());
        const char* pText = TheAkasha()->RetrieveSource(nKind, pszName, pszClass);
        return pText ? pText : "<none>";
    }
    // An editor showing the stored entity.
    CSrcEditDlg& OpenOn(const char* pszName, int nKind = kSrcEditKindFunction) {
        CSrcEditDlg* pEditor = CSrcEditDlg::Open();
        EXPECT_NE(pEditor, nullptr);
        // The kind has to be switched before the name is chosen, because the name box lists the
        // entities of the current kind and Choose searches that list.
        if (nKind != kSrcEditKindFunction) pEditor->Command(nKind);
        Choose(*pEditor, kSrcEditName, pszName);
        return *pEditor;
    }
    // Picks an entry the way a user does: the selection is set in the box first, then the
    // control's command tells the editor. The text must match exactly, including case and the
    // leading space of " <NEW>". A name not in the box fails the test without stopping it.
    static void Choose(CSrcEditDlg& editor, int nControl, const std::string& strName) {
        auto& view = static_cast<CSrcEditViewFake&>(editor.View());
        const std::vector<std::string>& items = view.m_items[nControl];
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == strName) {
                view.SelectItem(nControl, int(i));
                editor.Command(nControl);
                return;
            }
        ADD_FAILURE() << strName << " not in box " << nControl;
    }
    // The cast holds because the factories in these tests create CSrcEditViewFake or a class
    // derived from it.
    static CSrcEditViewFake& Fake(CSrcEditDlg& editor) {
        return static_cast<CSrcEditViewFake&>(editor.View());
    }

    std::vector<CSrcEditViewFake*> m_views;
    std::vector<CBox> m_boxes;
    // Answers for the coming message boxes, taken from the front.
    std::vector<int> m_answers;
    std::vector<std::string> m_logLines;
    testsupport::CRegistryScope m_registry;

private:
    CompilerEditorHook m_prevEditorHook;
    CompilerStatisticsHook m_prevStatistics;
    SrcEditRequestHook m_prevRequest;
    std::optional<CScopedPort<IShellPort>> m_log;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    AppReportHook m_prevReport;
    uintptr_t m_nWindow = 0;
};

TEST_F(SrcEdit, EditorOpensOnTheRememberedEntityAndLoadsItsText) {
    Load(kStore);
    // The remembered name is in lower case on purpose: the editor must find Beta regardless of
    // case and show the name as it is spelled in the source.
    RegPutProductString("Selections", "SourceFunction", "beta");
    CSrcEditDlg* pEditor = CSrcEditDlg::Open();
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(pEditor->EntityName(), "Beta");
    EXPECT_EQ(Fake(*pEditor).m_strText, "FUNCTION Beta()\r\nRETURN 2\r\n");
    EXPECT_EQ(Fake(*pEditor).m_strCaption, "Q7 Beta");
    EXPECT_EQ(Fake(*pEditor).m_items[kSrcEditName].front(), " <NEW>");
    // A FUNCTION belongs to no class, so the class box is disabled; the method tests expect it
    // enabled.
    EXPECT_FALSE(Fake(*pEditor).m_enabled[kSrcEditClass]);
    // The second editor is numbered in its caption.
    CSrcEditDlg* pSecond = CSrcEditDlg::Open();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(Fake(*pSecond).m_strCaption, "Q7   2. TROLM Editor");
}

// Runs one compile per row on an editor opened on Beta and compares the store, the editor and the
// first box. The text typed decides what happens: its header names the entity that is written,
// which need not be the one the editor was opened on.
TEST_F(SrcEdit, CompileWritesBackDeletesRenamesAndProtects) {
    struct Case {
        const char* pszName;
        const char* pszEditTrolm;
        const char* pszTyped;
        std::vector<int> answers;
        // Expected afterwards.
        const char* pszAlpha;
        const char* pszBeta;
        const char* pszEditorName;
        uint32_t nEditorKind;
        bool bModified;
        const char* pszBox;  // first box, "" none
    };
    // In the overwrite rows No leaves both sources alone and the text still marked modified, while
    // Yes replaces Alpha and moves the editor there; Beta stays stored either way. With write
    // protection the mark is cleared although nothing was stored. The CLASS row adds an entity of
    // another kind, so both functions keep their text.
    const Case cases[] = {
        // Emptying a stored FUNCTION deletes it and loads the one before in the name list.
        {"empty text deletes",
         "1",
         "",
         {},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "<none>",
         "Args",
         kSourceFunction,
         false,
         ""},
        {"changed text is stored",
         "1",
         "FUNCTION Beta()\r\nRETURN 22\r\n",
         {},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "FUNCTION Beta()\r\nRETURN 22\r\n",
         "Beta",
         kSourceFunction,
         false,
         ""},
        {"rename onto a stored name, answered No",
         "1",
         "FUNCTION Alpha()\r\nRETURN 9\r\n",
         {IDNO},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "FUNCTION Beta()\r\nRETURN 2\r\n",
         "Beta",
         kSourceFunction,
         true,
         "Would you like to overwrite source 'Alpha'?"},
        {"rename onto a stored name, answered Yes",
         "1",
         "FUNCTION Alpha()\r\nRETURN 9\r\n",
         {IDYES},
         "FUNCTION Alpha()\r\nRETURN 9\r\n",
         "FUNCTION Beta()\r\nRETURN 2\r\n",
         "Alpha",
         kSourceFunction,
         false,
         "Would you like to overwrite source 'Alpha'?"},
        {"no header",
         "1",
         "RETURN 3\r\n",
         {},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "FUNCTION Beta()\r\nRETURN 2\r\n",
         "Beta",
         kSourceFunction,
         true,
         "No valid source in editor\nPlease correct or delete"},
        {"write protection",
         "0",
         "FUNCTION Beta()\r\nRETURN 22\r\n",
         {},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "FUNCTION Beta()\r\nRETURN 2\r\n",
         "Beta",
         kSourceFunction,
         false,
         "Settings\\EditTROLM is not set to \"1\""},
        {"CLASS header in a FUNCTION editor",
         "1",
         "CLASS Window\r\npane\r\n",
         {},
         "FUNCTION Alpha()\r\nRETURN 1\r\n",
         "FUNCTION Beta()\r\nRETURN 2\r\n",
         "Window",
         kSourceClass,
         false,
         ""},
    };
    Load(kStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Starts the editor state afresh, so that text typed in the row before does not carry
        // over.
        SrcEditReset();
        // Earlier rows delete Beta and overwrite Alpha, so both are written back before the next
        // one.
        Store(kSourceFunction, "Alpha", nullptr, "FUNCTION Alpha()\r\nRETURN 1\r\n");
        Store(kSourceFunction, "Beta", nullptr, "FUNCTION Beta()\r\nRETURN 2\r\n");
        m_boxes.clear();
        RegPutProductString("Settings", "EditTROLM", c.pszEditTrolm);
        CSrcEditDlg& editor = OpenOn("Beta");
        Fake(editor).Type(c.pszTyped);
        // Set after the editor is open, which keeps the answers for the boxes that compiling
        // raises.
        m_answers = c.answers;
        editor.Command(kSrcEditCompile);
        EXPECT_EQ(Stored(kSourceFunction, "Alpha"), c.pszAlpha);
        EXPECT_EQ(Stored(kSourceFunction, "Beta"), c.pszBeta);
        EXPECT_EQ(editor.EntityName(), c.pszEditorName);
        EXPECT_EQ(editor.Kind(), c.nEditorKind);
        EXPECT_EQ(Fake(editor).m_bModified, c.bModified);
        if (*c.pszBox) {
            // Stops the test here if there is no box, since the next line reads the first element.
            ASSERT_FALSE(m_boxes.empty());
            EXPECT_NE(m_boxes[0].strText.find(c.pszBox), std::string::npos) << m_boxes[0].strText;
        } else {
            // The message is evaluated only when the check fails, that is when there is a box, so
            // reading the first element is valid.
            EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].strText;
        }
    }
}

TEST_F(SrcEdit, DeletedFunctionIsNotCompiledAndTheWindowShowsTheOneBefore) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Beta");
    // A copy, because deleting refills the box and the old order is needed to find the neighbour.
    const std::vector<std::string> before = Fake(editor).m_items[kSrcEditName];
    Fake(editor).Type("");
    editor.Command(kSrcEditCompile);
    // Find only looks the routine up, whereas Get would try to compile it. Null here means that
    // the deleted function has left no compiled code behind.
    EXPECT_EQ(RoutineTable()->Find(Symbols.Add("Beta")), nullptr);
    EXPECT_EQ(Fake(editor).SelectedText(kSrcEditName), editor.EntityName());
    auto it = std::find(before.begin(), before.end(), "Beta");
    // Guarantees that there is an entry before Beta; stepping back from the first one would leave
    // the list.
    ASSERT_NE(it, before.begin());
    EXPECT_EQ(editor.EntityName(), *(it - 1));
    EXPECT_EQ(std::count(Fake(editor).m_items[kSrcEditName].begin(),
                         Fake(editor).m_items[kSrcEditName].end(), "Beta"),
              0);
}

// The header wins over the kind the editor was opened with: the text is stored and compiled as a
// class, and the kind button follows.
TEST_F(SrcEdit, ClassHeaderTypedIntoFunctionEditorCompilesAsClass) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Alpha");
    Fake(editor).Type("CLASS Window\r\npane\r\n");
    editor.Command(kSrcEditCompile);
    EXPECT_EQ(Stored(kSourceClass, "Window"), "CLASS Window\r\npane\r\n");
    EXPECT_NE(ClassTable.FindClass(Symbols.Add("Window")), nullptr);
    EXPECT_EQ(Fake(editor).m_nChecked, kSrcEditKindClass);
}

// The typed text returns 6 and the stored one 5. The log shows 5, so CALL goes on after the
// protection box but runs what is in the store. The typed text stays in the window, no longer
// marked as modified.
TEST_F(SrcEdit, WriteProtectionCompilesTheStoredText) {
    Load(kStore);
    RegPutProductString("Settings", "EditTROLM", "0");
    CSrcEditDlg& editor = OpenOn("Five");
    Fake(editor).Type("FUNCTION Five()\r\nRETURN 6\r\n");
    editor.Command(kSrcEditCall);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes[0].strText, "Settings\\EditTROLM is not set to \"1\"");
    EXPECT_EQ(m_boxes[0].strCaption, "Write Protection");
    // The type combines several flags, so the icon bits are masked out before comparing.
    EXPECT_EQ(m_boxes[0].nType & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(Fake(editor).m_strText, "FUNCTION Five()\r\nRETURN 6\r\n");
    EXPECT_FALSE(Fake(editor).m_bModified);
    ASSERT_FALSE(m_logLines.empty());
    EXPECT_EQ(m_logLines.back(), "5");
}

// The first save with EditTROLM at "1" changes the compiler options, which makes code compiled
// under the old ones stale, so the routine table is emptied. The second save finds the options in
// place and must leave compiled code alone. Alpha, which is not edited, shows the difference.
TEST_F(SrcEdit, EditTrolmSwitchesTheOptionsForGoodAndDropsCompiledCode) {
    Load(kStore);
    CompilerOptionBlock options = kUserOptionDefaults;
    CompilerUserOptions = options;
    // Starts from values that differ from those expected after the save, so the switch can be
    // seen.
    ShowInternal = 0;
    // Get compiles Alpha, so there is something in the table for the save to drop.
    ASSERT_NE(Get("Alpha"), nullptr);
    CSrcEditDlg& editor = OpenOn("Beta");
    Fake(editor).Type("FUNCTION Beta()\r\nRETURN 3\r\n");
    ASSERT_EQ(editor.SaveIfModified(), 1);
    CompilerOptionBlock now = CompilerUserOptions.Load();
    EXPECT_EQ(now[kOptEarlyFunc], 2);
    EXPECT_EQ(now[kOptDebug], 1);
    EXPECT_EQ(now[kOptQOut], 1);
    EXPECT_EQ(now[kOptRefresh], 1);
    EXPECT_EQ(ShowInternal, 1u);
    EXPECT_EQ(RoutineTable()->Find(Symbols.Add("Alpha")), nullptr);
    // Options already set: nothing is dropped.
    ASSERT_NE(Get("Alpha"), nullptr);
    // The text has to change again, otherwise there would be nothing to save and the second check
    // would prove nothing.
    Fake(editor).Type("FUNCTION Beta()\r\nRETURN 4\r\n");
    ASSERT_EQ(editor.SaveIfModified(), 1);
    EXPECT_NE(RoutineTable()->Find(Symbols.Add("Alpha")), nullptr);
}

TEST_F(SrcEdit, RunRefusesFunctionsWithArgumentsAndMainThreadOnes) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Args");
    editor.Command(kSrcEditRun);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].strText.find("No RUN for FUNCTION with arguments\nJust try CALL"),
              std::string::npos);
    // Compiles Five so that a routine exists whose flag can be set by hand.
    Routine* pFive = Get("Five");
    ASSERT_NE(pFive, nullptr);
    // With this bit set RUN turns the function down and points to CALL.
    pFive->m_nFlags |= 0x01;
    Choose(editor, kSrcEditName, "Five");
    // Compared after the refused RUN to show that no script thread was started for it.
    int32_t nThreads = ThreadCount();
    editor.Command(kSrcEditRun);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].strText.find("FUNCTION is Nonthreadable\nJust try CALL"),
              std::string::npos);
    EXPECT_EQ(ThreadCount(), nThreads);
    // The editor becomes the console even though both of its RUN commands were refused.
    EXPECT_EQ(CSrcEditDlg::GetConsole(), &editor);
}

// The result is checked right after the command without serving the main queue, so CALL has to be
// finished, and the editor no longer busy, when Command returns.
TEST_F(SrcEdit, CallWritesTheResultToTheLogAndTheConsole) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Five");
    editor.Command(kSrcEditCall);
    ASSERT_EQ(m_logLines.size(), 1u);
    EXPECT_EQ(m_logLines[0], "5");
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "5");
    EXPECT_EQ(editor.Busy(), 0);
}

TEST_F(SrcEdit, OwnerMethodWithoutActorReportsTheFailure) {
    Load(kStore);
    // The remembered class decides which methods the name box lists once the editor is switched to
    // methods, so it must be set before the editor opens.
    RegPutProductString("Selections", "SourceClass", "Door");
    CSrcEditDlg& editor = OpenOn("Knock", kSrcEditKindMethod);
    EXPECT_EQ(editor.ClassName(), "Door");
    EXPECT_TRUE(Fake(editor).m_enabled[kSrcEditClass]);
    editor.Command(kSrcEditCall);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "Failed to call Owner method from editor");
    EXPECT_TRUE(m_logLines.empty());
    // An own actor without soul fails the same way.
    CSrcEditActorFake fake;
    editor.Command(kSrcEditCall);
    EXPECT_EQ(fake.m_calls, std::vector<std::string>{"soul"});
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "Failed to call Owner method from editor");
}

TEST_F(SrcEdit, OwnerMethodIsCalledOnTheSoulWithTheCallBlock) {
    Load(kStore);
    RegPutProductString("Selections", "SourceClass", "Door");
    CSrcEditActorFake fake;
    CScriptClass* pDoor = ClassTable.GetClass(Symbols.Add("Door"));
    ASSERT_NE(pDoor, nullptr);
    // The root stays in scope for the whole test, because the fake is handed just the value and
    // the editor calls a method on it twice.
    CPolyRoot soul(NewInstance(CurrentRuntimeThread(), *pDoor));
    fake.m_soul = soul.Value();
    fake.m_pSoulClass = pDoor;
    // Ring returns a * 10 + b. Passing the block unchanged would give 34; the expected 29 is 3 *
    // 10 - 1, so the first value is passed on and the second is replaced.
    fake.m_block = {CPoly::Int(3), CPoly::Int(4)};
    CSrcEditDlg& editor = OpenOn("Ring", kSrcEditKindMethod);
    editor.Command(kSrcEditCall);
    ASSERT_EQ(m_logLines.size(), 1u);
    EXPECT_EQ(m_logLines[0], "29");  // the second value of the block is -1
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "29");
    // A method the soul's class does not have fails.
    Store(kSourceClass, "Plain", nullptr, "CLASS Plain\r\nx\r\n");
    // Swaps just the class the fake reports, to one without Ring. The console must change from
    // "29" to the failure text.
    fake.m_pSoulClass = ClassTable.GetClass(Symbols.Add("Plain"));
    ASSERT_NE(fake.m_pSoulClass, nullptr);
    editor.Command(kSrcEditCall);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "Failed to call Owner method from editor");
}

// The recorded calls tell the two commands apart: compile drops the old entity and gets it anew,
// RUN only gets it. With no actor nothing is reset, applied or replaced, and the console stays
// empty.
TEST_F(SrcEdit, PostureAndTemplateTryNothingWithoutOwnActor) {
    Load(kStore);
    CSrcEditActorFake fake;
    fake.m_bActor = false;
    Store(kSourcePosture, "Sit", nullptr, "POSTURE Sit\r\n");
    Store(kSourceTemplate, "Tall", nullptr, "TEMPLATE Tall\r\n");
    CSrcEditDlg& editor = OpenOn("Sit", kSrcEditKindPosture);
    editor.Command(kSrcEditCompile);
    editor.Command(kSrcEditRun);
    // Switches the same editor to another kind; the name box then holds the templates, among them
    // Tall.
    editor.Command(kSrcEditKindTemplate);
    Choose(editor, kSrcEditName, "Tall");
    editor.Command(kSrcEditCompile);
    editor.Command(kSrcEditRun);
    EXPECT_EQ(fake.m_calls, (std::vector<std::string>{"drop posture Sit", "get posture Sit",
                                                      "get posture Sit", "drop template Tall",
                                                      "get template Tall", "get template Tall"}));
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "");
}

// A posture is tried in a fixed order: the actor is reset, measured, given the posture and
// measured again, and then reported as changed. The console line mixes values of both
// measurements, so the order matters.
TEST_F(SrcEdit, PostureOnOwnActorWritesItsMeasures) {
    Load(kStore);
    CSrcEditActorFake fake;
    CSrcEditBox before, after;
    before.m_min = {-1, 0, -2};
    before.m_max = {1, 1.8, 2};
    after = before;
    // The posture lowers the top from 1.8 to 1.2 and leaves the rest. IH is the height before, 1.8
    // - 0; S is the size after, 1 - (-1) = 2.0, 1.2 - 0 = 1.2 and 2 - (-2) = 4.0.
    after.m_max[1] = 1.2;
    // Handed out in order: the first box answers the measurement before the posture, the second
    // the one after.
    fake.m_boxes = {before, after};
    fake.m_dReferenceHeight = 1.5;
    // Given in radians and printed in degrees: 0.5 is about 28.65 and shows as 28.6, -0.25 is
    // about -14.32 and shows as -14.3.
    fake.m_angles = {0.5, -0.25};
    fake.m_parts = {1, 0};
    // FD is the difference between the positions of the two parts: 1 - 0.5, 2 - 0.5 and 3 - 0.5
    // give 0.5, 1.5, 2.5.
    fake.m_positions = {{0.5, 0.5, 0.5}, {1, 2, 3}};
    Store(kSourcePosture, "Sit", nullptr, "POSTURE Sit\r\n");
    CSrcEditDlg& editor = OpenOn("Sit", kSrcEditKindPosture);
    editor.Command(kSrcEditRun);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole),
              "IH: 1.8 S: 2.0, 1.2, 4.0 OH: 1.5 HYRD: 28.6 HXR: -14.3 FD: 0.5, 1.5, 2.5");
    EXPECT_EQ(fake.m_calls, (std::vector<std::string>{"get posture Sit", "reset", "box",
                                                      "apply Sit", "box", "changed"}));
    // Without measured parts the distance is 0; a posture that changes nothing says so.
    fake.m_parts = {-1, 1};
    // Filled again so that this run has a box before and a box after the posture, as the first one
    // had.
    fake.m_boxes = {before, after};
    editor.Command(kSrcEditRun);
    EXPECT_NE(Fake(editor).Label(kSrcEditConsole).find("FD: 0.0, 0.0, 0.0"), std::string::npos);
    fake.m_bApplies = false;
    fake.m_calls.clear();
    editor.Command(kSrcEditRun);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "No valid joint or muscle given for owneractor");
    // The second measurement is left out when the posture does not apply, but the change is still
    // reported, since the actor was reset before.
    EXPECT_EQ(fake.m_calls, (std::vector<std::string>{"get posture Sit", "reset", "box",
                                                      "apply Sit", "changed"}));
}

// Unlike a posture, a template reports a change only if the replacement worked. Each failure ends
// the sequence one step earlier: a refused replacement leaves out "changed", a failed compile also
// leaves out "replace".
TEST_F(SrcEdit, TemplateReplacesTheOwnActorsSkeletonOrSaysWhyNot) {
    Load(kStore);
    CSrcEditActorFake fake;
    Store(kSourceTemplate, "Tall", nullptr, "TEMPLATE Tall\r\n");
    CSrcEditDlg& editor = OpenOn("Tall", kSrcEditKindTemplate);
    editor.Command(kSrcEditRun);
    EXPECT_EQ(fake.m_calls,
              (std::vector<std::string>{"get template Tall", "replace Tall", "changed"}));
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "");
    fake.m_bReplaces = false;
    fake.m_calls.clear();
    editor.Command(kSrcEditRun);
    EXPECT_EQ(fake.m_calls, (std::vector<std::string>{"get template Tall", "replace Tall"}));
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "Template for owneractor couldn't be changed");
    // A template that does not compile is not tried.
    fake.m_bCompiles = false;
    fake.m_calls.clear();
    editor.Command(kSrcEditRun);
    EXPECT_EQ(fake.m_calls, (std::vector<std::string>{"get template Tall"}));
}

TEST_F(SrcEdit, SyntaxTemplatesByteForByte) {
    struct Case {
        uint32_t nKind;
        const char* pszClass;
        const char* pszText;
    };
    // For a method a null class, an empty one and the " <NEW>" entry all mean that no class is
    // chosen and give the placeholder; a real class name such as Door is filled in.
    const Case cases[] = {
        {kSourceFunction, nullptr, "FUNCTION <function name> ( <arguments> )\r\n"},
        {kSourceClass, nullptr,
         "CLASS BYNAME <class name> PARENT <parent class>\r\nMEMBER <member names>\r\nEXPORTED\r\n"
         "MEMBER <member names>\r\n"},
        {kSourceOn, nullptr, "ON <class name> <method name> ( <arguments> )\r\n"},
        {kSourceOn, " <NEW>", "ON <class name> <method name> ( <arguments> )\r\n"},
        {kSourceOn, "", "ON <class name> <method name> ( <arguments> )\r\n"},
        {kSourceOn, "Door", "ON Door <method name> ( <arguments> )\r\n"},
        {kSourcePosture, nullptr,
         "POSTURE <posture name>\r\n\t<flex twist pivot> <joint name>\r\n\t<muscle name> "
         "<contraction> [<part name>]\r\n"},
        {kSourceTemplate, nullptr,
         "TEMPLATE <template name> PARENT <parent template> SCALE <x-, y-, z-factor>\r\nPART "
         "<part name>\r\n\tDIM <x, y, z>\r\n\tORIGIN <x,y,z>\r\n\t[NONBBOX]\r\n\t[HEADPART]\r\n\t"
         "MUSCLE <muscle name> [<contraction>]\r\nJOINT <joint name>\r\n\tFROM <part name> "
         "<x,y,z>\r\n\tAXES <flex, twist, pivot>\r\n\tRANGE <flexMin,flexMax twistMin,twistMax "
         "pivotMin,pivotMax>\r\n\tTO <part name> <x,y,z>\r\n\tINIT <flex, twist, pivot>\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SrcEditSyntaxTemplate(c.nKind, c.pszClass), c.pszText) << c.nKind;
    // The button puts it into the window as a new entity.
    Load(kStore);
    RegPutProductString("Selections", "SourceClass", "Door");
    CSrcEditDlg& editor = OpenOn("Knock", kSrcEditKindMethod);
    editor.Command(kSrcEditSyntax);
    EXPECT_EQ(Fake(editor).m_strText, "ON Door <method name> ( <arguments> )\r\n");
    // The text no longer stands for Knock. The editor moves to the " <NEW>" entry, item 0 of the
    // name box, so that the template is not taken for Knock's source.
    EXPECT_EQ(editor.EntityName(), " <NEW>");
    EXPECT_EQ(Fake(editor).m_strCaption, " <NEW>");
    EXPECT_EQ(Fake(editor).SelectedItem(kSrcEditName), 0);
}

// Lines count from 1 and the selection is in character offsets, with \r\n counting as two. The
// message loses a leading dot or blank and gets a blank at its end.
TEST_F(SrcEdit, MessageAtLineSelectsTheLineOrTheRange) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Alpha");
    Fake(editor).SetText("L1\r\nL2\r\nline 3\r\nL4\r\n");
    editor.ShowMessageAtLine(3, ".msg", -1, -1);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "msg ");
    EXPECT_EQ(Fake(editor).m_selection, (std::pair<int, int>{8, 14}));
    editor.ShowMessageAtLine(1, " note", 2, 5);
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "note ");
    EXPECT_EQ(Fake(editor).m_selection, (std::pair<int, int>{2, 5}));
    // The last line without a line end is selected whole.
    Fake(editor).SetText("a\r\nlast");
    // The second line starts at 3, after "a" and its line end, and its four characters reach the
    // end of the text at 7.
    editor.ShowMessageAtLine(2, "x", -1, -1);
    EXPECT_EQ(Fake(editor).m_selection, (std::pair<int, int>{3, 7}));
}

// Line and column both count from 1, and a tab moves to the next stop instead of adding a fixed
// four: in "ab\tx" the caret goes from column 3 to 5, in "abcd\tx" from 5 to 9.
TEST_F(SrcEdit, StatusShowsCaretWithTabStopsOfFourAndTheModifiedMark) {
    struct Case {
        const char* pszText;
        int nCaret;
        std::pair<unsigned, unsigned> position;
    };
    const std::string strLong(8000, 'x');
    const Case cases[] = {
        {"\tx", 1, {1, 5}},        {"ab\tx", 3, {1, 5}}, {"abcd\tx", 5, {1, 9}},
        {"a\r\n\t\tb", 5, {2, 9}}, {"", 0, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SrcEditCaretPosition(c.pszText, c.nCaret), c.position) << c.pszText;
    // From 7999 characters into the line the offset counts.
    std::string strTabs = std::string(8000, '\t');
    // Here the tabs are no longer expanded: the column is 7999 + 1.
    EXPECT_EQ(SrcEditCaretPosition(strTabs, 7999), (std::pair<unsigned, unsigned>{1, 8000}));
    // One character earlier each tab still counts four columns, which gives 31993.
    EXPECT_EQ(SrcEditCaretPosition(strTabs, 7998),
              (std::pair<unsigned, unsigned>{1, 7998 * 4 + 1}));

    Load(kStore);
    CSrcEditDlg* pEditor = CSrcEditDlg::Open();
    ASSERT_NE(pEditor, nullptr);
    Fake(*pEditor).Type("\tRETURN 1\r\n");
    // Puts the caret behind the leading tab, hence column 5 in the status; the typed text accounts
    // for the mark.
    Fake(*pEditor).SetSelection(1, 1);
    pEditor->OnActivate(true);
    EXPECT_EQ(SrcEditIdle(), 0);  // the first idle call only restores
    EXPECT_EQ(SrcEditIdle(), 1);
    EXPECT_EQ(Fake(*pEditor).Label(kSrcEditPosition), "Ln 1, Col 5");
    EXPECT_EQ(Fake(*pEditor).Label(kSrcEditMark), "*");
}

TEST_F(SrcEdit, RequestsAreServedAtIdleTimeOneAtATime) {
    Load(kStore);
    SrcEditIdle();  // the first-idle restore: "SourceEdit" is "0", nothing opens
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
    ShowInternal = 0;
    // With ShowInternal at 0 this request opens nothing. It must not stay pending either, or the
    // request for Beta below would be dropped in its favour.
    SrcEditRequestOpen(kSourceFunction, Symbols.Add("__x"), 0, 1, "hidden", -1, -1);
    SrcEditIdle();
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
    // Through the run-time report's hook; the second request before idle is dropped.
    EXPECT_TRUE(RequestSrcEdit(kSourceAction, Symbols.Add("Beta"), 0, 2, ".first", -1, -1));
    SrcEditRequestOpen(kSourceFunction, Symbols.Add("Alpha"), 0, 1, ".second", -1, -1);
    SrcEditIdle();
    ASSERT_EQ(CSrcEditDlg::Count(), 1u);
    CSrcEditDlg* pEditor = CSrcEditDlg::GetActive();
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(pEditor->EntityName(), "Beta");
    EXPECT_EQ(pEditor->Kind(), kSourceFunction);
    EXPECT_EQ(Fake(*pEditor).Label(kSrcEditConsole), "first ");
    EXPECT_EQ(Fake(*pEditor).m_selection, (std::pair<int, int>{17, 25}));
    // A request for an open entity reuses its editor.
    SrcEditRequestOpen(kSourceFunction, Symbols.Add("beta"), 0, 1, "again", -1, -1);
    SrcEditIdle();
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
    EXPECT_EQ(Fake(*pEditor).Label(kSrcEditConsole), "again ");
    // A compile error asks through the compiler's hook.
    Fake(*pEditor).Type("FUNCTION Beta()\r\nRETURN (\r\n");
    pEditor->Command(kSrcEditCompile);
    SrcEditIdle();
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
    EXPECT_EQ(Fake(*pEditor).m_selection.first, 17);
}

// All three editors are counted, but only the two with changes raise a box. Beta is closed without
// a question.
TEST_F(SrcEdit, ShutDownCountsEditorsAndAsksAboutChanges) {
    Load(kStore);
    CSrcEditDlg& first = OpenOn("Alpha");
    OpenOn("Beta");
    CSrcEditDlg& third = OpenOn("Five");
    Fake(first).Type("FUNCTION Alpha()\r\nRETURN 100\r\n");
    Fake(third).Type("FUNCTION Five()\r\nRETURN 55\r\n");
    // The boxes come in the order the editors were opened: Alpha gets No and keeps its stored
    // text, Five gets Yes and is written.
    m_answers = {IDNO, IDYES};
    CSrcEditDlg::SaveAll();
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].strText, "Would you like to save the changes made in 'Alpha'?");
    EXPECT_EQ(Stored(kSourceFunction, "Alpha"), "FUNCTION Alpha()\r\nRETURN 1\r\n");
    EXPECT_EQ(Stored(kSourceFunction, "Five"), "FUNCTION Five()\r\nRETURN 55\r\n");
    EXPECT_EQ(RegGetProductString("Settings", "SourceEdit"), "3");
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
    // The entity remembered is that of the last editor, which the next start will open on.
    EXPECT_EQ(RegGetProductString("Selections", "SourceFunction"), "Five");
    // The next start opens one editor at its first idle time.
    SrcEditReset();
    // Opens a single editor although the stored count is 3.
    SrcEditIdle();
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
}

TEST_F(SrcEdit, MethodEditorReopensAsMethodEditor) {
    Load(kStore);
    RegPutProductString("Selections", "SourceClass", "Door");
    // A second class with a method of its own, so that switching classes visibly changes the name
    // list.
    Store(kSourceClass, "Hut", nullptr, "CLASS Hut\r\nroof\r\n");
    Store(kSourceOn, "Bang", "Hut", "ON Hut Bang\r\nRETURN 1\r\n");
    CSrcEditDlg& editor = OpenOn("Knock", kSrcEditKindMethod);
    // Another class: its methods fill the name box; the old class's method is remembered.
    Choose(editor, kSrcEditClass, "Hut");
    EXPECT_EQ(Fake(editor).m_items[kSrcEditName], (std::vector<std::string>{" <NEW>", "Bang"}));
    // The method is remembered per class, with the class name as part of the key, so each class
    // can return to its own.
    EXPECT_EQ(RegGetProductString("Selections", "SourceMethod_Door"), "Knock");
    Choose(editor, kSrcEditName, "Bang");
    EXPECT_EQ(Fake(editor).m_strText, "ON Hut Bang\r\nRETURN 1\r\n");
    Choose(editor, kSrcEditClass, "Door");
    Choose(editor, kSrcEditName, "Knock");
    // Nothing was typed, so no question comes up; closing just records the kind, the class and the
    // method for the next Open.
    CSrcEditDlg::SaveAll();
    EXPECT_EQ(RegGetProductString("Selections", "SourceType"), "ON");
    EXPECT_EQ(RegGetProductString("Selections", "SourceMethod_Door"), "Knock");
    SrcEditReset();
    CSrcEditDlg* pEditor = CSrcEditDlg::Open();
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(pEditor->Kind(), kSourceOn);
    EXPECT_EQ(Fake(*pEditor).m_nChecked, kSrcEditKindMethod);
    EXPECT_EQ(pEditor->EntityName(), "Knock");
    EXPECT_EQ(pEditor->ClassName(), "Door");
}

TEST_F(SrcEdit, RememberedSelectionBeyondReloadedTextIsClamped) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Beta");
    // Valid in the present text, which is 27 characters long, but beyond the end of the 17
    // characters stored below.
    Fake(editor).SetSelection(20, 24);
    // Lets the editor take note of the selection, which it will try to restore after reloading.
    editor.UpdateStatus();
    {
        sysfunctest::CSourceLockGuard lock(SourceLock());
        // Changes the store behind the editor's back. The block ends the lock before the editor is
        // activated again and reads the text.
        TheAkasha()->StoreSource(kSourceFunction, "Beta", nullptr, "FUNCTION Beta()\r\n", 0);
    }
    Fake(editor).m_bFocus = false;
    // Leaving and coming back makes the editor fetch the changed text from the store.
    editor.OnActivate(false);
    editor.OnActivate(true);
    EXPECT_EQ(Fake(editor).m_strText, "FUNCTION Beta()\r\n");
    // Both ends, 20 and 24, are pulled back to the text length 17, which leaves an empty selection
    // at the end.
    EXPECT_EQ(Fake(editor).m_selection, (std::pair<int, int>{17, 17}));
}

TEST_F(SrcEdit, CancelAsksAndKeepsOrClosesTheEditor) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Beta");
    Fake(editor).Type("FUNCTION Beta()\r\nRETURN 8\r\n");
    m_answers = {IDCANCEL};
    // The same constant is used in two roles: as the command that closes the editor and, in the
    // answers, as the reply that keeps it open.
    editor.Command(IDCANCEL);
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
    m_answers = {IDNO};
    // Answered No, the editor closes and the typed text is dropped. The reference must not be used
    // after this line, so the checks below go through the count and the store.
    editor.Command(IDCANCEL);
    EXPECT_EQ(CSrcEditDlg::Count(), 0u);
    EXPECT_EQ(Stored(kSourceFunction, "Beta"), "FUNCTION Beta()\r\nRETURN 2\r\n");
    EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(SrcEdit, ConsoleMessagesFromScriptThreadReachTheMainThreadEditor) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Alpha");
    CSrcEditDlg::SetConsole(&editor);
    // Written by the worker and polled by the main thread, so it has to be atomic. Until it is set
    // the main thread keeps serving its queue; joining at once would leave text handed over to it
    // unserved.
    std::atomic<int> nDone{0};
    std::thread worker([&] {
        SrcEditConsoleText("from ", false);
        // The flag true adds to the text already there, so the label reads "from thread" and not
        // just "thread".
        SrcEditConsoleText("thread", true);
        nDone = 1;
    });
    while (!nDone) platform::MainQueue().RunPending();
    worker.join();
    EXPECT_EQ(Fake(editor).Label(kSrcEditConsole), "from thread");
    CSrcEditDlg::SetConsole(nullptr);
    // Without a console the text has nowhere to go, and the caller learns it from the result.
    EXPECT_FALSE(SrcEditConsoleText("none", false));
}

// Script threads ask for the console's window (output, boxes' owners) while the main thread
// may close the editor: the answer comes without reaching into the editor or its window.
TEST_F(SrcEdit, ConsoleWindowIsAnsweredOnScriptThreadsWithoutTheEditor) {
    Load(kStore);
    // Static because a member function of a local class cannot use the automatic variables of the
    // function around it; atomic because the count is raised off the main thread.
    static std::atomic<int> s_nOffThread{0};
    struct CThreadCheckedView : CSrcEditViewFake {
        uint32_t Window() const override {
            if (!platform::IsMainThread()) ++s_nOffThread;
            return 0x7001;
        }
    };
    CSrcEditDlg* pEditor = nullptr;
    {
        auto pChecked = std::make_shared<basetest::CToolkitPortFake>();
        pChecked->m_fnSrcEditNewView = [](CSrcEditDlg&, std::unique_ptr<ISrcEditView>& view) {
            view = std::make_unique<CThreadCheckedView>();
            return true;
        };
        // The checked view is needed only while the editor is created. When the block ends the
        // fixture's port is back and answers for the console window, while the editor keeps its
        // view.
        CScopedPort<IToolkitPort> checked(&InstallToolkitPort, pChecked);
        pEditor = CSrcEditDlg::Open();
    }
    ASSERT_NE(pEditor, nullptr);
    auto fnWindow = [] { return ToolkitPort()->ConsoleWindow(); };
    // Asks on a thread of its own and joins it at once. The main thread serves no queue meanwhile,
    // so an answer that waited for it would hang here. The plain variable is enough, as it is read
    // after the join.
    auto fnAsk = [&fnWindow] {
        uint32_t nWindow = 0;
        std::thread worker([&] { nWindow = fnWindow(); });
        worker.join();
        return nWindow;
    };
    EXPECT_EQ(fnAsk(), 0u);
    // Runs on the main thread, where the view may be asked for its window; later answers to other
    // threads must come from a value kept outside the editor.
    CSrcEditDlg::SetConsole(pEditor);
    EXPECT_EQ(fnAsk(), 0x7001u);
    // Closes the editor without a question, as nothing was changed, and must clear the console's
    // window too.
    pEditor->Command(IDOK);
    EXPECT_EQ(fnAsk(), 0u) << "gone with its editor";
    EXPECT_EQ(s_nOffThread, 0);
}

TEST_F(SrcEdit, SaveToFileExportAndImportGoThroughTheFileDialogs) {
    Load(kStore);
    CSrcEditDlg& editor = OpenOn("Beta");
    std::string strFolder = m_folder.Path().string() + "/";
    // The path has no extension; the file expected below shows that .UNI is added. The dialog is
    // offered the entity name with the same extension.
    Fake(editor).m_answers.push_back(strFolder + "beta");
    editor.Command(kSrcEditSaveFile);
    EXPECT_EQ(reporttest::ReadFile(m_folder.Path() / "beta.UNI"),
              "FUNCTION Beta()\r\nRETURN 2\r\n");
    ASSERT_EQ(Fake(editor).m_asked.size(), 1u);
    EXPECT_EQ(Fake(editor).m_asked[0].strName, "Beta.UNI");
    Fake(editor).m_answers.push_back(strFolder + "all");
    // Export writes more than the entity shown: the editor is on Beta, and Five must be in the
    // file.
    editor.Command(kSrcEditExport);
    std::string strAll = reporttest::ReadFile(m_folder.Path() / "all.UNI");
    EXPECT_NE(strAll.find("FUNCTION Five()"), std::string::npos);
    m_folder.Write("more.uni", "FUNCTION Gamma()\r\nRETURN 3\r\n");
    // An extension already present is kept, so the file is found under its own name.
    Fake(editor).m_answers.push_back(strFolder + "more.uni");
    editor.Command(kSrcEditImport);
    EXPECT_EQ(Stored(kSourceFunction, "Gamma"), "FUNCTION Gamma()\r\nRETURN 3\r\n");
    // The import has to refill the name box as well as the store, or Gamma could not be chosen in
    // the open editor.
    const auto& names = Fake(editor).m_items[kSrcEditName];
    EXPECT_NE(std::find(names.begin(), names.end(), "Gamma"), names.end());
    // A file that cannot be created is reported.
    Fake(editor).m_answers.push_back(strFolder + "no/such/folder/x.UNI");
    ShowInternal = 1;
    editor.Command(kSrcEditSaveFile);
    ASSERT_FALSE(m_boxes.empty());
    // Looks at the latest box, since earlier ones may be in the list.
    EXPECT_NE(m_boxes.back().strText.find("Couldn't open or create"), std::string::npos);
}

}  // namespace
