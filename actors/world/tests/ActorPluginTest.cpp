// An actor's parts while the recording renderer plug-in draws them: the builds that make plug-in
// objects instead of chunks, the blocks of the part update (matrix, morph weights by slot, bone
// matrices), the draw value, the part scales, the expression's face texture and the ground
// height the plug-in reads back, on the real scene and texture manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/content/Store.h"
#include "base/image/TexDraw.h"
#include "base/ports/ActorsPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kParts = 3;
// A vector of the block as the mock writes it when its first float says it is not given.
constexpr const char* kNotGiven = "(3.40282e+38,0,0)";

// The value of key=... in a recorded line; "" when it has none.
std::string Field(const std::string& line, const std::string& key) {
    const std::string probe = " " + key + "=";
    size_t n = line.find(probe);
    if (n == std::string::npos) return "";
    n += probe.size();
    return line.substr(n, line.find(' ', n) - n);
}

Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

std::string Hex(uint64_t h) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%llx", (unsigned long long)h);
    return sz;
}

// The object a SetSubPartData line was sent to.
std::string Target(const std::string& line) {
    const size_t n = std::string("SetSubPartData ").size();
    return line.substr(n, line.find(' ', n) - n);
}

CMatrix Translation(float x, float y, float z) {
    CMatrix m;
    m.SetIdentity();
    m.m[9] = x;
    m.m[10] = y;
    m.m[11] = z;
    return m;
}

// How the mock writes a matrix: rotation rows, then the translation.
std::string MatrixText(float x, float y, float z) {
    char sz[96];
    std::snprintf(sz, sizeof sz, "1,0,0,0,1,0,0,0,1,%g,%g,%g", x, y, z);
    return sz;
}

class ActorPlugin : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        ActorsWorldInit();
        m_pSpaces->m_fnFindTexturePath = [](const char* pszName, std::string& strPath) {
            strPath = std::string("/agency/") + pszName;
            return true;
        };
        SceneInit();
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        m_pActor = NewActorObject();
        m_pActor->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(kParts, 34));
        m_pActor->UpdatePartCorners();
        actorworldtest::GivePartRecords(*m_pActor);
        m_pActor->m_bBuilding = 0;
        m_calls.Take();
    }
    void TearDown() override {
        m_pActor.reset();
        UnbindRendererPlugin();
        SceneExit();
        ActorsWorldExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    CActor& A() { return *m_pActor; }
    ActorGD& Part(size_t n) { return A().PartGraphics()[n]; }
    CTexMan& Tm() { return *TheTexMan(); }
    // Parts 0 and 1 with a mesh, part 2 without; each with its object a0, a1, a2.
    void GiveObjects() {
        for (size_t i = 0; i < kParts; ++i) {
            Part(i).m_hSubPart = 0xA0 + i;
            Part(i).m_mRest.SetIdentity();
            if (i < 2) Part(i).m_strMesh = "part" + std::to_string(i);
        }
    }
    Lines SubPartData() { return Starting(m_calls.Take(), "SetSubPartData"); }

    testsupport::CRegistryScope m_registry;
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_pSpaces;
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
    std::shared_ptr<CActor> m_pActor;
};

// ---- builds ----

// The three builds of an actor's parts: from the agency, from a package's first outfit format
// and from its sub-part records.
enum class EBuild { Agency, Outfit, Outfit2 };

class ActorPluginBuilds : public ActorPlugin {
protected:
    // A package with kParts looks of no surface (*OUTFIT) or sub-part records of a surface it
    // lacks (*OUTFIT2): every part becomes a box of its size.
    std::string Package(EBuild build) {
        const std::string strPath = (m_folder.Path() / "parts.act").string();
        std::filesystem::remove(strPath);
        CStoreCreator creator(strPath.c_str(), kStoreActor);
        if (build == EBuild::Outfit) {
            std::string outfit(4 + kParts * kOutfitRecordSize, '\0');
            outfit[0] = char(kParts);
            creator.AddBuffer(outfit.data(), uint32_t(outfit.size()), kStoreOutfitName, 0);
        } else {
            std::vector<SubPartMesh> records(kParts);
            for (SubPartMesh& rec : records) rec.m_strSurface = "gone";
            std::string outfit2 = SubPartStreamBytes(records, ESubPartStream::Names);
            creator.AddBuffer(outfit2.data(), uint32_t(outfit2.size()), kStoreOutfit2Name, 0);
        }
        EXPECT_EQ(creator.Commit(), 0);
        return strPath;
    }
    int Build(EBuild build) {
        if (build == EBuild::Agency) return A().UpdateGraphics();
        CStore store;
        EXPECT_EQ(store.Open(Package(build).c_str()), 0);
        return build == EBuild::Outfit ? A().BuildFromOutfit(store) : A().BuildFromOutfit2(store);
    }
};

TEST_F(ActorPluginBuilds, EveryPartBecomesAnObjectAndNoChunk) {
    for (EBuild build : {EBuild::Agency, EBuild::Outfit, EBuild::Outfit2}) {
        SCOPED_TRACE(int(build));
        actorworldtest::GivePartRecords(A());
        m_calls.Take();
        EXPECT_EQ(Build(build), 1);
        const Lines created = Starting(m_calls.Take(), "CreateSubPart");
        ASSERT_EQ(created.size(), kParts);
        for (size_t i = 0; i < kParts; ++i) {
            EXPECT_EQ(Field(created[i], "value"), std::to_string(i));
            EXPECT_NE(Part(i).m_hSubPart, 0u) << i;
            EXPECT_EQ(Part(i).m_nChunk, -1) << i;
            EXPECT_EQ(Part(i).m_nShadowChunk, -1) << i;
        }
        EXPECT_EQ(A().m_bBuilding, 0);
    }
}

// A part the plug-in makes no object for stops the build there, as any failing part does.
TEST_F(ActorPluginBuilds, APartWithoutObjectStopsTheBuild) {
    for (EBuild build : {EBuild::Agency, EBuild::Outfit, EBuild::Outfit2}) {
        SCOPED_TRACE(int(build));
        actorworldtest::GivePartRecords(A());
        Part(2).m_nLight = 77;  // untouched unless part 2 is built
        m_calls.SubPartObjectsFor(1);
        const int nResult = Build(build);
        m_calls.SubPartObjects(true);
        // The package builds answer the last part's result; the agency's build ends as usual.
        EXPECT_EQ(nResult, build == EBuild::Agency ? 1 : 0);
        EXPECT_EQ(Starting(m_calls.Take(), "CreateSubPart").size(), 2u) << "parts 0 and 1";
        EXPECT_NE(Part(0).m_hSubPart, 0u);
        EXPECT_EQ(Part(1).m_hSubPart, 0u);
        EXPECT_EQ(Part(1).m_nChunk, -1) << "no chunk in its place";
        EXPECT_EQ(Part(2).m_nLight, 77) << "the part after it stays as it was";
        EXPECT_EQ(Part(2).m_hSubPart, 0u);
    }
}

// ---- the part update ----

TEST_F(ActorPlugin, EveryPartWithAMeshGetsItsMatrixOnEveryUpdate) {
    GiveObjects();
    for (size_t i = 0; i < kParts; ++i) A().m_pPartMatrix[i] = Translation(10.0f * float(i), 1, 2);
    std::fill(A().m_pbPartMoved.begin(), A().m_pbPartMoved.end(), 0);
    std::fill(A().m_pbPartChanged.begin(), A().m_pbPartChanged.end(), 0);
    A().m_bFlagged = 1;
    A().m_bPartsStale = 1;
    for (int nCall = 0; nCall < 2; ++nCall) {
        SCOPED_TRACE(nCall);
        A().UpdateParts(false, false);
        const Lines sent = SubPartData();
        ASSERT_EQ(sent.size(), 2u) << "part 2 has no mesh";
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(Target(sent[i]), Hex(0xA0 + i));
            EXPECT_EQ(Field(sent[i], "matrix"), MatrixText(10.0f * float(i), 1, 2));
            EXPECT_EQ(Field(sent[i], "weights"), "none");
            EXPECT_EQ(Field(sent[i], "bones"), "none");
            EXPECT_EQ(Field(sent[i], "draw"), "-1");
        }
    }
    EXPECT_EQ(A().m_bFlagged, 0);
    EXPECT_EQ(A().m_bPartsStale, 0);

    A().m_bBuilding = 1;
    A().UpdateParts(false, false);
    EXPECT_TRUE(SubPartData().empty()) << "nothing while building";
}

TEST_F(ActorPlugin, MorphWeightsGoToTheirSlots) {
    GiveObjects();
    ActorGD& gd = Part(0);
    gd.m_nMorphs = 34;
    gd.m_anMorphSlot[0] = 5;
    gd.m_anMorphSlot[1] = -1;
    gd.m_anMorphSlot[2] = 0;
    gd.m_anMorphSlot[31] = 31;
    const size_t nFirst = size_t(A().m_ppPartMuscles[0]);
    for (size_t k = 0; k < 34; ++k) A().m_pfMuscle[nFirst + k] = float(k + 1);
    A().m_pPartMatrix[0] = Translation(4, 5, 6);

    // Muscle 1 has no slot; muscles 32 and 33 lie beyond the 32 slots.
    std::string strExpected = "3,0,0,0,0,1";
    for (int n = 6; n < 31; ++n) strExpected += ",0";
    strExpected += ",32";
    for (auto [nFeatures, strWeights] :
         {std::pair<uint32_t, std::string>{kFeatureMorphing, strExpected}, {0, "none"}}) {
        SCOPED_TRACE(nFeatures);
        m_env->m_pShell->m_nFeatureFlags = nFeatures;
        A().UpdateParts(false, false);
        const Lines sent = SubPartData();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(Field(sent[0], "weights"), strWeights);
        EXPECT_EQ(Field(sent[0], "matrix"), MatrixText(4, 5, 6));
        EXPECT_EQ(Field(sent[1], "weights"), "none") << "part 1 has no targets";
    }
}

TEST_F(ActorPlugin, SkinnedPartsSendTheirBonesMatrices) {
    GiveObjects();
    const auto& parts = A().Template()->Arrays().parts;
    // Bones on part 0, on a part the template lacks, and on part 2.
    actorworldtest::GiveBones(Part(1), {parts[0].nName, Symbols.Add("Nowhere"), parts[2].nName},
                              {});
    Part(1).m_pBoneWeights.reset();  // handed to the plug-in with the mesh
    A().m_pPartMatrix[0] = Translation(1, 2, 3);
    A().m_pPartMatrix[1] = Translation(0, 0, 10);
    A().m_pPartMatrix[2] = Translation(20, 0, 0);
    A().UpdateParts(false, false);
    const Lines sent = SubPartData();
    ASSERT_EQ(sent.size(), 2u);
    // G(d): the bone part's matrix seen from part 1's own (all rests are the identity).
    EXPECT_EQ(Field(sent[1], "bones"), MatrixText(1, 2, -7) + ";-;" + MatrixText(20, 0, -10));
    EXPECT_EQ(Field(sent[1], "matrix"), MatrixText(0, 0, 10));
    EXPECT_EQ(Field(sent[1], "weights"), "none");
    EXPECT_EQ(Field(sent[0], "bones"), "none") << "part 0 is not skinned";
}

// ---- draw value, scales, box ----

TEST_F(ActorPlugin, DrawValueReachesEveryObjectOnlyForAllParts) {
    GiveObjects();
    A().PluginDrawParts(0, 1);
    EXPECT_TRUE(m_calls.Take().empty()) << "a single part gets nothing";
    // The scene's frame asks through the actors' port.
    ActorsPort()->ActorPartsToPlugin(&A());
    const Lines sent = SubPartData();
    ASSERT_EQ(sent.size(), kParts) << "objects, with a mesh or not";
    for (size_t i = 0; i < kParts; ++i) {
        EXPECT_EQ(Target(sent[i]), Hex(0xA0 + i));
        EXPECT_EQ(Field(sent[i], "draw"), "1");
        EXPECT_EQ(Field(sent[i], "tex"), "-1");
        EXPECT_EQ(Field(sent[i], "matrix"), "none");
        EXPECT_EQ(Field(sent[i], "scale"), kNotGiven) << "a cleared block otherwise";
    }
}

TEST_F(ActorPlugin, ScalesGoToTheObjectsAndLeaveTheVertices) {
    GiveObjects();
    Part(2).m_hSubPart = 0;
    for (size_t i : {1, 2})
        actorworldtest::GivePartMesh(A(), int32_t(i), actorworldtest::QuadMesh());
    Part(1).m_hSubPart = 0xA1;

    A().ScalePart(1, 2, 3, 4, false);
    Lines sent = SubPartData();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Target(sent[0]), "a1");
    EXPECT_EQ(Field(sent[0], "scale"), "(2,3,4)");
    EXPECT_EQ(Field(sent[0], "first"), "(11,22,33)") << "part 1's size";
    const TemplateVec& centre = A().Template()->Arrays().parts[1].centre;
    char szCentre[64];
    std::snprintf(szCentre, sizeof szCentre, "(%g,%g,%g)", centre[0], centre[1], centre[2]);
    EXPECT_EQ(Field(sent[0], "second"), szCentre) << "part 1's origin";
    EXPECT_EQ(Part(1).m_pVerts[1].x, 1.0f) << "the plug-in scales its object";
    // A part without an object is scaled in its vertices, as without the plug-in.
    A().ScalePart(2, 2, 3, 4, false);
    EXPECT_TRUE(SubPartData().empty());
    EXPECT_EQ(Part(2).m_pVerts[2].x, 2.0f);
    EXPECT_EQ(Part(2).m_pVerts[2].y, 3.0f);

    EXPECT_EQ(A().PushPartScales(), 1);
    sent = SubPartData();
    ASSERT_EQ(sent.size(), 2u) << "parts 0 and 1 have objects";
    EXPECT_EQ(Field(sent[0], "first"), "(10,20,30)");
    EXPECT_EQ(Field(sent[1], "first"), "(11,22,33)");
    EXPECT_EQ(Field(sent[1], "scale"), kNotGiven);

    UnbindRendererPlugin();
    EXPECT_EQ(A().PushPartScales(), 1);
    EXPECT_TRUE(m_calls.Take().empty()) << "nothing without the plug-in";
}

TEST_F(ActorPlugin, ResettingTheSizesPushesThePartScales) {
    GiveObjects();
    ASSERT_EQ(A().CInstance::ScalePart(1, 2, 1, 1), 1);  // a private template, part 1 wider
    m_calls.Take();
    EXPECT_EQ(A().ResetScales(), 1);
    const Lines sent = SubPartData();
    // Part 1's object first gets its factor back, then every object the shared sizes.
    ASSERT_EQ(sent.size(), 1u + kParts);
    EXPECT_EQ(Target(sent[0]), "a1");
    EXPECT_EQ(Field(sent[0], "scale"), "(0.5,1,1)");
    for (size_t i = 0; i < kParts; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = sent[1 + i];
        EXPECT_EQ(Target(line), Hex(0xA0 + i));
        EXPECT_EQ(Field(line, "scale"), kNotGiven);
        char sz[64];
        std::snprintf(sz, sizeof sz, "(%g,%g,%g)", 10.0f + float(i), 20.0f + 2.0f * float(i),
                      30.0f + 3.0f * float(i));
        EXPECT_EQ(Field(line, "first"), sz) << "the shared template's size";
    }
}

TEST_F(ActorPlugin, TheBoxIsTheSkeletons) {
    CBounds bounds;
    A().CInstance::GetBBox(bounds);
    ASSERT_LT(bounds.min.x, bounds.max.x);
    std::array<float, 6> box{};
    EXPECT_EQ(A().GetBBox(box), int32_t(kParts));
    EXPECT_EQ(box, (std::array<float, 6>{bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x,
                                         bounds.max.y, bounds.max.z}));
}

// ---- the face ----

TEST_F(ActorPlugin, ExpressionLoadsThePluginTextureAndSendsOnlyTheSlot) {
    GiveObjects();
    const int32_t nOld = Tm().LoadPluginTex("face3", false, 0);
    ASSERT_GE(nOld, 0);
    Tm().AddRefTex(nOld);
    Part(0).m_anTex[0] = nOld;
    A().m_nMaxExpr = 5;
    m_calls.Take();

    EXPECT_EQ(A().SetExpression(2, false), 1);
    const Lines calls = m_calls.Take();
    EXPECT_EQ(Starting(calls, "LoadTexture "), Lines{"LoadTexture /agency/face2 0 0"});
    const int32_t nNew = Tm().FindTex("face2");
    ASSERT_GE(nNew, 0);
    EXPECT_EQ(Part(0).m_anTex[0], nNew);
    EXPECT_EQ(Tm().RefCount(nNew), 1);
    const Lines sent = Starting(calls, "SetSubPartData");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Target(sent[0]), "a0");
    EXPECT_EQ(Field(sent[0], "tex"), std::to_string(nNew));
    for (const char* pszKey : {"draw", "plain", "one15", "value"})
        EXPECT_EQ(Field(sent[0], pszKey), "-1") << pszKey;
    for (const char* pszKey : {"matrix", "weights", "bones"})
        EXPECT_EQ(Field(sent[0], pszKey), "none") << pszKey;
}

// ---- the balloon and the name label ----

class ActorPluginSpeech : public ActorPlugin {
protected:
    // Part 0's corners in the box x 10..14, y 0..20, z z0..z0+4: the anchor (12, 20, z0 + 2).
    void PlaceHead(float z0) {
        std::array<CVector, 8>& corners = A().m_pCorners[0];
        for (size_t k = 0; k < 8; ++k)
            corners[k] = {k & 1 ? 14.0f : 10.0f, k & 2 ? 20.0f : 0.0f, z0 + (k & 4 ? 4.0f : 0.0f)};
        A().m_nBalloonPart = 0;
    }
};

TEST_F(ActorPluginSpeech, BalloonHandsItsAnchorToItsTextObject) {
    PlaceHead(2);
    EXPECT_EQ(A().RenderBalloon(1, 1), 0) << "no balloon";
    EXPECT_TRUE(m_calls.Take().empty());
    A().m_pBalloon = std::make_unique<CSceneBalloon>();
    // Before its picture is built the balloon has no text object, and the mock places none.
    EXPECT_EQ(A().RenderBalloon(1, 1), 0) << "the plug-in's answer";
    EXPECT_EQ(m_calls.Take(), Lines{"SetTextData 0 (12,20,4) 0 1"});
    A().m_pBalloon->SetText("Hello");
    A().m_pBalloon->BuildBitmap();
    const uint64_t hText = A().m_pBalloon->TextObject();
    ASSERT_NE(hText, 0u);
    m_calls.Take();
    EXPECT_EQ(A().RenderBalloon(1, 1), 1);
    EXPECT_EQ(m_calls.Take(), Lines{"SetTextData " + Hex(hText) + " (12,20,4) 0 1"});
}

TEST_F(ActorPluginSpeech, LabelIsProjectedByThePlugin) {
    constexpr int32_t kW = 200, kH = 120;
    std::vector<uint8_t> bits(size_t(kW) * kH * 2, 0x5A);
    const CTexPixels image{bits.data(), kW * 2, kW, kH, 16, false};
    CTexDrawState dc;
    dc.Select(BalloonFont(1));
    RendererClientRect() = {0, 0, kW, kH};

    // The mock's eye space moves the point by (1, 2, 3) with w 2 and projects x and y by half:
    // the anchor (12, 20, 4) lands 3 right and 6 up of the middle.
    PlaceHead(2);
    EXPECT_EQ(A().PaintLabel(dc, image, 0, 0), 1);
    EXPECT_EQ(m_calls.Take(), (Lines{"Transform 12 20 4 1", "Project 13 22 7 2"}));
    EXPECT_NE(std::count(bits.begin(), bits.end(), 0x5A), std::ptrdiff_t(bits.size()));
    // A point before the near plane (-w > z) is refused as in the software form.
    PlaceHead(-12);
    std::fill(bits.begin(), bits.end(), 0x5A);
    EXPECT_EQ(A().PaintLabel(dc, image, 0, 0), 0);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), 0x5A), std::ptrdiff_t(bits.size()));
    RendererClientRect() = {};
}

// ---- the ground ----

TEST_F(ActorPlugin, ThePluginReadsTheGroundOfLiveActorsOnly) {
    std::array<float, 4> projection{};
    ASSERT_TRUE(StartRendererView(1, nullptr, projection));
    const TessPluginInit* pBlock = m_calls.InitBlock();
    ASSERT_TRUE(pBlock && pBlock->pfnAGI);
    SetPreviewActor(m_pActor.get());
    A().m_fGroundY = 12.5f;
    float fGround = 0;
    EXPECT_EQ(pBlock->pfnAGI(m_pActor.get(), &fGround), 1);
    EXPECT_EQ(fGround, 12.5f);

    SetPreviewActor(nullptr);
    fGround = 0;
    EXPECT_EQ(pBlock->pfnAGI(m_pActor.get(), &fGround), 0);
    EXPECT_EQ(fGround, 0.0f) << "nothing read";
    EXPECT_TRUE(m_env->m_trace.Has("C AGI " + Hex(uintptr_t(m_pActor.get())) + " " +
                                   Hex(uintptr_t(&fGround)) + "\n"))
        << m_env->m_trace.Text();

    ActorsWorldExit();
    EXPECT_EQ(RendererActorGround(), nullptr) << "the actors' read-back goes with them";
    ActorsWorldInit();
}

}  // namespace
