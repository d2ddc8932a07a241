// From the start page to a room: the client's real start on a fresh base folder, its start page,
// the offline command, the user choice answered on screen with the shipped local guest, and the
// guest's house in the 3-D view (GuestsHouse_ui.cpp, shared with the program's other cases); then
// what reaches that house through the ports: a thing's menu, a script's ChatSay, a visited host's
// moves.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "actors/model/Template.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/PuppetMessage.h"
#include "app/AppWindows_ui.h"
#include "app/frame/FrameAddress.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/HtmlView.h"
#include "app/html/MainView_ui.h"
#include "app/tests/GuestsHouse_ui.h"
#include "app/view/TessarandView_ui.h"
#include "app/view/ViewFrame.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "geometry/Geometry2D.h"
#include "media/video/Capture.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "media/video/VideoView.h"
#include "media/video/VideoViewLayout.h"
#include "media/video/VideoView_ui.h"
#include "net/XferMon_ui.h"
#include "net/wire/PeerWire.h"
#include "net/wire/ThingPayloads.h"
#include "net/xfer/XferJob.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/media/Camera.h"
#include "platform/net/Socket.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/RoomCleanup.h"
#include "spaces/SpaceMan.h"
#include "spaces/Thing.h"
#include "spaces/User.h"
#include "spaces/VisitHistory.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinMenu_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace {

bool RunUntil(const std::function<bool()>& fnDone) { return toolkittest::RunLoopUntil(fnDone); }

// The popup menu on screen, if one is shown.
wxPopupWindow* ShownPopup() {
    std::function<wxPopupWindow*(wxWindow*)> find = [&](wxWindow* pWindow) -> wxPopupWindow* {
        for (wxWindow* pChild : pWindow->GetChildren()) {
            if (auto* pPopup = dynamic_cast<wxPopupWindow*>(pChild); pPopup && pPopup->IsShown())
                return pPopup;
            if (wxPopupWindow* pPopup = find(pChild)) return pPopup;
        }
        return nullptr;
    };
    for (wxWindow* pTop : wxTopLevelWindows)
        if (wxPopupWindow* pPopup = find(pTop)) return pPopup;
    return nullptr;
}

// Clicks the row of the shown popup menu that pick accepts where the popup draws it, its rows
// measured as the popup measures them; false while no popup shows such a row.
bool ClickShownPopupRow(const std::function<bool(const COwnerDrawMenu::CRow&)>& pick) {
    wxPopupWindow* pPopup = ShownPopup();
    const CPopupMenuModel* pModel = PopupMenuHost() ? PopupMenuHost()->CurrentMenu() : nullptr;
    if (!pPopup || !pModel) return false;
    COwnerDrawMenu rows(*pModel, pPopup->GetParent());
    int y = 0;
    for (const COwnerDrawMenu::CRow& row : rows.Rows()) {
        const int cy = rows.MeasureItem(row).cy;
        if (pick(row)) {
            for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_UP}) {
                wxMouseEvent event(type);
                event.SetPosition({10, y + cy / 2});
                event.SetEventObject(pPopup);
                pPopup->ProcessWindowEvent(event);
            }
            return true;
        }
        y += cy;
    }
    return false;
}

// A file-drop target of a window that keeps the paths it is given.
class CKeptFiles : public wxFileDropTarget {
public:
    explicit CKeptFiles(std::vector<std::string>& files) : m_files(files) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        for (const wxString& name : names) m_files.push_back(name.utf8_string());
        return true;
    }

private:
    std::vector<std::string>& m_files;
};

// The modal dialog of the toolkit's runner on screen, if one is shown.
CModalDlgWnd* ShownModal() {
    for (wxWindow* pTop : wxTopLevelWindows)
        if (auto* pDlg = dynamic_cast<CModalDlgWnd*>(pTop); pDlg && pDlg->IsModal()) return pDlg;
    return nullptr;
}

TEST_F(StartToRoomUi, TheOfflineSwitchEntersTheGuestsHouse) {
    // The start's own checks are in GuestsHouse(); this case comes first.
    CGuestsHouse* pStarted = GuestsHouse();
    ASSERT_NE(pStarted, nullptr);
    const testsupport::CTempFolder& base = pStarted->base;
    CMainFrameWnd* pWnd = pStarted->pWnd;
    CMHtmlViewWnd* pHtml = pStarted->pHtml;
    CTessarandViewWnd* pView = pStarted->pView;
    CPoly result;

    // A file dropped on the guest's floor becomes a thing standing where it was dropped: the
    // view draws it there and picking finds it.
    {
        CScene* pScene = TheScene();
        ASSERT_NE(pScene, nullptr);
        const std::filesystem::path own = base.Path() / "crate.txt";
        { std::ofstream(own) << "a crate"; }
        const wxSize client = pView->GetClientSize();
        CGridPoint drop{-1, -1};
        CScenePickResult floor;
        for (int32_t n = 0, best = INT32_MAX; n < client.x * client.y; n += 97) {
            const int32_t x = n % client.x, y = n / client.x;
            CScenePickResult pick;
            const int32_t nDistance = std::abs(x - client.x / 2) + std::abs(y - client.y / 2);
            if (nDistance < best && pScene->PickPoint(x, y, pick, nullptr, 0) &&
                pick.nKind == kPickFloor) {
                best = nDistance;
                drop = {x, y};
                floor = pick;
            }
        }
        ASSERT_GE(drop.x, 0) << "no floor shows in the view";
        pScene->Render(0);
        const wxImage before = pView->BackingImage();
        CPolyGroup* pAdded = pScene->AddCopiedFileThing(own.string(), &drop);
        ASSERT_NE(pAdded, nullptr);
        EXPECT_TRUE(std::filesystem::exists(SpacesPort()->SpaceFolder() / "crate.txt"));
        const CVector at = pAdded->m_Placement.m_vPosition;
        EXPECT_NEAR(at.x, floor.point.x, 1.0) << at.x << " " << at.y << " " << at.z;
        EXPECT_NEAR(at.z, floor.point.z, 1.0);
        EXPECT_GE(pAdded->m_nChunk, 0) << "the thing has no shape in the scene";
        pScene->Render(0);
        toolkittest::RunLoopUntil([] { return false; }, 1);
        CScenePickResult picked;
        EXPECT_TRUE(pScene->ItemUnderCursor(false, drop.x, drop.z, picked, nullptr));
        EXPECT_EQ(picked.nKind, kPickGroup);
        EXPECT_EQ(picked.pObject, static_cast<void*>(pAdded));
        const wxImage after = pView->BackingImage();
        int nChanged = 0;
        const CViewFrame& frame = ViewFrame();
        for (int32_t dy = -6; dy <= 6; ++dy)
            for (int32_t dx = -6; dx <= 6; ++dx) {
                const int32_t px = frame.nLeftOffset + drop.x + dx;
                const int32_t py = frame.nTopOffset + drop.z + dy;
                if (px < 0 || py < 0 || px >= after.GetWidth() || py >= after.GetHeight() ||
                    px >= before.GetWidth() || py >= before.GetHeight())
                    continue;
                nChanged += before.GetRed(px, py) != after.GetRed(px, py) ||
                            before.GetGreen(px, py) != after.GetGreen(px, py) ||
                            before.GetBlue(px, py) != after.GetBlue(px, py);
            }
        EXPECT_GT(nChanged, 20) << "the view does not draw the thing where it was dropped";

        // The thing's popup menu, opened by the right button on it: its "Show in folder" hands
        // the space's folder to the desktop's opener.
        testsupport::CFakeProgram opener({platform::kOpenHelper});
        bool bChosen = false;
        wxTimer menu;
        menu.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!bChosen)
                bChosen = ClickShownPopupRow([](const COwnerDrawMenu::CRow& row) {
                    return row.nCommand == kShellCommandFirst + 1;
                });
        });
        menu.Start(50);
        for (wxEventType type : {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP}) {
            wxMouseEvent click(type);
            click.SetPosition({drop.x, drop.z});
            click.SetEventObject(pView);
            pView->GetEventHandler()->ProcessEvent(click);
        }
        EXPECT_TRUE(RunUntil([&] { return bChosen; }));
        toolkittest::RunLoopUntil([] { return false; }, 1);
        menu.Stop();
        const std::optional<std::vector<std::string>> opened =
            opener.TakeArgs(platform::kOpenHelper);
        ASSERT_TRUE(opened.has_value()) << "nothing was opened";
        ASSERT_EQ(opened->size(), 1u);
        std::error_code error;
        EXPECT_TRUE(
            std::filesystem::equivalent(opened->front(), SpacesPort()->SpaceFolder(), error))
            << opened->front();

        // The crate dragged with the left button out of the view and let go over a window of
        // the client that takes dropped files: that window gets the crate's file, and the
        // crate stays where it stood.
        std::vector<std::string> dropped;
        // Beside the view on the screen, where the window lies under the release.
        wxPoint outClient{-1, -1};
        for (const wxPoint candidate : {wxPoint(client.x + 30, drop.z), wxPoint(-30, drop.z),
                                        wxPoint(drop.x, client.y + 30), wxPoint(drop.x, -30)})
            if (wxDisplay::GetFromPoint(pView->wxWindow::ClientToScreen(candidate)) !=
                wxNOT_FOUND) {
                outClient = candidate;
                break;
            }
        ASSERT_NE(outClient, wxPoint(-1, -1)) << "the view fills the screen";
        const wxPoint out = pView->wxWindow::ClientToScreen(outClient);
        auto* pFiles = new wxFrame(pWnd, wxID_ANY, "files", out - wxPoint(20, 20), wxSize(160, 120),
                                   wxFRAME_FLOAT_ON_PARENT | wxBORDER_NONE);
        pFiles->SetDropTarget(new CKeptFiles(dropped));
        pFiles->Show();
        EXPECT_TRUE(RunUntil([&] { return pFiles->IsShownOnScreen(); }));
        ASSERT_TRUE(pFiles->GetScreenRect().Contains(out));
        auto mouse = [&](wxEventType type, wxPoint at, bool bLeftDown) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.m_leftDown = bLeftDown;
            event.SetEventObject(pView);
            pView->GetEventHandler()->ProcessEvent(event);
        };
        // A question of what to do with an untaken thing would wait for ever.
        wxTimer guard;
        toolkittest::ArmModalGuard(guard, "the drop");
        const wxPoint press(drop.x, drop.z);
        mouse(wxEVT_MOTION, press, false);
        mouse(wxEVT_LEFT_DOWN, press, true);
        // Past the press's dead zone the drag begins; then out of the view with the button held.
        for (int nStep = 1; nStep <= 8; ++nStep)
            mouse(wxEVT_MOTION, press + (outClient - press) * nStep / 8, true);
        EXPECT_TRUE(pView->HasCapture()) << "the drag holds the mouse";
        mouse(wxEVT_LEFT_UP, outClient, false);
        guard.Stop();
        EXPECT_FALSE(pView->HasCapture());
        EXPECT_TRUE(RunUntil([&] { return !dropped.empty(); })) << "nothing was dropped";
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_TRUE(std::filesystem::equivalent(dropped.front(),
                                                SpacesPort()->SpaceFolder() / "crate.txt", error))
            << dropped.front();
        EXPECT_NEAR(pAdded->m_Placement.m_vPosition.x, at.x, 1.0) << "the crate went back";
        EXPECT_NEAR(pAdded->m_Placement.m_vPosition.z, at.z, 1.0);
        EXPECT_EQ(ShownModal(), nullptr) << "a window took it: no question of what to do";
        pFiles->Destroy();
        wxTheApp->Yield();
    }

    // While this client visits, the host's moves reach it as kind 57 through the puppet
    // master's reader: the host's thing moves in the visited space and on screen; the same
    // move from anyone else is refused. The guest's room on screen stands for the host's.
    {
        CScene* pScene = TheScene();
        const wxSize client = pView->GetClientSize();
        // A floor point near a point of the view: its window point and its place.
        auto floorNear = [&](int32_t cx, int32_t cy) {
            std::pair<CGridPoint, CVector> best{{-1, -1}, {}};
            for (int32_t n = 0, nBest = INT32_MAX; n < client.x * client.y; n += 97) {
                const int32_t x = n % client.x, y = n / client.x;
                CScenePickResult pick;
                const int32_t nDistance = std::abs(x - cx) + std::abs(y - cy);
                if (nDistance < nBest && pScene->PickPoint(x, y, pick, nullptr, 0) &&
                    pick.nKind == kPickFloor) {
                    nBest = nDistance;
                    best = {{x, y}, pick.point};
                }
            }
            return best;
        };
        const auto [from, fromPlace] = floorNear(client.x / 4, client.y * 3 / 4);
        const auto [to, toPlace] = floorNear(client.x * 3 / 4, client.y * 3 / 4);
        ASSERT_GE(from.x, 0);
        ASSERT_GE(to.x, 0);
        const CSceneLocation home = SceneLocation();
        CSpaceRecord* pVisited = SpacesPort()->OpenRemoteSpace(platform::NewGuid());
        ASSERT_NE(pVisited, nullptr);
        const uint32_t dwHost = platform::MakeAddress(10, 0, 0, 9);
        SceneLocation().bVisiting = true;
        SceneLocation().dwHostAddress = dwHost;
        SceneLocation().pCurrentSpace = pVisited;
        auto feed = [](std::vector<uint8_t> frame) {
            return MessageForPuppet(frame.data(), frame.size(), nullptr);
        };
        wire::CThingEnter enter;
        enter.nId = 31;
        enter.vPosition = fromPlace;
        enter.afPlacement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        enter.nSize = 5;
        enter.strName = "lamp.txt";
        std::vector<uint8_t> entered(1024);
        const int nEntered = wire::Write(entered, dwHost, enter);
        ASSERT_GT(nEntered, 0);
        entered.resize(size_t(nEntered));
        EXPECT_EQ(feed(entered), 1);
        CPolyGroup* pLamp = SpacesPort()->FindThingById(31);
        ASSERT_NE(pLamp, nullptr) << "the host's thing entered the visited space";
        auto moveFrom = [&](uint32_t dwSender) {
            std::vector<uint8_t> frame(256);
            const int nLength = wire::Write(
                frame, dwSender,
                wire::CThingDragTo{.nId = 31, .nType = kPlaceOnFloor, .vPosition = toPlace});
            EXPECT_GT(nLength, 0);
            frame.resize(size_t(std::max(nLength, 0)));
            return frame;
        };
        EXPECT_EQ(feed(moveFrom(platform::MakeAddress(10, 0, 0, 8))), 1);
        EXPECT_NEAR(pLamp->m_Placement.m_vPosition.x, fromPlace.x, 1.0) << "not from a visitor";
        EXPECT_EQ(feed(moveFrom(dwHost)), 1);
        EXPECT_NEAR(pLamp->m_Placement.m_vPosition.x, toPlace.x, 1.0);
        EXPECT_NEAR(pLamp->m_Placement.m_vPosition.z, toPlace.z, 1.0);
        pScene->Render(0);
        CScenePickResult there;
        EXPECT_TRUE(pScene->ItemUnderCursor(false, to.x, to.z, there, nullptr));
        EXPECT_EQ(there.pObject, static_cast<void*>(pLamp)) << "the view shows it where it went";
        CScenePickResult gone;
        pScene->ItemUnderCursor(false, from.x, from.z, gone, nullptr);
        EXPECT_NE(gone.pObject, static_cast<void*>(pLamp));
        SpacesPort()->RemoveRemoteThing(31, true);
        TheSpaceMan()->CloseRemoteSpace();
        SceneLocation() = home;
        pScene->Render(0);
    }

    // A script's ChatSay to the main frame is the frame's message 1267, which stores the own
    // actor's soul name.
    {
        const std::filesystem::path say = base.Path() / "say.uni";
        { std::ofstream(say) << "FUNCTION SayTo(w)\nRETURN ChatSay(w, \"hello\", TRUE)\n"; }
        ASSERT_GT(TheAkasha()->ImportSourceFile(say, false, false, false), 0u);
        RegDeleteValue("Owner", "OwnerSoul");
        CPoly frame = CPoly::Pointer(MainFrameWindow.load(), 0);
        CPoly answer;
        SimCallFunction(Symbols.Add("SayTo"), answer, 1, &frame, CurrentRuntimeThread());
        EXPECT_EQ(answer.Tag(), kPolyBool);
        EXPECT_NE(answer.Word(), 0u) << "the frame took it";
        EXPECT_NE(RegGetString("Owner", "OwnerSoul", "unset"), "unset");
        CPoly other = CPoly::Pointer(MainFrameWindow.load() + 1, 0);
        SimCallFunction(Symbols.Add("SayTo"), answer, 1, &other, CurrentRuntimeThread());
        EXPECT_EQ(answer.Word(), 0u) << "no window takes it";
    }

    // The studio's soul choice asked for by a script through UIStdDialog: only while the studio
    // is open; the soul list's entry chosen (a soul class of the shipped scripts) becomes the
    // studio actor's soul, the preview is rebuilt from the owner's template file, and the script
    // gets -1 as from the other dialogs that answer nothing.
    {
        { std::ofstream(base.Path() / "home" / "__SoulList.txt") << "Mark\r\nBox\n"; }
        const std::filesystem::path soul = base.Path() / "soul.uni";
        // 19: the studio's soul editor.
        { std::ofstream(soul) << "FUNCTION ChooseSoul()\nRETURN UIStdDialog(19)\n"; }
        ASSERT_GT(TheAkasha()->ImportSourceFile(soul, false, false, false), 0u);
        std::vector<std::string> listed;
        int nShown = 0;
        CModalDlgWnd* pAnswered = nullptr;
        wxTimer answerSoul;
        answerSoul.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CModalDlgWnd* pDlg = ShownModal();
            if (!pDlg || pDlg == pAnswered) return;
            pAnswered = pDlg;
            ++nShown;
            wxListBox* pList = nullptr;
            for (wxWindow* pChild : pDlg->Client()->GetChildren())
                if (auto* p = dynamic_cast<wxListBox*>(pChild)) pList = p;
            if (!pList) {
                toolkittest::ClickButton(*pDlg, wxID_CANCEL);
                return;
            }
            for (unsigned n = 0; n < pList->GetCount(); ++n)
                listed.push_back(pList->GetString(n).utf8_string());
            pList->SetSelection(pList->FindString("Box"));
            toolkittest::ClickButton(*pDlg, wxID_OK);
        });
        answerSoul.Start(50);
        auto choose = [] {
            CPoly chosen;
            SimCallFunction(Symbols.Add("ChooseSoul"), chosen, 0, nullptr, CurrentRuntimeThread());
            return chosen;
        };
        EXPECT_EQ(choose(), CPoly::Int(-1));
        EXPECT_EQ(nShown, 0) << "without the studio no dialog";
        const std::string strEnter = "EnterActorStudio(TRUE)";
        EXPECT_TRUE(ExecString(strEnter.c_str(), uint32_t(strEnter.size() + 1), result));
        ASSERT_TRUE(ActorsPort()->StudioOpen());
        CActor* pPreview = StudioState().pPreview.get();
        ASSERT_NE(pPreview, nullptr);
        const std::shared_ptr<const CTemplate> pBefore =
            ActorsPort()->ActorTemplates(pPreview)->m_pCurrent;
        ASSERT_NE(pBefore, nullptr);
        EXPECT_EQ(choose(), CPoly::Int(-1));
        answerSoul.Stop();
        EXPECT_EQ(nShown, 1);
        EXPECT_EQ(listed, (std::vector<std::string>{"Mark", "Box"}));
        EXPECT_EQ(StudioState().strSoul, "Box");
        const std::shared_ptr<const CTemplate> pAfter =
            ActorsPort()->ActorTemplates(pPreview)->m_pCurrent;
        ASSERT_NE(pAfter, nullptr);
        EXPECT_NE(pAfter, pBefore) << "the preview rebuilt from the owner's template file";
        EXPECT_EQ(pAfter->m_nName, pBefore->m_nName);
        ASSERT_EQ(pAfter->Arrays().parts.size(), pBefore->Arrays().parts.size());
        for (size_t i = 0; i < pAfter->Arrays().parts.size(); ++i)
            EXPECT_EQ(pAfter->Arrays().parts[i].nName, pBefore->Arrays().parts[i].nName);
        const std::string strLeave = "EnterActorStudio(FALSE)";
        EXPECT_TRUE(ExecString(strLeave.c_str(), uint32_t(strLeave.size() + 1), result));
        EXPECT_FALSE(ActorsPort()->StudioOpen());
    }

    // The transfer monitor opened by its script function through the shell's tool windows shows
    // a peer's transfer as the transfer server registers it; the job chosen in that peer's popup
    // opens its progress dialog over the monitor, following the job.
    {
        XferJob* pJob = NewXferJob();
        pJob->m_nDirection = 1;
        pJob->m_strUser = "Ann";
        pJob->m_strFile = "photo.jpg";
        pJob->m_nTotal = 1000;
        pJob->m_nDone = 250;
        // The server's own reference, besides the list's.
        pJob->m_nRefs.fetch_add(1);
        AddXFServerJob(pJob);
        const std::string strOpen = "UIXferMon(TRUE)";
        EXPECT_TRUE(ExecString(strOpen.c_str(), uint32_t(strOpen.size() + 1), result));
        EXPECT_TRUE(RunUntil([] { return XferMonitor() && XferMonitor()->IsShownOnScreen(); }));
        ASSERT_NE(XferMonitor(), nullptr);
        EXPECT_TRUE(ShellPort()->ToolWndIsOpen(EUIToolWnd::XferMon));
        CXferMonView& view = *XferMonitor()->View();
        ASSERT_EQ(view.Model().Nodes().size(), 1u);
        XferMonNode& node = *view.Model().Nodes()[0];
        EXPECT_EQ(node.m_strName, "Ann");
        ASSERT_EQ(node.m_items.size(), 1u);
        XferMonItem& item = *node.m_items.front();
        view.Refresh();
        view.Update();
        EXPECT_TRUE(RunUntil([&] { return node.m_rcHit.nLeft < node.m_rcHit.nRight; }));
        bool bChosen = false;
        wxTimer menu;
        menu.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!bChosen)
                bChosen = ClickShownPopupRow([](const COwnerDrawMenu::CRow& row) {
                    return !row.bSeparator && row.nCommand != 0;
                });
        });
        menu.Start(50);
        // A click on the peer's name as last painted.
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition({(node.m_rcHit.nLeft + node.m_rcHit.nRight) / 2,
                        (node.m_rcHit.nTop + node.m_rcHit.nBottom) / 2});
        up.SetEventObject(&view);
        view.GetEventHandler()->ProcessEvent(up);
        EXPECT_TRUE(RunUntil([&] { return bChosen; }));
        menu.Stop();
        EXPECT_NE(item.m_pProgress, nullptr) << "no progress window opened";
        EXPECT_TRUE(pJob->HasProgressWindow());
        // The job's dialog on screen, owned by the monitor, its bar at the job's part done.
        CveltoDialog* pProgress = nullptr;
        EXPECT_TRUE(RunUntil([&] {
            for (wxWindow* pTop : wxTopLevelWindows)
                if (auto* pDlg = dynamic_cast<CveltoDialog*>(pTop);
                    pDlg && pDlg->GetParent() == XferMonitor() && pDlg->IsShownOnScreen())
                    pProgress = pDlg;
            return pProgress != nullptr;
        }));
        ASSERT_NE(pProgress, nullptr);
        wxGauge* pBar = nullptr;
        std::function<void(wxWindow*)> findBar = [&](wxWindow* pWindow) {
            for (wxWindow* pChild : pWindow->GetChildren()) {
                if (auto* p = dynamic_cast<wxGauge*>(pChild)) pBar = p;
                findBar(pChild);
            }
        };
        findBar(pProgress);
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(pBar->GetRange(), 1000);
        EXPECT_EQ(pBar->GetValue(), 250);
        pJob->m_nDone = 600;
        pJob->CallProgressWindow();
        EXPECT_TRUE(RunUntil([&] { return pBar->GetValue() == 600; })) << pBar->GetValue();
        // The monitor closed by the same function closes the dialog and lets the job go.
        const std::string strClose = "UIXferMon(FALSE)";
        EXPECT_TRUE(ExecString(strClose.c_str(), uint32_t(strClose.size() + 1), result));
        EXPECT_EQ(XferMonitor(), nullptr);
        // The monitor's items, and with them the dialog, go with its window once the loop runs.
        EXPECT_TRUE(RunUntil([&] { return !pJob->HasProgressWindow(); }));
        EXPECT_TRUE(RunUntil([&] { return pJob->m_nRefs.load() == 2; }))
            << pJob->m_nRefs.load() << ": not only the list's and the server's";
        DelXFServerJob(pJob);
        ReleaseXferJob(pJob);
    }

    // The Go menu's address item: the address dialog answered with a page of the base folder,
    // which opens in browser mode through the frame's address handling.
    const std::filesystem::path page = base.Path() / "home" / "HTML" / "went.htm";
    std::filesystem::create_directories(page.parent_path());
    { std::ofstream(page) << "<html><head><title>Went there</title></head></html>"; }
    std::vector<uint32_t> shown;
    wxTimer dialogs;
    dialogs.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CModalDlgWnd* pDlg = toolkittest::ShownDialog(kOpenPageTemplate)) {
            shown.push_back(kOpenPageTemplate);
            pDlg->SetText(kIdOpenPageEdit, page.string());
            toolkittest::ClickButton(*pDlg, wxID_OK);
        }
        for (uint32_t nTemplate : {kRoomCleanupTemplate, kAppAboutTemplate})
            if (CModalDlgWnd* pDlg = toolkittest::ShownDialog(nTemplate)) {
                shown.push_back(nTemplate);
                toolkittest::ClickButton(*pDlg,
                                         nTemplate == kAppAboutTemplate ? wxID_OK : wxID_CANCEL);
            }
        // The shipped about page in the HTML dialog (0 here), closed as by its close box.
        for (wxWindow* pTop : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<wxDialog*>(pTop);
                pDlg && pDlg->IsModal() && !dynamic_cast<CModalDlgWnd*>(pDlg)) {
                shown.push_back(0);
                pDlg->Close();
                break;
            }
    });
    dialogs.Start(50);
    const std::string strGo = "__MainMenuHandler(" + std::to_string(kCmdFileOpen) + ", NIL, 2)";
    EXPECT_TRUE(ExecString(strGo.c_str(), uint32_t(strGo.size() + 1), result));
    EXPECT_TRUE(RunUntil([&] { return pHtml->Title() == "Went there"; })) << pHtml->Title();
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser);
    EXPECT_EQ(LastAddress(), page.string());
    // A script runs the same command, the room's clean-up and the about dialog by their ids.
    for (uint32_t nCmd : {kCmdFileOpen, kCmdRoomCleanup, kCmdAboutPage, kCmdAppAbout}) {
        const std::string strRun = "UIExecMenuCmd(" + std::to_string(nCmd) + ")";
        EXPECT_TRUE(ExecString(strRun.c_str(), uint32_t(strRun.size() + 1), result)) << nCmd;
    }
    EXPECT_TRUE(RunUntil([&] { return shown.size() >= 5; }));
    dialogs.Stop();
    EXPECT_EQ(shown, (std::vector<uint32_t>{kOpenPageTemplate, kOpenPageTemplate,
                                            kRoomCleanupTemplate, 0, kAppAboutTemplate}));
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeRoom) << "the clean-up is the room's";

    // A script's e-mail program is the one of the settings, started with its arguments.
    const std::filesystem::path out = base.Path() / "mail-args.txt";
    const std::filesystem::path mailer = base.Path() / "mailer.sh";
    {
        std::ofstream(mailer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << out.string()
                              << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string()
                              << "\"\n";
    }
    std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    RegPutString("Settings", "EmailClient", mailer.string() + " --to ann");
    // APP_EMAIL.
    const std::string strMail = "ExecApp(1)";
    ASSERT_TRUE(ExecString(strMail.c_str(), uint32_t(strMail.size() + 1), result));
    EXPECT_EQ(result.Tag(), kPolyBool);
    EXPECT_NE(result.Word(), 0u) << "started";
    EXPECT_TRUE(RunUntil([&] { return std::filesystem::exists(out); }));
    std::ifstream args(out);
    std::string strArgs((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strArgs, "--to\nann\n");

    // Video in the house: the right pane shows the video view, whose own area shows the test
    // camera's live picture; its send button arms the snapshot, which shows as the own picture.
    ::setenv("TESSARAND_TEST_CAMERA", "320x240@30", 1);
    RegPutString("Communication", "Video", "1");
    RegPutString("Communication", "VideoSnapFolder", (base.Path() / "snaps").string());
    VideoReadSettings();
    wxWindow* pVideo = pWnd->VideoPane();
    ASSERT_NE(pVideo, nullptr);
    EXPECT_NE(VideoView(), nullptr) << "the pane is the program's video view";
    EXPECT_FALSE(pVideo->IsShown());
    EXPECT_EQ(VideoStart(), 1);
    EXPECT_TRUE(pVideo->IsShown());
    EXPECT_GE(pVideo->GetClientSize().x, 300);
    EXPECT_EQ(ChosenCaptureDevice(), "Test pattern");
    // The pattern's bottom stripe inside the own area.
    auto stripePixels = [&] {
        const wxImage image = PaintVideoViewImage(pVideo);
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += image.GetRed(x, y) == platform::kTestPatternBottom[2] &&
                     image.GetGreen(x, y) == platform::kTestPatternBottom[1] &&
                     image.GetBlue(x, y) == platform::kTestPatternBottom[0];
        return n;
    };
    EXPECT_TRUE(RunUntil([&] { return stripePixels() > 1000; })) << stripePixels();
    auto* pSend = dynamic_cast<CSkinButton*>(pVideo->FindWindow(102));
    ASSERT_NE(pSend, nullptr);
    EXPECT_TRUE(pSend->IsShown());
    pSend->Click();
    EXPECT_TRUE(RunUntil([] { return SnapshotSendState().bSending; }));
    EXPECT_EQ(SnapshotSendState().nWidth, 320);
    ASSERT_NE(OwnVideoPicture(), nullptr);
    EXPECT_TRUE(OwnVideoPicture()->m_hDIB) << "decoded for the pane";
    EXPECT_TRUE(OwnVideoPicture()->m_bLarge);
    // The parts go to a visitor of the house, one per snapshot tick; a peer's picture in the
    // same parts becomes a captioned thumbnail of the pane.
    CSpaceRecord* pHouse = SceneLocation().pCurrentSpace;
    ASSERT_NE(pHouse, nullptr);
    const uint32_t dwVisitor = platform::MakeAddress(10, 0, 0, 7);
    const uint32_t dwPeer = platform::MakeAddress(10, 0, 0, 5);
    auto pVisitor = std::make_shared<spacestest::CVisSockRecorder>(5, dwVisitor);
    pVisitor->m_pSpace = pHouse;
    const int32_t nVisitor = TheSpaceMan()->AddVisitor(pHouse, pVisitor);
    ASSERT_GE(nVisitor, 0);
    // Offline nobody visits: the visitor stands for one who came while the owner is in.
    const bool bNoVisitors = NoVisitorsFlag();
    SetNoVisitorsFlag(false);
    for (int i = 0; i < 200 && SnapshotSendState().bSending; ++i) SnapshotTick();
    EXPECT_EQ(pVisitor->m_sent.size(), size_t(SnapshotSendState().nParts) + 1)
        << "header and parts";
    for (std::vector<uint8_t>& frame : pVisitor->m_sent) {
        wire::PutAddress(frame, 10, dwPeer);
        EXPECT_EQ(ReceiveVideoPicture(frame, nullptr), 1);
    }
    TheSpaceMan()->RemoveVisitor(pHouse, dwVisitor, nVisitor);
    SetNoVisitorsFlag(bNoVisitors);
    const VideoPicture* pPeer = FindVideoPicture(dwPeer);
    ASSERT_NE(pPeer, nullptr);
    EXPECT_TRUE(pPeer->m_hDIB);
    // A pane of the desktop's height leaves no row for thumbnails above the two pictures, nor
    // does the chat row below it: hidden, as the frame bar's chat button hides it.
    ASSERT_TRUE(ShellPort()->ChatPaneShown());
    EXPECT_TRUE(ShellPort()->ExecCommand(kCmdChatPane));
    EXPECT_FALSE(ShellPort()->ChatPaneShown());
    pWnd->SetSize(wxSize(pWnd->GetSize().x, 1000));
    ASSERT_TRUE(RunUntil([&] { return pPeer->m_bPlaced; }))
        << pVideo->GetClientSize().x << "x" << pVideo->GetClientSize().y;
    {
        const wxImage image = PaintVideoViewImage(pVideo);
        const CVideoRect& rc = pPeer->m_rcThumb;
        const uint32_t crBar = StyleColor(SC_VIDEOFRAME);
        // The caption bar above the thumbnail in the plain caption colour, then the picture.
        const int x = rc.nLeft + 2, y = rc.nTop - 1;
        EXPECT_EQ(uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 |
                      uint32_t(image.GetBlue(x, y)) << 16,
                  crBar);
        EXPECT_EQ(uint32_t(image.GetRed(rc.nLeft - 1, rc.nTop + 30)) |
                      uint32_t(image.GetGreen(rc.nLeft - 1, rc.nTop + 30)) << 8 |
                      uint32_t(image.GetBlue(rc.nLeft - 1, rc.nTop + 30)) << 16,
                  crBar)
            << "the frame down its left";
    }
    EXPECT_EQ(VideoStop(), 1);
    EXPECT_FALSE(pVideo->IsShown());
    ::unsetenv("TESSARAND_TEST_CAMERA");
    EXPECT_TRUE(ShellPort()->ExecCommand(kCmdChatPane));
    EXPECT_TRUE(ShellPort()->ChatPaneShown());
}

}  // namespace
