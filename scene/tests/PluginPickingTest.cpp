// Picking with the renderer plug-in bound, in a real furnished room drawn once by the software
// path (which leaves the clients' rectangles): the HitTest block the plug-in gets, its answers
// taken or refused, the scene's own stand-ins when it finds nothing, and the floor-only pick.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scene/plugin/RendererBinding.h"
#include "scene/tests/FurnishedRoom.h"
#include "scene/tests/MockRenderer.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;
using mockrenderer::CMockCalls;

class PluginPickingTest : public furnishedroom::FurnishedRoomTest {
protected:
    void SetUp() override {
        furnishedroom::FurnishedRoomTest::SetUp();
        Look({200, 120, 390}, {200, 120, 0});
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        m_calls.Take();
    }
    void TearDown() override {
        UnbindRendererPlugin();
        furnishedroom::FurnishedRoomTest::TearDown();
    }
    // The plug-in's ray from the eye through a world point, twice as far.
    void RayTowards(const CVector& p) {
        const std::array<float, 3> start{m_vEye.x, m_vEye.y, m_vEye.z};
        const std::array<float, 3> end{2 * p.x - m_vEye.x, 2 * p.y - m_vEye.y, 2 * p.z - m_vEye.z};
        m_calls.Answer(true, start, end, m_pHit);
    }
    CScenePickResult PickAt(const CVector& p, uint32_t nFlags, const void* pExclude = nullptr) {
        RayTowards(p);
        auto [x, y] = PixelOf(p);
        CScenePickResult pick;
        m_nLastFound = Scene().PickPoint(x, y, pick, pExclude, nFlags);
        return pick;
    }
    CScenePickResult FindAt(const CVector& p) {
        RayTowards(p);
        auto [x, y] = PixelOf(p);
        CScenePickResult pick;
        m_nLastFound = Scene().FindItem(x, y, m_vEye, CVector{2 * p.x - m_vEye.x,
                                        2 * p.y - m_vEye.y, 2 * p.z - m_vEye.z}, pick, nullptr);
        return pick;
    }

    testsupport::CRegistryScope m_registry;
    CMockCalls m_calls{mockrenderer::Mock("complete")};
    const TessHitTestBlock* m_pHit = nullptr;
};

TEST_F(PluginPickingTest, ThePluginsAnswerIsThePickAndTheBlockCarriesTheRay) {
    CPRGroup& crate = Group("Crate");
    TessHitTestBlock hit{};
    hit.nKind = kPickGroup;
    hit.hObject = reinterpret_cast<uintptr_t>(static_cast<CPolyGroup*>(&crate));
    hit.nPart = 0;
    hit.afHit[0] = 201.5f;
    hit.afHit[1] = 99.0f;
    hit.afHit[2] = 250.0f;
    m_pHit = &hit;
    const void* pExclude = &Group("Chest");
    CScenePickResult pick = PickAt({200, 100, 250}, 0, pExclude);
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(pick.nKind, kPickGroup);
    EXPECT_EQ(pick.pObject, static_cast<CPolyGroup*>(&crate));
    EXPECT_EQ(pick.nIndex, 0);
    EXPECT_EQ(pick.point.x, 201.5f);
    EXPECT_EQ(pick.point.y, 99.0f);
    auto [x, y] = PixelOf({200, 100, 250});
    char szWords[96];
    std::snprintf(szWords, sizeof szWords, "%d %d 0 1 0 0 %llx", x, y,
                  (unsigned long long)reinterpret_cast<uintptr_t>(pExclude));
    // Words 0..2 and 3..5 the ray, 6 and 7 the window point, 8 = 0, 9 = 1, 10 = 0, 14 = 0, 15
    // the excluded object.
    EXPECT_EQ(m_calls.Take(),
              (Lines{"GetViewRay " + std::to_string(x) + " " + std::to_string(y) + " -1 -1",
                     "HitTest (200,120,390) (200,80,110) " + std::string(szWords)}));
}

// An answer naming what the scene does not have is nothing found; the scene's own chunk test
// stands in, as when the plug-in finds nothing.
TEST_F(PluginPickingTest, UnknownOrOutOfRangeAnswersFallBackToTheScenesOwnTest) {
    CPRGroup& crate = Group("Crate");
    const uintptr_t hCrate = reinterpret_cast<uintptr_t>(static_cast<CPolyGroup*>(&crate));
    auto answer = [](int32_t nKind, uintptr_t hObject, int32_t nPart) {
        TessHitTestBlock block{};
        block.nKind = nKind;
        block.hObject = hObject;
        block.nPart = nPart;
        return block;
    };
    const TessHitTestBlock unknown = answer(kPickGroup, 0xDEAD0000BEEFull, 0),
                           badFace = answer(kPickGroup, hCrate, 5),
                           badKind = answer(77, hCrate, 0), noActor = answer(kPickActor, hCrate, 0);
    for (const TessHitTestBlock* pHit : {(const TessHitTestBlock*)nullptr, &unknown, &badFace,
                                         &badKind, &noActor}) {
        SCOPED_TRACE(pHit ? pHit->nKind * 100 + pHit->nPart : -1);
        m_pHit = pHit;
        CScenePickResult pick = FindAt({200, 100, 250});
        EXPECT_EQ(m_nLastFound, 1);
        EXPECT_EQ(pick.nKind, kPickGroup);
        EXPECT_EQ(pick.pObject, static_cast<CPolyGroup*>(&crate));
        EXPECT_EQ(pick.nIndex, 0);
        EXPECT_NEAR(pick.point.z, 250.0f, 0.01f);
    }
    // Backdrops, the sky included, are passed over: behind the panorama lies the back wall.
    FindAt({130, 100, 300});
    EXPECT_EQ(m_nLastFound, 0);
}

TEST_F(PluginPickingTest, SectionsByFlagsAndTheFloorOnlyPick) {
    struct Case {
        CVector target;
        uint32_t nFlags;
        int nFound;
        int32_t nKind;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{100, 0, 300}, 0, 1, kPickFloor},
             {{100, 0, 300}, kPickFloorsOnly, 1, kPickFloor},
             {{100, 200, 1}, kPickSectionsOnly, 1, kPickWall},
             {{100, 200, 1}, kPickFloorsOnly, 0, kPickNone},
             {{100, 250, 300}, kPickSectionsOnly, 1, kPickCeiling},
             // Items only: the crate is there, the floor never.
             {{200, 100, 250}, kPickItemsOnly, 1, kPickGroup},
             {{100, 0, 300}, kPickItemsOnly, 0, kPickNone}}) {
        SCOPED_TRACE(c.nFlags);
        CScenePickResult pick = PickAt(c.target, c.nFlags);
        EXPECT_EQ(m_nLastFound, c.nFound);
        EXPECT_EQ(m_nLastFound ? pick.nKind : kPickNone, c.nKind);
    }
    // No ray from the plug-in: nothing.
    m_calls.Answer(false, {}, {}, nullptr);
    CScenePickResult pick;
    EXPECT_EQ(Scene().PickPoint(1, 1, pick, nullptr, 0), 0);
}

TEST_F(PluginPickingTest, APolygonIsTestedAgainstThePluginsRay) {
    const CVector quad[4] = {{0, 0, 100}, {50, 0, 100}, {50, 50, 100}, {0, 50, 100}};
    m_calls.Answer(true, {10, 10, 0}, {10, 10, 200}, nullptr);
    CVector hit;
    ASSERT_EQ(Scene().HitTestPolygonAt(3, 4, 4, quad, hit), 1);
    EXPECT_FLOAT_EQ(hit.z, 100.0f);
    m_calls.Answer(true, {90, 10, 0}, {90, 10, 200}, nullptr);
    EXPECT_EQ(Scene().HitTestPolygonAt(3, 4, 4, quad, hit), 0);
    m_calls.Answer(false, {}, {}, nullptr);
    EXPECT_EQ(Scene().HitTestPolygonAt(3, 4, 4, quad, hit), 0);
    EXPECT_EQ(m_calls.Take(), (Lines(3, "GetViewRay 3 4 -1 -1")));
}

}  // namespace
