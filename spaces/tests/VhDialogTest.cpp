// The script dialogs of the house-and-visitor module over the real script system, against the
// recording room-dialog manager: what each function hands the manager, the dialog handle's
// checks, runs on the main thread and on script threads, the list boxes, the position queries
// and the problem box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/RoomDlgManagerFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhDialogs.h"

namespace {

using basetest::CPortFake;
using basetest::CRoomDlgManagerFake;
using basetest::CShellPortFake;

// Each test calls script functions by name through Sys, then compares their answers with what the
// fake manager recorded for the dialog. Script threads are real std::threads with a runtime of
// their own. Because their requests are served by the main thread, a test that starts one has to
// pump until it is done and only then join it.
class VhDialogTest : public spacestest::CVhRowsTest {
protected:
    // The base class goes first because the manager is installed into the shell port. If the base
    // set-up fails fatally, the macro returns and nothing is installed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        m_manager.Install(*m_shell);
    }

    // The text is made for whichever runtime thread is current, so on a worker this may be called
    // only after NewRuntimeThread. The length comes from strlen, so a text ends at its first zero
    // byte.
    static CPoly Str(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    // A dialog opened at a place; its manager record.
    CPoly Open() { return Sys("DlgOpen", {Str("d"), CPoly::Nil(), I(0), I(0), I(100), I(50)}); }
    // Turns a script handle into the manager's record by way of its slot number. Neither step is
    // checked here, so the handle must belong to a dialog that is still open. After a close or a
    // Destroy, take the slot number beforehand instead.
    CRoomDlgManagerFake::CDialog& Dialog(const CPoly& handle) {
        return *m_manager.Find(VhDialogArg(handle)->Dialog());
    }

    // DlgRun from a script thread of its own, the main thread pumping meanwhile until fnWhile
    // says the run is waiting; then fnThen runs on the main thread and the run's result comes
    // back (NIL when it did not end in time).
    template <class FWait, class FThen>
    CPoly RunOnScriptThread(const CPoly& dialog, CPoly init, FWait&& fnWaiting, FThen&& fnThen) {
        // Atomic because the worker sets it while the main thread polls it. The two plain results
        // below need no lock: the worker writes them before its end and the main thread reads them
        // after join.
        std::atomic<bool> bDone = false;
        CPoly result;
        std::string strResult;
        std::thread worker([&] {
            // The thread needs a runtime of its own before it makes any script call; SimThreadEnd
            // below is its counterpart.
            RuntimeThread& thread = NewRuntimeThread();
            CPoly args[2] = {dialog, init};
            CPoly value;
            SimCallSysfunc(*SysfuncLookupName("DlgRun"), value, 2, args);
            // The thread's heap goes with it: a text is kept as such.
            result = value.Tag() == kPolyString ? CPoly::Nil() : value;
            // A text is copied into a std::string while the thread's heap still exists. The caller
            // then sees NIL as the result and finds the characters in m_strThreadResult.
            strResult = value.Tag() == kPolyString ? Text(value) : "";
            SimThreadEnd(thread);
            // Set last, so that once the main thread sees it, the results are stored and the
            // script thread has been ended.
            bDone = true;
        });
        // A run may end without ever waiting, for example when its init routine answers FALSE.
        // Testing bDone as well lets the pump stop then, instead of running until its time is up.
        const bool bWaiting = platformtest::PumpUntil([&] { return fnWaiting() || bDone; });
        // EXPECT and not ASSERT: the function must go on to the join, since destroying a
        // std::thread that is still joinable terminates the program. ASSERT would not compile here
        // either, as the function returns a value.
        EXPECT_TRUE(bWaiting);
        fnThen();
        // The pumping has to go on after fnThen, because the worker may still need the main thread
        // before it can finish.
        EXPECT_TRUE(platformtest::PumpUntil([&] { return bDone.load(); }));
        worker.join();
        m_strThreadResult = strResult;
        return result;
    }

    // Members are destroyed in reverse order, so the manager below goes before the shell port it
    // was installed into.
    CPortFake<CShellPortFake> m_shell;
    CRoomDlgManagerFake m_manager;
    // The text the last RunOnScriptThread gave back, or empty when its result was not a string.
    // Each run overwrites it.
    std::string m_strThreadResult;
};

// Every row by its arguments' count, in table order.
TEST_F(VhDialogTest, TheFamilysRowsTakeTheirArguments) {
    // Each entry holds the name, the fewest and the most arguments. DlgOpen with 0 and 6, for
    // instance, may be called bare or with caption, owner, place and size, and both forms are used
    // below.
    const CArgCount cases[] = {
        {"DlgOpen", 0, 6},
        {"DlgRun", 1, 2},
        {"DlgStop", 1, 2},
        {"DlgClose", 1, 1},
        {"DlgRedraw", 1, 1},
        {"DlgGetHWND", 1, 1},
        {"DlgGetPos", 2, 2},
        {"GetMainWndPos", 1, 1},
        {"DlgAddText", 4, 7},
        {"DlgAddExitButton", 7, 7},
        {"DlgAddExecButton", 7, 8},
        {"DlgAddHotSpot", 7, 7},
        {"DlgAddFigure", 9, 11},
        {"DlgAddSel", 6, 7},
        {"DlgAddValSel", 8, 9},
        {"DlgAddExecSel", 7, 8},
        {"DlgAddCheckBox", 8, 8},
        {"DlgAddSlider", 10, 11},
        {"DlgAddComboBox", 8, 9},
        {"DlgAddListBox", 7, 8},
        {"DlgAddExitGet", 6, 6},
        {"DlgAddGetToVar", 7, 8},
        {"DlgAddGetToVarFilter", 8, 8},
        {"DlgAddPicture", 6, 7},
        {"DlgAddHTOutput", 5, 5},
        {"DlgAddRichEdit", 6, 10},
        {"DlgChgText", 3, 3},
        {"DlgSetSlider", 3, 3},
        {"DlgChangeFigure", 2, 10},
        {"DlgChgPicture", 7, 8},
        {"DlgClearAllItem", 1, 1},
        {"DlgClearItem", 2, 2},
        {"DlgSelectItem", 2, 2},
        {"DlgSetItemHelp", 3, 3},
        {"DlgSetItemConfirm", 3, 3},
        {"DlgSetBKPal", 2, 2},
        {"DlgSetBKTex", 2, 2},
        {"DlgSay", 3, 3},
        {"DlgSetHTColor", 5, 5},
        {"DlgLBAddItem", 3, 3},
        {"DlgLBDelItem", 3, 3},
        {"DlgLBSelItem", 3, 3},
        {"DlgLBGetCurSel", 2, 2},
        {"ChatSay", 2, 3},
        {"Problem", 1, 1},
    };
    ExpectArgCounts(VhDialogRows(), cases);
}

// Each way DlgGetPos fails is traced.
TEST_F(VhDialogTest, DlgGetPosTracesWhyItFailed) {
    const CPoly dialog = Open();
    const CPoly four = Array({I(0), I(0), I(0), I(0)});
    // Only what is traced from here on is searched, so output from the set-up or from DlgOpen
    // cannot satisfy the checks.
    const size_t nBefore = Trace().size();
    // The three calls break one condition each: a null handle with a good array, a good handle
    // with three elements, and finally both good but no window behind the dialog.
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {CPoly::Pointer(0, kAtomRoomdialog), four}), false));
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {dialog, Array({I(0), I(0), I(0)})}), false));
    m_manager.m_nWindow = 0;
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {dialog, four}), false));
    const std::string strTrace = Trace().substr(nBefore);
    EXPECT_NE(strTrace.find("VH_SysGetDlgPos: dlg ptr NULL\n"), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("VH_SysGetDlgPos: arr size 3\n"), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("VH_SysGetDlgPos: invalid hwnd 0x0\n"), std::string::npos) << strTrace;
    // A refused call leaves the caller's array as it was.
    EXPECT_EQ(four.Head()->m_pElements[0], I(0));
}

TEST_F(VhDialogTest, DlgOpenPlacesTheDialogOrLetsTheManagerPlaceIt) {
    // With no arguments at all, the caption and the rectangle both come from defaults. INT_MAX as
    // left and top together with -1 as right and bottom means that no place was given.
    const CPoly placed = Sys("DlgOpen");
    ASSERT_EQ(placed.Tag(), kPolyPointer);
    EXPECT_EQ(placed.PtrClass(), uint32_t(kAtomRoomdialog));
    const CRoomDlgOpen& open = Dialog(placed).m_open;
    EXPECT_EQ(open.m_strCaption, "Tessarand Dialog");
    EXPECT_EQ(open.m_rect, (std::array<int32_t, 4>{INT_MAX, INT_MAX, -1, -1}));
    EXPECT_EQ(open.m_owner, nullptr);

    // The arguments are x, y, width and height, while the manager gets left, top, right and bottom
    // with 15 added to each extent: 10 + 100 + 15 = 125 and 20 + 50 + 15 = 85.
    const CPoly given = Sys("DlgOpen", {Str("x"), CPoly::Nil(), I(10), I(20), I(100), I(50)});
    EXPECT_EQ(Dialog(given).m_open.m_strCaption, "x");
    EXPECT_EQ(Dialog(given).m_open.m_rect, (std::array<int32_t, 4>{10, 20, 125, 85}));

    // Without a manager no dialog: a null handle.
    m_shell->m_fnRoomDlgOpen = nullptr;
    // The null handle still carries the dialog class, so a script gets a pointer of the usual
    // kind, and later calls such as DlgClose answer FALSE for it.
    const CPoly none = Sys("DlgOpen");
    EXPECT_EQ(none, CPoly::Pointer(0, kAtomRoomdialog));
    EXPECT_TRUE(IsBool(Sys("DlgClose", {none}), false));
}

TEST_F(VhDialogTest, ARunOnAScriptThreadReturnsWhatDlgStopGave) {
    const CPoly dialog = Open();
    // The run event appears in the record once the script thread's run has been taken up. Stopping
    // only after that makes sure the stop meets a run that is really waiting.
    auto waiting = [&] { return Dialog(dialog).m_pRunEvent != nullptr; };
    // An item routine on the main thread stops the run with a value.
    EXPECT_EQ(RunOnScriptThread(dialog, CPoly::Nil(), waiting,
                                [&] {
                                    Sys("DlgStop", {dialog, I(7)});
                                }),
              I(7));
    // The same dialog is run again after its stop. The result compared here is NIL only because
    // the helper moves texts to m_strThreadResult, which is checked next.
    EXPECT_EQ(RunOnScriptThread(dialog, CPoly::Nil(), waiting,
                                [&] {
                                    Sys("DlgStop", {dialog, Str("chosen")});
                                }),
              CPoly::Nil());
    EXPECT_EQ(m_strThreadResult, "chosen") << "a text comes back in the thread's own heap";
    // A stop without a value gives NIL, and not the "chosen" left from the run before.
    EXPECT_EQ(RunOnScriptThread(dialog, CPoly::Nil(), waiting, [&] { Sys("DlgStop", {dialog}); }),
              CPoly::Nil());
    // Each run on a script thread sends kRdRunThread, never the modal code, and each is matched by
    // exactly one stop.
    EXPECT_EQ(Dialog(dialog).m_codes, (std::vector<int32_t>{kRdRunThread, kRdStop, kRdRunThread,
                                                            kRdStop, kRdRunThread, kRdStop}));
}

TEST_F(VhDialogTest, AnInitRoutineAnsweringFalseEndsTheRunAtOnce) {
    const CPoly dialog = Open();
    std::vector<uint32_t> inits;
    // Records which routine was asked for and answers FALSE, which is what ends the run.
    m_manager.m_fnInit = [&](uint32_t nAtom, int32_t) {
        inits.push_back(nAtom);
        return false;
    };
    // The thread finds its event set before it waits.
    EXPECT_EQ(RunOnScriptThread(
                  dialog, Str("Prepare"), [] { return false; }, [] {}),
              CPoly::Nil());
    // The script names the routine by a string, and the manager receives the atom of that name.
    EXPECT_EQ(inits, std::vector<uint32_t>{Symbols.Find("Prepare")});
    // Modal on the main thread as well.
    m_manager.m_fnModalLoop = [&](int32_t) { ADD_FAILURE() << "the dialog ran"; };
    // The main thread takes the modal path, so the loop hook above would fail the test if the
    // dialog were shown in spite of the FALSE answer.
    EXPECT_EQ(Sys("DlgRun", {dialog, Str("Prepare")}), CPoly::Nil());
    // One call from the script thread and one from here: the init routine is asked exactly once
    // for each run.
    EXPECT_EQ(inits.size(), 2u);
}

TEST_F(VhDialogTest, AModalRunOnTheMainThreadEndsWithTheStopsValue) {
    const CPoly dialog = Open();
    m_shell->m_fnBeginBusy = [](const std::string&) { return false; };  // the display was on
    // Stands in for the modal loop: the stop comes from inside it, as it would from a button's
    // routine, and DlgRun then returns the 3 given there.
    m_manager.m_fnModalLoop = [&](int32_t) { Sys("DlgStop", {dialog, I(3)}); };
    // Drops the calls recorded so far, so that the busy calls compared below belong to this run
    // alone.
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(Sys("DlgRun", {dialog}), I(3));
    // Other shell calls may lie in between, so only the busy ones are kept, in their order.
    std::vector<std::string> busy;
    for (const std::string& call : m_shell->m_rec.TakeCalls())
        if (call.starts_with("BeginBusy") || call == "EndBusy") busy.push_back(call);
    // Ended for the run and started again after it.
    EXPECT_EQ(busy, (std::vector<std::string>{"BeginBusy ", "EndBusy", "BeginBusy "}));
    EXPECT_EQ(Dialog(dialog).m_codes, (std::vector<int32_t>{kRdRunModal, kRdStop}));
}

// Dialogs live on the main thread: a text a script thread gave them stays when that thread ends.
TEST_F(VhDialogTest, TextsKeptFromAScriptThreadOutliveIt) {
    // Opened on the main thread, while the worker below only adds an item and a stop value to it.
    const CPoly dialog = Open();
    std::atomic<bool> bDone = false;
    std::thread worker([&] {
        RuntimeThread& thread = NewRuntimeThread();
        CPoly result;
        // The handle, four numbers for the place, the caption and the value the button gives.
        // Caption and value are both made in the worker's heap.
        CPoly button[7] = {dialog, I(1), I(2), I(3), I(4), Str("Ok"), Str("accepted")};
        SimCallSysfunc(*SysfuncLookupName("DlgAddExitButton"), result, 7, button);
        CPoly stop[2] = {dialog, Str("stopped")};
        // This stop comes before any run. Its value has to be kept with the dialog, because the
        // DlgRun at the end of the test is the one that returns it.
        SimCallSysfunc(*SysfuncLookupName("DlgStop"), result, 2, stop);
        // From here on the worker's heap is gone, so a record that still pointed into it would
        // fail the text checks below.
        SimThreadEnd(thread);
        bDone = true;
    });
    EXPECT_TRUE(platformtest::PumpUntil([&] { return bDone.load(); }));
    worker.join();
    // A collection of the main thread's heap moves what it keeps, and keeps it.
    DynCollectNow(CurrentRuntimeThread());
    // ASSERT, because the lines after it index the item and follow its value pointer.
    ASSERT_EQ(Dialog(dialog).m_items.size(), 1u);
    ASSERT_NE(Dialog(dialog).m_items[0]->m_value, nullptr);
    EXPECT_EQ(Text(*Dialog(dialog).m_items[0]->m_value), "accepted");
    EXPECT_EQ(Text(Sys("DlgRun", {dialog})), "stopped");
}

// However the dialog goes, a waiting script thread is released.
TEST_F(VhDialogTest, AWaitingRunIsReleasedWhenTheDialogGoes) {
    const CPoly dialog = Open();
    // Taken while the dialog is open, because the slot is needed both for Destroy and for the
    // comparison with the next dialog.
    const int32_t nSlot = VhDialogArg(dialog)->Dialog();
    auto waiting = [&] { return Dialog(dialog).m_pRunEvent != nullptr; };
    // The first way to go: the manager drops the dialog without any script call. The second,
    // further down, is DlgClose from a script. Both must set the run's event, or the worker would
    // never come back, and both give NIL.
    EXPECT_EQ(RunOnScriptThread(dialog, CPoly::Nil(), waiting, [&] { m_manager.Destroy(nSlot); }),
              CPoly::Nil());
    const CPoly second = Open();
    EXPECT_EQ(VhDialogArg(second)->Dialog(), nSlot) << "the slot is reused";
    EXPECT_EQ(RunOnScriptThread(
                  second, CPoly::Nil(), [&] { return Dialog(second).m_pRunEvent != nullptr; },
                  [&] { EXPECT_TRUE(IsBool(Sys("DlgClose", {second}), true)); }),
              CPoly::Nil());
    // A run of a dialog that is gone does not wait at all.
    EXPECT_EQ(Sys("DlgRun", {dialog}), CPoly::Nil());
}

TEST_F(VhDialogTest, EveryFunctionRefusesAClosedNullOrForgedHandle) {
    const CPoly dialog = Open();
    // Closing works once. The second call finds a closed handle and answers FALSE, and the same
    // handle then goes through the whole table below.
    EXPECT_TRUE(IsBool(Sys("DlgClose", {dialog}), true));
    EXPECT_TRUE(IsBool(Sys("DlgClose", {dialog}), false));
    const CPoly list = Array({Str("a")});
    const CPoly gone = Open();
    m_manager.Destroy(VhDialogArg(gone)->Dialog());  // its window went
    // Has the right pointer class but a number no dialog was given. The next one is the opposite
    // case, a small number under a foreign class. Together they show that both the class and the
    // number are checked.
    const CPoly forged = CPoly::Pointer(123456, kAtomRoomdialog);
    const CPoly other = CPoly::Pointer(1, kAtomThing);
    const CPoly r[4] = {I(1), I(2), I(3), I(4)};
    const CPoly arr = Array({I(0), I(0), I(0), I(0)});
    const CPoly F = CPoly::Bool(0);
    // A function's refusal depends on its kind: NIL for running and stopping, 0 for the window
    // handle and the adding functions, FALSE for most others. For the adding functions 0 is also
    // the number of a dialog's first item, so the answer alone does not tell a refusal from a
    // success.
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly failure;
    };
    // The table is built anew for each handle, because the handle is part of every argument list.
    for (const CPoly& handle :
         {dialog, gone, forged, other, CPoly::Pointer(0, kAtomRoomdialog), CPoly::Nil()}) {
        const Case cases[] = {
            {"DlgRun", {handle}, CPoly::Nil()},
            {"DlgStop", {handle, I(1)}, CPoly::Nil()},
            {"DlgClose", {handle}, F},
            {"DlgRedraw", {handle}, F},
            {"DlgGetHWND", {handle}, I(0)},
            {"DlgGetPos", {handle, arr}, F},
            {"DlgAddText", {handle, I(1), I(2), Str("t")}, I(0)},
            {"DlgAddExitButton", {handle, r[0], r[1], r[2], r[3], Str("b"), I(1)}, I(0)},
            {"DlgAddExecButton", {handle, r[0], r[1], r[2], r[3], Str("b"), Str("F")}, I(0)},
            {"DlgAddHotSpot", {handle, r[0], r[1], r[2], r[3], Str("D"), Str("U")}, I(0)},
            {"DlgAddFigure", {handle, r[0], r[1], r[2], r[3], I(0), I(1), I(2), I(3)}, I(0)},
            {"DlgAddSel", {handle, r[0], r[1], r[2], r[3], list}, I(0)},
            {"DlgAddValSel", {handle, r[0], r[1], r[2], r[3], list, I(0), F}, I(0)},
            {"DlgAddExecSel", {handle, r[0], r[1], r[2], r[3], list, Str("F")}, I(0)},
            {"DlgAddCheckBox", {handle, r[0], r[1], r[2], r[3], Str("c"), F, I(0)}, I(0)},
            {"DlgAddSlider", {handle, r[0], r[1], r[2], r[3], I(0), I(9), I(1), I(2), I(0)}, I(0)},
            {"DlgAddComboBox", {handle, r[0], r[1], r[2], r[3], list, Str("a"), I(0)}, I(0)},
            {"DlgAddListBox", {handle, r[0], r[1], r[2], r[3], list, Str("a")}, I(0)},
            {"DlgAddExitGet", {handle, r[0], r[1], r[2], r[3], Str("i")}, I(0)},
            {"DlgAddGetToVar", {handle, r[0], r[1], r[2], r[3], Str("i"), I(0)}, I(0)},
            {"DlgAddGetToVarFilter",
             {handle, r[0], r[1], r[2], r[3], Str("i"), I(0), Str("F")},
             I(0)},
            {"DlgAddPicture", {handle, r[0], r[1], r[2], r[3], Str("tex")}, I(0)},
            {"DlgAddHTOutput", {handle, r[0], r[1], r[2], r[3]}, I(0)},
            {"DlgAddRichEdit", {handle, r[0], r[1], r[2], r[3], Str("s")}, I(0)},
            {"DlgChgText", {handle, I(0), Str("t")}, F},
            {"DlgSetSlider", {handle, I(0), I(1)}, CPoly::Nil()},
            {"DlgChangeFigure", {handle, I(0), I(5)}, F},
            {"DlgChgPicture", {handle, I(0), r[0], r[1], r[2], r[3], Str("tex")}, F},
            {"DlgClearAllItem", {handle}, F},
            {"DlgClearItem", {handle, I(0)}, F},
            {"DlgSelectItem", {handle, I(0)}, F},
            {"DlgSetItemHelp", {handle, I(0), Str("h")}, F},
            {"DlgSetItemConfirm", {handle, I(0), Str("c")}, F},
            {"DlgSetBKPal", {handle, I(1)}, F},
            {"DlgSetBKTex", {handle, I(1)}, F},
            {"DlgSay", {handle, I(0), Str("s")}, F},
            {"DlgLBAddItem", {handle, I(0), Str("s")}, F},
            {"DlgLBDelItem", {handle, I(0), Str("s")}, F},
            {"DlgLBSelItem", {handle, I(0), Str("s")}, F},
        };
        for (const Case& c : cases) {
            // Names the function and the handle in a failure message, which would otherwise point
            // at the same line for every case.
            SCOPED_TRACE(std::string(c.pszName) + " " + handle.AsText());
            EXPECT_EQ(Sys(c.pszName, c.args), c.failure);
        }
        // Kept out of the table because its refusal is an empty text, which is compared by its
        // characters through Text.
        EXPECT_EQ(Text(Sys("DlgLBGetCurSel", {handle, I(0)})), "");
    }
    // Nothing reached a dialog after the close.
    for (size_t i = 0; i < m_manager.Slots(); ++i)
        if (CRoomDlgManagerFake::CDialog* p = m_manager.Find(int32_t(i))) {
            EXPECT_TRUE(p->m_items.empty());
        }
}

TEST_F(VhDialogTest, ItemsCarryTheirArgumentsAndDefaults) {
    const CPoly dialog = Open();
    // The answers count up from 0 in the order of adding, and each is the item's index in m_items,
    // which the checks below rely on.
    EXPECT_EQ(Sys("DlgAddText", {dialog, I(5), I(6), Str("plain")}), I(0));
    EXPECT_EQ(Sys("DlgAddText",
                  {dialog, I(5), I(6), Str("on blue"), CPoly::Color(0x10), I(0xFF0000), I(2)}),
              I(1));
    EXPECT_EQ(Sys("DlgAddRichEdit", {dialog, I(1), I(2), I(30), I(40), Str("a.rtf")}), I(2));
    // The seventh argument is a real BOOL and turns the file flag off. The eighth is INT 1, which
    // is not a BOOL, so read-only keeps its default.
    EXPECT_EQ(Sys("DlgAddRichEdit", {dialog, I(1), I(2), I(30), I(40), Str("text"), CPoly::Bool(0),
                                     I(1), I(5), I(6)}),
              I(3));
    EXPECT_EQ(Sys("DlgAddCheckBox", {dialog, I(1), I(2), I(3), I(4), Str("c"), I(1), I(0)}), I(4));
    EXPECT_EQ(Sys("DlgAddExecButton",
                  {dialog, I(1), I(2), I(3), I(4), Str("Go"), CPoly::Symbol(Symbols.Add("Go"))}),
              I(5));
    const auto& items = Dialog(dialog).m_items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0]->m_kind, ERoomDlgItem::Text);
    // A text has a position but no size, so right and bottom repeat left and top.
    EXPECT_EQ(items[0]->m_rect, (std::array<int32_t, 4>{5, 6, 5, 6}));
    EXPECT_EQ(items[0]->m_strText, "plain");
    EXPECT_EQ(items[0]->m_nColor, 0);
    EXPECT_EQ(items[0]->m_nColorBk, -1) << "transparent";
    EXPECT_EQ(items[0]->m_nFont, 0);
    EXPECT_EQ(items[1]->m_nColor, 0x10);
    EXPECT_EQ(items[1]->m_nColorBk, 0xFF0000);
    EXPECT_EQ(items[1]->m_nFont, 2);
    // Width and height become edges, with nothing added as there is for DlgOpen: 1 + 30 = 31 and 2
    // + 40 = 42.
    EXPECT_EQ(items[2]->m_rect, (std::array<int32_t, 4>{1, 2, 31, 42}));
    EXPECT_TRUE(items[2]->m_bFlag) << "a file by default";
    EXPECT_TRUE(items[2]->m_bReadOnly);
    EXPECT_EQ(items[2]->m_nColor, 0x2000000);
    EXPECT_EQ(items[2]->m_nColorBk, -1);
    EXPECT_FALSE(items[3]->m_bFlag);
    EXPECT_TRUE(items[3]->m_bReadOnly) << "what is no BOOL takes the default";
    EXPECT_EQ(items[3]->m_nColor, 5);
    EXPECT_FALSE(items[4]->m_bFlag) << "fInit INT 1 is no TRUE";
    // The check box keeps a reference to its variable and not just a value. Adding the box leaves
    // the variable at the 0 it was passed with.
    ASSERT_NE(items[4]->m_ref, nullptr);
    EXPECT_EQ(*items[4]->m_ref, I(0));
    EXPECT_EQ(items[5]->m_nRoutine, Symbols.Find("Go"));
    EXPECT_EQ(items[5]->m_value, nullptr) << "no value to pass";
}

TEST_F(VhDialogTest, ASelectionListNeedsAnArray) {
    const CPoly dialog = Open();
    EXPECT_EQ(Sys("DlgAddSel", {dialog, I(0), I(0), I(9), I(9), Array({Str("a"), Str("b")})}),
              I(0));
    EXPECT_EQ(Dialog(dialog).m_items[0]->m_entries, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Dialog(dialog).m_items[0]->m_nStyle, 0);
    m_reports.clear();
    // The refusal answers 0, just as the successful call above did for item 0. Only the report and
    // the unchanged item count show that nothing was added.
    EXPECT_EQ(Sys("DlgAddSel", {dialog, I(0), I(0), I(9), I(9), Str("a")}), I(0));
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Not an array"))
        << testing::PrintToString(m_reports);
    EXPECT_EQ(Dialog(dialog).m_items.size(), 1u);
}

TEST_F(VhDialogTest, DlgChangeFigureLeavesEveryFieldNotGivenUnchanged) {
    const CPoly dialog = Open();
    // Four figures, so that item 3 exists for the change below and item 9 does not.
    for (int i = 0; i < 4; ++i)
        Sys("DlgAddFigure", {dialog, I(1), I(2), I(3), I(4), I(1), I(2), I(3), I(4)});
    // The first field is the sixth argument, then come the four numbers of the place, then the
    // last three arguments.
    EXPECT_EQ(Dialog(dialog).m_items[0]->m_figure, (CRoomDlgFigure{1, 1, 2, 3, 4, 2, 3, 4}));
    EXPECT_TRUE(IsBool(Sys("DlgChangeFigure", {dialog, I(3), I(5)}), true));
    // The fake stores the request as it came, so the markers for "unchanged" are visible: INT_MAX
    // for the place and -1 for the other fields. Only x was given, as 5.
    EXPECT_EQ(Dialog(dialog).m_items[3]->m_figure,
              (CRoomDlgFigure{-1, 5, INT_MAX, INT_MAX, INT_MAX, -1, -1, -1}));
    EXPECT_TRUE(IsBool(Sys("DlgChangeFigure", {dialog, I(9), I(5)}), false)) << "no item 9";
}

TEST_F(VhDialogTest, ListBoxesAnswerThroughTheirControl) {
    const CPoly dialog = Open();
    Sys("DlgAddListBox", {dialog, I(0), I(0), I(9), I(9), Array({Str("a")}), Str("a")});
    EXPECT_TRUE(IsBool(Sys("DlgLBAddItem", {dialog, I(0), Str("b")}), false)) << "no control";
    // Until now the item was only a record. This gives item 0 a control holding "a", and from here
    // on the list functions have something to work on.
    m_manager.GiveListControl(VhDialogArg(dialog)->Dialog(), 0, {"a"});
    EXPECT_EQ(Text(Sys("DlgLBGetCurSel", {dialog, I(0)})), "") << "nothing selected";
    EXPECT_TRUE(IsBool(Sys("DlgLBAddItem", {dialog, I(0), Str("b")}), true));
    EXPECT_EQ(Dialog(dialog).m_items[0]->m_entries, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(IsBool(Sys("DlgLBSelItem", {dialog, I(0), Str("b")}), true));
    EXPECT_EQ(Text(Sys("DlgLBGetCurSel", {dialog, I(0)})), "b");
    // An INT selects by position and a string by its text: 0 is "a", although "b" was selected
    // just before.
    EXPECT_TRUE(IsBool(Sys("DlgLBSelItem", {dialog, I(0), I(0)}), true));
    EXPECT_EQ(Text(Sys("DlgLBGetCurSel", {dialog, I(0)})), "a");
    // Deleting an entry that is not in the list answers FALSE. The delete after it removes the
    // selected entry, which leaves nothing selected.
    EXPECT_TRUE(IsBool(Sys("DlgLBDelItem", {dialog, I(0), Str("x")}), false));
    EXPECT_TRUE(IsBool(Sys("DlgLBDelItem", {dialog, I(0), Str("a")}), true));
    EXPECT_EQ(Text(Sys("DlgLBGetCurSel", {dialog, I(0)})), "");
}

TEST_F(VhDialogTest, RequestsThatAnswerNothingGiveFalse) {
    const CPoly dialog = Open();
    Sys("DlgAddHTOutput", {dialog, I(0), I(0), I(9), I(9)});
    // FALSE is not a failure here: the record checked below shows that the text arrived. Of the
    // requests in this test only DlgSelectItem answers TRUE.
    EXPECT_TRUE(IsBool(Sys("DlgSay", {dialog, I(0), Str("<b>hi</b>")}), false));
    EXPECT_TRUE(IsBool(Sys("DlgSetBKPal", {dialog, I(4)}), false));
    EXPECT_TRUE(IsBool(Sys("DlgSetItemHelp", {dialog, I(0), Str("help")}), false));
    EXPECT_TRUE(IsBool(Sys("DlgRedraw", {dialog}), false));
    EXPECT_TRUE(IsBool(Sys("DlgSelectItem", {dialog, I(0)}), true));
    EXPECT_TRUE(IsBool(Sys("DlgSetHTColor", {dialog, I(0), I(1), I(2), I(3)}), false));
    const auto& d = Dialog(dialog);
    EXPECT_EQ(d.m_said, std::vector<std::string>{"<b>hi</b>"});
    EXPECT_EQ(d.m_nPalette, 4);
    EXPECT_EQ(d.m_help, std::vector<std::string>{"help"});
    EXPECT_EQ(d.m_codes, (std::vector<int32_t>{kRdAddItem, kRdSay, kRdSetBkPalette, kRdSetHelp,
                                               kRdRedraw, kRdSelectItem}))
        << "DlgSetHTColor sends nothing";
    EXPECT_EQ(Sys("DlgGetHWND", {dialog}), I(0x1234));
}

TEST_F(VhDialogTest, PositionsComeAsXYWidthAndHeight) {
    const CPoly dialog = Open();
    const CPoly four = Array({I(0), I(0), I(0), I(0)});
    // The result is written into the caller's own array, and the function's answer only tells
    // whether that happened.
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {dialog, four}), true));
    EXPECT_EQ(four.Head()->m_pElements[0], I(40));
    EXPECT_EQ(four.Head()->m_pElements[3], I(200));
    const CPoly three = Array({I(1), I(2), I(3)});
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {dialog, three}), false));
    EXPECT_EQ(three.Head()->m_pElements[0], I(1));

    // The shell gives edges while the script gets extents: 110 - 10 = 100 wide and 220 - 20 = 200
    // high.
    m_shell->m_fnMainFrameRect = [] { return std::array<int32_t, 4>{10, 20, 110, 220}; };
    // One element more than needed: the first four are filled and the fifth keeps its 9.
    const CPoly main = Array({I(0), I(0), I(0), I(0), I(9)});
    Sys("GetMainWndPos", {main});
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(main.Head()->m_pElements[i], I(std::array{10, 20, 100, 200, 9}[size_t(i)]));
    // An array that is too short is left alone entirely, not filled as far as it goes.
    Sys("GetMainWndPos", {three});
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(three.Head()->m_pElements[i], I(i + 1));
}

TEST_F(VhDialogTest, ChatSayGoesToTheWindowOfThePointer) {
    // Only window 5 takes the message, so the answer of ChatSay can be seen to come from the
    // shell.
    m_shell->m_fnChatSay = [](uint32_t nWindow, const std::string&, bool) { return nWindow == 5; };
    EXPECT_TRUE(
        IsBool(Sys("ChatSay", {CPoly::Pointer(5, kAtomThing), Str("hi"), CPoly::Bool(1)}), true));
    EXPECT_TRUE(IsBool(Sys("ChatSay", {CPoly::Pointer(6, kAtomThing), Str("hi")}), false));
    EXPECT_TRUE(IsBool(Sys("ChatSay", {I(5), Str("hi")}), false));
    std::vector<std::string> calls;
    for (const std::string& call : m_shell->m_rec.TakeCalls())
        if (call.starts_with("ChatSay")) calls.push_back(call);
    // There are two calls for three attempts: the plain INT 5 is no pointer and never reaches the
    // shell. The last digit is the optional third argument, 0 when it is left out.
    EXPECT_EQ(calls, (std::vector<std::string>{"ChatSay 5 hi 1", "ChatSay 6 hi 0"}));
}

// Each box has its own request and event: two at once both show and both return.
TEST_F(VhDialogTest, TwoProblemBoxesFromTwoThreadsDoNotShareARequest) {
    std::atomic<int> nDone = 0;
    // Runs on both workers at once, so it touches only its own locals and the atomic counter.
    auto raise = [&](const char* psz) {
        RuntimeThread& thread = NewRuntimeThread();
        CPoly result;
        // Made after NewRuntimeThread, so the text belongs to this thread and not to the main one.
        const CPoly text = Str(psz);
        SimCallSysfunc(*SysfuncLookupName("Problem"), result, 1, &text);
        SimThreadEnd(thread);
        ++nDone;
    };
    std::thread first(raise, "one");
    std::thread second(raise, "two");
    EXPECT_TRUE(platformtest::PumpUntil([&] { return m_manager.m_problemEvents.size() == 2; }));
    EXPECT_EQ(nDone.load(), 0) << "both wait for their box";
    std::vector<std::string> texts = m_manager.m_problems;
    // Which thread gets its request in first is not fixed, so the texts are sorted before they are
    // compared.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_NE(m_manager.m_problemEvents[0], m_manager.m_problemEvents[1]);
    // Setting one event must release exactly one thread. It is not known which of the two that is,
    // so only the count is checked.
    m_manager.m_problemEvents[0]->Set();
    EXPECT_TRUE(platformtest::PumpUntil([&] { return nDone.load() == 1; }));
    m_manager.m_problemEvents[1]->Set();
    EXPECT_TRUE(platformtest::PumpUntil([&] { return nDone.load() == 2; }));
    first.join();
    second.join();
    // On the main thread the box is shown inside the request.
    EXPECT_EQ(Sys("Problem", {Str("three")}), CPoly::Nil());
    // The third box adds a text but no event: the main thread does not wait for itself, since it
    // is the one that serves the requests.
    EXPECT_EQ(m_manager.m_problems.size(), 3u);
    EXPECT_EQ(m_manager.m_problemEvents.size(), 2u);
}

}  // namespace
