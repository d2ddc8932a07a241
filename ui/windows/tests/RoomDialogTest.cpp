// The room-dialog manager and its dialogs without a display: the requests of the real script
// functions answered by the real manager and, in one table, by the recording manager fake; runs
// from script threads and on the main thread; the background picture; mouse and keys.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/image/ImageConv.h"
#include "base/testing/PortFake.h"
#include "base/testing/RoomDlgManagerFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/testing/LoopbackPeer.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhDialogs.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

using basetest::CPortFake;
using basetest::CRoomDlgManagerFake;
using basetest::CScenePortFake;
using basetest::CShellPortFake;

// A dialog's window without a display: it notes what the dialog asks of it. Its modal loop runs
// m_fnLoop and ends when that returns or when the loop is ended.
class CTestWindow : public IRoomDlgWindow {
public:
    std::array<int32_t, 4> ScreenRect() override { return {10, 20, 465, 315}; }
    std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) override {
        return {x + 100, y + 200};
    }
    void Redraw(bool bAll) override { m_calls.push_back(bAll ? "RedrawAll" : "Redraw"); }
    void EnableWindow(bool bOn) override { m_calls.push_back(bOn ? "Enable" : "Disable"); }
    void RunModalLoop() override {
        m_calls.push_back("Loop");
        if (m_fnLoop) m_fnLoop();
    }
    void EndModalLoop() override { m_calls.push_back("EndLoop"); }
    void ShowHelp(const std::string& strText, int32_t x, int32_t y) override {
        m_calls.push_back("Help " + strText + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void CloseHelp() override { m_calls.push_back("CloseHelp"); }
    void DestroyWindow() override { m_bDestroyed = true; }
    wxWindow* ControlParent() override { return nullptr; }

    CRoomDialog* m_pDialog = nullptr;
    CRoomDlgWindowSpec m_spec;
    std::vector<std::string> m_calls;
    std::function<void()> m_fnLoop;
    bool m_bDestroyed = false;
};

// An item that notes its operations; an exit item ends the run with its value on release.
class CTestItem : public CRoomDlgItem {
public:
    CTestItem(const CRoomDlgItemDesc& desc, std::vector<std::string>& log)
        : CRoomDlgItem(desc.m_rect, desc.m_strText), m_log(log), m_desc(desc) {}
    void OnButtonDown(uint32_t, int32_t, int32_t) override { Note("down"); }
    void OnButtonUp(uint32_t, int32_t, int32_t) override {
        Note("up");
        if (m_desc.m_kind != ERoomDlgItem::ExitButton || !m_pDialog->Record()) return;
        m_pDialog->Record()->SetResult(m_desc.m_value);
        m_pDialog->EndRun();
    }
    void TakeFocus() override { Note("focus"); }
    int Change(const CRoomDlgRequest& request) override {
        m_strCaption = request.m_strText;
        return m_desc.m_kind == ERoomDlgItem::Text;
    }
    void OnControl(intptr_t nCode) override { Note("control " + std::to_string(nCode)); }
    void Note(const std::string& str) { m_log.push_back(str + " " + std::to_string(m_nIndex)); }

    std::vector<std::string>& m_log;
    CRoomDlgItemDesc m_desc;
};

CRoomDlgPicture PictureOf(std::vector<uint8_t>& bits, int32_t nWidth, int32_t nHeight) {
    const int32_t nStride = (16 * nWidth + 31) / 32 * 4;
    bits.assign(size_t(nStride) * size_t(nHeight), 0xAA);
    return {bits.data(), nStride, nWidth, nHeight};
}

// The pixel at x, y from the top of a bottom-up picture.
uint16_t PixelAt(const CRoomDlgPicture& picture, int32_t x, int32_t y) {
    const uint8_t* p =
        picture.m_pBits + size_t(picture.m_nHeight - 1 - y) * picture.m_nStride + size_t(x) * 2;
    return uint16_t(p[0] | p[1] << 8);
}

class RoomDialogTest : public spacestest::CVhRowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        m_pPrevWindowMaker = SetRoomDlgWindowMaker(
            [this](CRoomDialog& dialog, const CRoomDlgWindowSpec& spec) -> IRoomDlgWindow* {
                auto pWindow = std::make_unique<CTestWindow>();
                pWindow->m_pDialog = &dialog;
                pWindow->m_spec = spec;
                m_windows.push_back(std::move(pWindow));
                return m_windows.back().get();
            });
        m_pPrevItemMaker =
            SetRoomDlgItemMaker([this](const CRoomDlgItemDesc& desc) -> std::unique_ptr<CRoomDlgItem> {
                if (desc.m_kind != ERoomDlgItem::Text && desc.m_kind != ERoomDlgItem::ExitButton)
                    return nullptr;
                return std::make_unique<CTestItem>(desc, m_log);
            });
        UseRealManager();
    }
    void TearDown() override {
        m_manager.DestroyAll();
        SetRoomDlgWindowMaker(m_pPrevWindowMaker);
        SetRoomDlgItemMaker(m_pPrevItemMaker);
        CVhRowsTest::TearDown();
    }

    void UseRealManager() {
        m_shell->m_fnRoomDlgOpen = [this](const CRoomDlgOpen& open) { return m_manager.Open(open); };
        m_shell->m_fnRoomDlgRequest = [this](CRoomDlgRequest& r) { return m_manager.Request(r); };
        m_shell->m_fnRoomDlgAlive = [this](int32_t n) { return m_manager.Alive(n); };
    }

    static void RebuildOnce(CRoomDialog& dialog) { dialog.RebuildBackground(); }
    static CPoly Str(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    CPoly OpenUnplaced() { return Sys("DlgOpen", {Str("d")}); }
    CPoly AddText(const CPoly& dialog, const char* psz) {
        return Sys("DlgAddText", {dialog, I(10), I(10), Str(psz)});
    }
    CPoly AddExit(const CPoly& dialog, int32_t x, CPoly value) {
        return Sys("DlgAddExitButton", {dialog, I(x), I(0), I(20), I(20), Str("ok"), value});
    }
    CRoomDialog& Dialog(const CPoly& handle) {
        return *m_manager.Find(VhDialogArg(handle)->Dialog());
    }
    CTestWindow& Window(const CPoly& handle) {
        return *static_cast<CTestWindow*>(Dialog(handle).Window());
    }

    // DlgRun on a script thread of its own while the main thread pumps; fnThen runs on the main
    // thread once fnWaiting says the run waits. The run's result.
    template <class FWait, class FThen>
    CPoly RunOnScriptThread(const CPoly& dialog, CPoly init, FWait&& fnWaiting, FThen&& fnThen) {
        std::atomic<bool> bDone = false;
        CPoly result;
        std::thread worker([&] {
            RuntimeThread& thread = NewRuntimeThread();
            CPoly args[2] = {dialog, init};
            CPoly value;
            SimCallSysfunc(*SysfuncLookupName("DlgRun"), value, 2, args);
            result = value.Tag() == kPolyString ? CPoly::Nil() : value;
            SimThreadEnd(thread);
            bDone = true;
        });
        EXPECT_TRUE(platformtest::PumpUntil([&] { return fnWaiting() || bDone; }));
        fnThen();
        EXPECT_TRUE(platformtest::PumpUntil([&] { return bDone.load(); }));
        worker.join();
        return result;
    }

    CRoomDlgManager m_manager;
    CPortFake<CShellPortFake> m_shell;
    std::vector<std::unique_ptr<CTestWindow>> m_windows;
    std::vector<std::string> m_log;
    RoomDlgWindowMaker m_pPrevWindowMaker;
    RoomDlgItemMaker m_pPrevItemMaker;
};

// One table of script calls, answered alike by the manager and by the recording fake the
// script side's tests use.
TEST_F(RoomDialogTest, TheManagerAnswersTheScriptFunctionsAsTheFakeDoes) {
    struct CAnswers {
        std::vector<std::string> texts;
        int32_t nFirstSlot = -1, nSecondSlot = -1;
    };
    auto runTable = [&]() {
        CAnswers answers;
        auto note = [&](const CPoly& v) { answers.texts.push_back(v.AsText()); };
        const CPoly dialog = OpenUnplaced();
        answers.nFirstSlot = VhDialogArg(dialog)->Dialog();
        note(AddText(dialog, "one"));
        note(AddText(dialog, "two"));
        note(Sys("DlgSetItemHelp", {dialog, I(1), Str("tip")}));
        note(Sys("DlgChgText", {dialog, I(0), Str("changed")}));
        note(CPoly::Bool(Sys("DlgGetHWND", {dialog}).Word() != 0));
        // An index outside the list, and the requests that change nothing.
        note(Sys("DlgChgText", {dialog, I(99), Str("x")}));
        note(Sys("DlgSelectItem", {dialog, I(99)}));
        note(Sys("DlgClearAllItem", {dialog}));
        note(Sys("DlgClearItem", {dialog, I(0)}));
        note(Sys("DlgClose", {dialog}));
        note(Sys("DlgChgText", {dialog, I(0), Str("x")}));
        const CPoly second = OpenUnplaced();
        answers.nSecondSlot = VhDialogArg(second)->Dialog();
        Sys("DlgClose", {second});
        return answers;
    };
    const CAnswers real = runTable();
    CRoomDlgManagerFake fake;
    fake.Install(*m_shell);
    const CAnswers faked = runTable();
    EXPECT_EQ(real.texts, faked.texts);
    EXPECT_EQ(real.texts, (std::vector<std::string>{"0", "1", "FALSE", "TRUE", "TRUE", "FALSE",
                                                    "TRUE", "FALSE", "FALSE", "TRUE", "FALSE"}));
    EXPECT_EQ(real.nSecondSlot, real.nFirstSlot) << "the closed slot is reused first";
    EXPECT_EQ(faked.nSecondSlot, faked.nFirstSlot);
}

TEST_F(RoomDialogTest, RequestsReachTheDialogAndItsItems) {
    const CPoly dialog = OpenUnplaced();
    CRoomDialog& d = Dialog(dialog);
    EXPECT_EQ(Window(dialog).m_spec.m_nWidth, 450);
    EXPECT_EQ(Window(dialog).m_spec.m_nHeight, 300);
    EXPECT_FALSE(Window(dialog).m_spec.m_position.has_value());
    RebuildOnce(d);
    EXPECT_FALSE(d.Stale());
    EXPECT_EQ(AddText(dialog, "one"), I(0));
    EXPECT_TRUE(d.Stale()) << "an added item marks the picture stale";
    AddText(dialog, "two");
    Sys("DlgSetItemHelp", {dialog, I(1), Str("some help")});
    EXPECT_EQ(d.Item(1)->m_strHelp, "some help");
    Sys("DlgSetItemConfirm", {dialog, I(0), Str("sure?")});
    EXPECT_EQ(d.Item(0)->m_strConfirm, "sure?");
    // A change the item asks to show repaints the window.
    RebuildOnce(d);
    Window(dialog).m_calls.clear();
    Sys("DlgChgText", {dialog, I(1), Str("new")});
    EXPECT_EQ(d.Item(1)->m_strCaption, "new");
    EXPECT_TRUE(d.Stale());
    EXPECT_EQ(Window(dialog).m_calls, std::vector<std::string>{"Redraw"});
    // The window's id names the dialog's window to scripts, with its screen rectangle.
    const CPoly pos = Array({I(0), I(0), I(0), I(0)});
    EXPECT_TRUE(IsBool(Sys("DlgGetPos", {dialog, pos}), true));
    EXPECT_EQ(pos.Head()->m_pElements[2], I(465));
    EXPECT_EQ(Sys("DlgGetHWND", {dialog}).Word(), d.WindowHandle());
    // Nothing happens for an index outside the list or for the requests that change nothing.
    m_log.clear();
    Sys("DlgSelectItem", {dialog, I(99)});
    Sys("DlgSetItemHelp", {dialog, I(-1), Str("x")});
    Sys("DlgClearItem", {dialog, I(0)});
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(d.ItemCount(), 2u);
    // A kind the manager cannot build is no item.
    EXPECT_EQ(Sys("DlgAddHotSpot", {dialog, I(0), I(0), I(5), I(5)}), I(0));
    EXPECT_EQ(d.ItemCount(), 2u);
}

TEST_F(RoomDialogTest, ThePlacedRectangleIsTheClientArea) {
    const CPoly dialog = Sys("DlgOpen", {Str("d"), CPoly::Nil(), I(30), I(40), I(200), I(100)});
    const CRoomDlgWindowSpec& spec = Window(dialog).m_spec;
    EXPECT_EQ(spec.m_nWidth, 215);
    EXPECT_EQ(spec.m_nHeight, 115);
    ASSERT_TRUE(spec.m_position.has_value());
    EXPECT_EQ((*spec.m_position)[0], 30);
    // A rectangle without area gets the default client size at the position.
    const CPoly flat = Sys("DlgOpen", {Str("d"), CPoly::Nil(), I(30), I(40), I(-15), I(5)});
    EXPECT_EQ(Window(flat).m_spec.m_nWidth, 450);
}

TEST_F(RoomDialogTest, ARunFromAScriptThreadEndsByItsExitItem) {
    Load("FUNCTION Refuse(d)\nDictGlobalPut(#seen, d)\nRETURN FALSE\n"
         "FUNCTION WrongType(d)\nRETURN 3\n"
         "FUNCTION Seen\nRETURN DlgGetHWND(DictGlobalGet(#seen)) <> 0\n");
    const CPoly dialog = OpenUnplaced();
    AddText(dialog, "title");
    AddExit(dialog, 40, I(5));
    CRoomDialog& d = Dialog(dialog);
    m_log.clear();
    // The user presses and releases the exit item while the script thread waits.
    EXPECT_EQ(RunOnScriptThread(
                  dialog, CPoly::Nil(), [&] { return !m_log.empty(); },
                  [&] {
                      d.OnLeftDown(1, 45, 5);
                      d.OnLeftUp(0, 45, 5);
                  }),
              I(5));
    EXPECT_EQ(m_log, (std::vector<std::string>{"focus 0", "down 1", "up 1"}));
    // An init routine answering FALSE ends the run at once with what the block holds; it got
    // the dialog as the script holds it.
    EXPECT_EQ(RunOnScriptThread(
                  dialog, Str("Refuse"), [] { return false; }, [] {}),
              I(5));
    EXPECT_EQ(Call("Seen"), "TRUE");
    // Any other type is a type error and counts as FALSE.
    EXPECT_EQ(RunOnScriptThread(
                  dialog, Str("WrongType"), [] { return false; }, [] {}),
              I(5));
    // The close box ends the run with NIL.
    m_log.clear();
    EXPECT_EQ(RunOnScriptThread(
                  dialog, CPoly::Nil(), [&] { return !m_log.empty(); }, [&] { d.OnCloseBox(); }),
              CPoly::Nil());
}

TEST_F(RoomDialogTest, AWaitingThreadIsReleasedWhenTheWindowGoes) {
    const CPoly dialog = OpenUnplaced();
    AddText(dialog, "title");
    m_log.clear();
    const int32_t nSlot = VhDialogArg(dialog)->Dialog();
    EXPECT_EQ(RunOnScriptThread(
                  dialog, CPoly::Nil(), [&] { return !m_log.empty(); },
                  [&] { Dialog(dialog).OnWindowGone(); }),
              CPoly::Nil());
    EXPECT_EQ(m_manager.Find(nSlot), nullptr) << "the slot is emptied";
    EXPECT_FALSE(IsBool(Sys("DlgRedraw", {dialog}), true));
}

TEST_F(RoomDialogTest, AModalRunStopsTheMasterTickWhileTheDialogFreezes) {
    const CPoly dialog = OpenUnplaced();
    AddExit(dialog, 0, I(9));
    CRoomDialog& d = Dialog(dialog);
    Window(dialog).m_fnLoop = [&] {
        d.OnLeftDown(1, 5, 5);
        d.OnLeftUp(0, 5, 5);
    };
    VhSwitches().m_nDlgActorFreeze = 1;
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(Sys("DlgRun", {dialog}), I(9));
    VhSwitches().m_nDlgActorFreeze = 0;
    std::vector<std::string> shell;
    for (const std::string& call : m_shell->m_rec.TakeCalls())
        if (call.starts_with("SetMainTick") || call.starts_with("EnableMainFrame") ||
            call.starts_with("RaiseMainFrame"))
            shell.push_back(call);
    EXPECT_EQ(shell, (std::vector<std::string>{"EnableMainFrame 0", "SetMainTick 0",
                                               "EnableMainFrame 1", "RaiseMainFrame",
                                               "SetMainTick 1"}));
    EXPECT_EQ(Window(dialog).m_calls,
              (std::vector<std::string>{"RedrawAll", "Enable", "Loop", "EndLoop"}));
}

// A record for a slot that now holds another dialog reaches nothing, and a waiting run of it is
// released at once.
TEST_F(RoomDialogTest, AStaleRecordOfAReusedSlotReachesNothing) {
    const CPoly dialog = OpenUnplaced();
    AddText(dialog, "one");
    const int32_t nSlot = VhDialogArg(dialog)->Dialog();
    CRoomDlgRequest stale;
    stale.m_pDialog = std::make_shared<CRoomDlgRecord>(nSlot);
    stale.m_nCode = kRdSetHelp;
    stale.m_strText = "forged";
    stale.m_pEvent = std::make_shared<CRoomDlgEvent>();
    EXPECT_EQ(m_manager.Request(stale), 0);
    EXPECT_TRUE(stale.m_pEvent->IsSet());
    EXPECT_EQ(Dialog(dialog).Item(0)->m_strHelp, "");
    stale.m_nCode = kRdClose;
    EXPECT_EQ(m_manager.Request(stale), 0);
    EXPECT_TRUE(m_manager.Alive(nSlot));
}

// A modal run whose init routine answers FALSE runs no loop and gives the frame back.
TEST_F(RoomDialogTest, AModalRunRefusedByItsInitRoutineRunsNoLoop) {
    Load("FUNCTION Refuse(d)\nRETURN FALSE\n");
    const CPoly dialog = OpenUnplaced();
    m_shell->m_rec.TakeCalls();
    EXPECT_EQ(Sys("DlgRun", {dialog, Str("Refuse")}), CPoly::Nil());
    EXPECT_EQ(Window(dialog).m_calls, (std::vector<std::string>{"RedrawAll", "Enable"}));
    std::vector<std::string> frame;
    for (const std::string& call : m_shell->m_rec.TakeCalls())
        if (call.starts_with("EnableMainFrame") || call.starts_with("RaiseMainFrame"))
            frame.push_back(call);
    EXPECT_EQ(frame, (std::vector<std::string>{"EnableMainFrame 0", "EnableMainFrame 1",
                                               "RaiseMainFrame"}));
}

TEST_F(RoomDialogTest, MouseAndKeysGoWhereTheyBelong) {
    const CPoly dialog = OpenUnplaced();
    AddExit(dialog, 0, I(1));
    AddExit(dialog, 40, I(2));
    CRoomDialog& d = Dialog(dialog);
    m_log.clear();
    // Pressed on one item and released on another: neither sees a release.
    d.OnLeftDown(1, 5, 5);
    d.OnLeftUp(0, 45, 5);
    EXPECT_EQ(m_log, std::vector<std::string>{"down 0"});
    // A captured item sees its release as soon as the pointer leaves it.
    m_log.clear();
    d.OnLeftDown(1, 5, 5);
    d.SetCapture(0);
    d.OnMouseMove(1, 10, 10);
    EXPECT_EQ(m_log, std::vector<std::string>{"down 0"});
    d.OnMouseMove(1, 100, 100);
    EXPECT_EQ(m_log, (std::vector<std::string>{"down 0", "up 0"}));
    EXPECT_EQ(d.CapturedIndex(), -1);
    // Help at the item's top-left corner on the screen, 7 right and 20 down.
    Sys("DlgSetItemHelp", {dialog, I(1), Str("tip")});
    Window(dialog).m_calls.clear();
    d.OnMouseHover(45, 5);
    EXPECT_EQ(Window(dialog).m_calls, (std::vector<std::string>{"CloseHelp", "Help tip 147,220"}));
    // Keys reach the 3D view until an item takes them for itself.
    m_shell->m_rec.TakeCalls();
    EXPECT_TRUE(d.OnKey(CRoomDialog::EKey::Down, 0x41, 1, 0));
    EXPECT_TRUE(d.OnKey(CRoomDialog::EKey::Char, 'a', 1, 0));
    d.SetKeyForwarding(false);
    EXPECT_FALSE(d.OnKey(CRoomDialog::EKey::Down, 0x42, 1, 0));
    std::vector<std::string> keys;
    for (const std::string& call : m_shell->m_rec.TakeCalls())
        if (call.starts_with("View")) keys.push_back(call);
    EXPECT_EQ(keys, (std::vector<std::string>{"ViewKeyDown 65 1 0", "ViewChar 97 1 0"}));
    // A mapped control's command reaches its item.
    const int32_t nId = d.TakeControlId(*d.Item(1));
    EXPECT_EQ(nId, 1000);
    m_log.clear();
    EXPECT_TRUE(d.OnControl(nId, 5));
    EXPECT_FALSE(d.OnControl(1001, 5));
    EXPECT_EQ(m_log, std::vector<std::string>{"control 5 1"});
}

// ---- the background ----

TEST(RoomDialogBackground, ColourTextureAndTile) {
    std::vector<uint8_t> bits;
    const CRoomDlgPicture picture = PictureOf(bits, 5, 3);
    FillRoomDlgColour(picture, 0);
    EXPECT_EQ(PixelAt(picture, 4, 2), 0x0000);
    // A palette colour as 5-6-5: entry 23 is (200, 100, 55), whose low bits go.
    ASSERT_EQ(ProgramPalette[23], (CPaletteTriple{55, 100, 200}));
    EXPECT_EQ(RoomDlgPaletteColour(23), 0xCB26);
    EXPECT_EQ(RoomDlgPaletteColour(-1), 0);
    EXPECT_EQ(RoomDlgPaletteColour(256), 0) << "outside the palette is black";
    EXPECT_EQ(RoomDlgPaletteColour(0), 0);
    // A 2 × 2 texture copied 1:1 from its top-left corner; the rest stays.
    std::vector<uint8_t> tex = {1, 0, 2, 0, 3, 0, 4, 0};  // bottom row 1 2, top row 3 4
    const CRoomDlgSource source{tex.data(), 4, 2, 2, 16};
    FillRoomDlgColour(picture, 0x7777);
    CopyRoomDlgSource(picture, source);
    EXPECT_EQ(PixelAt(picture, 0, 0), 3);
    EXPECT_EQ(PixelAt(picture, 1, 0), 4);
    EXPECT_EQ(PixelAt(picture, 0, 1), 1);
    EXPECT_EQ(PixelAt(picture, 2, 0), 0x7777);
    EXPECT_EQ(PixelAt(picture, 0, 2), 0x7777);
    // Tiled from the top-left corner.
    TileRoomDlgSource(picture, source);
    EXPECT_EQ(PixelAt(picture, 2, 0), 3);
    EXPECT_EQ(PixelAt(picture, 4, 2), 3);
    EXPECT_EQ(PixelAt(picture, 3, 1), 2);
    // An 8-bit source goes through the program palette.
    std::vector<uint8_t> tex8 = {0, 0, 0, 0, 0, 0, 0, 0};
    CopyRoomDlgSource(picture, {tex8.data(), 4, 2, 2, 8});
    EXPECT_EQ(PixelAt(picture, 0, 0), RoomDlgPaletteColour(0));
}

TEST_F(RoomDialogTest, TheBackgroundFollowsPaletteAndTexture) {
    CPortFake<CScenePortFake> scene;
    std::map<int32_t, int32_t> refs;
    scene->m_fnAddTexRef = [&](int32_t n) { ++refs[n]; };
    scene->m_fnReleaseTexRef = [&](int32_t n) { --refs[n]; };
    const CPoly dialog = OpenUnplaced();
    CRoomDialog& d = Dialog(dialog);
    d.RebuildBackground();
    const CRoomDlgPicture picture = d.Picture();
    EXPECT_EQ(picture.m_nStride, 900);
    EXPECT_EQ(PixelAt(picture, 0, 0), RoomDlgPaletteColour(0)) << "palette index 0 at first";
    Sys("DlgSetBKPal", {dialog, I(-1)});
    d.RebuildBackground();
    EXPECT_EQ(PixelAt(picture, 449, 299), 0x0000) << "neither palette nor texture: black";
    Sys("DlgSetBKTex", {dialog, I(7)});
    EXPECT_EQ(refs[7], 1);
    EXPECT_EQ(d.Palette(), -1);
    Sys("DlgSetBKTex", {dialog, I(-3)});
    EXPECT_EQ(d.Texture(), 7) << "a negative texture changes nothing";
    Sys("DlgSetBKPal", {dialog, I(12)});
    EXPECT_EQ(refs[7], 0) << "the palette drops the texture";
    EXPECT_EQ(d.Texture(), -1);
    d.RebuildBackground();
    EXPECT_EQ(PixelAt(picture, 3, 3), RoomDlgPaletteColour(12));
    // The closed dialog gives its texture back.
    Sys("DlgSetBKTex", {dialog, I(8)});
    Sys("DlgClose", {dialog});
    EXPECT_EQ(refs[8], 0);
}

TEST_F(RoomDialogTest, TheDescriberNamesTheHandle) {
    char text[256];
    ASSERT_EQ(RoomDialogDescribe(CPoly::Pointer(0, kAtomRoomdialog), kAtomRoomdialog, text,
                                 sizeof text),
              1);
    EXPECT_STREQ(text, "RoomDialog");
    RoomDialogDescribe(CPoly::Pointer(0x2a, kAtomRoomdialog), kAtomRoomdialog, text, sizeof text);
    EXPECT_STREQ(text, "RoomDialog '2a'");
}

}  // namespace
