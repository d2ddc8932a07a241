// The room-dialog manager over the real start-up: its step runs, the shell port reaches it, and
// a script opens, fills, runs and closes a dialog from a script thread and from the main thread.
// The dialogs' windows are the test's (no display here); their items are exit items of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/Startup.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "platform/testing/LoopbackPeer.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/vhcall/VhDialogs.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/WindowsPortImpl.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

constexpr const char* kScript =
    "FUNCTION Build\nLOCAL d := DlgOpen(\"Start\")\nDlgAddText(d, 1, 1, \"hello\")\n"
    "DlgAddExitButton(d, 0, 20, 30, 20, \"ok\", 5)\nRETURN d\n"
    "FUNCTION Close(d)\nRETURN DlgClose(d)\n"
    "FUNCTION Pick\nLOCAL d := DlgOpen(\"Pick\")\nLOCAL v := 9\n"
    "DlgAddValSel(d, 0, 10, 200, 200, {\"one\", \"two\"}, MakeRef(#v), TRUE)\n"
    "LOCAL s := DlgAddSlider(d, 0, 250, 100, 20, 0, 10, 0, 5, NIL)\n"
    "IF s = 0\nRETURN -2\nENDIF\nDlgRun(d)\nDlgClose(d)\nRETURN v\n";

// A window without a display whose modal loop clicks the exit item.
class CClickingWindow : public IRoomDlgWindow {
public:
    explicit CClickingWindow(CRoomDialog& dialog) : m_dialog(dialog) {}
    std::array<int32_t, 4> ScreenRect() override { return {0, 0, 465, 315}; }
    std::array<int32_t, 2> ClientToScreen(int32_t x, int32_t y) override { return {x, y}; }
    void Redraw(bool) override { ++m_nRedraws; }
    void EnableWindow(bool) override {}
    void RunModalLoop() override { Click(); }
    void EndModalLoop() override {}
    void ShowHelp(const std::string&, int32_t, int32_t) override {}
    void CloseHelp() override {}
    void DestroyWindow() override { m_bDestroyed = true; }
    wxWindow* ControlParent() override { return nullptr; }
    void Click() {
        m_dialog.OnLeftDown(1, 5, 25);
        m_dialog.OnLeftUp(0, 5, 25);
    }
    CRoomDialog& m_dialog;
    std::atomic<int> m_nRedraws = 0;
    bool m_bDestroyed = false;
};

class CExitItem : public CRoomDlgItem {
public:
    explicit CExitItem(const CRoomDlgItemDesc& desc)
        : CRoomDlgItem(desc.m_rect), m_value(desc.m_value) {}
    void OnButtonUp(uint32_t, int32_t, int32_t) override {
        m_pDialog->Record()->SetResult(m_value);
        m_pDialog->EndRun();
    }
    CRoomDlgValue m_value;
};

class RoomDialogStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
        m_prevWindows = SetRoomDlgWindowMaker(
            [this](CRoomDialog& dialog, const CRoomDlgWindowSpec&) -> IRoomDlgWindow* {
                m_windows.push_back(std::make_unique<CClickingWindow>(dialog));
                return m_windows.back().get();
            });
        m_prevItems = SetRoomDlgItemMaker([](const CRoomDlgItemDesc& desc) {
            return std::make_unique<CExitItem>(desc);
        });
        std::filesystem::path file = m_folder.Write("dialogs.uni", kScript);
        std::filesystem::path store = m_folder.Path() / "TARN2.AKA";
        {
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
    }
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
        SetRoomDlgWindowMaker(m_prevWindows);
        SetRoomDlgItemMaker(m_prevItems);
    }
    CPoly Call(const char* pszName, std::vector<CPoly> args = {}) {
        CPoly result;
        SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                        CurrentRuntimeThread());
        return result;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"roomdlg"};
    std::vector<std::unique_ptr<CClickingWindow>> m_windows;
    RoomDlgWindowMaker m_prevWindows;
    RoomDlgItemMaker m_prevItems;
};

TEST_F(RoomDialogStartTest, AScriptRunsADialogFromAThreadAndFromTheMainThread) {
    EXPECT_NE(std::find(StartedSteps().begin(), StartedSteps().end(), "RoomDialogInit"),
              StartedSteps().end());
    ASSERT_NE(RoomDlgManager(), nullptr);
    const CPoly dialog = Call("Build");
    ASSERT_NE(VhDialogArg(dialog), nullptr) << "DlgOpen gives a dialog";
    char text[256];
    ASSERT_NE(FindPtrDescriber(kAtomRoomdialog), nullptr);
    FindPtrDescriber(kAtomRoomdialog)(dialog, kAtomRoomdialog, text, sizeof text);
    EXPECT_TRUE(std::string(text).starts_with("RoomDialog '")) << text;
    const int32_t nSlot = VhDialogArg(dialog)->Dialog();
    ASSERT_EQ(RoomDlgManager()->Find(nSlot)->ItemCount(), 2u);
    CClickingWindow& window = *m_windows.back();
    // From a script thread: the run waits until the user clicks the exit item.
    std::atomic<bool> bDone = false;
    CPoly result;
    std::thread worker([&] {
        RuntimeThread& thread = NewRuntimeThread();
        CPoly args[1] = {dialog};
        SimCallSysfunc(*SysfuncLookupName("DlgRun"), result, 1, args);
        SimThreadEnd(thread);
        bDone = true;
    });
    EXPECT_TRUE(platformtest::PumpUntil([&] { return window.m_nRedraws.load() > 0; }));
    EXPECT_FALSE(bDone.load());
    window.Click();
    EXPECT_TRUE(platformtest::PumpUntil([&] { return bDone.load(); }));
    worker.join();
    EXPECT_EQ(result, CPoly::Int(5));
    // On the main thread the run is modal: its loop clicks the exit item.
    CPoly args[1] = {dialog};
    CPoly modal;
    SimCallSysfunc(*SysfuncLookupName("DlgRun"), modal, 1, args);
    EXPECT_EQ(modal, CPoly::Int(5));
    EXPECT_TRUE(Call("Close", {dialog}).Word() != 0);
    EXPECT_TRUE(window.m_bDestroyed);
    EXPECT_FALSE(ShellPort()->RoomDlgAlive(nSlot));
    // The exit ends the manager with its step.
    ASSERT_TRUE(EndStartStep("RoomDialogInit"));
    EXPECT_EQ(RoomDlgManager(), nullptr);
}

// The real start-up installs the item kinds: a script's selection list is a real one, its
// click stores the entry into the script's local, and a slider is made beside it.
TEST_F(RoomDialogStartTest, TheStartUpInstallsTheItemKinds) {
    SetRoomDlgItemMaker(m_prevItems);
    CClickingWindow* pWindow = nullptr;
    SetRoomDlgWindowMaker([&](CRoomDialog& dialog, const CRoomDlgWindowSpec&) -> IRoomDlgWindow* {
        m_windows.push_back(std::make_unique<CClickingWindow>(dialog));
        pWindow = m_windows.back().get();
        return pWindow;
    });
    // The clicking window presses at (5, 25): the first entry, 17 .. 27.
    struct CDrawer : IRoomDlgDrawer {
        int32_t TextWidth(EStyleFont, std::string_view) override { return 0; }
        int32_t TextHeight(EStyleFont, const std::string&, int32_t) override { return 3; }
        void PaintText(const CRoomDlgPicture&, const CTextItem&) override {}
        void PaintSel(const CRoomDlgPicture&, const CSelItem&, bool, const std::vector<int32_t>&) override {}
        void PaintFigure(const CRoomDlgPicture&, const CFigureItem&) override {}
    } drawer;
    IRoomDlgDrawer* pPrev = SetRoomDlgDrawer(&drawer);
    EXPECT_EQ(Call("Pick"), CPoly::Int(0));
    SetRoomDlgDrawer(pPrev);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->m_bDestroyed);
}

}  // namespace
