// Part graphics records and parts built on real scene chunks and the real texture manager, from
// part looks (surfaces from a recording agency) and from sub-part records (surfaces from the
// resource cache), for an actor record of the actor model's port.
#include "actors/model/PartMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "actors/model/ActorGD.h"
#include "actors/model/PartLook.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/tests/PartMeshTestUtil.h"
#include "base/content/Store.h"
#include "base/shell/ShellWeb.h"
#include "geometry/GeometryPortImpl.h"
#include "platform/files/File.h"

namespace {

using namespace partmeshtest;
namespace fs = std::filesystem;

// Starts inside out, so the first vertex sets both bounds. Without vertices the size is negative
// and matches no expected extent.
struct CExtent {
    CVector min{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    float Size(size_t k) const { return max[k] - min[k]; }
};

CExtent ExtentOf(const ActorGD& gd) {
    CExtent e;
    for (int32_t v = 0; v < gd.m_nVerts; ++v)
        for (size_t k = 0; k < 3; ++k) {
            e.min[k] = std::min(e.min[k], gd.m_pVerts[size_t(v)][k]);
            e.max[k] = std::max(e.max[k], gd.m_pVerts[size_t(v)][k]);
        }
    return e;
}

// The three colour bytes differ so that a swapped order would show; packed with red lowest they
// are 0x332211.
PartLook Look(const char* pszSurface, int32_t nFlags) {
    PartLook look;
    look.SetSurface(pszSurface);
    look.m_nFlags = nFlags;
    look.m_nRed = 0x11;
    look.m_nGreen = 0x22;
    look.m_nBlue = 0x33;
    return look;
}

// The triangle and quad with the quad in material 7.
std::shared_ptr<CTriMesh> TriangleAndQuad() {
    std::shared_ptr<CTriMesh> pMesh = TriangleAndQuadSurface();
    pMesh->EnsureTexChannels();
    // Looks have texture slots 0 to 5, so 7 is a material without a slot of its own.
    pMesh->FaceBytes()[1] = 7;
    pMesh->CalcSizes();
    return pMesh;
}

class PartMeshes : public CPartMeshTest {
protected:
    // Builds part nPart from the look; the look as the build left it.
    PartLook Build(int32_t nPart, PartLook look) {
        // The build changes the look it is given, for example by setting kLookMeshMissing. This
        // helper works on its own copy and returns it, so a test can look at the flags or build
        // again with them.
        EXPECT_EQ(BuildPartMeshChunked(Actor(), *m_pTemplate, nPart, Part(nPart), look, nullptr),
                  1);
        return look;
    }
    // Holds occupied slots only. A texture that a build loads later is absent from an earlier
    // snapshot, so comparisons have to treat a missing entry as 0.
    std::map<int32_t, int32_t> RefCounts() {
        std::map<int32_t, int32_t> counts;
        for (int32_t n = 0; n < Tm().Count(); ++n)
            if (Tm().Occupied(n)) counts[n] = Tm().RefCount(n);
        return counts;
    }
    // Slots 1, 4 and 5 have no name and fall back to slot 0, so "skin" ends up in four slots.
    // "nowhere" is a texture that does not exist.
    PartLook TexturedLook() {
        PartLook look = Look("cube", kLookCulling);
        look.SetTexture(0, "skin");
        look.SetTexture(2, "nowhere");
        look.SetTexture(3, "cloth");
        return look;
    }
};

// Index fields use -1 for nothing, because 0 is a valid chunk or texture number. A field that
// started at 0 would make a fresh record seem to own number 0.
TEST_F(PartMeshes, ANewRecordHoldsTheClearedValues) {
    ActorGD gd;
    EXPECT_EQ(gd.m_nHeader, 0);
    EXPECT_EQ(gd.m_dwFlags, 1u);
    EXPECT_EQ(gd.m_nLight, -1);
    for (int32_t n : gd.m_anTex) EXPECT_EQ(n, -1);
    EXPECT_EQ(gd.m_nChunk, -1);
    EXPECT_EQ(gd.m_nShadowChunk, -1);
    EXPECT_TRUE(gd.m_strMesh.empty());
    EXPECT_EQ(gd.m_nVerts, 0);
    EXPECT_FALSE(gd.m_pVerts);
    EXPECT_EQ(gd.m_nPolys, 0);
    for (const auto& p : gd.m_pPolyIdx) EXPECT_FALSE(p);
    EXPECT_FALSE(gd.m_pMorphKeys || gd.m_pMorphInfo || gd.m_pMorphVerts || gd.m_pWorkVerts);
    EXPECT_EQ(gd.m_nMorphs, 0);
    EXPECT_EQ(gd.m_crColor, 0x02000000u);
    EXPECT_EQ(gd.m_nHandedVerts, 0);
    for (int32_t n : gd.m_anMorphSlot) EXPECT_EQ(n, -1);
    EXPECT_EQ(gd.m_hSubPart, 0u);
    EXPECT_EQ(gd.m_nSkinMode, 0);
    EXPECT_EQ(gd.m_nBones, 0);
    EXPECT_FALSE(gd.m_pBoneAtoms || gd.m_pBoneWeights);
    for (float f : gd.m_mRest.m) EXPECT_EQ(f, 0.0f);
    // Without a texture in slot 0 there is no name to give, and the result is null rather than an
    // empty string.
    EXPECT_EQ(gd.GetTextureName(), nullptr);

    // Clear brings a used record back to the same values.
    gd.m_dwFlags = 0x200;
    // A slot in the middle of the array, so a Clear that reset just the first entry would be
    // noticed.
    gd.m_anMorphSlot[5] = 3;
    gd.m_nVerts = 2;
    gd.m_pVerts = std::make_unique<CVector[]>(2);
    gd.Clear();
    EXPECT_EQ(gd.m_dwFlags, 1u);
    EXPECT_EQ(gd.m_anMorphSlot[5], -1);
    EXPECT_EQ(gd.m_nVerts, 0);
    EXPECT_FALSE(gd.m_pVerts);
}

TEST_F(PartMeshes, FreeGivesBackEveryReferenceAndChunk) {
    m_surfaces["cube"] = [] { return Cube(10); };
    // The test holds "skin" before the build.
    int32_t nSkin = Tm().AccessAgencyTex(16, "skin");
    ASSERT_GE(nSkin, 0);
    // This reference belongs to the test and must survive Free; it is the 1 in the count of 1 + 4
    // below.
    Tm().AddRefTex(nSkin);
    // The build takes this chunk of the actor over as the part's shadow chunk, so Free has to
    // destroy it as well.
    m_pActors->m_nPartChunk = Scene().CreateFPolyChunk(1, 12, Actor(), 0);
    // Taken after the test's own reference, so this is exactly the state Free must restore.
    std::map<int32_t, int32_t> before = RefCounts();

    Build(0, TexturedLook());
    ActorGD& gd = Part(0);
    EXPECT_EQ(gd.m_anTex[0], nSkin);
    EXPECT_EQ(gd.m_anTex[1], nSkin) << "an empty name takes slot 0";
    EXPECT_EQ(Tm().RefCount(nSkin), 1 + 4) << "one reference per slot that holds it";
    EXPECT_STREQ(gd.GetTextureName(), "skin");
    // The numbers are saved here because Free sets the fields to -1, and the chunks must still be
    // looked up afterwards.
    const int32_t nChunk = gd.m_nChunk, nShadow = gd.m_nShadowChunk;
    ASSERT_NE(Scene().Chunk(nChunk), nullptr);
    EXPECT_EQ(nShadow, m_pActors->m_nPartChunk) << "the actor's second chunk";

    gd.Free();
    // Textures the build loaded itself are not in the first snapshot and must be back at 0.
    for (auto [n, nCount] : RefCounts()) {
        SCOPED_TRACE(n);
        EXPECT_EQ(nCount, before.count(n) ? before[n] : 0);
    }
    EXPECT_EQ(Scene().Chunk(nChunk), nullptr);
    EXPECT_EQ(Scene().Chunk(nShadow), nullptr);
    EXPECT_EQ(gd.m_nChunk, -1);
    EXPECT_EQ(gd.m_nShadowChunk, -1);
    for (int32_t n : gd.m_anTex) EXPECT_EQ(n, -1);
    EXPECT_FALSE(gd.m_pVerts);
    EXPECT_TRUE(gd.m_strMesh.empty());
}

// A texture is counted once for each slot that holds it, so a copy adds as many references as
// there are slots. Chunks cannot be shared: each has a client with one owner and one part, and
// freeing either record destroys its chunks.
TEST_F(PartMeshes, CopyFromRaisesEverySlotAndOwnsItsOwnChunks) {
    m_surfaces["cube"] = [] { return Cube(10); };
    m_pActors->m_nPartChunk = Scene().CreateFPolyChunk(1, 12, Actor(), 0);
    Build(0, TexturedLook());
    const ActorGD& source = Part(0);
    std::map<int32_t, int32_t> before = RefCounts();
    std::map<int32_t, int32_t> slots;
    // Counts how many slots share a texture; "skin" gets 4 here, so its count must rise by 4 and
    // not by 1.
    for (int32_t n : source.m_anTex) ++slots[n];

    auto pOther = m_pActors->NewActor();
    ActorGD copy;
    ASSERT_EQ(copy.CopyFrom(source, pOther.get(), 7), 1);
    for (auto [n, nTimes] : slots) EXPECT_EQ(Tm().RefCount(n), before[n] + nTimes) << n;
    EXPECT_EQ(copy.m_anTex, source.m_anTex);
    // The part's own chunk is registered as kind 1 and the shadow as kind 12; the copies must keep
    // these kinds under the new owner.
    for (auto [nCopy, nSource, nKind] : {std::tuple{copy.m_nChunk, source.m_nChunk, 1},
                                         {copy.m_nShadowChunk, source.m_nShadowChunk, 12}}) {
        SCOPED_TRACE(nKind);
        ASSERT_NE(Scene().Chunk(nCopy), nullptr);
        EXPECT_NE(nCopy, nSource);
        EXPECT_EQ(Scene().Chunk(nCopy)->FaceCount(), Scene().Chunk(nSource)->FaceCount());
        const SceneClient* pClient = Scene().Client(Scene().Chunk(nCopy)->Client());
        ASSERT_NE(pClient, nullptr);
        EXPECT_EQ(pClient->owner, pOther.get());
        EXPECT_EQ(pClient->kind, nKind);
        // The 7 passed to CopyFrom is the part number the clients of the copies carry.
        EXPECT_EQ(pClient->extra, 7);
        EXPECT_EQ(Scene().Client(Scene().Chunk(nSource)->Client())->owner, Actor())
            << "the source keeps its own";
    }
    EXPECT_EQ(copy.m_nVerts, source.m_nVerts);
    // The vertices are a separate array with equal contents, so moving one actor's part leaves the
    // other's alone.
    EXPECT_NE(copy.m_pVerts.get(), source.m_pVerts.get());
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(copy.m_pVerts[3][c], source.m_pVerts[3][c]);
    EXPECT_EQ(copy.m_pPolyIdx[2][4], source.m_pPolyIdx[2][4]);
    EXPECT_EQ(copy.m_nMorphs, 1);

    copy.Free();
    // Freeing the copy takes back just its own references; the source still holds what it held
    // before.
    for (auto [n, nCount] : before) EXPECT_EQ(Tm().RefCount(n), nCount) << n;
}

// The scene client of a chunk stores the part number. When a record moves to another index that
// number has to follow, or the chunk would still point to the old part.
TEST_F(PartMeshes, AMovedRecordTellsItsChunkTheNewPart) {
    m_surfaces["cube"] = [] { return Cube(10); };
    Build(1, Look("cube", 0));
    const int32_t nChunk = Part(1).m_nChunk;
    EXPECT_EQ(Scene().Client(Scene().Chunk(nChunk)->Client())->extra, 1);

    // The chunk changes hands without being rebuilt: its number stays the same, and just the
    // client's part goes from 1 to 2.
    MovePartRecord(Part(1), Part(2), 2);
    EXPECT_EQ(Part(2).m_nChunk, nChunk);
    EXPECT_EQ(Part(2).m_strMesh, "cube");
    EXPECT_EQ(Part(2).m_nVerts, 8);
    EXPECT_EQ(Scene().Client(Scene().Chunk(nChunk)->Client())->extra, 2);
    // The old record must forget the chunk. If it kept the number, the Free below would destroy a
    // chunk that now belongs to part 2.
    EXPECT_EQ(Part(1).m_nChunk, -1);
    EXPECT_EQ(Part(1).m_nVerts, 0);
    EXPECT_EQ(Part(1).m_crColor, 0x02000000u) << "cleared";
    Part(1).Free();
    EXPECT_NE(Scene().Chunk(nChunk), nullptr) << "the old slot no longer owns it";
}

TEST_F(PartMeshes, DeleteArrayFreesEveryRecordFromItsFirstPointer) {
    m_surfaces["cube"] = [] { return Cube(10); };
    // The array knows its own length: ArrayCount and DeleteArray get nothing but the pointer to
    // the first record. It must therefore be released with DeleteArray and not with a plain
    // delete.
    ActorGD* pArray = ActorGD::NewArray(3);
    ASSERT_EQ(ActorGD::ArrayCount(pArray), 3);
    PartLook look = Look("cube", 0);
    look.SetTexture(0, "skin");
    ASSERT_EQ(BuildPartMeshChunked(Actor(), *m_pTemplate, 0, pArray[0], look, nullptr), 1);
    // Record 1 in the middle stays empty, so the deletion has to cope with a cleared record
    // between two used ones.
    ASSERT_EQ(BuildPartMeshChunked(Actor(), *m_pTemplate, 2, pArray[2], look, nullptr), 1);
    const int32_t nSkin = pArray[0].m_anTex[0];
    const int32_t anChunks[2] = {pArray[0].m_nChunk, pArray[2].m_nChunk};
    // Slot 0 is named and the other five fall back to it, which makes 6 references for each of the
    // two built records.
    EXPECT_EQ(Tm().RefCount(nSkin), 12);

    ActorGD::DeleteArray(pArray);
    EXPECT_EQ(Tm().RefCount(nSkin), 0);
    for (int32_t n : anChunks) EXPECT_EQ(Scene().Chunk(n), nullptr);
    // Neither a null pointer nor an array of no records may cause trouble.
    ActorGD::DeleteArray(nullptr);
    ActorGD::DeleteArray(ActorGD::NewArray(0));
}

TEST_F(PartMeshes, AMissingSurfaceIsABoxOfThePartInTheLooksColour) {
    // No surface is registered under "gone". Transparency is requested on purpose, to show that
    // the replacement box ignores it.
    PartLook look = Build(0, Look("gone", kLookTransparent | kLookCulling));
    EXPECT_TRUE(m_env.m_trace.Has("MissMesh gone\n")) << m_env.m_trace.Text();
    // The flag is left in the look as a memory of the failed load; the rebuild at the end depends
    // on it.
    EXPECT_TRUE(look.m_nFlags & kLookMeshMissing);
    EXPECT_TRUE(look.m_nFlags & kLookUsed);

    const ActorGD& gd = Part(0);
    EXPECT_EQ(gd.m_strMesh, kPlaceholderMesh) << "named, so that it moves with the actor";
    CExtent e = ExtentOf(gd);
    // The extent of part 0 in the template is 40 by 20 by 60, and the box takes it over.
    EXPECT_FLOAT_EQ(e.Size(0), 40);
    EXPECT_FLOAT_EQ(e.Size(1), 20);
    EXPECT_FLOAT_EQ(e.Size(2), 60);
    EXPECT_TRUE(gd.m_dwFlags & kGDPlainColour);
    EXPECT_EQ(gd.m_crColor, 0x332211u);
    const FPolyChunk& chunk = ChunkOf(gd);
    ASSERT_EQ(chunk.FaceCount(), 6);
    EXPECT_EQ(chunk.Flags(), 1) << "cleared for the box, then culling from the look";
    for (int32_t f = 0; f < 6; ++f) {
        const ScenePolygon& face = chunk.Face(f);
        EXPECT_EQ(face.nVertices, 4);
        EXPECT_EQ(face.nFlags & (kScenePolyTextured | kScenePolyTransp), 0) << "never transparent";
        // An untextured face holds the colour itself in the field that is otherwise a texture
        // index.
        EXPECT_EQ(face.nTexOrColor, 0x332211);
        EXPECT_EQ(face.nBrightness, 31);
        EXPECT_EQ(face.nTransparency, 100);
    }
    // A rebuild of the same look goes straight to the box.
    m_agency->m_rec.TakeCalls();
    // The look returned by the first build carries kLookMeshMissing, so no second load is
    // attempted.
    Build(0, look);
    for (const std::string& call : m_agency->m_rec.TakeCalls())
        EXPECT_EQ(call.find("LoadSurface"), std::string::npos);
}

TEST_F(PartMeshes, ScaleFlagsFitOnlyTheirAxes) {
    m_surfaces["cube"] = [] { return Cube(10); };
    PartLook look = Look("cube", 0);
    // The cube has side 10. With the flag for y cleared, x and z are stretched to the part's 40
    // and 60 while y keeps its 10.
    look.m_nScaleY = 0;
    Build(0, look);
    CExtent e = ExtentOf(Part(0));
    EXPECT_FLOAT_EQ(e.Size(0), 40);
    EXPECT_FLOAT_EQ(e.Size(1), 10) << "the mesh's own";
    EXPECT_FLOAT_EQ(e.Size(2), 60);
    EXPECT_EQ(Part(0).m_strMesh, "cube");
    // One build registers its chunk with the actor once, and under the right part number.
    EXPECT_EQ(m_pActors->m_rec.TakeCalls(), std::vector<std::string>{"AddPartChunk 0"});
}

TEST_F(PartMeshes, FacesTakeCornersSlotsTransparencyAndCullingFromTheLook) {
    m_surfaces["tq"] = TriangleAndQuad;
    struct Case {
        int32_t nFlags;
        bool bCull, bTransparent;
    };
    for (auto [nFlags, bCull, bTransparent] :
         {Case{0, false, false}, {kLookCulling, true, false}, {kLookTransparent, false, true}}) {
        SCOPED_TRACE(nFlags);
        PartLook look = Look("tq", nFlags);
        // Without fitting the vertices stay where the mesh has them, so scaling cannot change the
        // distance between two corners before they are compared.
        look.m_nScaleX = look.m_nScaleY = look.m_nScaleZ = 0;
        look.SetTexture(0, "skin");
        look.SetTexture(5, "cloth");
        Build(0, look);
        const ActorGD& gd = Part(0);
        const FPolyChunk& chunk = ChunkOf(gd);
        ASSERT_EQ(chunk.FaceCount(), 2);
        EXPECT_EQ(chunk.Flags() & kChunkCull, bCull ? kChunkCull : 0);
        EXPECT_EQ(chunk.Face(0).nVertices, 3) << "fourth corner within 0.001 of the third";
        EXPECT_EQ(chunk.Face(1).nVertices, 4);
        EXPECT_EQ(chunk.Face(1).nTexOrColor, gd.m_anTex[0]) << "material 7 takes slot 0";
        // Makes sure the check before it means something: if both slots held the same texture,
        // material 7 could have taken slot 5 unnoticed.
        EXPECT_NE(gd.m_anTex[5], gd.m_anTex[0]);
        for (int32_t f = 0; f < 2; ++f) {
            EXPECT_TRUE(chunk.Face(f).nFlags & kScenePolyTextured);
            EXPECT_EQ(bool(chunk.Face(f).nFlags & kScenePolyTransp), bTransparent);
        }
        // One textured slot is enough for the part not to count as plain colour.
        EXPECT_FALSE(gd.m_dwFlags & kGDPlainColour);
    }
}

TEST_F(PartMeshes, AnUnknownTextureShowsItsName) {
    m_surfaces["cube"] = [] { return Cube(10); };
    Build(0, TexturedLook());
    const int32_t n = Part(0).m_anTex[2];
    ASSERT_GE(n, 0);
    // The replacement is registered under the name that was asked for, so a later request for
    // "nowhere" finds it.
    EXPECT_EQ(Tm().FindTex("nowhere"), n);
    EXPECT_EQ(Tm().WidthTable()[n], 128);
    EXPECT_EQ(Tm().HeightTable()[n], 128);
    // Counts the pixels that are not white. They are 16 bits each, hence the step of two bytes,
    // and rows are found by the stride and not by the width.
    int nInk = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            nInk += dib::Get16(Tm().BitsTable()[n] + y * Tm().StrideTable()[n] + 2 * x) != 0xFFFF;
    EXPECT_GT(nInk, 20) << "the name is written on white";
}

// Displacements under a small limit are stored as exact 0.0f, and the comparisons are therefore
// exact where a zero is expected. The build turns the target's absolute positions into differences
// from the base vertices.
TEST_F(PartMeshes, SmallMuscleDisplacementsAreExactZeros) {
    m_surfaces["cube"] = [] {
        std::shared_ptr<CTriMesh> pMesh = Cube(10);
        std::vector<CVector> target(pMesh->Vertices(), pMesh->Vertices() + pMesh->Count());
        // Vertex 0 moves by 0.0004, 2 and -0.0004. Just the middle one is large enough to stay, so
        // the result is 0, 2, 0.
        target[0] = CVector{target[0].x + 0.0004f, target[0].y + 2.0f, target[0].z - 0.0004f};
        pMesh->AddMorphTarget(Atom("Breath"), target);
        return pMesh;
    };
    PartLook look = Look("cube", 0);
    // Unscaled, so that the 0.0004 and the 2 reach the check in the units of the mesh.
    look.m_nScaleX = look.m_nScaleY = look.m_nScaleZ = 0;
    Build(0, look);
    const ActorGD& gd = Part(0);
    ASSERT_EQ(gd.m_nMorphs, 1);
    EXPECT_EQ(uint32_t(gd.m_pMorphKeys[0]), Atom("Breath"));
    EXPECT_EQ(uint32_t(gd.m_pMorphInfo[0]), Atom("Breath"));
    EXPECT_EQ(gd.m_pMorphVerts[0].x, 0.0f);
    EXPECT_FLOAT_EQ(gd.m_pMorphVerts[0].y, 2.0f);
    EXPECT_EQ(gd.m_pMorphVerts[0].z, 0.0f);
    for (int32_t v = 1; v < gd.m_nVerts; ++v)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(gd.m_pMorphVerts[size_t(v)][c], 0.0f);
    // The work copy holds the undisplaced vertices, which displacing the part's own vertices would
    // otherwise lose.
    ASSERT_TRUE(gd.m_pWorkVerts) << "a part with muscles keeps its base";
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(gd.m_pWorkVerts[5][c], gd.m_pVerts[5][c]);

    // The same mesh, target included, gives no muscles on part 1: the number of muscles follows
    // the part of the template and not the mesh.
    Build(1, look);
    EXPECT_EQ(Part(1).m_nMorphs, 0);
    EXPECT_FALSE(Part(1).m_pWorkVerts) << "no muscles, no base copy";
}

// ---- sub-parts ----

class SubPartMeshes : public CPartMeshTest {
protected:
    void SetUp() override {
        CPartMeshTest::SetUp();
        InitResCache();
        ASSERT_TRUE(ResCacheIsOpen());
    }
    // A cube of side 10 in a mesh file, with one row of weights per bone: bone b weighs
    // (b + 1) / 10 at every vertex.
    fs::path MeshFile(const char* pszName, const std::vector<const char*>& bones) {
        fs::path path = m_base.Path() / (std::string(pszName) + ".srf");
        std::shared_ptr<CTriMesh> pMesh = Cube(10);
        {
            // The block closes the file before AppendVertexAttributes opens it again by its path.
            platform::File file(path.string(),
                                platform::File::modeCreate | platform::File::modeWrite);
            EXPECT_TRUE(pMesh->Write(file));
        }
        if (!bones.empty()) {
            VertexAttributeSource source;
            // One name per bone, and the values bone after bone, so the values number bones times
            // vertices.
            source.nCount = int32_t(bones.size());
            for (size_t b = 0; b < bones.size(); ++b) {
                source.names.push_back(Atom(bones[b]));
                // The attribute values are 32-bit integers, so a weight is stored as the bit
                // pattern of its float: the first bone weighs 0.1 and the second 0.2 at every
                // vertex. Converting the number instead would turn both into 0.
                for (int32_t v = 0; v < pMesh->Count(); ++v)
                    source.values.push_back(std::bit_cast<int32_t>(float(b + 1) / 10.0f));
            }
            EXPECT_EQ(CTriMesh::AppendVertexAttributes(path.string(), &source), 1);
        }
        return path;
    }
    // Puts the bytes of a mesh file into the resource cache under pszId, where a record built with
    // Record finds them by the same identity.
    void CacheCube(const char* pszId, const std::vector<const char*>& bones) {
        std::ifstream in(MeshFile(pszId, bones), std::ios::binary);
        std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(AddBinToRemoteCache(pszId, kResourceSurface, bytes.data(), bytes.size()), 1);
    }
    // Describes a surface by its identity in the cache, with no name. Wrap mode is switched on
    // just when joints are given, and the order of wraps becomes the order of the bones in the
    // part.
    SubPartMesh Record(const char* pszSurfaceId, std::vector<const char*> wraps = {}) {
        SubPartMesh rec;
        rec.m_surfaceId = SubPartIdentityOf(pszSurfaceId);
        rec.m_nPaintColour = 0x02445566;
        if (!wraps.empty()) rec.m_nWrapMode = 1;
        for (const char* psz : wraps) rec.m_wrapJoints.push_back(Atom(psz));
        return rec;
    }
    // No container is passed, so with bFromCache false there is no source for the surface. nWrap
    // reports whether the record was a wrapped one.
    int Build(SubPartMesh& rec, int32_t nPart, int& nWrap, bool bFromCache = true) {
        return BuildSubPartMeshChunked(bFromCache, Actor(), *m_pTemplate, nPart, Part(nPart), rec,
                                       nullptr, nWrap);
    }
};

TEST_F(SubPartMeshes, WithoutSourceOrSurfaceNothingIsBuilt) {
    SubPartMesh rec = Record("");
    rec.m_nFlags = 0x3;
    int nWrap = 0;
    EXPECT_EQ(Build(rec, 0, nWrap, false), 0) << "neither the cache nor a container";
    EXPECT_EQ(Build(rec, 0, nWrap), 1) << "no surface: done";
    EXPECT_EQ(Part(0).m_nChunk, -1);
    // The record's flags 0x3 combined with 0x70000, which the sub-part builds in these tests add.
    // The flags are set even when no chunk is made.
    EXPECT_EQ(Part(0).m_dwFlags, 0x70003u);
    EXPECT_EQ(Part(0).m_nLight, -1);
    EXPECT_EQ(nWrap, 0);
}

TEST_F(SubPartMeshes, AWrappedPartTheMeshLacksGivesWrapFailAndZeroWeights) {
    CacheCube("sleeve", {"Arm", "Spine"});
    // The mesh has a row for Arm but none for Torso.
    SubPartMesh rec = Record("sleeve", {"Arm", "Torso"});
    int nWrap = 0;
    ASSERT_EQ(Build(rec, 2, nWrap), 1);
    // The failed match does not fail the build: it returns 1, and the part still counts as
    // wrapped.
    EXPECT_EQ(nWrap, 1);
    EXPECT_TRUE(m_env.m_trace.Has("WrapFail Torso\n")) << m_env.m_trace.Text();
    EXPECT_FALSE(m_env.m_trace.Has("WrapFail Arm"));
    const ActorGD& gd = Part(2);
    EXPECT_EQ(gd.m_strMesh, "sleeve");
    ASSERT_EQ(gd.m_nBones, 2);
    EXPECT_EQ(gd.GetBoneAtom(1), Atom("Torso"));
    EXPECT_EQ(gd.GetBonePart(Actor(), 1), 0);
    // Arm would have weighed 0.1, yet its row is zero as well. One missing joint blanks the
    // weights of the whole part.
    for (int32_t i = 0; i < 2 * gd.m_nVerts; ++i) EXPECT_EQ(gd.m_pBoneWeights[size_t(i)], 0.0f);
}

TEST_F(SubPartMeshes, MatchingBonesGiveTheirRowsInTheRecordsOrder) {
    // The mesh lists Arm first and the record lists Torso first, so copying the rows in mesh order
    // would give the wrong weights.
    CacheCube("sleeve", {"Arm", "Torso"});
    SubPartMesh rec = Record("sleeve", {"Torso", "Arm"});
    int nWrap = 0;
    ASSERT_EQ(Build(rec, 2, nWrap), 1);
    const ActorGD& gd = Part(2);
    ASSERT_EQ(gd.m_nVerts, 8);
    EXPECT_EQ(gd.m_nSkinMode, 1);
    // Weights lie bone after bone: bone b at vertex v is element b * 8 + v. The first eight belong
    // to Torso and the next eight to Arm.
    for (int32_t v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(gd.m_pBoneWeights[size_t(v)], 0.2f) << "Torso, the mesh's second row";
        EXPECT_FLOAT_EQ(gd.m_pBoneWeights[size_t(8 + v)], 0.1f) << "Arm";
    }
    CExtent e = ExtentOf(gd);
    EXPECT_FLOAT_EQ(e.Size(0), 12) << "sub-parts fit every axis";
    EXPECT_FLOAT_EQ(e.Size(1), 32);
    EXPECT_EQ(gd.m_dwFlags & 0x70000u, 0x70000u);
}

TEST_F(SubPartMeshes, ARecordWithNamesTakesItsSurfaceFromTheContainer) {
    // Installed for this test alone; the previous port comes back when the object goes out of
    // scope.
    CScopedPort<IGeometryPort> geometry{&InstallGeometryPort,
                                        std::make_shared<CGeometryPortImpl>()};
    const std::string strStore = (m_base.Path() / "actor.pkg").string();
    {
        // The creator lives in its own block, so it is committed and gone before the package is
        // opened for reading.
        CStoreCreator creator(strStore.c_str(), kStoreGeneral);
        ASSERT_EQ(creator.AddFile(MeshFile("sleeve", {"Torso", "Arm"}).string().c_str(),
                                  "SLEEVE.SRF", 0, nullptr, nullptr),
                  kResultOk);
        ASSERT_EQ(creator.Commit(), kResultOk);
    }
    CStore store;
    ASSERT_EQ(store.Open(strStore.c_str()), kResultOk);
    SubPartMesh rec;
    // The record names the surface without an extension, while the container holds it as
    // "SLEEVE.SRF".
    rec.m_strSurface = "SLEEVE";
    rec.m_nWrapMode = 1;
    rec.m_wrapJoints = {Atom("Arm"), Atom("Torso")};
    int nWrap = 0;
    ASSERT_EQ(BuildSubPartMeshChunked(false, Actor(), *m_pTemplate, 2, Part(2), rec, &store, nWrap),
              1);
    EXPECT_EQ(nWrap, 1);
    const ActorGD& gd = Part(2);
    EXPECT_EQ(gd.m_strMesh, "SLEEVE");
    ASSERT_EQ(gd.m_nVerts, 8);
    // The file was written with Torso 0.1 and Arm 0.2, and the record asks for Arm first, so
    // element 0 is 0.2.
    EXPECT_FLOAT_EQ(gd.m_pBoneWeights[0], 0.2f) << "Arm, the mesh's second row";
    EXPECT_FLOAT_EQ(gd.m_pBoneWeights[8], 0.1f) << "Torso";
    EXPECT_EQ(ChunkOf(gd).FaceCount(), 6);

    // A surface the container lacks becomes an opaque box of the part.
    rec.m_strSurface = "NONE";
    // Bit 1 asks for transparency, so the opaque box below is a result of the missing surface and
    // not of the record.
    rec.m_nFlags = 0x2;
    ASSERT_EQ(BuildSubPartMeshChunked(false, Actor(), *m_pTemplate, 2, Part(2), rec, &store, nWrap),
              1);
    EXPECT_TRUE(m_env.m_trace.Has("MissMesh NONE\n")) << m_env.m_trace.Text();
    // The build marks the record with 0x4, the bit that makes a part opaque, so a later build from
    // this record sees it too.
    EXPECT_EQ(rec.m_nFlags & 0x4u, 0x4u);
    // The box of a sub-part gets no mesh name, unlike the box built from a look, which is named
    // kPlaceholderMesh.
    EXPECT_TRUE(gd.m_strMesh.empty());
    EXPECT_FLOAT_EQ(ExtentOf(gd).Size(1), 32);
    EXPECT_EQ(ChunkOf(gd).Face(0).nFlags & kScenePolyTransp, 0);
}

TEST_F(SubPartMeshes, AnUnpaintedRecordIsItsPaintColourAndOpaqueUnderFlag4) {
    CacheCube("plain", {});
    // Bit 1 makes the part transparent and bit 2 overrules it: 0x2 is transparent, 0x6 is not.
    for (auto [nFlags, bTransparent] : {std::pair{0x2u, true}, {0x6u, false}}) {
        SCOPED_TRACE(nFlags);
        SubPartMesh rec = Record("plain");
        rec.m_nFlags = nFlags;
        int nWrap = 0;
        ASSERT_EQ(Build(rec, 1, nWrap), 1);
        const ActorGD& gd = Part(1);
        EXPECT_TRUE(gd.m_dwFlags & kGDPlainColour);
        EXPECT_EQ(gd.m_anTex[0], -1);
        const FPolyChunk& chunk = ChunkOf(gd);
        EXPECT_EQ(chunk.Flags() & kChunkCull, 0) << "record bit 0 clear";
        for (int32_t f = 0; f < chunk.FaceCount(); ++f) {
            // The faces take the low 24 bits of the paint colour, so 0x02445566 becomes 0x445566.
            // The record's m_crColor keeps the top byte.
            EXPECT_EQ(chunk.Face(f).nTexOrColor, 0x445566);
            EXPECT_EQ(chunk.Face(f).nFlags & kScenePolyTextured, 0);
            EXPECT_EQ(bool(chunk.Face(f).nFlags & kScenePolyTransp), bTransparent);
        }
    }
    // The record with names dresses the same chunk in its own paint colour.
    SubPartMesh named;
    named.m_nFlags = 0x6;
    named.m_nPaintColour = 0x02778899;
    // Works on the chunk that the loop left in part 1 and changes its faces in place. The
    // temporary cube lives until the call returns.
    ASSERT_EQ(named.ApplyToChunk(*Cube(10), Part(1), nullptr, Atom("Arm")), 1);
    const FPolyChunk& chunk = ChunkOf(Part(1));
    for (int32_t f = 0; f < chunk.FaceCount(); ++f) {
        EXPECT_EQ(chunk.Face(f).nTexOrColor, 0x778899);
        EXPECT_EQ(chunk.Face(f).nFlags & (kScenePolyTextured | kScenePolyTransp), 0);
    }
    EXPECT_EQ(Part(1).m_crColor, 0x02778899u);

    // A record applied to graphics without faces does nothing.
    ActorGD empty;
    SubPartMesh rec = Record("plain");
    CTriMesh mesh;
    // An empty record has no chunk to dress, and both ways of applying a record report 0.
    EXPECT_EQ(rec.ApplyToChunkFromCache(mesh, empty), 0);
    EXPECT_EQ(rec.ApplyToChunk(mesh, empty, nullptr, 0), 0);
}

TEST_F(SubPartMeshes, APaintedRecordShowsItsComposedTexture) {
    CacheCube("plain", {});
    SubPartMesh rec = Record("plain");
    rec.m_nFlags = 0x1;
    // With a paint size and a decoration the record counts as painted, so the build composes a
    // texture instead of using the plain paint colour.
    rec.m_nPaintWidth = 16;
    rec.m_nPaintHeight = 16;
    // The decoration points to a resource that was not added to the cache. It is left out, and the
    // texture is made all the same.
    rec.m_decorations.push_back({0, 0, "", SubPartIdentityOf("nothing-there"), kAsmUnsetBlock});
    int nWrap = 0;
    ASSERT_EQ(Build(rec, 1, nWrap), 1);
    const ActorGD& gd = Part(1);
    ASSERT_GE(gd.m_anTex[0], 0);
    // Slot 0 holds the single reference to the composed texture, so freeing the part lets it go.
    EXPECT_EQ(Tm().RefCount(gd.m_anTex[0]), 1);
    EXPECT_FALSE(gd.m_dwFlags & kGDPlainColour);
    const FPolyChunk& chunk = ChunkOf(gd);
    // Bit 0 of the record's flags asks for culling; the unpainted records above leave it clear.
    EXPECT_EQ(chunk.Flags() & kChunkCull, kChunkCull);
    for (int32_t f = 0; f < chunk.FaceCount(); ++f) {
        EXPECT_TRUE(chunk.Face(f).nFlags & kScenePolyTextured);
        EXPECT_EQ(chunk.Face(f).nTexOrColor, gd.m_anTex[0]);
    }
}

TEST_F(SubPartMeshes, APlaceholderIsATexturedBoxOfAnExistingPart) {
    // The template has parts 0 to 2, so -1 and 3 lie just outside either end.
    EXPECT_EQ(BuildSubPartPlaceholderChunked(Actor(), -1), 0);
    EXPECT_EQ(BuildSubPartPlaceholderChunked(Actor(), 3), 0);
    // Empties the recording, so the list compared at the end belongs to the one successful call.
    m_pActors->m_rec.TakeCalls();

    ASSERT_EQ(BuildSubPartPlaceholderChunked(Actor(), 1), 1);
    const ActorGD& gd = Part(1);
    EXPECT_EQ(gd.m_strMesh, "*BOX");
    // There is no record here to add flag bits, so 0x70000 stands alone.
    EXPECT_EQ(gd.m_dwFlags, 0x70000u);
    EXPECT_EQ(gd.m_nLight, -1);
    ASSERT_GE(gd.m_anTex[0], 0);
    EXPECT_EQ(Tm().FindTex("__dl_subpart.jpg"), gd.m_anTex[0]);
    EXPECT_EQ(Tm().RefCount(gd.m_anTex[0]), 1);
    CExtent e = ExtentOf(gd);
    // The box has the extent of part 1, 10 by 30 in x and y, and not a fixed size.
    EXPECT_FLOAT_EQ(e.Size(0), 10);
    EXPECT_FLOAT_EQ(e.Size(1), 30);
    const FPolyChunk& chunk = ChunkOf(gd);
    EXPECT_EQ(chunk.Flags() & kChunkCull, 0);
    ASSERT_EQ(chunk.FaceCount(), 6);
    for (int32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(chunk.Face(f).nFlags & (kScenePolyTextured | kScenePolyTransp),
                  kScenePolyTextured);
        EXPECT_EQ(chunk.Face(f).nTexOrColor, gd.m_anTex[0]);
    }
    // The actor is told about the new graphics exactly once, for part 1.
    EXPECT_EQ(m_pActors->m_rec.TakeCalls(), std::vector<std::string>{"UpdateParts 1 1"});
}

}  // namespace
