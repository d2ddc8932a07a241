// The view, screen and rendering functions of the house-and-visitor module over the real script
// system and the real scene with a small room of two regions, drawn into a 160 x 120 frame; the
// shell's view is a recording fake whose PaintView and BlitViewRect calls count the frames
// copied to the window.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/testing/SpacesPortFake.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhView.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

constexpr int32_t kW = 160;
constexpr int32_t kH = 120;

// Two regions side by side, each seeing only itself; the far wall faces the eye.
constexpr const char* kRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 200, 0, 0\nVERTEX C, 400, 0, 0\nVERTEX D, 400, 0, 400\n"
    "VERTEX E, 200, 0, 400\nVERTEX F, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX C2, 400, 250, 0\n"
    "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\n"
    "WALKAREA A, C, D, F\n"
    "REGION R1, A, B, E, F SEES R1\n"
    "REGION R2, B, C, D, E SEES R2\n"
    "WALL C2, A2 PAINT Stone NOSMAP\n"
    "FLOOR A, C, D, F PAINT Wood NOSMAP\n";

// The eye looks down at the middle of the far wall's foot: the upper half of the frame shows
// the wall, the lower half the floor.
const CVector kEye{200, 125, 380};
const CVector kCorner{200, 0, 0};

class VhViewRowsTest : public spacestest::CVhRowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsTest::SetUp());
        m_strPath = m_folder.Write("box.rd", kRoom).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_env.m_pShell->m_fnUserActive = [] { return true; };
        // The view sets the rasteriser's projection, as the shell's does.
        m_env.m_pShell->m_fnSetProjectionFrustum = [](const std::array<double, 6>& f, int32_t) {
            TheSoftRenderer()->SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        };
        m_env.m_pActors->m_fnOwnerEyeCamera = [](COwnerEyeCamera& eye) {
            eye.m_vEye = kEye;
            eye.m_vTarget = kCorner;
            CameraTargetAndUp(eye.m_vEye, eye.m_vTarget, eye.m_vUp, 6.0);
            CMatrix m;
            LookAtMatrix(eye.m_vTarget, eye.m_vEye, eye.m_vUp, m);
            std::copy(std::begin(m.m), std::end(m.m), eye.m_afMatrix.begin());
            eye.m_adFrustum = g_adDefaultFrustum;
            return true;
        };
        SceneInit();
        m_hDIB = DIBCreate(kW, kH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        ASSERT_EQ(Scene().BuildRoom("Box"), 1) << m_env.m_trace.Text();
        SetMainTick(0);
        Scene().ApplyCamera();
        ASSERT_EQ(Room().m_nRegions, 2);
    }
    void TearDown() override {
        SetScreenUpdate(true);
        SceneExit();
        CVhRowsTest::TearDown();
    }

    CScene& Scene() { return *TheScene(); }
    CRoom& Room() { return *Scene().Room(); }
    CPoly Vec(float x, float y, float z) {
        std::array<float, 3>& v = m_vectors.emplace_back(std::array<float, 3>{x, y, z});
        return CPoly::Vector(v.data());
    }
    static std::vector<int32_t> Ints(const CPoly& arr) {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < arr.Head()->m_nCount; ++i)
            out.push_back(arr.Head()->m_pElements[i].IntValue());
        return out;
    }
    // The frames copied to the window since the last call: "PaintView" or "BlitViewRect".
    std::vector<std::string> Copies() {
        std::vector<std::string> calls;
        for (const std::string& s : m_env.m_pShell->m_rec.TakeCalls())
            if (s.rfind("PaintView", 0) == 0 || s.rfind("BlitViewRect", 0) == 0)
                calls.push_back(s);
        return calls;
    }
    std::vector<uint8_t> Pixels() const {
        const uint8_t* p = DIBBits(m_hDIB.Lock());
        return std::vector<uint8_t>(p, p + DIBRowBytes(kW, 16) * kH);
    }
    uint8_t* PixelAt(int32_t x, int32_t nRowFromBottom) {
        return DIBBits(m_hDIB.Lock()) + DIBRowBytes(kW, 16) * size_t(nRowFromBottom) + 2 * x;
    }
    static std::array<uint8_t, 32> Bits(std::initializer_list<int> bits) {
        std::array<uint8_t, 32> set{};
        for (int n : bits) set[size_t(n / 8)] |= uint8_t(1u << (n % 8));
        return set;
    }

    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"vhview"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    toolkittest::CProblemDlgFake m_problems;
    DIBHandle m_hDIB;
    std::deque<std::array<float, 3>> m_vectors;
};

TEST_F(VhViewRowsTest, RenderRedrawsInFullOrOnlyWhatChanged) {
    Sys("Render");
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
    const std::vector<uint8_t> frame = Pixels();
    // Nothing dirty: the background is drawn again, and the frame stays as it was.
    Sys("Render", {CPoly::Bool(0)});
    EXPECT_EQ(Pixels(), frame);
    EXPECT_FALSE(SceneState().bRedrawNeeded);
}

TEST_F(VhViewRowsTest, ScreenGreyHalvesEveryChannelOnceWhateverTheLevel) {
    Sys("Render");
    Copies();
    for (auto [nLevel, nExpected] : {std::pair{99, 0x7BEF}, std::pair{-5, 0x39E7}}) {
        if (nLevel == 99) dib::Put16(PixelAt(5, 7), 0xFFFF);
        Sys("ScreenGrey", {CPoly::Int(nLevel)});
        EXPECT_EQ(dib::Get16(PixelAt(5, 7)), nExpected) << nLevel;
        EXPECT_EQ(Copies(), std::vector<std::string>{"BlitViewRect 0 0 160 120"});
    }
}

TEST_F(VhViewRowsTest, FramesAreNotCopiedWhileTheScreenIsOff) {
    EXPECT_TRUE(IsBool(Sys("ScreenOn", {CPoly::Bool(0)}), true));
    EXPECT_TRUE(IsBool(Sys("ScreenOn", {CPoly::Int(1)}), false)) << "not TRUE: off";
    Sys("Render");
    SceneState().bRedrawNeeded = true;
    Sys("Render", {CPoly::Bool(0)});
    EXPECT_TRUE(Copies().empty());
    EXPECT_TRUE(IsBool(Sys("ScreenOn", {CPoly::Bool(1)}), false));
    Sys("Render");
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
}

TEST_F(VhViewRowsTest, UpdateDisplayRendersOnlyWhatIsMarkedAndNeverNested) {
    Sys("Render");
    Copies();
    Sys("UpdateDisplay");
    EXPECT_TRUE(Copies().empty()) << "nothing marked";
    SceneState().nTickNesting = 1;
    SceneState().bRedrawNeeded = true;
    Sys("UpdateDisplay");
    EXPECT_TRUE(Copies().empty()) << "a step under way";
    EXPECT_EQ(SceneState().nTickNesting, 1);
    SceneState().nTickNesting = 0;
    Sys("UpdateDisplay");
    EXPECT_EQ(SceneState().nTickNesting, 0);
    EXPECT_FALSE(SceneState().bRedrawNeeded);
    EXPECT_EQ(Copies().size(), 1u);
    Sys("UpdateDisplay");
    EXPECT_TRUE(Copies().empty()) << "the mark was cleared";
    // The owner moved: a full frame.
    m_env.m_pActors->m_bActorsFlagged = true;
    CSceneActor owner;
    int nOwner = 0;
    owner.m_pActor = reinterpret_cast<CActor*>(&nOwner);
    owner.m_bOwner = true;
    owner.m_bHasParts = true;
    m_env.m_pActors->m_fnSceneActors = [&] { return std::vector<CSceneActor>{owner}; };
    Sys("UpdateDisplay");
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
}

TEST_F(VhViewRowsTest, RegionsAndWhatTheySee) {
    EXPECT_EQ(Sys("FindRegion", {Vec(100, 0, 100)}).IntValue(), 0);
    EXPECT_EQ(Sys("FindRegion", {Vec(300, 0, 100)}).IntValue(), 1);
    EXPECT_EQ(Sys("FindRegion", {Vec(900, 0, 100)}).IntValue(), -1);
    CRegion& r0 = Room().m_pRegions[0];
    r0.SetSees(3);
    r0.SetSees(40);
    EXPECT_EQ(Ints(Sys("RegionGetSeeArr", {CPoly::Int(0)})), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(Ints(Sys("RegionGetSeeArr", {CPoly::Int(2)})).empty());
    EXPECT_TRUE(Ints(Sys("RegionGetSeeArr", {CPoly::Int(-1)})).empty());
}

TEST_F(VhViewRowsTest, SetRegSeeSingleAnswersThePreviousStateWithinTheRoomOnly) {
    Copies();
    EXPECT_TRUE(IsBool(Sys("SetRegSeeSingle", {CPoly::Int(0), CPoly::Int(1), CPoly::Bool(1),
                                               CPoly::Bool(0)}),
                       false));
    EXPECT_TRUE(Copies().empty()) << "no update asked";
    EXPECT_TRUE(Room().m_pRegions[0].SeesRegion(1));
    EXPECT_TRUE(IsBool(Sys("SetRegSeeSingle", {CPoly::Int(0), CPoly::Int(1), CPoly::Bool(0)}),
                       true));
    EXPECT_FALSE(Room().m_pRegions[0].SeesRegion(1));
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
    // Outside the room's regions or the 32 a set holds: FALSE and nothing changed.
    const uint32_t nBefore = Room().m_pRegions[1].m_auSees[0];
    for (auto [nReg, nSeen] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{1, 32},
                               std::pair{1, -1}, std::pair{100000, 1}}) {
        EXPECT_TRUE(IsBool(Sys("SetRegSeeSingle", {CPoly::Int(nReg), CPoly::Int(nSeen),
                                                   CPoly::Bool(1)}),
                           false))
            << nReg << " " << nSeen;
    }
    EXPECT_EQ(Room().m_pRegions[1].m_auSees[0], nBefore);
    EXPECT_TRUE(Copies().empty());
}

TEST_F(VhViewRowsTest, TheRegionsOfAViewFollowTheArgument) {
    const CVector vIn0{100, 100, 100}, vOutside{900, 100, 100};
    Room().m_pRegions[0].SetSees(1);
    struct Case {
        CPoly arg;
        CVector from;
        std::array<uint8_t, 32> expected;
    };
    const Case cases[] = {
        {Array({CPoly::Int(1), CPoly::Real(3.2), CPoly::Int(300)}), vIn0, Bits({1, 3})},
        {CPoly::Int(5), vIn0, Bits({5})},
        {CPoly::Int(-1), vOutside, Bits({0, 1})},
        {CPoly::Int(-2), vIn0, Bits({0, 1})},
        {CPoly::Int(-2), vOutside, Bits({0, 1})},
        {CPoly::Nil(), vIn0, Bits({0})},
        {CPoly::Int(-7), vOutside, Bits({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VhViewRegions(Room(), c.from, c.arg), c.expected) << c.arg.AsText();
}

TEST_F(VhViewRowsTest, RenderViewDrawsFromTheEyePointAndPutsTheViewBack) {
    Sys("Render");
    Copies();
    const std::vector<uint8_t> before = Pixels();
    const SceneView* pView = Scene().m_pCurCameraView;
    const bool bRoomCamera = Scene().m_bRoomCamera;
    // From outside every region, looking down at the floor: with a region set of none the
    // floor is not drawn; with -2 every region is.
    Sys("RenderView", {Vec(200, 125, 600), Vec(200, 0, 300), CPoly::Nil(), CPoly::Int(-7)});
    const std::vector<uint8_t> none = Pixels();
    Sys("RenderView", {Vec(200, 125, 600), Vec(200, 0, 300), CPoly::Nil(), CPoly::Int(-2)});
    EXPECT_EQ(Copies(), (std::vector<std::string>{"PaintView 0 0", "PaintView 0 0"}));
    EXPECT_NE(Pixels(), before) << "another eye point";
    EXPECT_NE(Pixels(), none) << "the floor's regions drawn";
    EXPECT_EQ(Scene().m_pCurCameraView, pView);
    EXPECT_EQ(Scene().m_bRoomCamera, bRoomCamera);
    const CVhCurrentView current = VhCurrentView();
    EXPECT_EQ(current.m_vEye.z, 600.0f);
    const CVector d{current.m_vTarget.x - 200, current.m_vTarget.y - 125,
                    current.m_vTarget.z - 600};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 6.0, 1e-3)
        << "the target 6 units from the eye";
    Sys("Render");
    EXPECT_EQ(Pixels(), before) << "the scene's own camera again";
}

TEST_F(VhViewRowsTest, RenderViewOnAnotherThreadReportsLine364) {
    const SysfuncRecord* pRecord = SysfuncLookupName("RenderView");
    ASSERT_NE(pRecord, nullptr);
    sysfunctest::CRecordedBoxes boxes;
    CPoly args[4] = {Vec(200, 125, 380), Vec(200, 125, 0), CPoly::Nil(), CPoly::Nil()};
    RuntimeThread& thread = CurrentRuntimeThread();
    int nLine = 0;
    std::string strFile;
    std::thread other([&] {
        try {
            pRecord->m_pHandler(thread, args, 4);
        } catch (const CScriptException& e) {
            nLine = e.Line();
            strFile = e.File();
        }
    });
    other.join();
    EXPECT_EQ(nLine, 364);
    EXPECT_EQ(strFile, "Vh_call");
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_EQ(boxes.m_texts[0], "Wrong Thread");
    EXPECT_TRUE(Copies().empty());
}

TEST_F(VhViewRowsTest, RenderViewMsgRendersWhenTheMainThreadRunsTheQueue) {
    const SysfuncRecord* pRecord = SysfuncLookupName("RenderViewMsg");
    ASSERT_NE(pRecord, nullptr);
    CPoly args[4] = {Vec(200, 125, 900), Vec(200, 125, 0), CPoly::Real(20.0), CPoly::Int(-1)};
    RuntimeThread& thread = CurrentRuntimeThread();
    std::atomic<bool> bDone{false};
    Copies();
    std::thread script([&] {
        pRecord->m_pHandler(thread, args, 4);
        bDone = true;
    });
    while (!bDone) platform::MainQueue().RunPending();
    script.join();
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
    EXPECT_EQ(VhCurrentView().m_vEye.z, 900.0f);
    // Sent on the main thread itself: handled at once, nothing left in the queue.
    Sys("RenderViewMsg", {Vec(200, 125, 700), Vec(200, 0, 0)});
    EXPECT_EQ(Copies(), std::vector<std::string>{"PaintView 0 0"});
    EXPECT_EQ(platform::MainQueue().RunPending(), 0u);
}

// A script thread drawing and freeing textures, and drawing into one through a texture DC,
// while the main thread draws and gives that texture new pixels between frames: each row waits
// for the main thread, so the rasteriser never reads a texture the script frees under it and the
// script never draws into pixels the main thread freed.
TEST_F(VhViewRowsTest, ScriptThreadsDrawAndFreeTexturesOnTheMainThread) {
    const SysfuncRecord* pRender = SysfuncLookupName("Render");
    const SysfuncRecord* pReplace = SysfuncLookupName("TexReplace");
    const SysfuncRecord* pRelease = SysfuncLookupName("TexRelease");
    const SysfuncRecord* pCreateDC = SysfuncLookupName("TexCreateDC");
    const SysfuncRecord* pRectangle = SysfuncLookupName("Rectangle");
    const SysfuncRecord* pTextOut = SysfuncLookupName("TextOut");
    const SysfuncRecord* pWidth = SysfuncLookupName("GetTexWidth");
    const SysfuncRecord* pDeleteDC = SysfuncLookupName("TexDeleteDC");
    ASSERT_TRUE(pRender && pReplace && pRelease && pCreateDC && pRectangle && pTextOut &&
                pWidth && pDeleteDC);
    RuntimeThread& thread = CurrentRuntimeThread();
    const int32_t nSlot = TheTexMan()->CreateBlankTex(8, 8, "scripttex");
    ASSERT_GE(nSlot, 0);
    const int32_t nDrawn = TheTexMan()->CreateBlankTex(8, 8, "drawntex");
    ASSERT_GE(nDrawn, 0);
    auto newPixels = [&](int32_t nSize) {
        DIBHandle hDIB = DIBCreate(nSize, nSize, 8);
        return TheTexMan()->ReplaceDibTex(nDrawn, hDIB);
    };
    ASSERT_TRUE(newPixels(64));
    CPoly name = sim::NewStringCopy(thread, "nosuchpicture", 13);
    CPoly text = sim::NewStringCopy(thread, "Hello", 5);
    std::atomic<int> nRounds{0}, nFailures{0};
    std::atomic<bool> bStop{false}, bDone{false};
    std::vector<int32_t> widths;
    std::thread script([&] {
        while (!bStop) try {
            CPoly full[1] = {CPoly::Bool(1)};
            pRender->m_pHandler(thread, full, 1);
            CPoly replace[2] = {CPoly::Int(nSlot), name};
            pReplace->m_pHandler(thread, replace, 2);
            CPoly release[2] = {CPoly::Int(nSlot), CPoly::Bool(1)};
            pRelease->m_pHandler(thread, release, 2);
            CPoly drawn[1] = {CPoly::Int(nDrawn)};
            CPoly dc = pCreateDC->m_pHandler(thread, drawn, 1);
            CPoly rect[5] = {dc, CPoly::Int(0), CPoly::Int(0), CPoly::Int(64), CPoly::Int(64)};
            for (int i = 0; i < 20; ++i) pRectangle->m_pHandler(thread, rect, 5);
            CPoly out[4] = {dc, CPoly::Int(2), CPoly::Int(2), text};
            pTextOut->m_pHandler(thread, out, 4);
            widths.push_back(pWidth->m_pHandler(thread, drawn, 1).IntValue());
            pDeleteDC->m_pHandler(thread, &dc, 1);
            ++nRounds;
        } catch (...) {
            ++nFailures;
        }
        bDone = true;
    });
    // Until the main thread runs its queue, the script's first row waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nRounds.load(), 0);
    for (int i = 0; i < 200; ++i) {
        Scene().Render(i % 2);
        platform::MainQueue().RunPending();
        // The pixels the script's DC draws into are freed and made anew.
        for (int j = 0; j < 4; ++j) ASSERT_TRUE(newPixels(j % 2 ? 64 : 32));
    }
    bStop = true;
    while (!bDone) platform::MainQueue().RunPending();
    script.join();
    EXPECT_GT(nRounds.load(), 0);
    EXPECT_EQ(nFailures.load(), 0);
    for (int32_t nWidth : widths) EXPECT_TRUE(nWidth == 32 || nWidth == 64) << nWidth;
}

TEST_F(VhViewRowsTest, ScreenToSceneFillsWhatTheArrayHolds) {
    Sys("Render");
    // The top rows show the far wall, the bottom rows the floor.
    CPoly three = Array({CPoly::Int(7), CPoly::Int(7), CPoly::Int(7)});
    EXPECT_TRUE(IsBool(Sys("ScreenToScene", {CPoly::Int(80), CPoly::Int(10), three}), false));
    EXPECT_EQ(Ints(three), (std::vector<int32_t>{7, 7, 7}));

    CPoly five = Array(std::vector<CPoly>(5, CPoly::Int(-9)));
    ASSERT_TRUE(IsBool(Sys("ScreenToScene", {CPoly::Int(80), CPoly::Int(110), five}), true));
    const CPoly* p = five.Head()->m_pElements;
    EXPECT_EQ(p[0].IntValue(), kPickFloor);
    EXPECT_EQ(p[1].Tag(), uint32_t(kPolyReal));
    EXPECT_NEAR(p[2].RealValue(), 0.0, 1e-3) << "on the floor";
    EXPECT_EQ(p[4].Tag(), uint32_t(kPolyInt));

    CPoly seven = Array(std::vector<CPoly>(7, CPoly::Int(-9)));
    ASSERT_TRUE(IsBool(Sys("ScreenToScene", {CPoly::Real(80.4), CPoly::Int(10), seven}), true));
    p = seven.Head()->m_pElements;
    EXPECT_EQ(p[0].IntValue(), kPickWall);
    EXPECT_NEAR(p[3].RealValue(), 0.0, 1e-2) << "the far wall lies at z 0";
    EXPECT_EQ(p[5].Tag(), uint32_t(kPolyPointer));
    EXPECT_EQ(p[5].PtrClass(), 0u);
    EXPECT_EQ(p[6].Tag(), uint32_t(kPolyInt));
}

TEST_F(VhViewRowsTest, AWallsFacingIsInWholeDegrees) {
    // Direction components of walls facing 0, 90 and 359.6 degrees by the formula.
    auto dir = [](double dDegrees) {
        const double a = 6.283185307179586 - dDegrees / 57.29577951308232;
        return std::pair{float(std::sin(a)), float(std::cos(a))};
    };
    struct Case {
        double dDegrees;
        int32_t nExpected;
    };
    for (const Case& c : {Case{0.0, 0}, Case{90.0, 90}, Case{359.6, 360}, Case{180.4, 180},
                          Case{270.0, 270}}) {
        const auto [fDX, fDZ] = dir(c.dDegrees);
        EXPECT_EQ(VhWallFacing(fDX, fDZ), c.nExpected) << c.dDegrees;
    }
    CWall wall;
    const auto [fDX, fDZ] = dir(90.0);
    wall.m_fDX = fDX;
    wall.m_fDZ = fDZ;
    CScenePickResult pick;
    pick.nKind = kPickWall;
    pick.pObject = &wall;
    pick.nIndex = 4;
    CPoly seven = Array(std::vector<CPoly>(7, CPoly::Nil()));
    ASSERT_TRUE(VhFillPick(CurrentRuntimeThread(), pick, seven));
    EXPECT_EQ(seven.Head()->m_pElements[6].IntValue(), 90);
    EXPECT_EQ(seven.Head()->m_pElements[4].IntValue(), 4);
    // An actor's object as class ACTOR, without one a null pointer of that class.
    pick.nKind = kPickActor;
    pick.pObject = nullptr;
    CPoly six = Array(std::vector<CPoly>(6, CPoly::Nil()));
    ASSERT_TRUE(VhFillPick(CurrentRuntimeThread(), pick, six));
    EXPECT_EQ(six.Head()->m_pElements[5], CPoly::Pointer(0, kAtomActor));
}

TEST_F(VhViewRowsTest, TheRowsWithoutEffectAnswerTheirFixedValues) {
    Copies();
    const std::vector<uint8_t> before = Pixels();
    EXPECT_TRUE(Sys("SetViewOpt", {CPoly::Int(2)}).IsNil());
    EXPECT_TRUE(IsBool(Sys("ScreenToggleRes"), false));
    EXPECT_TRUE(IsBool(Sys("ScreenToggleSize"), false));
    EXPECT_EQ(Sys("SetNonTessaHook", {CPoly::Symbol(Symbols.Add("F"))}), CPoly::Symbol(0));
    EXPECT_EQ(SysfuncLookupName("SetNonTessaHook")->m_nClass, 0x20);
    EXPECT_TRUE(Sys("RenderCamTex", {CPoly::Int(1), CPoly::Int(2)}).IsNil());
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(Pixels(), before);
}

}  // namespace

namespace {

// The three families' rows: each registered with its argument counts, and only the two that
// execute code carry the capability bit.
TEST_F(VhViewRowsTest, TheViewOwnerAndActorRowsAreRegistered) {
    struct Case {
        const char* pszName;
        int nMin, nMax;
    };
    const Case cases[] = {
        {"SetViewOpt", 1, 1}, {"ScreenToggleRes", 0, 0}, {"ScreenToggleSize", 0, 0},
        {"SetNonTessaHook", 1, 1}, {"Render", 0, 1}, {"ScreenGrey", 0, 1}, {"ScreenOn", 1, 1},
        {"UpdateDisplay", 0, 0}, {"RenderView", 2, 4}, {"RenderViewMsg", 2, 4},
        {"RenderCamTex", 2, 2}, {"FindRegion", 1, 1}, {"RegionGetSeeArr", 1, 1},
        {"SetFrustum", 6, 6}, {"SetRegSeeSingle", 3, 4}, {"ScreenToScene", 3, 3},
        {"OwnerWalkTo", 0, 3}, {"OwnerSetDir", 1, 2}, {"OwnerSyncPos", 0, 1},
        {"OwnerSyncSize", 0, 0}, {"OwnerSetExpr", 1, 1}, {"OwnerInteract", 1, 2},
        {"OwnerFurnInteract", 2, 2}, {"OwnerSetHeight", 1, 2}, {"OwnerSetTurnAngle", 1, 1},
        {"OwnerSetClimb", 1, 1}, {"OwnerPutAtPos", 2, 5}, {"OwnerGetInput", 0, 0},
        {"OwnerSay", 1, 1}, {"OwnerWhisper", 1, 2}, {"OwnerGetActor", 0, 0},
        {"OwnerSetNickName", 0, 1}, {"OwnerZombie", 0, 1}, {"OwnerSetPosture", 1, 1},
        {"OwnerSetPostureFromFile", 1, 1}, {"ActorGet", 1, 1}, {"ActorGetName", 1, 1},
        {"ActorGetOutName", 1, 1}, {"ActorNameToFull", 0, 2}, {"ActorNameFromFull", 1, 1},
        {"ActorSay", 2, 4}, {"ActorShout", 2, 3}, {"ActorMute", 1, 2}, {"ActorSetVis", 2, 3},
        {"ActorSetChunkVis", 2, 3}, {"ActorGetVis", 1, 1}, {"ActorSetOpa", 2, 3},
        {"ActorSetTalkColor", 2, 3}, {"ActorGetExpr", 1, 1}, {"ActorSetExpr", 2, 2},
        {"ActorSetBalRoot", 2, 2}, {"ActorRegion", 1, 1}, {"ActorSelect", 2, 2},
        {"ActorHeadArea", 1, 1}, {"ActorSetSP", 3, 5}, {"GetClickedSP", 1, 1},
        {"ActorSetDir", 2, 3}, {"ActorSetPhase", 3, 3},
    };
    EXPECT_EQ(std::size(cases), 58u);
    for (const Case& c : cases) {
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_NE(pRecord, nullptr) << c.pszName;
        EXPECT_EQ(pRecord->m_nMinArgs, c.nMin) << c.pszName;
        EXPECT_EQ(pRecord->m_nMaxArgs, c.nMax) << c.pszName;
        const bool bExecutes = std::string(c.pszName) == "SetNonTessaHook" ||
                               std::string(c.pszName) == "OwnerZombie";
        EXPECT_EQ(pRecord->m_nClass, bExecutes ? 0x20 : 0) << c.pszName;
    }
}

}  // namespace
