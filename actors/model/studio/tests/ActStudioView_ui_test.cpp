// The studio panel with the shipped style, resource pack and real fonts under Xvfb: its controls
// where the layout puts them on a 768-pixel screen, the state after entering, the wells' change
// message and the outfit timer that only the last of quick selections starts.
#include "actors/model/studio/ActStudioView_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "actors/model/studio/ActorStudio.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"
#include "ui/toolkit/tips/HoverTipWnd_ui.h"

namespace {

// Handling one queued event can queue another, so the loop makes five rounds, each running the
// pending events first and then yielding to the native ones.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Runs the event loop for a while, so that timers fire.
void RunFor(int nMs) {
    // The steady clock keeps the wait right even if the system time is set meanwhile. Settle runs
    // at least once for a positive nMs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (std::chrono::steady_clock::now() < end) {
        Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class StudioPanelUi : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        InstallStyleObjects();
        platform::SetBaseFolder(m_base.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        // The style is loaded from this folder, so it is set before LoadUIStyle. The defaults are
        // reset first so that no value from an earlier test stays.
        m_spaces.m_strFolder = std::string(TESS_STYLE_DIR) + "/";
        ResetUIStyleDefaults();
        ASSERT_EQ(LoadUIStyle(nullptr), 1);
        // The owner is only a non-null address with no CActor behind it, so code reached from
        // these tests must not read through it.
        m_pActors->m_fnOwnerActor = [this] { return reinterpret_cast<CActor*>(&m_nOwner); };
        // Each call hands out a distinct address. The shared pointer shares ownership with the int
        // token, so releasing the last reference deletes the int and never runs a CActor
        // destructor.
        m_pActors->m_fnCreateActorForDesc = [](CActorDesc*, const std::string&) {
            auto pToken = std::make_shared<int>(0);
            return std::shared_ptr<CActor>(pToken, reinterpret_cast<CActor*>(pToken.get()));
        };
        // Both hooks only count their calls. They capture this fixture, so TearDown must clear
        // them before it dies.
        StudioDressing().fnLoadSelectedOutfit = [this] { ++m_nLoads; };
        StudioDressing().fnApplyWellColours = [this] { ++m_nRecolours; };
    }
    void TearDown() override {
        // Destroy only schedules the deletion of a top-level window. Settle gives the frame and
        // its panel the chance to go while the style, the resource pack and the hooks are still
        // there.
        if (m_pFrame) m_pFrame->Destroy();
        Settle();
        StudioDressing() = {};
        StudioState() = CActStudioState{};
        ResetUIStyleDefaults();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }

    // The panel on a screen 768 pixels high, 400 pixels wide inside its frame.
    CActStudioView& Panel() {
        // This lists the outfit folders, so a test must write its outfit files before it calls
        // Panel; files in folders created later would be missed.
        EXPECT_EQ(ActorFoldersInit(), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "studio");
        m_pPanel = new CActStudioView(768);
        EXPECT_TRUE(m_pPanel->Create(m_pFrame));
        // A frame stretches its only child over the client area, which is how the panel gets the
        // 400 pixels the expected rectangles rest on.
        m_pFrame->SetClientSize(400, 700);
        m_pFrame->Show();
        Settle();
        return *m_pPanel;
    }

    testsupport::CTempFolder m_base{"studioui"};
    toolkittest::CSpaceManHooksFake m_spaces;
    // Declared before m_actors, because members are initialized in order and the scoped port takes
    // this pointer.
    std::shared_ptr<basetest::CActorsPortFake> m_pActors =
        std::make_shared<basetest::CActorsPortFake>();
    CScopedPort<IActorsPort> m_actors{&InstallActorsPort, m_pActors};
    // Neither pointer owns its window: Destroy in TearDown removes the frame, and the panel goes
    // with it as its child.
    wxFrame* m_pFrame = nullptr;
    CActStudioView* m_pPanel = nullptr;
    int m_nOwner = 0;
    int m_nLoads = 0;
    int m_nRecolours = 0;
};

// The layout is written as edges while wxRect takes a size: R(300, 30, 360, 55) is 60 wide and 25
// high.
wxRect R(int l, int t, int r, int b) { return wxRect(l, t, r - l, b - t); }

TEST_F(StudioPanelUi, ControlsStandWhereTheLayoutPutsThem) {
    CActStudioView& panel = Panel();
    // The rectangles below hold for this width only; at 500 pixels the layout puts the first well
    // at x 350 instead of 300.
    ASSERT_EQ(panel.GetClientSize().x, 400);
    EXPECT_EQ(StudioPanel(), &panel);
    // The wells touch: well 0 covers rows 30 to 55 and well 7 rows 205 to 230.
    for (int i = 0; i < kStudioWells; ++i)
        EXPECT_EQ(panel.Well(i)->GetRect(), R(300, 30 + 25 * i, 360, 55 + 25 * i)) << i;
    EXPECT_EQ(panel.Well(0)->GetId(), 1327);
    EXPECT_EQ(panel.Well(7)->GetId(), 1334);
    EXPECT_EQ(panel.OutfitList()->GetRect(), R(10, 374, 390, 474));
    EXPECT_EQ(panel.FolderBox()->GetPosition(), wxPoint(10, 486));
    // Only position and width are compared; the layout's height for the box, 486 to 586, is not
    // asked of the control.
    EXPECT_EQ(panel.FolderBox()->GetSize().x, 380);
    const int ids[] = {kIdStudioWear, kIdStudioSave, kIdStudioLeave};
    // Widths depend on the font, so each expected place is built from the measured size before it:
    // a first button 70 wide would put the second at 10 + 70 + 25 = 105.
    int x = 10;
    for (int i = 0; i < kStudioButtons; ++i) {
        SCOPED_TRACE(i);
        CHoverTipWnd* pButton = panel.Button(i);
        EXPECT_EQ(pButton->GetId(), ids[i]);
        EXPECT_EQ(pButton->GetPosition(), wxPoint(x, 536));
        // As large as the caption makes it: the caption is never cut.
        EXPECT_EQ(pButton->GetSize(), pButton->GetBestSize());
        EXPECT_FALSE(pButton->TipText().empty());
        x += pButton->GetSize().x + 25;
    }
    EXPECT_EQ(panel.Button(0)->GetLabel(), "Wear");
    // The preview image has the preview rectangle's size.
    const uint8_t* pHeader = panel.PreviewImage().Lock();
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(DIBWidth(pHeader), 236);
    EXPECT_EQ(DIBHeight(pHeader), 296);
    EXPECT_EQ(panel.Layout().preview, (CStudioRect{12, 32, 248, 328}));
}

TEST_F(StudioPanelUi, EnteringDisablesWearAndWellsAndShowsTheSecondFolder) {
    // Red lies in the first folder and must not show up in the list. Gold is written before Blue
    // so that the order checked below cannot come from the order of writing.
    m_base.Write("Outfits/Red.outfit", "x");
    m_base.Write("Outfits/Party/Gold.outfit", "x");
    m_base.Write("Outfits/Party/Blue.outfit", "x");
    CActStudioView& panel = Panel();
    panel.Enter();
    // Index 0 is Wear and index 2 is Leave, so the studio can be left although nothing can be worn
    // yet.
    EXPECT_FALSE(panel.Button(0)->IsEnabled());
    EXPECT_TRUE(panel.Button(2)->IsEnabled());
    for (int i = 0; i < kStudioWells; ++i) EXPECT_FALSE(panel.Well(i)->IsEnabled()) << i;
    // "Outfits" and "Party", sorted: the second entry is listed.
    EXPECT_EQ(panel.FolderBox()->GetStringSelection(), "Party");
    ASSERT_EQ(panel.OutfitList()->GetCount(), 2u);
    EXPECT_EQ(panel.OutfitList()->GetString(0), "Blue");
    EXPECT_EQ(panel.OutfitList()->GetString(1), "Gold");
    // A preview was made and published; without a scene the image shows the background.
    EXPECT_NE(StudioState().pPreview, nullptr);
    // The port gets a raw pointer to the actor that the studio state owns, so both must change
    // together.
    EXPECT_EQ(m_pActors->m_pPreviewActor, StudioState().pPreview.get());
    // The picture has 16 bits a pixel with the low byte first, so two bytes are joined and
    // compared with the style colour packed to 565.
    const uint8_t* pBits = DIBBits(panel.PreviewImage().Lock());
    const uint32_t cr = StyleColor(SC_DIALOGBK);
    EXPECT_EQ(pBits[0] | pBits[1] << 8, Pack565(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16)));
    // A new style keeps the wells' states and gives the lists the dialog font.
    panel.Well(0)->Enable(true);
    // One enabled well among disabled ones catches a restyle that sets them all alike, whichever
    // way it sets them.
    panel.Restyle();
    EXPECT_TRUE(panel.Well(0)->IsEnabled());
    for (int i = 1; i < kStudioWells; ++i) EXPECT_FALSE(panel.Well(i)->IsEnabled()) << i;
    ASSERT_TRUE(StyleWxFont(SF_DIALOG).IsOk());
    EXPECT_EQ(panel.OutfitList()->GetFont(), StyleWxFont(SF_DIALOG));
    EXPECT_EQ(panel.FolderBox()->GetFont(), StyleWxFont(SF_DIALOG));
    // Leaving has to clear the published pointer along with the owning one, or the port would keep
    // the address of a released actor.
    panel.Leave();
    EXPECT_EQ(StudioState().pPreview, nullptr);
    EXPECT_EQ(m_pActors->m_pPreviewActor, nullptr);
}

TEST_F(StudioPanelUi, WithOnlyTheOutfitsFolderTheListStaysEmpty) {
    m_base.Write("Outfits/Red.outfit", "x");
    CActStudioView& panel = Panel();
    panel.Enter();
    // Entering picks the second entry; with one folder there is none, so Red stays unlisted.
    EXPECT_EQ(panel.FolderBox()->GetCount(), 1u);
    EXPECT_EQ(panel.OutfitList()->GetCount(), 0u);
}

TEST_F(StudioPanelUi, AWellChangeRecoloursOnlyALoadedOutfit) {
    CActStudioView& panel = Panel();
    panel.Enter();
    panel.Well(3)->Enable(true);
    // No outfit is loaded yet: the well takes the colour, but the recolour hook must not run.
    panel.Well(3)->ChangeColour(0x123456);
    Settle();
    EXPECT_EQ(panel.Well(3)->Colour(), 0x123456u);
    EXPECT_EQ(m_nRecolours, 0);
    // An assembly without parts is enough to count as a loaded outfit.
    panel.SetLoadedAssembly(CAssembly::Create());
    int nEvents = 0;
    // A handler bound later runs before the panel's own. Without Skip the event would end here and
    // m_nRecolours would stay 0. The id is 1327 + 3.
    panel.Bind(EVT_STUDIO_WELL_CHANGED, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 1330);
        ++nEvents;
        e.Skip();
    });
    panel.Well(3)->ChangeColour(0x00FF00);
    Settle();
    EXPECT_EQ(nEvents, 1);
    EXPECT_EQ(m_nRecolours, 1);
}

TEST_F(StudioPanelUi, QuickSelectionsLoadTheOutfitOnce) {
    m_base.Write("Outfits/Party/A.outfit", "x");
    m_base.Write("Outfits/Party/B.outfit", "x");
    m_base.Write("Outfits/Party/C.outfit", "x");
    CActStudioView& panel = Panel();
    panel.Enter();
    wxListBox* pList = panel.OutfitList();
    ASSERT_EQ(pList->GetCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        pList->SetSelection(i);
        // SetSelection sends no event, so the one a user's click would cause is built by hand. The
        // event loop does not run between the three, so the timer cannot fire in between.
        wxCommandEvent e(wxEVT_LISTBOX, kIdStudioList);
        e.SetEventObject(pList);
        e.SetInt(i);
        pList->GetEventHandler()->ProcessEvent(e);
        EXPECT_EQ(m_nLoads, 0);
    }
    EXPECT_TRUE(panel.OutfitTimer().IsRunning());
    // The wait outlasts the timer. One load and a stopped timer show that it fires once and does
    // not repeat.
    RunFor(600);
    EXPECT_EQ(m_nLoads, 1);
    EXPECT_FALSE(panel.OutfitTimer().IsRunning());
}

// A panel too short for its Leave button makes the main window taller by what is missing, the
// frame bar and 20 pixels.
TEST_F(StudioPanelUi, AShortPanelMakesTheMainWindowTaller) {
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    CScopedPort<IShellPort> shell{&InstallShellPort, pShell};
    pShell->m_mainRect = std::array<int32_t, 4>{0, 0, 400, 500};
    pShell->m_nFrameBarHeight = 30;
    CActStudioView& panel = Panel();
    // The buttons start at row 536, so a height of 450 hides Leave completely.
    m_pFrame->SetClientSize(400, 450);
    Settle();
    // Drops the calls recorded while the panel was built, so that only those made by Enter are
    // looked at.
    pShell->m_rec.TakeCalls();
    panel.Enter();
    // GetBottom gives the last row inside the rectangle, so one is added to get the edge.
    const int nLeaveBottom = panel.Button(2)->GetRect().GetBottom() + 1;
    ASSERT_GT(nLeaveBottom, panel.GetClientSize().y);
    // Screen coordinates are needed because the frame may stand anywhere. If the button ended at
    // screen row 560, the growth would be 560 - 500 + 30 + 20 = 110 and the new height 610.
    const int nGrow = panel.ClientToScreen(wxPoint(0, nLeaveBottom)).y - 500 + 30 + 20;
    std::vector<std::string> calls;
    for (const std::string& c : pShell->m_rec.Calls())
        if (c.starts_with("SetMainRect")) calls.push_back(c);
    EXPECT_EQ(calls, std::vector<std::string>{"SetMainRect 0 0 400 " + std::to_string(500 + nGrow)});

    // A panel that shows the button leaves the window as it is.
    m_pFrame->SetClientSize(400, 700);
    Settle();
    pShell->m_rec.TakeCalls();
    panel.Enter();
    for (const std::string& c : pShell->m_rec.Calls()) EXPECT_FALSE(c.starts_with("SetMainRect"));
}

TEST_F(StudioPanelUi, TheMouseTurnsThePreviewAndTheWipeRunsOverIt) {
    CActStudioView& panel = Panel();
    panel.Enter();
    // Every event but the release carries the left button as held, as in a real drag.
    auto mouse = [&](wxEventType type, int x, int y, int nWheel = 0) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.m_wheelRotation = nWheel;
        e.m_leftDown = type != wxEVT_LEFT_UP;
        e.SetEventObject(&panel);
        panel.GetEventHandler()->ProcessEvent(e);
    };
    // Outside the preview nothing starts.
    mouse(wxEVT_LEFT_DOWN, 300, 400);
    EXPECT_FALSE(panel.Camera().bDragging);
    mouse(wxEVT_LEFT_DOWN, 200, 100);
    EXPECT_TRUE(panel.Camera().bDragging);
    mouse(wxEVT_MOTION, 150, 40);
    // 50 pixels to the left turn the angle by 50, and 60 pixels up add a third of that, 20, to a
    // distance of 250.
    EXPECT_EQ(panel.Camera().nAngle, 50);
    EXPECT_EQ(panel.Camera().nDistance, 270);
    mouse(wxEVT_LEFT_UP, 150, 40);
    EXPECT_FALSE(panel.Camera().bDragging);
    EXPECT_FALSE(panel.HasCapture());
    mouse(wxEVT_MOUSEWHEEL, 100, 100, -120);
    EXPECT_FLOAT_EQ(panel.Camera().fTargetOffset, 5.0f);

    panel.ProgressWipe(0);
    EXPECT_TRUE(panel.Wipe().Active());
    // The wipe ignores a step closer than 10 ms to the last one, so the test waits a little
    // longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    panel.ProgressWipe(1);
    EXPECT_EQ(panel.Wipe().Steps(), 1);
    Settle();
    // The wipe starts at the preview's top: the title above it stays.
    const CStudioRect& rc = panel.Layout().preview;
    wxBitmap bmp(panel.GetClientSize());
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC dc(bmp);
        // Magenta marks what PaintPreview leaves alone: a pixel still in this colour was not
        // painted.
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        panel.PaintPreview(dc);
    }
    const wxImage image = bmp.ConvertToImage();
    // Red goes into the low byte, the order StyleColor uses, so RGB 120, 240, 160 reads as
    // 0xA0F078.
    auto rgb = [&](int x, int y) {
        return uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 |
               uint32_t(image.GetBlue(x, y)) << 16;
    };
    for (int y : {0, rc.t / 2, rc.t - 4}) EXPECT_EQ(rgb(rc.l + 10, y), 0xFF00FFu) << y;
    EXPECT_EQ(rgb(rc.l + 10, rc.t), StyleColor(SC_PREVIEWBK0) & 0xFFFFFF);
    // Below the edge the picture is not drawn yet.
    const int nEdge = CStudioWipe::Edge(0, rc.t, rc.Height());
    // The first band is 296 / 16 = 18 pixels high and ends at 32 + 18 = 50, so row 55 is untouched
    // and row 48 is painted.
    EXPECT_EQ(rgb(rc.l + 10, nEdge + 5), 0xFF00FFu);
    EXPECT_EQ(rgb(rc.l + 10, nEdge - 2), 0xA0F078u);  // RGB 120, 240, 160
    panel.ProgressWipe(INT_MAX);
    EXPECT_FALSE(panel.Wipe().Active());
}

}  // namespace
