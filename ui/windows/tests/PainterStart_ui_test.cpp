// The painter in the started client's guest's house, as a user paints: a script's UIPainter opens
// it over the frame, its colour button takes the colour the colour dialog gives, and its picture
// dragged from the picker and let go over a wall the 3-D view shows paints that wall: the room's
// wall, the scene's polygons and the view take the colour, and the space on screen keeps the paint.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/tests/GuestsHouse_ui.h"
#include "app/view/TessarandView_ui.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/UIFuncTypes.h"
#include "geometry/Material.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/ScenePolygon.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/SpaceRecord.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"
#include "ui/toolkit/controls/LinkStatic_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"
#include "ui/windows/painter/PainterDlg_ui.h"
#include "ui/windows/texpicker/TexPicker.h"
#include "ui/windows/texpicker/TexPicker_ui.h"

namespace painterstart {

// The windowed toolkit's answers, with the colour the user picks in the colour dialog (the
// platform's own dialog, which no event of the toolkit reaches).
class CColourPicked : public CToolkitWindowsPort {
public:
    explicit CColourPicked(uint32_t cr) : m_cr(cr) {}
    std::optional<uint32_t> ColorDlg() override {
        ++m_nAsked;
        return m_cr;
    }
    uint32_t m_cr;
    int m_nAsked = 0;
};

bool Exec(const std::string& strText) {
    CPoly result;
    return ExecString(strText.c_str(), uint32_t(strText.size() + 1), result);
}

uint32_t PixelAt(const wxImage& image, int32_t x, int32_t y) {
    return uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 |
           uint32_t(image.GetBlue(x, y)) << 16;
}

TEST_F(StartToRoomUi, APaintDraggedFromThePainterOntoAWallPaintsIt) {
    CGuestsHouse* pHouse = GuestsHouse();
    ASSERT_NE(pHouse, nullptr);
    CTessarandViewWnd* pView = pHouse->pView;
    CScene* pScene = TheScene();
    ASSERT_NE(pScene, nullptr);
    ASSERT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
    CRoom* pRoom = g_pCurrentRoom;
    ASSERT_NE(pRoom, nullptr);
    CSpaceRecord* pHere = SceneLocation().pCurrentSpace;
    ASSERT_NE(pHere, nullptr);
    // The room drawn afresh once the frame's last layout has come through: the picks below read
    // the frame's depths, and the view shows what is under the pointer.
    toolkittest::RunLoopUntil([] { return false; }, 1);
    ASSERT_TRUE(toolkittest::RunLoopUntil([&] {
        pScene->Render(0);
        return ViewShowsARoom(*pView);
    }));
    const CPainterShared sharedBefore = PainterShared();
    const uint32_t crBefore = TexPaintColor();

    // A script opens the painter over the frame.
    ASSERT_FALSE(ShellPort()->ToolWndIsOpen(EUIToolWnd::Painter));
    EXPECT_TRUE(Exec("UIPainter(TRUE)"));
    ASSERT_TRUE(
        toolkittest::RunLoopUntil([] { return ShellPort()->ToolWndIsOpen(EUIToolWnd::Painter); }));
    CPainterDlg* pDlg = ThePainter();
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->GetParent(), static_cast<wxWindow*>(pHouse->pWnd));
    ASSERT_TRUE(toolkittest::RunLoopUntil([&] { return pDlg->IsShownOnScreen(); }));
    ASSERT_NE(pDlg->Picker(), nullptr);

    // Its colour button: the colour dialog's colour becomes the paint, the texture goes.
    const uint32_t crChosen = 40 | 160 << 8 | 60 << 16;
    wxWindow* pColour = pDlg->FindWindow(kPainterColour);
    ASSERT_NE(pColour, nullptr);
    {
        auto pPicked = std::make_shared<CColourPicked>(crChosen);
        const std::shared_ptr<IToolkitPort> pBefore = InstallToolkitPort(pPicked);
        wxCommandEvent press(wxEVT_BUTTON, kPainterColour);
        press.SetEventObject(pColour);
        pColour->ProcessWindowEvent(press);
        InstallToolkitPort(pBefore);
        EXPECT_EQ(pPicked->m_nAsked, 1);
    }
    EXPECT_EQ(TexPaintColor(), crChosen);
    EXPECT_EQ(PainterShared().m_strTexture, "");
    ASSERT_NE(pDlg->Status(), nullptr);
    EXPECT_EQ(
        pDlg->Status()->GetLabel().utf8_string().rfind("Paint with the colour 40, 160, 60", 0), 0u)
        << pDlg->Status()->GetLabel().utf8_string();

    // GTK centres the painter on the frame once it is mapped, and the toolkit learns the place a
    // moment later; the drop asks the toolkit which window is under the pointer.
    wxWindow* pFrame = pHouse->pWnd;
    auto centred = [&] {
        const wxRect rcDlg = pDlg->GetScreenRect(), rcFrame = pFrame->GetScreenRect();
        const wxPoint d = rcDlg.GetPosition() + rcDlg.GetSize() / 2 - rcFrame.GetPosition() -
                          rcFrame.GetSize() / 2;
        return std::abs(d.x) <= 64 && std::abs(d.y) <= 64;
    };
    ASSERT_TRUE(toolkittest::RunLoopUntil(centred, 10))
        << "the painter at " << pDlg->GetScreenPosition().x << "," << pDlg->GetScreenPosition().y;

    pScene->Render(0);
    toolkittest::RunLoopUntil([] { return false; }, 1);
    const wxImage before = pView->BackingImage();

    // A point of the view near its middle that shows a wall and that the painter does not cover:
    // the scene's own pick of the frame's pixel the view shows there.
    wxWindow* pViewWindow = pView;  // the window's own mapping (the view's hides it)
    const wxSize client = pView->GetClientSize();
    const CUIPoint origin = pView->View().ImageOrigin();
    wxPoint drop(-1, -1);
    CScenePickResult wall;
    for (int32_t n = 0, nBest = INT32_MAX; n < client.x * client.y; n += 97) {
        const int32_t x = n % client.x, y = n / client.x;
        const int32_t nDistance = std::abs(x - client.x / 2) + std::abs(y - client.y / 2);
        CScenePickResult pick;
        if (nDistance >= nBest ||
            !pScene->PickPoint(x - origin.x, y - origin.y, pick, nullptr, 0) ||
            pick.nKind != kPickWall || !pick.pObject ||
            wxFindWindowAtPoint(pViewWindow->ClientToScreen(wxPoint(x, y))) != pView)
            continue;
        nBest = nDistance;
        drop = {x, y};
        wall = pick;
    }
    ASSERT_GE(drop.x, 0) << "no wall of the house shows in the view";
    auto* pWall = static_cast<CWall*>(wall.pObject);
    EXPECT_EQ(pRoom->FindSurfaceById(pWall->GetUniqueId()), pWall)
        << "a wall of the room on screen";
    const int32_t nMaterialBefore = pWall->m_nMaterial;

    // The press on the picker's picture starts the drag; the pointer is the painter's until the
    // button comes up over the wall, where the drag ends.
    const std::array<int32_t, 4> picture = TexPickerPictureRect();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition({(picture[0] + picture[2]) / 2, (picture[1] + picture[3]) / 2});
    down.SetEventObject(pDlg->Picker());
    pDlg->Picker()->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(pDlg->Logic().m_bDragging);
    wxWindow* pCaptured = wxWindow::GetCapture();
    ASSERT_NE(pCaptured, nullptr) << "the drag holds the pointer";
    EXPECT_EQ(pCaptured, pDlg->Client());
    const wxPoint ptScreen = pViewWindow->ClientToScreen(drop);
    ASSERT_EQ(wxFindWindowAtPoint(ptScreen), pViewWindow) << "the view is under the pointer";
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(pCaptured->ScreenToClient(ptScreen));
    up.SetEventObject(pCaptured);
    pCaptured->GetEventHandler()->ProcessEvent(up);
    EXPECT_FALSE(pDlg->Logic().m_bDragging);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);

    // The wall's new material is the colour, in the room and in the scene's polygons of the wall.
    const int32_t nMaterial = pWall->m_nMaterial;
    ASSERT_GE(nMaterial, 0) << "the wall was not painted";
    EXPECT_NE(nMaterial, nMaterialBefore);
    ASSERT_LT(size_t(nMaterial), pRoom->m_Materials.size());
    const CMaterial& material = *pRoom->m_Materials[size_t(nMaterial)];
    EXPECT_EQ(material.m_crColor, int32_t(crChosen));
    ASSERT_GE(pWall->m_nFirstPoly, 0);
    const int32_t nBuffer = pWall->m_bZBuf ? kForeBuffer : kBackBuffer;
    ASSERT_LT(pWall->m_nLastPoly, pScene->PolyCount(nBuffer));
    int nPolygons = 0;
    for (int32_t n = pWall->m_nFirstPoly; n <= pWall->m_nLastPoly; ++n) {
        const ScenePolygon& poly = pScene->Polygons(nBuffer)[n];
        if (poly.nVertices < 3) continue;
        ++nPolygons;
        EXPECT_EQ(poly.nTexOrColor, int32_t(crChosen)) << "polygon " << n;
        EXPECT_EQ(poly.nFlags & kScenePolyTextured, 0) << "polygon " << n;
    }
    EXPECT_GT(nPolygons, 0);
    // The view draws it: where the paint was let go the window now shows a shade of the colour.
    pScene->Render(0);
    toolkittest::RunLoopUntil([] { return false; }, 1);
    const wxImage after = pView->BackingImage();
    ASSERT_TRUE(after.IsOk() && drop.x < after.GetWidth() && drop.y < after.GetHeight());
    ASSERT_TRUE(before.IsOk() && drop.x < before.GetWidth() && drop.y < before.GetHeight());
    const uint32_t crShown = PixelAt(after, drop.x, drop.y);
    const int32_t r = crShown & 0xFF, g = (crShown >> 8) & 0xFF, b = (crShown >> 16) & 0xFF;
    EXPECT_TRUE(g > r + 30 && g > b + 30) << std::hex << crShown;
    EXPECT_NE(PixelAt(before, drop.x, drop.y), crShown);

    // The space on screen keeps the paint of that wall, applied, in the material's own words.
    const CSpacePaint* pPaint = pHere->FindPaint(pWall->GetUniqueId());
    ASSERT_NE(pPaint, nullptr) << "the space record has no paint of the wall";
    char text[512] = {};
    material.ToText(text, sizeof text, pWall->GetUniqueId(), nullptr);
    EXPECT_EQ(pPaint->m_item.m_strName, std::string(text));
    EXPECT_TRUE(pPaint->Applied());
    EXPECT_TRUE(pHere->m_bChanged);

    // The script closes it again.
    EXPECT_TRUE(Exec("UIPainter(FALSE)"));
    EXPECT_TRUE(
        toolkittest::RunLoopUntil([] { return !ShellPort()->ToolWndIsOpen(EUIToolWnd::Painter); }));
    EXPECT_EQ(ThePainter(), nullptr);
    PainterShared() = sharedBefore;
    SetTexPaintColor(crBefore);
}

}  // namespace painterstart
