// Actor parts handed to the recording renderer plug-in: the sub-part block, the plug-in branches
// of the part records, and parts built in plain mode from looks and from sub-part records, on
// the real scene and texture manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/PartLook.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/SurfaceDesc.h"
#include "actors/model/tests/PartMeshTestUtil.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "testsupport/RegistryScope.h"

namespace {

using namespace partmeshtest;
using Lines = std::vector<std::string>;

// The value of key=... in a recorded line; "" when it has none.
std::string Field(const std::string& line, const std::string& key) {
    // The space in front and the equals sign behind keep a key from matching the tail of a longer
    // one or the call's name, which starts the line. For the key tex the probe is " tex=", so a
    // line holding "vertex=3 tex=5" gives "5".
    const std::string probe = " " + key + "=";
    size_t n = line.find(probe);
    if (n == std::string::npos) return "";
    n += probe.size();
    // For the last field on a line find returns npos; npos minus n is still longer than what is
    // left, and substr cuts the count at the end of the string.
    return line.substr(n, line.find(' ', n) - n);
}

// The three channels differ so that a swap shows. Texture slots stay as the constructor left them,
// so a test that wants a texture sets it afterwards.
PartLook Look(const char* pszSurface, int32_t nFlags) {
    PartLook look;
    look.SetSurface(pszSurface);
    look.m_nFlags = nFlags;
    look.m_nRed = 0x11;
    look.m_nGreen = 0x22;
    look.m_nBlue = 0x33;
    return look;
}

Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// ---- the block alone ----

TEST(SurfaceDescTest, ClearSetsTheWordsThePluginReads) {
    SurfaceDesc desc;
    desc.nTexture = 7;
    desc.SetName("dirty");
    desc.hActor = 0x1234;
    desc.Clear();
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 525})
        EXPECT_EQ(desc.Word(n), -1) << "word " << n;
    for (size_t n : {17, 20, 23, 26, 38, 109, 150})
        EXPECT_EQ(desc.WordFloat(n), FLT_MAX) << "word " << n;
    for (size_t n : {12, 13, 18, 41, 56, 108, 110}) EXPECT_EQ(desc.Word(n), 0) << "word " << n;
    EXPECT_EQ(desc.hActor, 0u);
    EXPECT_EQ(desc.hMesh, 0u);
    EXPECT_EQ(desc.szName[0], '\0');
}

TEST(SurfaceDescTest, EachPartFlagGivesItsMark) {
    // The value is shared state outside the block: it appears in word 525 when flag 0x200000 is
    // given, as in the two cases that expect 9. It is set back to 0 at the end so that later tests
    // do not see it.
    SetSurfaceFeatureValue(9);
    struct Case {
        uint32_t dwFlags;
        std::map<size_t, int32_t> words;  // the marks; every other mark stays -1
    };
    // Flag 0x1 (culling) and 0x800 (no shadow) are the ones whose absence is marked.
    const Case cases[] = {
        {0x1 | 0x800, {}},
        {0x1 | 0x800 | 0x200, {{2, 1}}},
        {0x1 | 0x800 | 0x2, {{4, 1}}},
        {0x1, {{5, 1}}},
        {0x800, {{8, 1}}},
        {0x1 | 0x800 | 0x200000, {{10, 1}, {525, 9}}},
        {0x200 | 0x2 | 0x200000, {{2, 1}, {4, 1}, {5, 1}, {8, 1}, {10, 1}, {525, 9}}},
    };
    // A fresh block for each case keeps marks from carrying over. For 0x800 alone the culling flag
    // is absent, so word 8 is 1, while word 5 stays -1 because the no-shadow flag is present.
    for (const Case& c : cases) {
        SurfaceDesc desc;
        desc.SetPartFlags(c.dwFlags);
        for (size_t n : {2, 4, 5, 8, 10, 525}) {
            auto it = c.words.find(n);
            EXPECT_EQ(desc.Word(n), it == c.words.end() ? -1 : it->second)
                << std::hex << c.dwFlags << " word " << std::dec << n;
        }
    }
    SetSurfaceFeatureValue(0);
}

TEST(SurfaceDescTest, APartsBlockHasItsWordsInPlace) {
    const float point[3] = {0.4f, 0.2f, 0.6f}, first[3] = {40, 20, 60}, second[3] = {1, 2, 3};
    CTriMesh mesh;
    SurfaceDesc desc;
    // The address is made up and points at no object, so FillPart may store the pointer but must
    // not read through it. Its bits reach above 32, which makes a cut to half its width show.
    auto* pActor = reinterpret_cast<CActor*>(uintptr_t(0x7000123456789ull));
    desc.FillPart(std::string(80, 'N').c_str(), {pActor, 2, true, &mesh, point, first, second}, 5,
                  0x1, 0x02112233, 3);
    EXPECT_EQ(desc.Word(0), 5);
    EXPECT_EQ(desc.Word(1), -1) << "the draw value is the part update's";
    EXPECT_EQ(desc.Word(11), 1);
    EXPECT_EQ(desc.Word(12), 1);
    EXPECT_EQ(uint32_t(desc.Word(13)), 0x02112233u);
    EXPECT_EQ(desc.hActor, 0x7000123456789ull) << "64 bits at word 14";
    // The handle counts as a single word in this numbering: word 15 is 1, although the upper half
    // of the actor's address is 0x70001. Numbers above 14 are therefore not plain 32-bit offsets
    // into the block.
    EXPECT_EQ(desc.Word(15), 1);
    EXPECT_EQ(desc.Word(16), 2);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(desc.WordFloat(17 + k), point[k]);
        EXPECT_EQ(desc.WordFloat(20 + k), first[k]);
        EXPECT_EQ(desc.WordFloat(23 + k), second[k]);
    }
    EXPECT_EQ(desc.WordFloat(26), FLT_MAX) << "scale factors belong to actor scaling";
    EXPECT_EQ(std::string(desc.szName), std::string(63, 'N')) << "cut and terminated";
    EXPECT_EQ(desc.hMesh, uint64_t(uintptr_t(&mesh)));
    EXPECT_EQ(desc.Word(108), 3);
}

// ---- with the plug-in bound ----

class PluginParts : public CPartMeshTest {
protected:
    void SetUp() override {
        CPartMeshTest::SetUp();
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        // Every texture name resolves to a path below /agency/, whether or not such a file exists,
        // so the LoadTexture lines can be compared as whole strings.
        m_agency.Set(&basetest::CSpacesPortFake::m_fnFindTexturePath,
                     [](const char* pszName, std::string& strPath) {
                         strPath = std::string("/agency/") + pszName;
                         return true;
                     });
        m_calls.Take();
    }
    void TearDown() override {
        // The actor goes before the plug-in is unbound, since freeing a part that holds an object
        // calls DelSubPart, and that call needs the plug-in still bound.
        m_pActor.reset();
        UnbindRendererPlugin();
        CPartMeshTest::TearDown();
    }
    std::string Handle(uint64_t h) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%llx", (unsigned long long)h);
        return sz;
    }
    std::string DigestName(const CTriMesh& mesh) {
        char szName[64];
        EXPECT_TRUE(MeshDigestName(mesh, szName));
        return szName;
    }
    // The part's mesh as the plug-in gets it: fitted into the reference cube.
    std::string FittedName(std::shared_ptr<CTriMesh> pMesh) {
        // FitToSize changes the mesh itself, so callers pass one made for the purpose. The fitting
        // has to use the same numbers as the part build, because the name is a digest of the mesh
        // and a different scale could give a different name.
        pMesh->FitToSize(100, 100, 100, 50, 50, 50, 0);
        return DigestName(*pMesh);
    }

    testsupport::CRegistryScope m_registry;
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
};

TEST_F(PluginParts, RecordsDeleteAndDuplicateTheirObjects) {
    ActorGD& source = Part(0);
    source.m_hSubPart = 0xABC;
    source.m_nMorphs = 2;
    source.m_pMorphKeys = std::make_unique<int32_t[]>(2);
    source.m_pMorphInfo = std::make_unique<int32_t[]>(2);
    source.m_pMorphKeys[1] = 77;
    source.m_anMorphSlot[1] = 4;
    source.m_strMesh = "cube";

    ActorGD copy;
    EXPECT_EQ(copy.CopyFrom(source, Actor(), 0), 1);
    Lines calls = m_calls.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "DuplicateSubPart abc");
    EXPECT_NE(copy.m_hSubPart, 0u);
    EXPECT_NE(copy.m_hSubPart, source.m_hSubPart);
    EXPECT_EQ(copy.m_nChunk, -1) << "no chunk while the plug-in draws";
    EXPECT_EQ(copy.m_nMorphs, 2);
    EXPECT_EQ(copy.m_pMorphKeys[1], 77);
    EXPECT_EQ(copy.m_anMorphSlot[1], 4);
    EXPECT_EQ(copy.m_strMesh, "cube");

    const uint64_t hCopy = copy.m_hSubPart;
    copy.Free();
    EXPECT_EQ(m_calls.Take(), Lines{"DelSubPart " + Handle(hCopy)});
    EXPECT_EQ(copy.m_hSubPart, 0u);
    copy.Free();
    EXPECT_TRUE(m_calls.Take().empty()) << "an object is deleted once";

    // A source without an object makes none.
    ActorGD bare;
    EXPECT_EQ(copy.CopyFrom(bare, Actor(), 0), 0);
    EXPECT_TRUE(m_calls.Take().empty());
}

TEST_F(PluginParts, ResetHandsTheMeshOverAndKeepsItsCount) {
    m_surfaces["cube"] = [] { return Cube(10); };
    // The part needs real vertices and a chunk to hand over, and these are built with the plug-in
    // unbound, since a part drawn by the plug-in has no chunk. Binding again afterwards puts Reset
    // on its plug-in path.
    UnbindRendererPlugin();
    PartLook look = Look("cube", kLookCulling);
    ASSERT_EQ(BuildPartMeshChunked(Actor(), *m_pTemplate, 0, Part(0), look, nullptr), 1);
    ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
    m_calls.Take();
    ActorGD& gd = Part(0);
    // Reset zeroes the vertex count and sets the chunk to -1, so both are read beforehand; the
    // chunk number is needed to show that the scene has let the chunk go.
    const int32_t nVerts = gd.m_nVerts, nChunk = gd.m_nChunk;
    gd.m_hSubPart = 0x55;
    // Reset takes over the handle it is passed: the old object 0x55 is deleted, the part then
    // holds 0x66, and the local geometry is released. The vertex count moves to m_nHandedVerts,
    // where it can still be read once m_nVerts is 0.
    EXPECT_EQ(gd.Reset(0x66), 1);
    EXPECT_EQ(m_calls.Take(), Lines{"DelSubPart 55"});
    EXPECT_EQ(Scene().Chunk(nChunk), nullptr);
    EXPECT_EQ(gd.m_nChunk, -1);
    EXPECT_EQ(gd.m_nHandedVerts, nVerts);
    EXPECT_EQ(gd.m_nVerts, 0);
    EXPECT_EQ(gd.m_nPolys, 0);
    EXPECT_FALSE(gd.m_pVerts || gd.m_pPolyIdx[0] || gd.m_pWorkVerts || gd.m_pMorphVerts);
    EXPECT_EQ(gd.m_nMorphs, 1) << "the plug-in weights the muscles by the kept count";
    EXPECT_EQ(gd.m_hSubPart, 0x66u);
}

TEST_F(PluginParts, PlainModeNamesPartsByTheirMeshes) {
    m_surfaces["cube"] = [] { return Cube(10); };
    m_surfaces["tri"] = [] { return TriangleAndQuadSurface(); };
    PartLook torso = Look("cube", kLookCulling | kLookTransparent);
    torso.SetTexture(0, "skin");
    PartLook arm = Look("cube", 0);
    PartLook sleeve = Look("tri", kLookCulling);
    ASSERT_EQ(BuildPartMeshPlain(Actor(), *m_pTemplate, 0, Part(0), torso, nullptr), 1);
    ASSERT_EQ(BuildPartMeshPlain(Actor(), *m_pTemplate, 1, Part(1), arm, nullptr), 1);
    ASSERT_EQ(BuildPartMeshPlain(Actor(), *m_pTemplate, 2, Part(2), sleeve, nullptr), 1);
    const Lines calls = m_calls.Take();
    const Lines parts = Starting(calls, "CreateSubPart");
    ASSERT_EQ(parts.size(), 3u);

    // Torso and arm get the same name although they differ in size, (40,20,60) against (10,30,10):
    // the mesh is named after fitting into the reference cube, and the part's size travels
    // separately in point and first.
    EXPECT_EQ(Field(parts[0], "name"), FittedName(Cube(10)));
    EXPECT_EQ(Field(parts[0], "name"), Field(parts[1], "name")) << "equal meshes, equal names";
    EXPECT_EQ(Field(parts[2], "name"), FittedName(TriangleAndQuadSurface()));
    EXPECT_NE(Field(parts[0], "name"), Field(parts[2], "name"));

    // Size times 0.01 as the point, size and origin as the two vectors, the part as the value.
    EXPECT_EQ(Field(parts[0], "point"), "(0.4,0.2,0.6)");
    EXPECT_EQ(Field(parts[0], "first"), "(40,20,60)");
    EXPECT_EQ(Field(parts[0], "second"), "(0,0,0)");
    EXPECT_EQ(Field(parts[1], "point"), "(0.1,0.3,0.1)");
    EXPECT_EQ(Field(parts[1], "second"), "(5,0,5)");
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(Field(parts[i], "value"), std::to_string(i));
        EXPECT_EQ(Field(parts[i], "actor"), Handle(uintptr_t(Actor())));
        EXPECT_EQ(Field(parts[i], "mesh"), "1");
        EXPECT_EQ(Field(parts[i], "creator"), "-1") << "no mesh is missing";
    }
    EXPECT_EQ(Field(parts[0], "morphs"), "1") << "the torso's muscle";

    // The textured, see-through torso: its texture through the plug-in, keyed.
    EXPECT_EQ(Starting(calls, "LoadTexture"), Lines{"LoadTexture /agency/skin 2 0x2000000"});
    EXPECT_EQ(Field(parts[0], "tex"), std::to_string(Part(0).m_anTex[0]));
    EXPECT_EQ(Field(parts[0], "plain"), "-1");
    EXPECT_EQ(Field(parts[0], "transparent"), "1");
    // The look names a texture for slot 0 alone, yet the count is kGDTextures, because the part
    // holds a reference for each of its slots. Releasing the part has to give back that many.
    EXPECT_EQ(Tm().RefCount(Part(0).m_anTex[0]), int32_t(kGDTextures)) << "one per slot";
    // The untextured arm: its colour, two-sided without culling.
    EXPECT_EQ(Field(parts[1], "plain"), "1");
    // Red 0x11 is the low byte, green 0x22 the next and blue 0x33 the third: 0x11 + 0x2200 +
    // 0x330000 = 0x332211.
    EXPECT_EQ(Field(parts[1], "colour"), "0x332211");
    EXPECT_EQ(Field(parts[1], "twosided"), "1");
    EXPECT_EQ(Field(parts[2], "twosided"), "-1");

    // Every part is its object now, with the vertex count kept.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NE(Part(i).m_hSubPart, 0u);
        EXPECT_EQ(Part(i).m_nChunk, -1);
        EXPECT_EQ(Part(i).m_nVerts, 0);
    }
    EXPECT_EQ(Part(0).m_nHandedVerts, Cube(10)->Count());
    EXPECT_EQ(Part(2).m_nHandedVerts, 5);
}

TEST_F(PluginParts, AMissingMeshIsTheMarkedBox) {
    // No surface is registered as nowhere, so the build falls back to a box with the template
    // part's centre and size and still answers 1. The texture is set to show that the fallback
    // passes it over and uses the colour.
    PartLook look = Look("nowhere", kLookCulling);
    look.SetTexture(0, "skin");
    ASSERT_EQ(BuildPartMeshPlain(Actor(), *m_pTemplate, 1, Part(1), look, nullptr), 1);
    const Lines parts = Starting(m_calls.Take(), "CreateSubPart");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Field(parts[0], "creator"), "1");
    const TemplatePart& arm = m_pTemplate->Arrays().parts[1];
    auto pBox = std::make_shared<CTriMesh>();
    pBox->AddBox(CVector{arm.centre[0], arm.centre[1], arm.centre[2]},
                 CVector{arm.size[0], arm.size[1], arm.size[2]});
    EXPECT_EQ(Field(parts[0], "name"), FittedName(pBox));
    EXPECT_EQ(Field(parts[0], "plain"), "1") << "a box shows the colour";
    EXPECT_TRUE(look.m_nFlags & kLookMeshMissing);
    EXPECT_EQ(Part(1).m_strMesh, kPlaceholderMesh) << "named, so that it moves with the actor";
}

TEST_F(PluginParts, NoObjectLeavesThePartAsItWas) {
    m_surfaces["cube"] = [] { return Cube(10); };
    // The mock now makes no objects, so the build gets as far as loading the texture and then
    // fails. It answers 0 and must leave the part without a handle, a vertex count or a texture.
    m_calls.SubPartObjects(false);
    PartLook look = Look("cube", kLookCulling);
    look.SetTexture(0, "skin");
    EXPECT_EQ(BuildPartMeshPlain(Actor(), *m_pTemplate, 0, Part(0), look, nullptr), 0);
    const ActorGD& gd = Part(0);
    EXPECT_EQ(gd.m_hSubPart, 0u);
    EXPECT_EQ(gd.m_nVerts, 0) << "no count without vertices";
    for (int32_t n : gd.m_anTex) EXPECT_EQ(n, -1) << "no reference taken";
    // The texture stays known to the texture manager after the failure, with a count of 0: loading
    // a texture and holding it are separate steps, and the part holds nothing.
    const int32_t nSkin = Tm().FindTex("skin");
    ASSERT_GE(nSkin, 0);
    EXPECT_EQ(Tm().RefCount(nSkin), 0);
}

TEST_F(PluginParts, ThePlaceholderIsTheNamedBoxWithItsTexture) {
    EXPECT_EQ(BuildSubPartPlaceholderPlain(Actor(), 3), 0);
    m_calls.Take();
    m_pActors->m_rec.TakeCalls();
    ASSERT_EQ(BuildSubPartPlaceholderPlain(Actor(), 1), 1);
    const Lines calls = m_calls.Take();
    EXPECT_EQ(Starting(calls, "LoadTexture"), Lines{"LoadTexture /agency/__dl_subpart.jpg 0 0"});
    const Lines parts = Starting(calls, "CreateSubPart");
    ASSERT_EQ(parts.size(), 1u);
    auto pCube = std::make_shared<CTriMesh>();
    // A cube centred on 50 with edges of 100 spans 0 to 100 on each axis, which is the reference
    // cube itself. The part's own 10 by 30 by 10 shows up in point and not in the mesh.
    pCube->AddBox(CVector{50, 50, 50}, CVector{100, 100, 100});
    EXPECT_EQ(Field(parts[0], "name"), FittedName(pCube));
    EXPECT_EQ(Field(parts[0], "tex"), std::to_string(Part(1).m_anTex[0]));
    EXPECT_EQ(Field(parts[0], "point"), "(0.1,0.3,0.1)");
    EXPECT_EQ(Field(parts[0], "value"), "1");
    EXPECT_EQ(Part(1).m_strMesh, kPlaceholderMesh);
    EXPECT_EQ(Tm().Name(Part(1).m_anTex[0]), std::string(kPlaceholderTexture));
    const auto actorCalls = m_pActors->m_rec.TakeCalls();
    EXPECT_NE(std::find(actorCalls.begin(), actorCalls.end(), "UpdateParts 1 1"), actorCalls.end());
}

// ---- sub-part records ----

class PluginSubParts : public PluginParts {
protected:
    SubPartMesh Painted() {
        SubPartMesh rec;
        rec.m_strTexture = "skin";
        return rec;
    }
    // Runs CreatePluginSubPart on a cube with fixed vectors and checks its answer against nExpect.
    // The nine numbers differ, so a vector in the wrong place shows: the third one is expected
    // back as point. Take empties the recorder, so other calls made along the way, such as
    // LoadTexture, are gone afterwards.
    Lines Create(SubPartMesh& rec, ActorGD& gd, bool bKeep, int nExpect = 1) {
        const float first[3] = {1, 2, 3}, second[3] = {4, 5, 6}, third[3] = {7, 8, 9};
        EXPECT_EQ(rec.CreatePluginSubPart(Actor(), 2, false, true, bKeep, *Cube(10), first, second,
                                          third, gd, nullptr, Atom("Torso")),
                  nExpect);
        return Starting(m_calls.Take(), "CreateSubPart");
    }
};

TEST_F(PluginSubParts, PartFlagsGiveTheirMarks) {
    struct Case {
        uint32_t dwFlags;
        // Kept as text because they are compared with fields of the recorded line. The feature
        // field joins the mark and the feature value with a slash: flag 0x200000 gives 1/3 with
        // the value set to 3 below, and without it both stay -1.
        const char *pszShadow, *pszTwoSided, *pszTransparent, *pszFeature, *pszPlain;
    };
    SetSurfaceFeatureValue(3);
    const Case cases[] = {
        {0x1, "1", "-1", "-1", "-1/-1", "-1"},
        {0x800 | 0x1, "-1", "-1", "-1", "-1/-1", "-1"},
        {0x0, "1", "1", "-1", "-1/-1", "-1"},
        {0x1 | 0x2, "1", "-1", "1", "-1/-1", "-1"},
        {0x1 | 0x200000, "1", "-1", "-1", "1/3", "-1"},
    };
    for (const Case& c : cases) {
        ActorGD gd;
        gd.m_dwFlags = c.dwFlags;
        SubPartMesh rec = Painted();
        const Lines parts = Create(rec, gd, false);
        ASSERT_EQ(parts.size(), 1u);
        SCOPED_TRACE(parts[0]);
        EXPECT_EQ(Field(parts[0], "shadow"), c.pszShadow);
        EXPECT_EQ(Field(parts[0], "twosided"), c.pszTwoSided);
        EXPECT_EQ(Field(parts[0], "transparent"), c.pszTransparent);
        EXPECT_EQ(Field(parts[0], "feature"), c.pszFeature);
        EXPECT_EQ(Field(parts[0], "plain"), c.pszPlain);
        EXPECT_EQ(Field(parts[0], "creator"), "1");
        EXPECT_EQ(Field(parts[0], "value"), "2");
        EXPECT_EQ(Field(parts[0], "first"), "(1,2,3)");
        EXPECT_EQ(Field(parts[0], "second"), "(4,5,6)");
        EXPECT_EQ(Field(parts[0], "point"), "(7,8,9)");
    }
    SetSurfaceFeatureValue(0);

    // Flag 0x200: a record without paint shows its colour.
    ActorGD gd;
    SubPartMesh rec;
    rec.m_nPaintColour = 0x02445566;
    const Lines parts = Create(rec, gd, false);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Field(parts[0], "plain"), "1");
    EXPECT_EQ(Field(parts[0], "colour"), "0x2445566");
    EXPECT_EQ(Field(parts[0], "tex"), "-1");
    EXPECT_TRUE(gd.m_dwFlags & kGDPlainColour);
}

TEST_F(PluginSubParts, KeepTextureKeepsTheHandleAndItsOneReference) {
    // Loading takes no reference, so the one added below is the whole count. With keep-texture the
    // creation must neither add nor drop one, which leaves 1 at the end.
    const int32_t nSkin = Tm().LoadPluginTex("skin", false, 0);
    ASSERT_GE(nSkin, 0);
    Tm().AddRefTex(nSkin);
    m_calls.Take();
    ActorGD gd;
    gd.m_anTex[0] = nSkin;
    SubPartMesh rec = Painted();
    const Lines parts = Create(rec, gd, true);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Field(parts[0], "tex"), std::to_string(nSkin));
    EXPECT_EQ(gd.m_anTex[0], nSkin);
    EXPECT_EQ(Tm().RefCount(nSkin), 1);

    // Without keep-texture the record's texture is loaded through the plug-in, keyed for a
    // see-through part, and referenced once.
    ActorGD other;
    SubPartMesh rec2 = Painted();
    rec2.m_strTexture = "cloth";
    rec2.m_nFlags = kGDTransparent;
    const float v[3] = {1, 1, 1};
    EXPECT_EQ(rec2.CreatePluginSubPart(Actor(), 0, false, false, false, *Cube(10), v, v, v, other,
                                       nullptr, Atom("Torso")),
              1);
    EXPECT_EQ(Starting(m_calls.Take(), "LoadTexture"),
              Lines{"LoadTexture /agency/cloth 2 0x2000000"});
    ASSERT_GE(other.m_anTex[0], 0);
    EXPECT_NE(other.m_anTex[0], nSkin);
    EXPECT_EQ(Tm().RefCount(other.m_anTex[0]), 1);
    gd.Clear();  // the test's reference stays with the test
}

TEST_F(PluginSubParts, NoObjectAnswers0AndChangesNothing) {
    m_calls.SubPartObjects(false);
    ActorGD& gd = Part(0);
    // Flags and colour get known values, since a successful creation can change the part's flags,
    // as the plain-colour case shows; a failure has to leave both alone.
    gd.m_dwFlags = 0x1;
    gd.m_crColor = 0x02000001;
    SubPartMesh rec = Painted();
    const Lines parts = Create(rec, gd, false, 0);
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_EQ(gd.m_hSubPart, 0u);
    EXPECT_EQ(gd.m_anTex[0], -1);
    EXPECT_EQ(gd.m_dwFlags, 0x1u);
    EXPECT_EQ(gd.m_crColor, 0x02000001u);
    const int32_t nSkin = Tm().FindTex("skin");
    if (nSkin >= 0) {
        EXPECT_EQ(Tm().RefCount(nSkin), 0);
    }
}

TEST_F(PluginSubParts, AMeshlessRecordFromTheCacheIsABoxHandedOver) {
    SubPartMesh rec;
    // The identity belongs to a mesh that cannot be found, so the box comes from the template:
    // part 0 has size (40,20,60), and times 0.01 that is (0.4,0.2,0.6). The missing mesh is noted
    // in the record's flags and not in the answer, which is still 1.
    rec.m_surfaceId = SubPartIdentityOf("no-such-mesh");
    int nWrap = 0;
    ASSERT_EQ(BuildSubPartMeshPlain(true, Actor(), *m_pTemplate, 0, Part(0), rec, nullptr, nWrap),
              1);
    const Lines parts = Starting(m_calls.Take(), "CreateSubPart");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Field(parts[0], "creator"), "1");
    EXPECT_EQ(Field(parts[0], "first"), "(40,20,60)");
    EXPECT_EQ(Field(parts[0], "point"), "(0.4,0.2,0.6)");
    EXPECT_TRUE(rec.m_nFlags & kGDMeshMissing);
    EXPECT_FALSE(Part(0).m_pBoneWeights);
}

}  // namespace
