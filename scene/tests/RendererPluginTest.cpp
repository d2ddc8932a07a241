// The renderer plug-in's binding against the recording plug-in built beside the tests: all or
// none of the exports, the settings and messages of a plug-in that cannot serve, the view's
// start, the view-transform replacement, the scene port's plug-in answers, balloons as text
// objects and the chunks left to the plug-in.
#include "scene/plugin/RendererBinding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ports/ScenePort.h"
#include "base/image/Dib.h"
#include "base/image/DibTools.h"
#include "base/settings/Registry.h"
#include "geometry/Matrix.h"
#include "platform/threads/Clock.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/SpriteSet.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/MockRenderer.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using mockrenderer::AskFor;
using mockrenderer::CMockCalls;
using mockrenderer::Mock;

// Fixture for tests that bind the recording plug-in. The binding is reached through free
// functions, so it outlives a test body unless it is undone. Each test gets its own registry scope
// and dialog fake, and both still exist when TearDown runs, because members are destroyed after
// it.
class RendererPluginTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test body early, so a bound plug-in does not leak into
    // the next test. Many tests have already unbound by then or never bound at all, so unbinding
    // with nothing bound has to be harmless.
    void TearDown() override { UnbindRendererPlugin(); }
    testsupport::CRegistryScope m_registry;
    toolkittest::CProblemDlgFake m_dialogs;
};

TEST_F(RendererPluginTest, TheCompletePluginBindsAndIsInUse) {
    // The recorder is made before the bind, so a plug-in function called during binding would show
    // up in the last check of this test.
    CMockCalls calls(Mock("complete"));
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    ASSERT_NE(RendererPlugin(), nullptr);
    // Every entry, the seven never called included, is the plug-in's.
    int nBound = 0;
    // The walk hands each pointer to the visitor by reference. Working on a copy keeps the bound
    // table out of its reach.
    CRendererExports exports = *RendererPlugin();
    // Adds 1 for each pointer that is not null, so a single unbound entry leaves the sum one short
    // of kRendererExportCount.
    ForEachRendererExport(exports, [&nBound](auto& p, const char*) { nBound += p != nullptr; });
    EXPECT_EQ(nBound, kRendererExportCount);
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "1");
    EXPECT_TRUE(m_dialogs.TakeCalls().empty());
    EXPECT_TRUE(calls.Take().empty()) << "binding calls nothing";
}

TEST_F(RendererPluginTest, APluginThatCannotServeIsRefusedOnceAndSwitchedOff) {
    struct Case {
        const char* pszName;
        fs::path folder;
    };
    // Four ways to the same refusal, with the same message and the same setting afterwards. AskFor
    // runs at the head of each round because the round before has left ExtRender2 at "0"; without
    // it the later cases would be skipped silently instead of refused.
    for (const Case& c : std::initializer_list<Case>{
             {"MockRaster.so", Mock("without-setsize")},
             {"Missing.so", Mock("complete")},
             // Only the plug-in folder: a name that leaves it is no file there.
             {"../mock-complete/MockRaster.so", Mock("without-setsize")},
             {"", Mock("complete")}}) {
        SCOPED_TRACE(c.pszName);
        AskFor(c.pszName);
        EXPECT_FALSE(BindRendererPlugin(c.folder));
        EXPECT_EQ(RendererPlugin(), nullptr);
        EXPECT_EQ(m_dialogs.TakeCalls(), Lines{"InfoDlg 155 null null null null"});
        // The refusal is remembered in the setting, not in the program's memory. That is what
        // makes the second bind below return false without a dialog.
        EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "0");
        // Switched off: the next start neither tries nor speaks.
        EXPECT_FALSE(BindRendererPlugin(c.folder));
        // The TakeCalls above has emptied the list, so this sees just what the second bind did.
        EXPECT_TRUE(m_dialogs.TakeCalls().empty());
    }
}

TEST_F(RendererPluginTest, NoPluginAskedForMeansNoneTriedAndNothingSaid) {
    // An empty value, "0" and a word such as "yes" all count as switched off. The last shows that
    // a non-empty value is not enough to ask for a plug-in.
    for (const char* pszUse : {"", "0", "yes"}) {
        RegPutProductString("Settings", "ExtRender2", pszUse);
        // The file named here is the one that binds in the first test, from the same folder. The
        // false result therefore comes from ExtRender2 alone and not from a failed load.
        RegPutProductString("Settings", "ExtRenderToUse2", "MockRaster.so");
        EXPECT_FALSE(BindRendererPlugin(Mock("complete")));
        EXPECT_EQ(RendererPlugin(), nullptr);
        EXPECT_TRUE(m_dialogs.TakeCalls().empty());
    }
}

TEST_F(RendererPluginTest, TheViewsStartHandsTheBlockAndTakesTheProjection) {
    CMockCalls calls(Mock("complete"));
    struct Case {
        const char* pszTex;   // null: not set
        const char* pszNoFilter;
        const char* pszExpect;
    };
    // The order of the cases matters, because the registry scope spans the whole test and a value
    // put in one round stays for the next. The round with nothing set must come first, and the
    // third has to overwrite both values of the second. "64" replaces the default 5000, while
    // "lots" is no number and gives 5000 again.
    for (const Case& c : std::initializer_list<Case>{
             {nullptr, nullptr, "Init 2a 5000 2500 0 0 callbacks 12"},
             {"64", "1", "Init 2a 64 2500 0 1 callbacks 12"},
             {"lots", "0", "Init 2a 5000 2500 0 0 callbacks 12"}}) {
        SCOPED_TRACE(c.pszExpect);
        if (c.pszTex) RegPutProductString("Settings", "MaxNumDynTex", c.pszTex);
        if (c.pszNoFilter) RegPutProductString("Settings", "NoFilter", c.pszNoFilter);
        AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
        std::array<float, 4> projection{};
        // The log prints the first argument in hexadecimal, 0x2a as "2a". The function passed here
        // is one of the 12 callbacks counted; the failing start below passes null in its place and
        // the count is 11.
        ASSERT_TRUE(StartRendererView(0x2a, [](void*, float*) { return 0; }, projection));
        // The projection is fetched after Init has succeeded, as a second call, and its four
        // numbers are copied to the caller's array.
        EXPECT_EQ(calls.Take(), (Lines{c.pszExpect, "GetProjection"}));
        EXPECT_EQ(projection, (std::array<float, 4>{1.5f, 900.0f, 0.75f, 1.25f}));
        // Unbinding inside the loop lets the next round bind and start afresh with its own
        // settings. Exit is sent because this plug-in was started; a plug-in that was bound but
        // not started is let go without it, as the view-transform test shows.
        UnbindRendererPlugin();
        EXPECT_EQ(calls.Take(), Lines{"Exit"}) << "a started plug-in is ended before unloading";
    }
}

TEST_F(RendererPluginTest, AFailedInitIsTracedReportedAndUnbinds) {
    roomstest::CTraceLogCapture trace;
    CMockCalls calls(Mock("init-fails"));
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("init-fails")));
    // Read after the bind and before the start, because the failing start itself creates the
    // software renderer. Read any later it would be true and prove nothing.
    const bool bHadSoftware = TheSoftRenderer() != nullptr;
    // Values the mock does not return, so that a start which wrote to the array before failing
    // would be noticed at the end.
    std::array<float, 4> projection{9, 9, 9, 9};
    EXPECT_FALSE(StartRendererView(1, nullptr, projection));
    EXPECT_NE(TheSoftRenderer(), nullptr) << "the view falls back to the software rasteriser";
    EXPECT_FALSE(bHadSoftware) << "the start made none while the plug-in was bound";
    // One line only: after the failed Init the plug-in is asked for no projection and gets no
    // Exit, although the start unbinds it.
    EXPECT_EQ(calls.Take(), Lines{"Init 1 5000 2500 0 0 callbacks 11"});
    EXPECT_TRUE(trace.Has("F InitExtRend\n"));
    EXPECT_EQ(RegGetProductString("Settings", "ExtRender2"), "0");
    // A failure at the start is reported with ProblemDlg and text 156, whereas a refused bind uses
    // InfoDlg and text 155. The setting goes to "0" in both cases.
    EXPECT_EQ(m_dialogs.TakeCalls(), Lines{"ProblemDlg 156 null null null null"});
    EXPECT_EQ(RendererPlugin(), nullptr);
    EXPECT_EQ(projection, (std::array<float, 4>{9, 9, 9, 9}));
    // Unbound: the software view transform again.
    CMatrix m;
    // The mock answers a view transform with 7 in every element, so any other first element shows
    // that the software calculation ran.
    LookAtMatrix(CVector{0, 0, 0}, CVector{0, 0, 1}, CVector{0, 1, 0}, m);
    EXPECT_NE(m.m[0], 7.0f);
}

TEST_F(RendererPluginTest, TheViewTransformIsThePluginsWhileBound) {
    CMockCalls calls(Mock("complete"));
    const CVector p{0, 0, 0}, q{0, 0, 10}, up{0, 100, 0};
    CMatrix software;
    // The baseline is computed before the bind. After the unbind the same points must give the
    // same twelve numbers again.
    LookAtMatrix(p, q, up, software);
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    CMatrix m;
    LookAtMatrix(p, q, up, m);
    for (float f : m.m) EXPECT_EQ(f, 7.0f);
    // The recorded call lists the second point, (0,0,10), before the first, (0,0,0). LookAtMatrix
    // takes them the other way round, so swapping them on the way to the plug-in would be easy to
    // miss without this line.
    EXPECT_EQ(calls.Take(), Lines{"CalcViewTransform (0,0,10) (0,0,0) (0,100,0)"});
    UnbindRendererPlugin();
    LookAtMatrix(p, q, up, m);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], software.m[i]);
    EXPECT_TRUE(calls.Take().empty());
}

TEST_F(RendererPluginTest, TheScenePortAnswersThroughTheBoundPlugin) {
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    IScenePort* pPort = ScenePort().get();
    const CVector point{10, 20, 30};
    // Taken while nothing is bound and compared again once the plug-in is there, to show that
    // passing false bypasses the plug-in in both states.
    std::array<double, 4> software = pPort->TransformPoint(false, point);
    EXPECT_FALSE(pPort->RendererBound());
    // With nothing bound a request for the plug-in's transform gives four zeros and does not fall
    // back to the software result.
    EXPECT_EQ(pPort->TransformPoint(true, point), (std::array<double, 4>{})) << "nothing bound";

    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    EXPECT_TRUE(pPort->RendererBound());
    // The mock adds (1,2,3) to the point and sets w to 2: 10+1, 20+2 and 30+3 give 11, 22, 33.
    EXPECT_EQ(pPort->TransformPoint(true, point), (std::array<double, 4>{11, 22, 33, 2}));
    EXPECT_EQ(pPort->TransformPoint(false, point), software) << "the software path is untouched";
    // The mock halves x and y, and the result is also divided by w. For x that is 8 / 2 / 2 = 2,
    // for y 4 / 2 / 2 = 1.
    CProjectedPoint projected = pPort->ProjectPoint(true, {8, 4, 1, 2});
    EXPECT_DOUBLE_EQ(projected.m_dX, 2.0);
    EXPECT_DOUBLE_EQ(projected.m_dY, 1.0);
    EXPECT_FALSE(projected.m_bBehind);

    const float afQuad[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
    CScene* pScene = TheScene();
    // Puts one polygon into the back buffer. Its vertex count 4 and first vertex (1,2,3) are what
    // the log shows when the buffer is handed over, so the data can be traced from here to the
    // plug-in.
    pScene->AddBPolygon(4, &afQuad[0][0], false, false, false, 0xFF, nullptr, 0, 0, false);
    // The deletion goes to the plug-in and leaves the scene's own buffer as it is: the polygon
    // added above is still handed over by the next call.
    pPort->RendererDelSide(0);
    pPort->RendererAddPolyBuffer(ESceneBuffer::Back, 1);
    // A count beyond what the buffer holds is cut to it.
    pPort->RendererAddPolyBuffer(ESceneBuffer::Back, 1000);
    // The list covers the whole test so far. Its single Transform line proves that the calls with
    // false and the call made before binding did not reach the plug-in. The request for 1000
    // polygons is logged as 1, the number the buffer holds.
    EXPECT_EQ(calls.Take(), (Lines{"Transform 10 20 30 1", "Project 8 4 1 2", "DelSide 0",
                                   "AddPolyBuffer 1 1 first 4 (1,2,3)",
                                   "AddPolyBuffer 1 1 first 4 (1,2,3)"}));
    UnbindRendererPlugin();
    SceneExit();
}

}  // namespace

namespace {

// The furniture and group copies of rooms/PRGroup reach the plug-in as its C records.
TEST_F(RendererPluginTest, FurnitureAndGroupsReachThePluginAsItsRecords) {
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    IScenePort* pPort = ScenePort().get();
    CPluginFurnRecord record;
    record.m_nTexture = 3;
    record.m_strSurface = "/base/x.srf";
    record.m_nShader = 0x10;
    record.m_vScale = {1, 2, 3};
    record.m_vRotation = {0, 1, 0};
    record.m_vZero = {4, 5, 6};
    record.m_nFlags = 0x21;
    // Handle 0 stands for "nothing made", for furniture as for groups. The signal sent to handle 5
    // just below is dropped as well, since the log stays empty.
    EXPECT_EQ(pPort->PluginCreateFurn(record), 0u) << "nothing bound, nothing made";
    EXPECT_EQ(pPort->PluginCreateGroup(2, 1, {}), 0u);
    pPort->PluginSignal(5, 4);
    EXPECT_TRUE(calls.Take().empty());

    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    // The mock counts its handles up from 0x100000000. Cut to 32 bits the first would become 0,
    // which means no object, and so any narrowing on the way would break the calls that follow.
    PluginHandle hFurn = pPort->PluginCreateFurn(record);
    // Handles are 64-bit: the mock's first one lies above 32 bits.
    EXPECT_GT(hFurn, PluginHandle(0xFFFFFFFFu));
    CPluginFurnData bounds;
    bounds.m_nWhat = EFurnData::Bounds;
    // For Bounds the record is filled in by the call: the plug-in's minimum and maximum come back
    // in the caller's structure.
    pPort->PluginSetFurnData(hFurn, bounds);
    EXPECT_EQ(bounds.m_vMin.y, -2.0f);
    EXPECT_EQ(bounds.m_vMax.z, 3.0f);
    CPluginFurnData height;
    height.m_nWhat = EFurnData::Height;
    height.m_vPosition = {7, 0, 9};
    // For Height the position goes in and comes back with y replaced, here 0 by the mock's 42,
    // while x and z serve as the place asked about.
    pPort->PluginSetFurnData(hFurn, height);
    EXPECT_EQ(height.m_vPosition.y, 42.0f);
    CPluginFurnData position;
    // m_nWhat keeps its default, which the log shows as 0. This kind is input only, so y stays 1
    // even though the plug-in has seen the record.
    position.m_vPosition = {1, 1, 1};
    pPort->PluginSetFurnData(hFurn, position);
    EXPECT_EQ(position.m_vPosition.y, 1.0f) << "a position handed over is not taken back";
    // Furniture and groups draw their handles from one counter in the mock, so the group is
    // 100000001. The log shows the number of points, 2, and the first of them.
    PluginHandle hGroup = pPort->PluginCreateGroup(2, 0x40, {CVector{0, 1, 0}, CVector{1, 0, 0}});
    pPort->PluginSetGroupData(hGroup, CPluginGroupData{true, CVector{5, 0, 5}, 0.0f});
    pPort->PluginSignal(hGroup, 4);
    pPort->PluginDelGroup(hGroup);
    pPort->PluginDelFurn(hFurn);
    // Handle 0 is swallowed before it gets to the plug-in, as the expected list ends with the one
    // real DelFurn. An owner whose creation failed can therefore delete without a check.
    pPort->PluginDelFurn(0);
    Lines expect = {"CreateFurn 3 /base/x.srf 0x10 (1,2,3) (0,1,0) (4,5,6) 0x21",
                    "SetFurnData 100000000 2 (0,0,0) 0",
                    "SetFurnData 100000000 3 (7,0,9) 0",
                    "SetFurnData 100000000 0 (1,1,1) 0",
                    "CreateGroup 2 0x40 2 (0,1,0) 0",
                    "SetGroupData 100000001 1 (5,0,5) 0",
                    "Signal 4 100000001",
                    "DelGroup 100000001 0",
                    "DelFurn 100000000"};
    EXPECT_EQ(calls.Take(), expect);
    UnbindRendererPlugin();
    SceneExit();
}

}  // namespace

namespace {

TEST_F(RendererPluginTest, BalloonsAreThePluginsTextObjectsWhileBound) {
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    {
        // The inner block makes the balloon's destructor run while the plug-in is still bound. It
        // sends the last DelText of the list; after the unbind there would be nobody to receive
        // it.
        CSceneBalloon balloon;
        balloon.m_nColor = 3;
        balloon.SetText("Hello");
        ASSERT_EQ(balloon.BuildBitmap(), 1);
        // A new text replaces the plug-in's object when the bitmap is built: the old one,
        // 100000000, is deleted first and then the new one is added. Neither UpdateDisplay nor
        // BalloonInit adds a line to the log.
        balloon.SetText("Bye");
        ASSERT_EQ(balloon.BuildBitmap(), 1);
        EXPECT_GT(balloon.Width(), 0) << "the software picture is built as well";
        EXPECT_EQ(balloon.UpdateDisplay(1, 0), 1);
        EXPECT_EQ(SetBalloonFont(1, "Sans,14"), 1);
        EXPECT_EQ(BalloonInit(), 1);
    }
    char szColours[32];
    // The expected colours come from the same functions for colour number 3, so the test checks
    // that they are passed on in this order, text before box, and does not fix their values.
    std::snprintf(szColours, sizeof szColours, "%#x %#x", BalloonTextColor(3), BalloonBoxColor(3));
    const std::string strColours = szColours;
    EXPECT_EQ(calls.Take(), (Lines{"AddText 1 Hello " + strColours + " 0", "DelText 100000000",
                                   "AddText 1 Bye " + strColours + " 0", "SetFont 1 Sans,14",
                                   "DelText 100000001"}));
    UnbindRendererPlugin();
    SceneExit();
}

TEST_F(RendererPluginTest, ActorPartChunksAndChunkTexturesAreThePluginsWhileBound) {
    ASSERT_TRUE(SceneInit());
    CScene& scene = *TheScene();
    // Made while nothing is bound, so the chunk exists in the scene and can be used to compare
    // texture changes in both states. The plain colour 0x00FF00 given to its face below is the
    // value that a texture change would overwrite.
    const int32_t nGroup = scene.CreateFPolyChunk(1, 2, nullptr, 0);
    ASSERT_GE(nGroup, 0);
    const float af[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    scene.SetFPolyChunkFace(nGroup, 0, 3, af, false, false, false, 0x00FF00, nullptr, 31, 100,
                            false, false);
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    // The second argument decides: with 1 the scene makes no chunk while a plug-in is bound and
    // returns -1, with 2 it still makes its own. After the unbind, 1 works again.
    EXPECT_EQ(scene.CreateFPolyChunk(1, 1, nullptr, 0), -1);
    EXPECT_GE(scene.CreateFPolyChunk(1, 2, nullptr, 0), 0);
    // While bound the call leaves the scene's face alone, so the colour survives. The same call
    // after the unbind puts 5 there.
    scene.SetFPolyChunkTexture(nGroup, 5, false);
    EXPECT_EQ(scene.Chunk(nGroup)->Face(0).nTexOrColor, 0x00FF00);
    UnbindRendererPlugin();
    EXPECT_GE(scene.CreateFPolyChunk(1, 1, nullptr, 0), 0);
    scene.SetFPolyChunkTexture(nGroup, 5, false);
    EXPECT_EQ(scene.Chunk(nGroup)->Face(0).nTexOrColor, 5);
    SceneExit();
}

}  // namespace

namespace {

// Each frame made while bound is the plug-in's sprite too; a frame replaced or released is
// deleted there.
TEST_F(RendererPluginTest, SpriteFramesAreThePluginsSpritesWhileBound) {
    CMockCalls calls(Mock("complete"));
    const std::vector<uint8_t> pixels(8, 7);  // 4 x 2, 8 bits, rows of 4 bytes
    CSpriteSet before;
    // This frame is made before the bind and so has no sprite in the plug-in. It shows that
    // releasing such a frame sends no deletion.
    before.AddFrame(0, 0, pixels.data(), 4, 2, 8, kSpriteDefaultHot, kSpriteDefaultHot);
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    {
        CSpriteSet set;
        set.AddFrame(0, 0, pixels.data(), 4, 2, 8, kSpriteDefaultHot, kSpriteDefaultHot);
        // Replaces frame (0,0). The log shows the new sprite being added before the old one,
        // 100000000, is deleted, so the two exist side by side for a moment.
        set.AddFrame(0, 0, pixels.data(), 4, 2, 8, 1, 1);
        set.AddFrame(0, 1, pixels.data(), 4, 2, 8, 1, 1);
        CSpriteFrameView view;
        ASSERT_TRUE(set.GetFrame(view, 0, 1));
        // The third sprite made has the third handle, 0x100000002, and the frame view carries it
        // in full 64 bits.
        EXPECT_EQ(view.nHandle, 0x100000002ull);
    }
    EXPECT_EQ(calls.Take(), (Lines{"AddSprite 4x2 8 bits 8 bytes", "AddSprite 4x2 8 bits 8 bytes",
                                   "DelSprite 100000000", "AddSprite 4x2 8 bits 8 bytes",
                                   "DelSprite 100000001", "DelSprite 100000002"}));
    UnbindRendererPlugin();
    before.Release();
    EXPECT_TRUE(calls.Take().empty()) << "a frame made unbound has no sprite to delete";
}

}  // namespace

namespace {

// The camera hands views to the plug-in and asks it for its own.
TEST_F(RendererPluginTest, TheCameraUsesThePluginsViewWhileBound) {
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    float afMatrix[12] = {};
    // One element that is not zero is enough to recognise the matrix: 0.5 turns up in the
    // plug-in's log while bound and in the software renderer's view after the unbind.
    afMatrix[0] = 0.5f;
    TheScene()->ApplyView(afMatrix);
    CVector eye, target, up;
    TheScene()->GetView(eye, target, up);
    EXPECT_EQ(eye.z, 3.0f);
    EXPECT_EQ(target.x, 4.0f);
    EXPECT_EQ(up.y, 1.0f);
    // Without an own actor its eye camera's points are the origin.
    EXPECT_EQ(calls.Take(),
              (Lines{"SetViewTransform 0.5 (0,0,0) (0,0,0) (0,0,0)", "GetView"}));
    UnbindRendererPlugin();
    TheScene()->ApplyView(afMatrix);
    EXPECT_EQ(TheSoftRenderer()->m_afView[0][0], 0.5f) << "the software renderer's again";
    EXPECT_TRUE(calls.Take().empty());
    SceneExit();
}

}  // namespace

namespace {

// A clock that moves 300 ms each time it is read: each frame of a move takes that long.
class CStridingClock : public platform::CManualClock {
public:
    // Advances before it answers, so two reads in a row are 300 ms apart and the smooth move gets
    // a fixed sequence of frames, however fast the machine is.
    uint64_t Ticks() override {
        Advance(300);
        return platform::CManualClock::Ticks();
    }
};

// The smooth move hands each frame's points to the plug-in and ends on the target, also when
// no move takes place.
TEST_F(RendererPluginTest, TheSmoothMoveIsThePluginsViewFrameByFrame) {
    CStridingClock clock;
    platform::CScopedClock scope(clock);
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    const CVector fromEye{0, 0, 0}, fromLook{0, 0, 50}, up{0, 10, 0};
    const CVector toEye{100, 0, 0}, toLook{100, 0, 50};
    // Empties the whole recording and keeps the view changes. The space after "SetView" matters:
    // without it lines starting with "SetViewTransform" would match too.
    auto views = [&calls] {
        Lines lines;
        for (const std::string& line : calls.Take())
            if (line.rfind("SetView ", 0) == 0) lines.push_back(line);
        return lines;
    };
    // A move time of zero or below means no animation. The target is still handed over once, so
    // the view does not stay at the old place.
    for (double dCamMove : {0.0, -1.0}) {
        SceneState().dCamMove = dCamMove;
        EXPECT_EQ(TheScene()->MoveCamera(fromEye, fromLook, up, g_adDefaultFrustum, toEye, toLook,
                                         up, g_adDefaultFrustum),
                  1);
        EXPECT_EQ(views(), Lines{"SetView (100,0,0) (100,0,50) (0,10,0)"});
    }
    SceneState().dCamMove = 1.0;
    // Sets the assumed length of the first frame. With a move of 1000 ms the frames fall at 30,
    // 330, 630 and 930 ms; the next would be at 1230, past the end, and becomes the exact target.
    SceneState().anFirstFrameMs = {30, 30};
    EXPECT_EQ(TheScene()->MoveCamera(fromEye, fromLook, up, g_adDefaultFrustum, toEye, toLook, up,
                                     g_adDefaultFrustum),
              1);
    // A straight move of 1000 ms: frames at 3 %, 33 %, 63 % and 93 % of the way, then the target.
    EXPECT_EQ(views(), (Lines{"SetView (3,0,0) (3,0,50) (0,10,0)",
                              "SetView (33,0,0) (33,0,50) (0,10,0)",
                              "SetView (63,0,0) (63,0,50) (0,10,0)",
                              "SetView (93,0,0) (93,0,50) (0,10,0)",
                              "SetView (100,0,0) (100,0,50) (0,10,0)"}));
    EXPECT_EQ(SceneState().anFirstFrameMs[0], 30u) << "the software variant's timing is its own";
    UnbindRendererPlugin();
    SceneExit();
}

}  // namespace

namespace {

TEST_F(RendererPluginTest, AFeaturesScreenRectangleComesThroughThePluginsTransforms) {
    CMockCalls calls(Mock("complete"));
    ASSERT_TRUE(SceneInit());
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    const float afCorners[4][3] = {{1, 2, 3}, {9, 2, 3}, {9, 10, 3}, {1, 10, 3}};
    CViewRect rect;
    // For the corners' x of 1 and 9, adding 1, halving and dividing by w 2 gives 0.5 and 2.5,
    // which end as 0 and 2. For y, 2 and 10 become 1 and 3, and the sign turns because screen rows
    // count downwards: top -3, bottom -1.
    TheScene()->CustomPolygonRect(rect, afCorners);
    // Eye space is the point moved by (1, 2, 3) with w 2, projection halves x and y; the view
    // has no size, so its centre is the origin.
    EXPECT_EQ(rect.nLeft, 0);
    EXPECT_EQ(rect.nTop, -3);
    EXPECT_EQ(rect.nRight, 2);
    EXPECT_EQ(rect.nBottom, -1);
    const Lines lines = calls.Take();
    // Each of the four corners costs one Transform and one Project, and the pair is finished
    // before the next corner begins.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Transform 1 2 3 1");
    EXPECT_EQ(lines[1], "Project 2 4 6 2");
    UnbindRendererPlugin();
    SceneExit();
}

}  // namespace

namespace {

// The program's callbacks as the plug-in calls them: plain C, every pointer it hands checked.
TEST_F(RendererPluginTest, TheInitBlocksCallbacksAnswerThePlugin) {
    CMockCalls calls(Mock("complete"));
    // Opens the same library file a second time to reach a helper of the mock that is not among
    // the renderer exports. The test relies on both opens sharing one loaded library, so that the
    // helper sees the block passed to the bound plug-in's Init.
    auto pLibrary = platform::CPluginLibrary::Open("MockRaster.so", Mock("complete"));
    const TessPluginInit* (*pBlock)() = nullptr;
    ASSERT_TRUE(pLibrary && pLibrary->Bind(pBlock, "TessMockInitBlock"));
    AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(Mock("complete")));
    std::array<float, 4> projection{};
    ASSERT_TRUE(StartRendererView(7, nullptr, projection));
    // Read after the start, since it is Init that hands the block over. The client rectangle is
    // compared by address: the plug-in looks at the program's own rectangle.
    const TessPluginInit& block = *pBlock();
    EXPECT_EQ(block.pClientRect, &RendererClientRect());

    testsupport::CTempFolder folder("plugin-dib");
    DIBHandle hDIB = DIBCreate(3, 2, 16);
    ASSERT_TRUE(hDIB);
    const std::string strGood = (folder.Path() / "good.bmp").string();
    EXPECT_NE(block.pfnDibSave(hDIB.Lock(), strGood.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(strGood));
    // Headers that would make the copy read past the block or allocate without bound.
    struct Case {
        const char* pszName;
        int32_t nHeaderSize, nWidth, nHeight;
    };
    // Each case spoils one property of a valid header: a size of 12 instead of 40, no width, no
    // height, or 2^20 by 2^20 pixels, which at 16 bits would need 2^41 bytes.
    for (const Case& c : {Case{"small", 12, 3, 2}, Case{"wide", 40, 0, 2},
                          Case{"huge", 40, 1 << 20, 1 << 20}, Case{"flat", 40, 3, 0}}) {
        SCOPED_TRACE(c.pszName);
        // Copies just the 40 header bytes, without pixels, and then patches size, width and height
        // at offsets 0, 4 and 8. The callback has to refuse from the header alone, as there is
        // nothing behind it to read.
        std::vector<uint8_t> header(hDIB.Lock(), hDIB.Lock() + 40);
        dib::Put32(&header[0], uint32_t(c.nHeaderSize));
        dib::Put32(&header[4], uint32_t(c.nWidth));
        dib::Put32(&header[8], uint32_t(c.nHeight));
        const std::string strPath = (folder.Path() / (std::string(c.pszName) + ".bmp")).string();
        EXPECT_EQ(block.pfnDibSave(header.data(), strPath.c_str()), 0);
        EXPECT_FALSE(std::filesystem::exists(strPath));
    }
    EXPECT_EQ(block.pfnDibSave(nullptr, strGood.c_str()), 0);

    const float start[3] = {1, 1, -5}, direction[3] = {0, 0, 1};
    const float quad[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
    float hit[3] = {};
    // The ray starts at (1,1,-5) and runs along z, so it meets the 4 by 4 square in the plane z =
    // 0 at (1,1,0).
    EXPECT_EQ(block.pfnIntersectRayPolygon(start, direction, 4, quad, hit), 1);
    EXPECT_EQ(hit[2], 0.0f);
    // Five corners would need 15 floats and the array has 12. The count is refused with 0.
    EXPECT_EQ(block.pfnIntersectRayPolygon(start, direction, 5, quad, hit), 0);
    EXPECT_EQ(block.pfnSurfaceVertexCount(nullptr), 0);
    EXPECT_EQ(block.pfnPaletteColorRGB(3), PaletteColorRGB(3));
    EXPECT_EQ(block.pfnMeshData(nullptr, 0, 0, nullptr, nullptr), 0);
    int32_t nOut = 5;
    EXPECT_EQ(block.pfnGetTexBits(-1, &nOut, 1), 0u) << "no texture manager, no slot";
    UnbindRendererPlugin();
}

}  // namespace
