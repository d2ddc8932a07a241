// Frames with the renderer plug-in bound, on a real furnished room: what the scene hands the
// recording plug-in for one frame, in order, with the free camera and with a room camera, and
// that the software frame is left alone meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rooms/SceneView.h"
#include "scene/SceneSprite.h"
#include "scene/SpriteSet.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/FurnishedRoom.h"
#include "scene/tests/MockRenderer.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;
using mockrenderer::CMockCalls;

std::string Hex(PluginHandle h) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%llx", static_cast<unsigned long long>(h));
    return sz;
}

class ExternalFrameTest : public furnishedroom::FurnishedRoomTest {
protected:
    void SetUp() override {
        furnishedroom::FurnishedRoomTest::SetUp();
        m_env.m_pShell->m_fnViewMode = [] { return kViewModeRoom; };
        Look({200, 120, 390}, {200, 120, 0});
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        // The crate and the tower become the plug-in's groups; the tower stands so high that
        // the plug-in finds its box out of sight.
        ASSERT_EQ(Group("Crate").SyncRenderer(), 1);
        ASSERT_EQ(Group("Tower").SyncRenderer(), 1);
        m_calls.CullAbove(1000);

        m_env.m_pActors->m_fnSceneActors = [this] {
            std::vector<CSceneActor> actors(2);
            actors[0].m_pActor = Actor();
            actors[0].m_bOwner = true;
            actors[1].m_pActor = Puppet();
            return actors;
        };
        m_env.m_pActors->m_fnActorSceneInfo = [this](const CActor* pActor, CActorSceneInfo& info) {
            if (pActor == Actor()) {
                info.m_nRegion = 1;
                info.m_vMin = {150, 0, 300};
                info.m_vMax = {170, 180, 320};
            } else if (pActor == Puppet()) {
                info.m_nRegion = 0;
                info.m_vMin = {100, 0, 100};
                info.m_vMax = {120, 180, 120};
            } else {
                return false;
            }
            return true;
        };
        m_env.m_pActors->m_fnActorPartsToPlugin = [this](CActor* pActor) {
            m_handedActors.push_back(pActor);
        };

        // A sprite, its frame made while bound, so that it is one of the plug-in's sprites.
        auto pSet = std::make_shared<CSpriteSet>();
        uint8_t pixels[4] = {};
        ASSERT_TRUE(pSet->AddFrame(0, 0, pixels, 1, 1, 4, kSpriteDefaultHot, kSpriteDefaultHot));
        CSpriteFrameView frame;
        ASSERT_TRUE(pSet->GetFrame(frame, 0, 0));
        m_hSprite = frame.nHandle;
        ASSERT_NE(m_hSprite, 0u);
        ASSERT_GE(Scene().AddSprite(pSet, kSpriteKindGroup, &Group("Rug"), CVector{40, 50, 60},
                                    10.0f, 0, nullptr, 0.0f, 0),
                  0);

        // A balloon over the crate.
        m_spaces->m_fnSpaceGroups = [this](CSpaceRecord*) {
            return std::vector<CPRGroup*>{&Group("Crate")};
        };
        ASSERT_EQ(Group("Crate").Say("Hello", 0, 0), 1);
        m_calls.Take();
    }
    void TearDown() override {
        UnbindRendererPlugin();
        furnishedroom::FurnishedRoomTest::TearDown();
    }
    CActor* Puppet() { return reinterpret_cast<CActor*>(&m_puppet); }
    // The calls of one frame but the culling switches, which come one per chunk slot.
    Lines FrameCalls(size_t& nCulling) {
        Lines lines;
        nCulling = 0;
        for (const std::string& line : m_calls.Take()) {
            if (line.rfind("SetCulling ", 0) == 0)
                ++nCulling;
            else
                lines.push_back(line);
        }
        return lines;
    }
    size_t ChunkCount() {
        size_t n = 0;
        for (int32_t i = 0; i < Scene().ChunkSlots(); ++i)
            if (Scene().Chunk(i)) ++n;
        return n;
    }
    // What the frame asks of the plug-in after the actors: the crate handed over with its
    // box's eight corners projected, the tower refused by its box, the sprite, the balloon.
    Lines AfterActors() {
        CPRGroup& crate = Group("Crate");
        CPRGroup& tower = Group("Tower");
        Lines lines{"SetChunkData 0", "SetGroupData 0 0 (0,0,0) 0"};
        auto box = [](const CPolyGroup& g) {
            char sz[160];
            std::snprintf(sz, sizeof sz, "IsBBoxVisible (%g,%g,%g)", g.m_vMin.x, g.m_vMin.y,
                          g.m_vMin.z);
            return std::string(sz);
        };
        // Chunk slots follow the groups' making: by name.
        for (const auto& [name, pGroup] : m_groups) {
            if (pGroup.get() == &tower) lines.push_back(box(tower));
            if (pGroup.get() != &crate) continue;
            lines.push_back(box(crate));
            char sz[160];
            const CVector& p = crate.m_Placement.m_vPosition;
            std::snprintf(sz, sizeof sz, "SetGroupData %s 0 (%g,%g,%g) %g",
                          Hex(crate.m_hPlugin).c_str(), p.x, p.y, p.z, crate.m_vMin.y);
            lines.push_back(sz);
            for (int k = 0; k < 8; ++k) {
                std::snprintf(sz, sizeof sz, "TransProject (%g,%g,%g)",
                              (k & 1) ? crate.m_vMax.x : crate.m_vMin.x,
                              (k & 2) ? crate.m_vMax.y : crate.m_vMin.y,
                              (k & 4) ? crate.m_vMax.z : crate.m_vMin.z);
                lines.push_back(sz);
            }
        }
        lines.push_back("SetSpriteData 0 0 0 0");
        lines.push_back("GetView");  // the sprite's direction for the view
        lines.push_back("TransProject (40,50,60)");
        lines.push_back("SetSpriteData " + Hex(m_hSprite) + " 40 50 1");
        return lines;
    }

    testsupport::CRegistryScope m_registry;
    CMockCalls m_calls{mockrenderer::Mock("complete")};
    furnishedroom::CFakeActor m_puppet;
    PluginHandle m_hSprite = 0;
    std::vector<CActor*> m_handedActors;
};

bool StartsWith(const std::string& s, const char* pszPrefix) { return s.rfind(pszPrefix, 0) == 0; }

TEST_F(ExternalFrameTest, FreeCameraFrameHandsTheSceneOverInOrderAndRenders0x400) {
    std::vector<uint8_t> before(
        DIBBits(m_hDIB.Lock()),
        DIBBits(m_hDIB.Lock()) + size_t(furnishedroom::kW) * furnishedroom::kH * 2);
    ASSERT_EQ(Scene().Render(0), 1);
    size_t nCulling = 0;
    Lines calls = FrameCalls(nCulling);
    EXPECT_EQ(nCulling, ChunkCount());

    // The owner is not tested with the free camera; the puppet's box is.
    Lines expected{"SetSubPartData 0", "IsBBoxVisible (100,0,100)"};
    Lines rest = AfterActors();
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The balloon is placed through the plug-in's transforms and shown as its text, then the
    // frame.
    ASSERT_GE(calls.size(), expected.size() + 4);
    Lines head(calls.begin(), calls.begin() + ptrdiff_t(expected.size()));
    EXPECT_EQ(head, expected);
    Lines tail(calls.begin() + ptrdiff_t(expected.size()), calls.end());
    ASSERT_EQ(tail.size(), 4u) << ::testing::PrintToString(tail);
    EXPECT_TRUE(StartsWith(tail[0], "Transform "));
    EXPECT_TRUE(StartsWith(tail[1], "Project "));
    EXPECT_EQ(tail[2], "AddText 1 Hello 0xa0a0a 0xffffff 0");
    EXPECT_EQ(tail[3], "Render 0x400");
    EXPECT_EQ(m_handedActors, (std::vector<CActor*>{Actor(), Puppet()}));

    EXPECT_EQ(Group("Crate").m_bCulled, 0);
    EXPECT_EQ(Group("Tower").m_bCulled, 1);
    const SceneClient* pCrate = Scene().Client(Scene().Chunk(Group("Crate").m_nChunk)->Client());
    ASSERT_NE(pCrate, nullptr);
    EXPECT_EQ(pCrate->left, int32_t(Group("Crate").m_vMin.x));
    EXPECT_EQ(pCrate->right, int32_t(Group("Crate").m_vMax.x) + 1);
    EXPECT_EQ(pCrate->top, int32_t(Group("Crate").m_vMin.y));
    EXPECT_EQ(pCrate->bottom, int32_t(Group("Crate").m_vMax.y) + 1);
    EXPECT_EQ(SceneState().nChangedClients, 0);
    EXPECT_EQ(std::memcmp(before.data(), DIBBits(m_hDIB.Lock()), before.size()), 0)
        << "the software frame is not drawn while the plug-in is bound";
}

TEST_F(ExternalFrameTest, RoomCameraFrameTestsTheOwnerByRegionAndRenders0) {
    SceneView view;
    std::memset(view.m_abRegions, 0, sizeof view.m_abRegions);
    view.m_abRegions[0] = 1;  // region 0 only
    Scene().m_bRoomCamera = true;
    Scene().m_nCameraKind = 1;
    Scene().m_pCurCameraView = &view;
    ASSERT_EQ(Scene().Render(0), 1);
    size_t nCulling = 0;
    Lines calls = FrameCalls(nCulling);
    Scene().m_bRoomCamera = false;
    Scene().m_nCameraKind = 0;
    Scene().m_pCurCameraView = nullptr;

    // The owner stands in region 1, which this camera does not see: passed over before its box.
    Lines expected{"SetSubPartData 0", "IsBBoxVisible (100,0,100)"};
    Lines rest = AfterActors();
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + ptrdiff_t(expected.size())), expected);
    EXPECT_EQ(calls.back(), "Render 0");
    EXPECT_EQ(m_handedActors, (std::vector<CActor*>{Puppet()}));
}

TEST_F(ExternalFrameTest, BrowserShownDrawsNothingAndAnotherThreadsLockSkipsGroupBalloons) {
    m_env.m_pShell->m_fnViewMode = [] { return kViewModeBrowser; };
    EXPECT_EQ(Scene().Render(0), 1);
    EXPECT_TRUE(m_calls.Take().empty());
    m_env.m_pShell->m_fnViewMode = [] { return kViewModeRoom; };

    m_spaces->m_fnTryLockBusy = [] { return false; };
    ASSERT_EQ(Scene().RenderExternal(1), 1);
    size_t nCulling = 0;
    Lines calls = FrameCalls(nCulling);
    EXPECT_EQ(calls.size(), AfterActors().size() + 3) << "no balloon placed";
    EXPECT_EQ(calls.back(), "Render 0x400");

    // Furniture that moved asks for a frame through the scene port.
    ScenePort()->RenderExternal();
    calls = FrameCalls(nCulling);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Render 0x400");
    UnbindRendererPlugin();
    ScenePort()->RenderExternal();
    EXPECT_TRUE(m_calls.Take().empty()) << "nothing bound, nothing handed over";
}

}  // namespace
