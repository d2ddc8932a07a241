// The knob slider of a room dialog's slider item under Xvfb on the shipped style: made by the
// real manager's dialog window, its groove drawn in the style's frame colour, a click on the
// groove's right end reporting the maximum to the item.
#include "ui/windows/roomdialog/KnobSlider_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/imagjpeg.h>
#include <wx/stattext.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/image/Dib_ui.h"
#include "base/ports/WindowsPort.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/cursors/StockCursors.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/WindowsPortImpl.h"
#include "ui/windows/roomdialog/RoomDialog_ui.h"
#include "ui/windows/roomdialog/RoomDlgItems.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"
#include "ui/windows/texpicker/TexPicker_ui.h"
#include "ui/windows/tests/WindowShots_ui.h"

namespace knobsliderui {

using windowstest::Grab;
using windowstest::Pump;

// The override replaces the item's own handling, so a report is only recorded and neither a
// variable nor a routine is touched.
class CRecordingSliderItem : public CSliderItem {
public:
    using CSliderItem::CSliderItem;
    void OnControl(intptr_t nCode) override { m_codes.push_back(nCode); }
    std::vector<intptr_t> m_codes;
};

// Starts the agency, the shipped style and the real windows port under a main frame, so that the
// tests draw with the real pictures and colours.
class KnobSliderUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        // The colours and the knob picture that the tests compare with come from this style, so it
        // is loaded before any window is made.
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(900, 700));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
        // The tests open their dialogs through this port, so it must be installed before the first
        // request.
        InstallWindowsOwnPort();
        ASSERT_EQ(RoomDialogInit(), 1);
    }
    void TearDown() override {
        // Goes back in the reverse order: dialogs, port, frame, and the style only when no window
        // needs it any more.
        RoomDialogExit();
        InstallWindowsPort(nullptr);
        wxTheApp->SetTopWindow(nullptr);
        m_pFrame->Destroy();
        // wxWidgets deletes a top-level window later, from its event loop. The condition is never
        // true, so events are handled for the full 100 ms and the frame can really go.
        Pump([] { return false; }, std::chrono::milliseconds(100));
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"knob-ui"};
    wxFrame* m_pFrame = nullptr;
};

TEST_F(KnobSliderUi, TheGrooveShowsAndAClickOnItsEndReportsTheMaximum) {
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    // A port that gives no answer counts as -1, so the check below catches it together with a
    // failed open.
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    CRoomDlgItemDesc desc;
    desc.m_kind = ERoomDlgItem::Slider;
    desc.m_rect = {20, 40, 220, 61};
    desc.m_nMin = 0;
    desc.m_nMax = 10;
    // A negative choice keeps the style's own knob, whose size is compared below.
    desc.m_nVisual = -1;
    desc.m_nInit = 0;
    auto pOwned = std::make_unique<CRecordingSliderItem>(desc);
    // The dialog takes over the item, so this pointer is borrowed and stays good only while the
    // dialog keeps the item.
    CRecordingSliderItem* pItem = pOwned.get();
    ASSERT_GE(dialog.AddItem(std::move(pOwned)), 0);
    auto& wnd = *dynamic_cast<CRoomDialogWnd*>(dialog.Window());
    // First waits until the window is on screen, then handles events for another 300 ms so that
    // the painting is done before anything is read.
    Pump([&] { return wnd.IsShownOnScreen(); });
    Pump([] { return false; }, std::chrono::milliseconds(300));

    CKnobSlider* pSlider = nullptr;
    // The slider was made by the item as a child of the dialog's canvas, so it is looked up there
    // by its type.
    for (wxWindow* pChild : wnd.Canvas()->GetChildren())
        if (auto* p = dynamic_cast<CKnobSlider*>(pChild)) pSlider = p;
    ASSERT_NE(pSlider, nullptr);
    // The item's box is given as edges and the window's as a size: 220 - 20 = 200 and 61 - 40 =
    // 21.
    EXPECT_EQ(pSlider->GetRect(), wxRect(20, 40, 200, 21));
    const CKnobGeometry& g = pSlider->Geometry();
    const CStyleSubPicture& knob = StylePicture(kKnobStylePicture);
    ASSERT_GT(knob.m_nWidth, 0);
    EXPECT_EQ(g.m_nKnobWidth, knob.m_nWidth);
    EXPECT_EQ(g.m_nKnobHeight, knob.m_nHeight);

    // Refresh only marks the window for painting; Update paints it at once, so the picture taken
    // next is current.
    pSlider->Refresh();
    pSlider->Update();
    const wxImage shot = Grab(pSlider);
    shot.SaveFile(std::string(TESS_TEST_OUTPUT) + "/knob-slider.png", wxBITMAP_TYPE_PNG);
    const wxImage whole = Grab(wnd.Canvas());
    whole.SaveFile(std::string(TESS_TEST_OUTPUT) + "/knob-dialog.png", wxBITMAP_TYPE_PNG);
    // Beside the groove the slider shows the dialog's own picture.
    EXPECT_EQ(wxColour(shot.GetRed(2, 2), shot.GetGreen(2, 2), shot.GetBlue(2, 2)),
              wxColour(whole.GetRed(22, 42), whole.GetGreen(22, 42), whole.GetBlue(22, 42)));
    // The groove's upper edge, right of the knob, in the style's shadow colour.
    const std::array<int32_t, 4> groove = g.Groove();
    const wxColour shadow = StyleWxColour(StyleColor(SC_DIALOGSHADOW));
    // The groove is given as left, top, right and bottom. With value 0 the knob is at the left
    // end, so a point 3 pixels before the right end is not covered by it.
    const int32_t x = groove[2] - 3, y = groove[1];
    EXPECT_EQ(wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)), shadow);

    // A press on the groove's right end jumps there and reports the maximum with the item's id.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    // At 198 of 200 the press lies right of the groove, where the slider jumps to the maximum
    // instead of starting a drag.
    down.SetPosition(wxPoint(g.m_nWidth - 2, g.m_nHeight / 2));
    down.SetEventObject(pSlider);
    // The event is handed straight to the slider, so the test does not depend on where the real
    // mouse pointer is.
    pSlider->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(pSlider->Position(), 10);
    // Comparing the whole list also proves that the press reported only once.
    EXPECT_EQ(pItem->m_codes, std::vector<intptr_t>{10});
    EXPECT_FALSE(pSlider->Dragging());
}

// The path DlgAddSlider and DlgSetSlider take: requests through the windows port to the real
// item maker and window.
TEST_F(KnobSliderUi, PortRequestsMakeTheSliderAndMoveItsKnob) {
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    // Requests name their dialog by a record. This one is made from the slot, so both requests
    // below reach the same dialog.
    auto pRecord = std::make_shared<CRoomDlgRecord>(nSlot);
    CRoomDlgRequest add;
    add.m_pDialog = pRecord;
    add.m_nCode = kRdAddItem;
    add.m_pItem = std::make_shared<CRoomDlgItemDesc>();
    add.m_pItem->m_kind = ERoomDlgItem::Slider;
    add.m_pItem->m_rect = {10, 10, 110, 31};
    add.m_pItem->m_nMin = 0;
    add.m_pItem->m_nMax = 10;
    add.m_pItem->m_nVisual = 9;
    add.m_pItem->m_nInit = 2;
    WindowsPort()->RoomDlgRequest(add);
    // The port's request has put the item into the real manager, so the rest of the test reads it
    // from there.
    CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    ASSERT_EQ(dialog.ItemCount(), 1u);
    auto* pItem = dynamic_cast<CSliderItem*>(dialog.Item(0));
    ASSERT_NE(pItem, nullptr);
    ASSERT_NE(pItem->Control(), nullptr) << "the window library made the knob slider";
    EXPECT_EQ(pItem->Control()->Position(), 2);
    CRoomDlgRequest set;
    set.m_pDialog = pRecord;
    set.m_nCode = kRdChangeItem;
    set.m_nParam = 0;
    // Beyond the maximum of 10 on purpose: the control keeps 20 as its position, and only the
    // drawing holds the knob at the end of the track.
    set.m_value = 20;
    WindowsPort()->RoomDlgRequest(set);
    EXPECT_EQ(pItem->Control()->Position(), 20);
    Pump([] { return false; }, std::chrono::milliseconds(200));
    CKnobSlider* pSlider = nullptr;
    for (wxWindow* pChild : dynamic_cast<CRoomDialogWnd&>(*dialog.Window()).Canvas()->GetChildren())
        if (auto* p = dynamic_cast<CKnobSlider*>(pChild)) pSlider = p;
    ASSERT_NE(pSlider, nullptr);
    // Out of range: drawn at the right end.
    EXPECT_EQ(pSlider->Geometry().KnobX(20), pSlider->Geometry().Track());
}

// The picker's start loads the no-texture text, the drag cursor and the six knob pictures; its
// end releases them, and a second start loads them again.
TEST_F(KnobSliderUi, ThePickersStartLoadsTheKnobsAndItsEndReleasesThem) {
    // The second round proves that the end left nothing behind that would stop a new start.
    for (int nRound = 0; nRound < 2; ++nRound) {
        ASSERT_EQ(RegisterTexPicker(), 1);
        EXPECT_TRUE(TexPickerRegistered());
        EXPECT_EQ(TexPickerNoTextureText(), "(no texture)");
        EXPECT_NE(TexPickerDragCursor(), 0u);
        const CTexPickerKnob first = TexPickerKnob(0);
        ASSERT_TRUE(first.m_pDIB);
        EXPECT_EQ(first.m_nWidth, 13);
        EXPECT_EQ(first.m_nHeight, 13);
        // The knobs at 2 and 5 are cut from a strip of pictures 13 pixels wide, at (n - 1) * 13:
        // 13 for knob 2 and 52 for knob 5.
        const CTexPickerKnob fifth = TexPickerKnob(5);
        ASSERT_TRUE(fifth.m_pDIB);
        EXPECT_EQ(fifth.m_nWidth, 13);
        EXPECT_EQ(fifth.m_xSrc, 4 * 13);
        EXPECT_EQ(TexPickerKnob(2).m_xSrc, 13);
        // A slider's knob choice: 9 counts as 5; a negative index keeps the style's knob.
        CKnobSlider* pSlider = new CKnobSlider;
        ASSERT_TRUE(pSlider->Create(0x10, {0, 0, 100, 21}, m_pFrame, 5, true, 9, nullptr));
        EXPECT_EQ(pSlider->Geometry().m_nKnobWidth, 13);
        // SetKnob returns the choice it replaces. The 5 shows that the 9 given to Create was
        // already held to 5, and the next call returns the default set here.
        EXPECT_EQ(pSlider->SetKnob(-1), 5);
        EXPECT_EQ(pSlider->Geometry().m_nKnobWidth, StylePicture(kKnobStylePicture).m_nWidth);
        EXPECT_EQ(pSlider->SetKnob(2), kKnobDefault);
        // The slider goes before the knob pictures are released.
        pSlider->Destroy();
        ASSERT_EQ(UnregisterTexPicker(), 1);
        EXPECT_FALSE(TexPickerRegistered());
        // After the end a knob request gives an empty picture, not a pointer to a released one.
        EXPECT_FALSE(TexPickerKnob(0).m_pDIB);
    }
}

}  // namespace knobsliderui

namespace knobsliderui {

// The knob pictures' corners are the style's key colour and show what lies under the slider.
TEST_F(KnobSliderUi, TheKnobsMaskedCornersShowTheBackground) {
    // The picker's start loads the knob pictures, so it comes before the dialog; this slider uses
    // picture 0 instead of the style's knob.
    ASSERT_EQ(RegisterTexPicker(), 1);
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    CRoomDlgItemDesc desc;
    desc.m_kind = ERoomDlgItem::Slider;
    desc.m_rect = {20, 40, 220, 61};
    desc.m_nMin = 0;
    desc.m_nMax = 10;
    desc.m_nVisual = 0;
    desc.m_nInit = 0;
    ASSERT_GE(dialog.AddItem(std::make_unique<CSliderItem>(desc)), 0);
    auto& wnd = *dynamic_cast<CRoomDialogWnd*>(dialog.Window());
    Pump([&] { return wnd.IsShownOnScreen(); });
    Pump([] { return false; }, std::chrono::milliseconds(300));
    CKnobSlider* pSlider = nullptr;
    for (wxWindow* pChild : wnd.Canvas()->GetChildren())
        if (auto* p = dynamic_cast<CKnobSlider*>(pChild)) pSlider = p;
    ASSERT_NE(pSlider, nullptr);

    const CTexPickerKnob knob = TexPickerKnob(0);
    ASSERT_TRUE(knob.m_pDIB);
    const wxImage picture = DIBImage(*knob.m_pDIB);
    // The key colour is compared in the form this picture stores it, not as the raw style colour.
    // The lowest byte is red, then green, then blue.
    const uint32_t nKey = DIBStoredColour(*knob.m_pDIB, StyleColor(SC_TRANSPARENT));
    const wxColour key(nKey & 0xFF, (nKey >> 8) & 0xFF, (nKey >> 16) & 0xFF);
    // Makes sure that the corner is masked at all; with an ordinary colour there, the checks on
    // the screen would prove nothing.
    ASSERT_EQ(wxColour(picture.GetRed(0, 0), picture.GetGreen(0, 0), picture.GetBlue(0, 0)), key)
        << "the knob has a masked corner";

    pSlider->Refresh();
    pSlider->Update();
    const wxImage shot = Grab(pSlider);
    const wxImage whole = Grab(wnd.Canvas());
    // Value 0 puts the knob at the left end. The first two numbers are its upper left corner in
    // the slider, and adding 20 and 40 gives the same point on the canvas.
    const std::array<int32_t, 4> rc = pSlider->Geometry().KnobRect(0);
    // The corner shows the dialog's own picture, not the key colour.
    const wxColour corner(shot.GetRed(rc[0], rc[1]), shot.GetGreen(rc[0], rc[1]),
                          shot.GetBlue(rc[0], rc[1]));
    EXPECT_EQ(corner, wxColour(whole.GetRed(20 + rc[0], 40 + rc[1]),
                               whole.GetGreen(20 + rc[0], 40 + rc[1]),
                               whole.GetBlue(20 + rc[0], 40 + rc[1])));
    // Equality with the canvas is not enough: a corner drawn in the key colour would show up in
    // both pictures.
    EXPECT_NE(corner, key);
    UnregisterTexPicker();
}

// The texture picker on a plain dialog, on a base folder whose paints are "Wood" and "Stone".
class TexPickerUi : public KnobSliderUi {
protected:
    void SetUp() override {
        KnobSliderUi::SetUp();
        // The handler may already be there from an earlier test; wxWidgets takes over the one
        // added.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        wxImage red(32, 32);
        red.SetRGB(wxRect(0, 0, 32, 32), 0xC0, 0, 0);
        // The files are in place before any picker is made, because its list is filled from this
        // folder. The list shows the names without the extension.
        for (const char* psz : {"Wood.jpg", "Stone.jpg"})
            ASSERT_TRUE(red.SaveFile((m_base.Path() / "Paints" / psz).string(), wxBITMAP_TYPE_JPEG));
        ASSERT_EQ(RegisterTexPicker(), 1);
        m_pDialog = new wxDialog(m_pFrame, wxID_ANY, "picker", wxPoint(60, 60), wxSize(300, 260));
        m_pDialog->SetBackgroundColour(StyleWxColour(StyleColor(SC_DIALOGBK)));
        // A second child, so that the dialog does not stretch its only one over its client area.
        new wxStaticText(m_pDialog, wxID_ANY, "Paint", wxPoint(150, 10));
        m_pDialog->Bind(EVT_TEXPICKER_NOTICE,
                        [this](CTexPickerEvent& e) { m_notices.push_back(e.Notice()); });
        m_pDialog->Show();
    }
    void TearDown() override {
        m_pDialog->Destroy();
        UnregisterTexPicker();
        // The paint colour is shared by all pickers, so it is put back for the tests that follow.
        SetTexPaintColor(0);
        KnobSliderUi::TearDown();
    }
    wxColour At(const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    wxDialog* m_pDialog = nullptr;
    std::vector<CTexPickerNotice> m_notices;
};

TEST_F(TexPickerUi, ThePickerShowsItsListFrameAndPaintColour) {
    // The lowest byte is red, so 0x204080 is drawn as red 0x80, green 0x40 and blue 0x20.
    SetTexPaintColor(0x204080);
    CTexPickerWnd* pPicker =
        CreateTexPicker(m_pDialog, wxPoint(10, 10), 379, kTexPickerUnsorted, 0, false);
    ASSERT_NE(pPicker, nullptr);
    Pump([&] { return pPicker->IsShownOnScreen(); });
    Pump([] { return false; }, std::chrono::milliseconds(300));
    // The frame takes the pixels 0 and 101, which leaves 100 by 100 for the picture; the list lies
    // below it, from 101 on.
    EXPECT_EQ(pPicker->GetSize(), wxSize(102, 129));
    EXPECT_EQ(pPicker->GetName(), "VeltoTexPicker");
    wxChoice* pList = pPicker->List();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->GetId(), kTexPickerListId);
    EXPECT_TRUE(pList->IsShown());
    const wxRect rcList = pList->GetRect();
    EXPECT_GE(rcList.y, 101);
    EXPECT_LE(rcList.GetBottom(), 128);
    EXPECT_EQ(rcList.width, 102);
    // Unsorted: the paints as the folder lists them, then the no-texture entry; entry 0 chosen.
    ASSERT_EQ(pList->GetCount(), 3u);
    EXPECT_EQ(pList->GetString(2), "(no texture)");
    EXPECT_EQ(pList->GetSelection(), 0);
    {
        wxClientDC dc(pList);
        dc.SetFont(pList->GetFont());
        EXPECT_LE(dc.GetTextExtent("(no texture)").x, rcList.width - 24) << "the text is whole";
    }

    // Without a name the picker shows the paint colour, and it sends no notice, as the empty list
    // below confirms.
    pPicker->OnMsg1636(std::nullopt);
    pPicker->Refresh();
    pPicker->Update();
    wxImage shot = Grab(pPicker);
    shot.SaveFile(std::string(TESS_TEST_OUTPUT) + "/texpicker-colour.png", wxBITMAP_TYPE_PNG);
    EXPECT_EQ(At(shot, 0, 50), StyleWxColour(StyleColor(SC_DIALOGHIGHLIGHT)));
    EXPECT_EQ(At(shot, 50, 0), StyleWxColour(StyleColor(SC_DIALOGHIGHLIGHT)));
    EXPECT_EQ(At(shot, 101, 50), StyleWxColour(StyleColor(SC_DIALOGSHADOW)));
    EXPECT_EQ(At(shot, 50, 50), wxColour(0x80, 0x40, 0x20));
    EXPECT_EQ(At(shot, 99, 99), wxColour(0x80, 0x40, 0x20));
    EXPECT_TRUE(m_notices.empty());

    // A name selects its picture and tells the parent.
    pPicker->OnMsg1636(std::string("wood"));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0], (CTexPickerNotice{std::string("Wood"), 0}));
    EXPECT_EQ(pList->GetStringSelection(), "Wood");
    pPicker->Refresh();
    pPicker->Update();
    shot = Grab(pPicker);
    shot.SaveFile(std::string(TESS_TEST_OUTPUT) + "/texpicker-wood.png", wxBITMAP_TYPE_PNG);
    const wxColour inside = At(shot, 50, 50);
    // JPEG does not keep colours exactly, so the red of 0xC0 is checked by limits and not by
    // equality.
    EXPECT_GT(inside.Red(), 0xA0);
    EXPECT_LT(inside.Blue(), 0x30);

    // A press on the picture starts a drag of the chosen paint.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(50, 50));
    down.SetEventObject(pPicker);
    pPicker->GetEventHandler()->ProcessEvent(down);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[1], (CTexPickerNotice{std::string("Wood"), 1}));

    // Choosing the no-texture entry in the list: no name, and the paint colour again.
    pList->SetSelection(2);
    wxCommandEvent choice(wxEVT_CHOICE, pList->GetId());
    choice.SetEventObject(pList);
    choice.SetInt(2);
    pList->GetEventHandler()->ProcessEvent(choice);
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_EQ(m_notices[2], (CTexPickerNotice{std::nullopt, 0}));
    pPicker->Refresh();
    pPicker->Update();
    EXPECT_EQ(At(Grab(pPicker), 50, 50), wxColour(0x80, 0x40, 0x20));

    // Refill: entry 0 again, nothing sent; a removed name leaves the list.
    pPicker->OnMsg1639();
    EXPECT_EQ(pList->GetSelection(), 0);
    // Takes the name out of the list without a notice: the count below is still the 3 from before.
    pPicker->OnMsg1637("Stone");
    EXPECT_EQ(pList->FindString("Stone"), wxNOT_FOUND);
    EXPECT_EQ(m_notices.size(), 3u);
}

// Without the list-style flag the list is sorted and hidden; the picker's own show shows it.
TEST_F(TexPickerUi, TheSortedListIsHiddenAndTheArrowFlagChoosesTheCursor) {
    CTexPickerWnd* pPicker = CreateTexPicker(m_pDialog, wxPoint(10, 10), 379, 0, 0, true);
    ASSERT_NE(pPicker, nullptr);
    EXPECT_FALSE(pPicker->List()->IsShown());
    ASSERT_EQ(pPicker->List()->GetCount(), 3u);
    // Sorted, the bracket comes before the letters, so the no-texture entry moves from the end to
    // the front.
    EXPECT_EQ(pPicker->List()->GetString(0), "(no texture)");
    // The picker is hidden first so that Show really changes its state; on a window already shown
    // it would have nothing to do.
    pPicker->Hide();
    pPicker->Show();
    EXPECT_TRUE(pPicker->List()->IsShown());
    // The same picker without the arrow flag, for comparison: this one has to carry the drag
    // cursor.
    CTexPickerWnd* pDragging = CreateTexPicker(m_pDialog, wxPoint(150, 10), 380, 0, 0, false);
    std::shared_ptr<wxCursor> pDrag =
        platform::HandleTable().Get<wxCursor>(TexPickerDragCursor(), kCursorHandleClass);
    ASSERT_TRUE(pDrag);
    // In wxWidgets, IsSameAs is true when both objects share the same data, so this shows that the
    // picker uses the loaded cursor itself.
    EXPECT_TRUE(pDragging->GetCursor().IsSameAs(*pDrag));
    EXPECT_FALSE(pPicker->GetCursor().IsSameAs(*pDrag)) << "the arrow-cursor flag";
}

}  // namespace knobsliderui
