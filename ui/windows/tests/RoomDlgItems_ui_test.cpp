// The room-dialog items' windows under Xvfb on the shipped style: a dialog holding one item of
// every kind, filled and run from a script thread through the real manager; its look checked
// against the items' rectangles and saved, and a click on its exit button ending the run.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/richtext/richtextctrl.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "base/ports/WindowsPort.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/windows/WindowsPortImpl.h"
#include "ui/windows/roomdialog/RoomDialog_ui.h"
#include "ui/windows/roomdialog/RoomDlgItems_ui.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

// The test plays both sides of a running dialog. A worker thread adds the items and starts the
// run, handing each request to the main thread, then blocks on an event. The main thread meanwhile
// stands in for the main loop: PumpItems works off window events and queued tasks until a
// condition holds. Once the worker waits, the main thread inspects the controls, clicks the exit
// button and joins the worker. The fixture sets up the agency, style, frame, port and item maker
// first, since the dialog is opened through them.
void PumpItems(const std::function<bool()>& fnDone,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // Running out of time is not reported, so callers check the outcome themselves. A condition
    // that is never true turns the call into a plain delay of the given length.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fnDone() && std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Sets only what all kinds share. Entries, figure, value and flag depend on the kind and are
// filled in by the test afterwards.
std::shared_ptr<CRoomDlgItemDesc> Desc(ERoomDlgItem kind, std::array<int32_t, 4> rect,
                                       std::string strText = {}) {
    auto p = std::make_shared<CRoomDlgItemDesc>();
    p->m_kind = kind;
    p->m_rect = rect;
    p->m_strText = std::move(strText);
    return p;
}

class RoomDlgItemsUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(900, 700));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
        InstallWindowsOwnPort();
        // The earlier maker is kept so that TearDown can put it back for other tests in the same
        // process.
        m_prevItems = SetRoomDlgItemMaker(MakeRoomDlgItem);
        ASSERT_EQ(RoomDialogInit(), 1);
    }
    void TearDown() override {
        RoomDialogExit();
        SetRoomDlgItemMaker(m_prevItems);
        InstallWindowsPort(nullptr);
        wxTheApp->SetTopWindow(nullptr);
        m_pFrame->Destroy();
        // Destroy only marks a top-level window for deletion, which happens in later event
        // handling. These 100 ms let it go while the style is still loaded.
        PumpItems([] { return false; }, std::chrono::milliseconds(100));
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"roomdlg-items-ui"};
    wxFrame* m_pFrame = nullptr;
    RoomDlgItemMaker m_prevItems;
};

TEST_F(RoomDlgItemsUi, EveryKindShowsAtItsPlaceAndTheExitButtonEndsTheRun) {
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    open.m_strCaption = "Every item";
    // A missing answer becomes -1, which the next assertion rejects.
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    auto pRecord = std::make_shared<CRoomDlgRecord>(nSlot);
    const std::string strRtf =
        m_base.Write("demo.rtf", "{\\rtf1 Plain {\\b bold}\\par end}").string();
    // The position in this list is the item's index in the dialog, and the checks below rely on
    // it: 1 is the selection, 3 the exit button, 9 the rich edit. Rectangles are left, top, right,
    // bottom.
    std::vector<std::shared_ptr<CRoomDlgItemDesc>> items = {
        Desc(ERoomDlgItem::Text, {10, 8, 10, 8}, "A text item"),
        Desc(ERoomDlgItem::Sel, {10, 30, 200, 120}),
        Desc(ERoomDlgItem::Figure, {0, 0, 0, 0}),
        Desc(ERoomDlgItem::ExitButton, {220, 250, 225, 255}, "Finish"),
        Desc(ERoomDlgItem::CheckBox, {220, 10, 420, 30}, "Tick me"),
        Desc(ERoomDlgItem::ComboBox, {220, 40, 420, 70}),
        Desc(ERoomDlgItem::ListBox, {220, 80, 420, 140}),
        Desc(ERoomDlgItem::GetToVar, {220, 150, 420, 175}, "edit"),
        Desc(ERoomDlgItem::HTOutput, {10, 200, 200, 290}),
        Desc(ERoomDlgItem::RichEdit, {220, 185, 420, 240}, strRtf),
    };
    items[1]->m_entries = {"First entry", "Second entry"};
    items[2]->m_kind = ERoomDlgItem::Figure;
    items[2]->m_figure = {0, 10, 130, 180, 60, 1, 0x000000, 0x00FF00};
    // This value has to come back as the run's result once the button is clicked.
    items[3]->m_value = std::make_shared<CPoly>(CPoly::Int(42));
    items[5]->m_entries = {"alpha", "beta"};
    items[6]->m_entries = {"one", std::string(300, 'z')};
    items[9]->m_bFlag = true;
    // Filled and run from a script thread, as DlgAdd… and DlgRun do.
    std::atomic<bool> bWaiting = false, bDone = false;
    // The lambda uses the test's locals by reference, so the thread must be joined before they go
    // out of scope.
    std::thread worker([&] {
        for (auto& pItem : items) {
            CRoomDlgRequest add;
            add.m_pDialog = pRecord;
            add.m_nCode = kRdAddItem;
            add.m_pItem = pItem;
            // The request is captured by reference and lives for one loop pass, so the call must
            // not return before the main thread has handled it.
            RunOnMainThread([&] { WindowsPort()->RoomDlgRequest(add); }, 1117);
        }
        CRoomDlgRequest run;
        run.m_pDialog = pRecord;
        run.m_nCode = kRdRunThread;
        run.m_pEvent = std::make_shared<CRoomDlgEvent>();
        RunOnMainThread([&] { WindowsPort()->RoomDlgRequest(run); }, 1117);
        // Raised only after all items and the run request have gone through, so the main thread
        // does not look at a half-filled dialog.
        bWaiting = true;
        run.m_pEvent->Wait();
        bDone = true;
    });
    PumpItems([&] { return bWaiting.load(); });
    CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    auto& wnd = *dynamic_cast<CRoomDialogWnd*>(dialog.Window());
    PumpItems([&] { return wnd.IsShownOnScreen(); });
    ASSERT_EQ(dialog.ItemCount(), items.size());
    wnd.Update();
    PumpItems([] { return false; }, std::chrono::milliseconds(200));

    // Every control at its item's rectangle inside the client area.
    const wxSize client = wnd.Canvas()->GetClientSize();
    // Items without a control window get only the bounds check. The others must also sit exactly
    // at their left and top.
    for (size_t i = 0; i < dialog.ItemCount(); ++i) {
        CRoomDlgItem& item = *dialog.Item(int32_t(i));
        EXPECT_LE(item.m_rect[2], client.x) << i;
        EXPECT_LE(item.m_rect[3], client.y) << i;
        if (wxWindow* pControl = RoomDlgControlWindow(item)) {
            EXPECT_EQ(pControl->GetPosition(), wxPoint(item.m_rect[0], item.m_rect[1])) << i;
            EXPECT_TRUE(pControl->IsShown()) << i;
        }
    }
    // The button takes the skinned size of its caption, its caption whole.
    auto* pButton = dynamic_cast<CSkinButton*>(RoomDlgControlWindow(*dialog.Item(3)));
    ASSERT_NE(pButton, nullptr);
    // The item asked for 5 by 5 pixels (220 to 225, 250 to 255), so this size can only come from
    // the caption and the style's metrics.
    const CSkinSize size = CalcButtonSize("Finish", SkinButtonMetricsFromStyle(), *RoomDlgDrawer());
    EXPECT_EQ(pButton->GetSize(), wxSize(size.cx, size.cy));
    EXPECT_LE(RoomDlgDrawer()->TextWidth(kRoomDlgButtonFont, "Finish"), size.cx);
    // The check box caption and the selection entries are not cut.
    auto* pCheck = dynamic_cast<wxCheckBox*>(RoomDlgControlWindow(*dialog.Item(4)));
    ASSERT_NE(pCheck, nullptr);
    EXPECT_LE(pCheck->GetBestSize().x, pCheck->GetSize().x);
    const auto& sel = dynamic_cast<CSelItem&>(*dialog.Item(1));
    for (size_t i = 0; i < sel.m_entries.size(); ++i) {
        const auto band = sel.EntryBand(int32_t(i));
        EXPECT_LE(RoomDlgDrawer()->TextWidth(kRoomDlgEntryFont, sel.m_entries[i].m_strText),
                  band[2] - band[0]);
        EXPECT_LE(band[3], sel.m_rect[3]);
    }
    // The combo shows its first entry; the rich edit its file whole.
    auto* pChoice = dynamic_cast<wxChoice*>(RoomDlgControlWindow(*dialog.Item(5)));
    ASSERT_NE(pChoice, nullptr);
    // A wxChoice starts with nothing selected, so the item has to select the first entry itself.
    EXPECT_EQ(pChoice->GetStringSelection(), "alpha");
    auto* pRich = dynamic_cast<wxRichTextCtrl*>(RoomDlgControlWindow(*dialog.Item(9)));
    ASSERT_NE(pRich, nullptr);
    // The plain value drops the bold formatting and turns \par into a line break.
    EXPECT_EQ(pRich->GetValue(), "Plain bold\nend");
    // A long entry comes back whole; a rich edit on a missing file stays empty.
    auto* pList = dynamic_cast<wxListBox*>(RoomDlgControlWindow(*dialog.Item(6)));
    ASSERT_NE(pList, nullptr);
    // The 300 characters are far wider than the 200 pixel list, so this shows that the text is not
    // shortened to fit.
    pList->SetSelection(1);
    EXPECT_EQ(dynamic_cast<CControlItem&>(*dialog.Item(6)).Control()->Text(),
              std::string(300, 'z'));
    auto pMissing =
        Desc(ERoomDlgItem::RichEdit, {10, 10, 60, 40}, (m_base.Path() / "missing.rtf").string());
    pMissing->m_bFlag = true;
    // Built and attached directly instead of through a request, with the flag set as for the item
    // whose file exists.
    CRichEditItem missing(*pMissing);
    missing.Attach(dialog);
    auto* pEmpty = dynamic_cast<wxRichTextCtrl*>(RoomDlgControlWindow(missing));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_TRUE(pEmpty->GetValue().empty());
    // A pixel inside the figure has its interior colour (green in 5-6-5).
    const CRoomDlgPicture picture = dialog.Picture();
    // Rows are stored bottom up with two bytes a pixel, so row 160 from the top is row nHeight - 1
    // - 160 in memory and column 70 starts 140 bytes into it.
    const uint8_t* p =
        picture.m_pBits + size_t(picture.m_nHeight - 1 - 160) * picture.m_nStride + 70 * 2;
    // The low byte comes first. 0x07E0 has just the six green bits set, which is 0x00FF00 in
    // 5-6-5.
    EXPECT_EQ(uint16_t(p[0] | p[1] << 8), 0x07E0);

    // The look is kept with the test's output.
    wxBitmap shot(client);
    {
        wxClientDC from(wnd.Canvas());
        // The inner block ends this DC before the save, because a bitmap should not be used while
        // it is still selected into a DC.
        wxMemoryDC to(shot);
        to.Blit(0, 0, client.x, client.y, &from, 0, 0);
    }
    const auto path = testsupport::TestRoot() / "roomdialog-items.png";
    EXPECT_TRUE(shot.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
    std::printf("screenshot: %s\n", path.string().c_str());

    // The run must still be going here, otherwise the click would not be what ends it.
    EXPECT_FALSE(bDone.load());
    pButton->Click();
    PumpItems([&] { return bDone.load(); });
    worker.join();
    ASSERT_NE(pRecord->Result(), nullptr);
    EXPECT_EQ(*pRecord->Result(), CPoly::Int(42));
}

}  // namespace
