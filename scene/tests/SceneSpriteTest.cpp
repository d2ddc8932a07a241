// Scene sprites: the table and its client entries, animation over time, named sprites, the
// selection mark over real furniture groups, and the view's click on a named sprite.
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/SceneInit.h"
#include "scene/SceneViewAccess.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// A set of nPhases phases of one pixel each.
std::shared_ptr<CSpriteSet> PhaseSet(int32_t nPhases) {
    auto pSet = std::make_shared<CSpriteSet>();
    uint8_t pixels[4] = {};
    for (int32_t p = 0; p < nPhases; ++p)
        pSet->AddFrame(0, p, pixels, 1, 1, 4, kSpriteDefaultHot, kSpriteDefaultHot);
    return pSet;
}

class SceneSpriteTest : public ::testing::Test {
protected:
    SceneSpriteTest() { EXPECT_TRUE(SymbolsInit()); }
    ~SceneSpriteTest() override { SymbolsExit(); }

    scenetest::CSceneEnv m_env;
};

TEST_F(SceneSpriteTest, AnimateStepsByTheTimePassed) {
    CScene scene;
    const uint16_t anList[] = {5, 6, 7, kSpritePhaseEnd};
    struct Case {
        const char* pszName;
        float fCycle;       // seconds for the three phases
        uint32_t nElapsed;  // ms since the last step
        int nChanged;
        int32_t nPos;       // list position after the step
    };
    for (const Case& c : std::initializer_list<Case>{
             {"25 s ago counts as one frame time", 0.3f, 25000, 1, 1},
             {"250 ms at 100 ms a phase: two", 0.3f, 250, 1, 2},
             {"200 ms at 100 ms a phase: one", 0.3f, 200, 1, 1},
             {"100 ms at 100 ms: not yet", 0.3f, 100, 0, 0},
             {"350 ms wraps the list", 0.3f, 350, 1, 0},
             {"a cycle time of 0 steps once", 0.0f, 50, 1, 1},
         }) {
        SCOPED_TRACE(c.pszName);
        int32_t n = scene.AddSprite(PhaseSet(3), kSpriteKindGroup, &scene, CVector{}, 10.0f, 0,
                                    anList, c.fCycle, 0);
        CSceneSprite& s = *scene.Sprite(n);
        EXPECT_EQ(s.m_nPhaseCount, 3);
        s.m_nLastStep = 1000;
        scene.Client(s.m_nClient)->dirty = 0;
        scene.m_bSpritesChanged = false;
        EXPECT_EQ(s.Animate(scene, 1000 + c.nElapsed, true), c.nChanged);
        EXPECT_EQ(s.m_nListPos, c.nPos);
        EXPECT_EQ(s.m_nPhase, c.nChanged ? int32_t(anList[c.nPos]) : 0);
        EXPECT_EQ(scene.Client(s.m_nClient)->dirty, c.nChanged);
        EXPECT_EQ(scene.m_bSpritesChanged, c.nChanged == 1);
        EXPECT_EQ(s.m_nLastStep, c.nChanged ? 1000 + c.nElapsed : 1000u);
        scene.DeleteSprite(n);
    }
}

TEST_F(SceneSpriteTest, TableGrowsByTenAndReusesFreeRecords) {
    basetest::CPortFake<basetest::CScenePortFake> port;
    CScene scene;
    int anOwner[12];
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(scene.AddSprite(PhaseSet(1), kSpriteKindGroup, &anOwner[i], CVector{}, 1.0f, 0,
                                  nullptr, 0.0f, 0),
                  i);
    EXPECT_EQ(scene.SpriteCount(), 10);
    EXPECT_EQ(scene.AddSprite(PhaseSet(1), kSpriteKindGroup, &anOwner[10], CVector{1, 2, 3},
                              4.0f, 0, nullptr, 0.0f, 0),
              10);
    EXPECT_EQ(scene.SpriteCount(), 20);
    const CSceneSprite& s = *scene.Sprite(10);
    EXPECT_EQ(s.m_nShown, 1);
    EXPECT_EQ(s.m_nAttachedClient, -1);
    EXPECT_EQ(s.m_nRegion, -1) << "no room";
    EXPECT_EQ(s.m_nPhaseCount, 0);
    const SceneClient& c = *scene.Client(s.m_nClient);
    EXPECT_EQ(c.owner, &anOwner[10]);
    EXPECT_EQ(c.kind, kSpriteKindGroup);
    EXPECT_EQ(c.dirty, 1);
    const CSceneSprite& fresh = *scene.Sprite(11);
    EXPECT_FALSE(fresh.InUse());
    EXPECT_EQ(fresh.m_nClient, -1);
    EXPECT_EQ(fresh.m_nRegion, -1);

    port.TakeCalls();
    int32_t nClient = scene.Sprite(3)->m_nClient;
    EXPECT_EQ(scene.DeleteSprite(3), 1);
    EXPECT_FALSE(scene.Sprite(3)->InUse());
    EXPECT_EQ(scene.Client(nClient)->owner, nullptr) << "the client entry is given back";
    EXPECT_EQ(port->m_rec.TakeCalls(), (std::vector<std::string>{"RendererBound", "Render 0"}));
    EXPECT_EQ(scene.DeleteSprite(20), 0);
    EXPECT_EQ(scene.DeleteSprite(-1), 0);
    EXPECT_EQ(scene.DeleteNamedSprite(20), 0);
    EXPECT_TRUE(port->m_rec.TakeCalls().empty());

    // With the plug-in bound each sprite owns its set and frees its frames.
    port->m_fnRendererBound = [] { return true; };
    std::shared_ptr<CSpriteSet> pOwned = PhaseSet(2);
    int32_t nOwned = scene.AddSprite(pOwned, kSpriteKindGroup, &anOwner[11], CVector{}, 1.0f, 0,
                                     nullptr, 0.0f, 0);
    EXPECT_EQ(scene.DeleteSprite(nOwned), 1);
    EXPECT_TRUE(pOwned->Empty());
    port->m_fnRendererBound = nullptr;
    EXPECT_EQ(scene.AddSprite(PhaseSet(1), kSpriteKindGroup, &anOwner[11], CVector{}, 1.0f, 0,
                              nullptr, 0.0f, 0),
              3)
        << "the freed record is taken first";
    EXPECT_EQ(scene.AddSprite(nullptr, kSpriteKindGroup, &anOwner[11], CVector{}, 1.0f, 0,
                              nullptr, 0.0f, 0),
              -1)
        << "no image set, no sprite";
    scene.Exit();
}

TEST_F(SceneSpriteTest, PhaseListsAreCopiedUpToTheEnd) {
    CScene scene;
    std::array<uint16_t, 18> anLong{};
    for (size_t i = 0; i < anLong.size(); ++i) anLong[i] = uint16_t(i);
    const uint16_t anShort[] = {3, 1, kSpritePhaseEnd, 9};
    struct Case {
        const char* pszName;
        std::shared_ptr<CSpriteSet> pSet;
        const uint16_t* pList;
        int32_t nCount;
        int32_t nFrameTime;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ended by 0xFFFF", PhaseSet(4), anShort, 2, 500},
             {"at most 16 entries", PhaseSet(4), anLong.data(), 16, 62},
             {"no list", PhaseSet(4), nullptr, 0, 0},
             {"a set without frames gets no list", std::make_shared<CSpriteSet>(), anShort, 0, 0},
         }) {
        SCOPED_TRACE(c.pszName);
        int32_t n = scene.AddSprite(c.pSet, kSpriteKindGroup, &scene, CVector{}, 1.0f, 2,
                                    c.pList, 1.0f, 0);
        const CSceneSprite& s = *scene.Sprite(n);
        EXPECT_EQ(s.m_nPhaseCount, c.nCount);
        EXPECT_EQ(s.m_nFrameTime, c.nFrameTime);
        EXPECT_EQ(s.m_nPhase, 2) << "the initial phase";
        EXPECT_EQ(s.m_nListPos, 0);
        if (c.nCount == 2) {
            EXPECT_EQ(s.m_anPhases[1], 1);
        }
        scene.DeleteSprite(n);
    }
    scene.Exit();
}

TEST_F(SceneSpriteTest, NamedSpritesAreFoundByTheirNameUntilDeleted) {
    CScene scene;
    int32_t n = scene.AddNamedSprite("flame", PhaseSet(1), CVector{}, 5.0f, 0, nullptr, 0.0f,
                                     kSpriteFixed);
    uint32_t nAtom = Symbols.Find("flame");
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(scene.FindNamedSprite(nAtom), n);
    const SceneClient& c = *scene.Client(scene.Sprite(n)->m_nClient);
    EXPECT_EQ(c.kind, kSpriteKindNamed);
    EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(c.owner)), nAtom);
    EXPECT_EQ(scene.Sprite(n)->m_nFlags, kSpriteFixed);
    EXPECT_EQ(scene.DeleteNamedSprite(n), 1);
    EXPECT_EQ(scene.FindNamedSprite(nAtom), -1);

    // Releasing all forgets names and the mark with the records.
    n = scene.AddNamedSprite("flame", PhaseSet(1), CVector{}, 5.0f, 0, nullptr, 0.0f, 0);
    scene.ReleaseAllSprites();
    EXPECT_FALSE(scene.Sprite(n)->InUse());
    EXPECT_EQ(scene.Sprite(n)->m_nClient, -1);
    EXPECT_EQ(scene.FindNamedSprite(nAtom), -1);
    scene.Exit();
}

// The real scene behind its port, a room of one region, the agency's sets by number.
class SceneSpriteRoomTest : public SceneSpriteTest {
protected:
    SceneSpriteRoomTest() {
        m_strPath = m_folder.Write("box.rd", scenetest::kFloorOnlyRoom).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_spaces->m_fnLoadSprite = [this](const std::string& strName) {
            m_loads.push_back(strName);
            return strName == "ARRO" ? RegisterSpriteSet(PhaseSet(4)) : -1;
        };
        m_spaces->m_fnReleaseSprite = [](int32_t nSet) { UnregisterSpriteSet(nSet); };
        SceneInit();
        m_pScene = TheScene();
    }
    ~SceneSpriteRoomTest() override {
        SetSceneViewAccessForTest(nullptr, nullptr);
        SceneExit();
    }

    testsupport::CTempFolder m_folder{"scene-sprites"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    std::vector<std::string> m_loads;
    CScene* m_pScene = nullptr;
};

TEST_F(SceneSpriteRoomTest, SpritesTakeTheRegionOfTheirPosition) {
    ASSERT_EQ(m_pScene->BuildRoom("Box"), 1);
    int32_t nIn = m_pScene->AddSprite(PhaseSet(1), kSpriteKindGroup, m_pScene,
                                      CVector{100, 10, 100}, 1.0f, 0, nullptr, 0.0f, 0);
    int32_t nOut = m_pScene->AddSprite(PhaseSet(1), kSpriteKindGroup, m_pScene,
                                       CVector{900, 10, 900}, 1.0f, 0, nullptr, 0.0f, 0);
    EXPECT_EQ(m_pScene->Sprite(nIn)->m_nRegion, 0);
    EXPECT_EQ(m_pScene->Sprite(nOut)->m_nRegion, -1);
}

TEST_F(SceneSpriteRoomTest, SelectingASecondGroupMovesTheMark) {
    {
        CPRGroup first, second;
        first.m_nChunk = 1;
        second.m_nChunk = 2;
        CVector a{10, 20, 30}, b{40, 50, 60};
        ASSERT_EQ(first.Select(1, &a, 5.0f), 1);
        int32_t nFirstMark = m_pScene->SelectionSprite();
        ASSERT_GE(nFirstMark, 0);
        EXPECT_EQ(m_loads, std::vector<std::string>{"ARRO"});

        ASSERT_EQ(second.Select(1, &b, 2.0f), 1);
        EXPECT_EQ(first.m_bSelected, 0) << "the scene clears the first group's flag";
        EXPECT_EQ(second.m_bSelected, 1);
        EXPECT_EQ(m_loads.size(), 1u) << "the mark's set stays loaded";
        int32_t nMark = m_pScene->SelectionSprite();
        ASSERT_GE(nMark, 0);
        uint32_t nSelect = Symbols.Find("__SELECT");
        EXPECT_EQ(m_pScene->FindNamedSprite(nSelect), nMark);
        int nInUse = 0;
        for (int32_t i = 0; i < m_pScene->SpriteCount(); ++i)
            nInUse += m_pScene->Sprite(i)->InUse() ? 1 : 0;
        EXPECT_EQ(nInUse, 1) << "the first mark is deleted";
        const CSceneSprite& s = *m_pScene->Sprite(nMark);
        EXPECT_EQ(s.m_vPosition.x, 40.0f);
        EXPECT_EQ(s.m_vPosition.z, 60.0f);
        EXPECT_EQ(s.m_fHeight, 14.0f);
        EXPECT_EQ(s.m_nPhase, 6);
        EXPECT_EQ(s.m_nPhaseCount, 6);
        EXPECT_EQ(s.m_nFrameTime, 100);
        EXPECT_EQ((std::vector<uint16_t>(s.m_anPhases.begin(), s.m_anPhases.begin() + 7)),
                  (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, kSpritePhaseEnd}));
        EXPECT_EQ(s.m_nKind, kSpriteKindNamed);

        CVector c{7, 8, 9};
        ScenePort()->MoveSelectionMark(c);
        EXPECT_EQ(m_pScene->Sprite(nMark)->m_vPosition.y, 8.0f);

        ASSERT_EQ(second.Select(0, nullptr, 0.0f), 1);
        EXPECT_EQ(m_pScene->SelectionSprite(), -1);
        EXPECT_FALSE(m_pScene->Sprite(nMark)->InUse());
        EXPECT_EQ(m_pScene->MoveSelectionMark(c), 0) << "no mark to move";
    }
    // Without the arrow set nothing is marked.
    m_pScene->LoadSelectionSprite("NONE", 4, 0.6f);
    EXPECT_EQ(m_pScene->SetSelection(CVector{}, 1.0f, 1, nullptr, -1), 1)
        << "an empty set loads ARRO again";
    m_spaces->m_fnLoadSprite = [](const std::string&) { return -1; };
    m_pScene->LoadSelectionSprite("NONE", 4, 0.6f);
    EXPECT_EQ(m_pScene->SetSelection(CVector{}, 1.0f, 1, nullptr, -1), 0);
}

// With the renderer plug-in bound the mark's sprite owns its set: removing the mark releases the
// set's plug-in sprites, and the next selection loads the arrow again.
TEST_F(SceneSpriteRoomTest, WithThePluginBoundTheMarkLoadsItsSetAgainAfterRemoval) {
    testsupport::CRegistryScope registry;
    mockrenderer::CMockCalls calls(mockrenderer::Mock("complete"));
    mockrenderer::AskFor("MockRaster.so");
    ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
    auto count = [](const std::vector<std::string>& lines, const char* pszPrefix) {
        size_t n = 0;
        for (const std::string& line : lines) n += line.rfind(pszPrefix, 0) == 0 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(m_pScene->SetSelection(CVector{1, 2, 3}, 1.0f, 1, nullptr, -1), 1);
    EXPECT_EQ(count(calls.Take(), "AddSprite "), 4u) << "one plug-in sprite per frame";
    ASSERT_EQ(m_pScene->ClearSelection(), 1);
    EXPECT_EQ(count(calls.Take(), "DelSprite "), 4u);
    EXPECT_EQ(m_loads, std::vector<std::string>{"ARRO"});

    ASSERT_EQ(m_pScene->SetSelection(CVector{4, 5, 6}, 1.0f, 1, nullptr, -1), 1);
    EXPECT_EQ(m_loads, (std::vector<std::string>{"ARRO", "ARRO"}));
    EXPECT_EQ(count(calls.Take(), "AddSprite "), 4u);
    const CSceneSprite* pMark = m_pScene->Sprite(m_pScene->SelectionSprite());
    ASSERT_NE(pMark, nullptr);
    ASSERT_TRUE(pMark->m_pSet);
    CSpriteFrameView frame;
    ASSERT_TRUE(pMark->m_pSet->GetFrame(frame, 0, 0));
    EXPECT_NE(frame.nHandle, 0u) << "the new set's frames are the plug-in's";
    m_pScene->ClearSelection();
    UnbindRendererPlugin();
}

TEST_F(SceneSpriteRoomTest, ClickOnANamedSpriteCallsTheHandlersInOrder) {
    EXPECT_EQ(m_pScene->OnLButtonDown(0, 5, 5), 1) << "no room";
    ASSERT_EQ(m_pScene->BuildRoom("Box"), 1);
    uint32_t nFirst = Symbols.Add("OnSpriteA"), nSecond = Symbols.Add("OnSpriteB");
    m_env.m_pActors->m_fnHouseHandlers = [&](int32_t nEvent) {
        return nEvent == 15 ? std::vector<uint32_t>{nFirst, nSecond} : std::vector<uint32_t>{};
    };
    struct Call {
        uint32_t nHandler, nName, nTag;
        uint32_t nTruth;
    };
    std::vector<Call> calls;
    basetest::CPortFake<basetest::CScriptPortFake> script;
    script->m_fnCallFunction = [&](uint32_t nAtom, CPoly& result, uint32_t nArgs,
                                   const CPoly* pArgs) {
        EXPECT_EQ(nArgs, 2u);
        EXPECT_EQ(pArgs[1].Tag(), kPolyBool);
        calls.push_back({nAtom, pArgs[0].Word(), pArgs[0].Tag(), pArgs[1].Word()});
        result = CPoly::Bool(1);
        return 1;
    };
    uint16_t nPixelDepth = 500;
    SetSceneViewAccessForTest(nullptr, [&](int32_t, int32_t) { return nPixelDepth; });

    // Behind drawn geometry, then in front of it.
    int32_t nBack = m_pScene->AddNamedSprite("behind", PhaseSet(1), CVector{}, 1.0f, 0, nullptr,
                                             0.0f, 0);
    int32_t nFront = m_pScene->AddNamedSprite("door", PhaseSet(1), CVector{}, 1.0f, 0, nullptr,
                                              0.0f, 0);
    for (auto [n, nLow] : {std::pair{nBack, 400}, std::pair{nFront, 600}}) {
        SceneClient& c = *m_pScene->Client(m_pScene->Sprite(n)->m_nClient);
        c.left = 10;
        c.top = 10;
        c.right = 50;
        c.bottom = 50;
        c.lowDepth = uint16_t(nLow);
    }
    EXPECT_EQ(m_pScene->OnLButtonDown(0, 20, 20), 0);
    uint32_t nDoor = Symbols.Find("door");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].nHandler, nFirst);
    EXPECT_EQ(calls[0].nName, nDoor);
    EXPECT_EQ(calls[0].nTag, kPolySymbol);
    EXPECT_EQ(calls[0].nTruth, 0u) << "nobody answered yet";
    EXPECT_EQ(calls[1].nHandler, nSecond);
    EXPECT_EQ(calls[1].nName, nDoor);
    EXPECT_EQ(calls[1].nTruth, 1u) << "the first answered TRUE";

    calls.clear();
    EXPECT_EQ(m_pScene->OnLButtonDown(0, 60, 20), 0);
    EXPECT_TRUE(calls.empty()) << "outside every rectangle";
    nPixelDepth = 700;
    EXPECT_EQ(m_pScene->OnLButtonDown(0, 20, 20), 0);
    EXPECT_TRUE(calls.empty()) << "both sprites lie behind the pixel";

    EXPECT_EQ(m_pScene->OnRButtonDown(0, 20, 20), 0);
    EXPECT_EQ(m_pScene->OnMouseMove(0, 20, 20), 0);
}

TEST_F(SceneSpriteRoomTest, SetCursorAnswersWhetherTheStageCursorWasSet) {
    for (bool bStage : {true, false}) {
        m_env.m_pShell->m_fnSetStageCursor = [&] { return bStage; };
        EXPECT_EQ(m_pScene->OnSetCursor(), bStage ? 1 : 0);
    }
}

TEST_F(SceneSpriteRoomTest, RoomBuildsLetGoOfTheSpritesSets) {
    ASSERT_EQ(m_pScene->BuildRoom("Box"), 1);
    int32_t n = m_pScene->AddNamedSprite("flame", PhaseSet(2), CVector{}, 1.0f, 0, nullptr, 0.0f,
                                         0);
    ASSERT_EQ(m_pScene->BuildRoom("Box"), 1);
    EXPECT_FALSE(m_pScene->Sprite(n)->InUse());
    EXPECT_EQ(ScenePort()->AddSprite(CSpriteRequest{}), -1) << "a set number never handed out";
}

}  // namespace
