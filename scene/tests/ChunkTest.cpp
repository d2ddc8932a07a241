// The scene's polygon chunks: the table, filling and copying, the primitive shapes, lighting,
// normals, the ray test, drawing with the one software rasteriser, and the port members that
// lower code builds chunks through.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "geometry/Model.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"

namespace {

// The fixture works by order: env is a member, so it stands before SceneInit runs in the
// constructor body and is torn down only after SceneExit. Declare it first in a test, since the
// draw target and the port fakes below lean on a started scene.
struct CStartedScene {
    scenetest::CSceneEnv env;
    CStartedScene() { SceneInit(); }
    ~CStartedScene() { SceneExit(); }
    CScene& Scene() { return *TheScene(); }
};

using Quad = std::array<CVector, 4>;

// A chunk of the quads (4 corners each), colour faces of the colour, no culling.
int32_t QuadChunk(CScene& scene, const std::vector<Quad>& quads, int32_t nColour = 0x336699,
                  const void* pOwner = nullptr) {
    // Kind 2 with an owner also gives the chunk a client entry; without an owner there is none and
    // Client() is -1.
    int32_t n = scene.CreateFPolyChunk(int32_t(quads.size()), 2, pOwner, 0);
    for (size_t f = 0; f < quads.size(); ++f) {
        float af[12];
        for (size_t k = 0; k < 4; ++k) {
            af[3 * k] = quads[f][k].x;
            af[3 * k + 1] = quads[f][k].y;
            af[3 * k + 2] = quads[f][k].z;
        }
        // The null pointer asks for the default texture coordinates; 31 is full brightness and 100
        // is opaque, so what a test draws is the plain colour.
        scene.SetFPolyChunkFace(n, int32_t(f), 4, af, false, false, false, nColour, nullptr, 31,
                                100, false, false);
    }
    // A new chunk starts with the culling bit set. Clearing the flags lets the quads draw
    // whichever way they are wound, and lets tests add flags from a known zero.
    scene.Chunk(n)->SetFlags(0);
    return n;
}

// A square in the plane z, x and y from a to b, counter-clockwise seen from +z.
Quad SquareZ(float a, float b, float z) { return {{{a, a, z}, {b, a, z}, {b, b, z}, {a, b, z}}}; }

// Reads only the corners in use. A face marked unused with a count of -1 gives an empty vector,
// because the loop does not run.
std::vector<CVector> FaceCorners(const FPolyChunk& chunk, int32_t f) {
    std::vector<CVector> out;
    const ScenePolygon& face = chunk.Face(f);
    for (int32_t k = 0; k < face.nVertices; ++k)
        out.push_back({face.afPoints[k][0], face.afPoints[k][1], face.afPoints[k][2]});
    return out;
}

// The size check is an ASSERT, so a wrong corner count leaves this helper before the loop could
// index past expect; the calling test itself goes on.
void ExpectCorners(const FPolyChunk& chunk, int32_t f, const std::vector<CVector>& expect) {
    SCOPED_TRACE("face " + std::to_string(f));
    std::vector<CVector> got = FaceCorners(chunk, f);
    ASSERT_EQ(got.size(), expect.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].x, expect[k].x, 1e-4) << k;
        EXPECT_NEAR(got[k].y, expect[k].y, 1e-4) << k;
        EXPECT_NEAR(got[k].z, expect[k].z, 1e-4) << k;
    }
}

// Compares as many corners as expect holds and does not look at the face's corner count, so pass
// one pair for each corner that matters.
void ExpectUV(const FPolyChunk& chunk, int32_t f, const std::vector<std::array<float, 2>>& expect) {
    SCOPED_TRACE("uv of face " + std::to_string(f));
    const ScenePolygon& face = chunk.Face(f);
    for (size_t k = 0; k < expect.size(); ++k) {
        EXPECT_NEAR(face.afUV[k][0], expect[k][0], 1e-4) << k;
        EXPECT_NEAR(face.afUV[k][1], expect[k][1], 1e-4) << k;
    }
}

// ---- the table ----

TEST(Chunks, TableGrowsByTenAndReusesTheLowestEmptySlot) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // A count of 0 is refused here; a chunk without faces comes from CreateEmptyFPolyChunk or the
    // port's NewChunk instead.
    EXPECT_EQ(scene.CreateFPolyChunk(0, 2, nullptr, 0), -1);
    EXPECT_EQ(scene.CreateFPolyChunk(0x10000, 2, nullptr, 0), -1) << "the count is 16 bits";
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(scene.CreateFPolyChunk(1, 0, nullptr, 0), i);
    EXPECT_EQ(scene.ChunkSlots(), 10);
    // The eleventh chunk finds all ten slots taken, so the table grows from 10 to 20 and the chunk
    // gets index 10.
    EXPECT_EQ(scene.CreateFPolyChunk(2, 0, nullptr, 0), 10);
    EXPECT_EQ(scene.ChunkSlots(), 20);
    // Deleting answers 1 only when there was a chunk. The second call finds the slot empty, and -1
    // and 20 lie just outside the table of 20.
    EXPECT_EQ(scene.DeleteFPolyChunk(3), 1);
    EXPECT_EQ(scene.DeleteFPolyChunk(3), 0);
    EXPECT_EQ(scene.DeleteFPolyChunk(-1), 0);
    EXPECT_EQ(scene.DeleteFPolyChunk(20), 0);
    // Slots 11 to 19 are empty too, yet the gap at 3 wins. An index held after its chunk was
    // deleted can therefore soon name another chunk.
    EXPECT_EQ(scene.CreateFPolyChunk(1, 0, nullptr, 0), 3);

    // The block: the head, then zeroed faces.
    const FPolyChunk& chunk = *scene.Chunk(10);
    // Each face takes 92 bytes after a head of 8, so two faces make 192.
    EXPECT_EQ(chunk.BlockBytes(), 8u + 2 * 92u);
    const uint8_t* p = chunk.Block();
    // Low byte first, the head holds the client index -1 as four 0xFF bytes, the face count 2, and
    // the flags with only the culling bit set.
    const uint8_t head[8] = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 1, 0};
    EXPECT_EQ(std::memcmp(p, head, 8), 0);
    for (size_t i = 8; i < chunk.BlockBytes(); ++i) ASSERT_EQ(p[i], 0) << i;

    // An owner gets a client entry of the kind, dirty, which goes with the chunk.
    int nOwner = 0;
    int32_t n = scene.CreateFPolyChunk(1, 2, &nOwner, 7);
    const SceneClient* pClient = scene.Client(scene.Chunk(n)->Client());
    ASSERT_NE(pClient, nullptr);
    EXPECT_EQ(pClient->owner, &nOwner);
    EXPECT_EQ(pClient->kind, 2);
    EXPECT_EQ(pClient->dirty, 1);
    EXPECT_EQ(pClient->extra, 7);
    // The client index has to be read before the delete, since the chunk that holds it is gone
    // afterwards.
    int32_t nClient = scene.Chunk(n)->Client();
    scene.DeleteFPolyChunk(n);
    EXPECT_EQ(scene.Client(nClient)->owner, nullptr);

    // The scene's end frees every chunk and the table.
    scene.Exit();
    EXPECT_EQ(scene.ChunkSlots(), 0);
    EXPECT_EQ(scene.Chunk(0), nullptr);
}

// The copy takes its target index by pointer because the target may be replaced. A caller must go
// on with the index written back, not with the one it passed in.
TEST(Chunks, CopyOntoAnotherSizeReplacesTheTargetAndWritesItsIndexBack) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int nOwner = 0;
    // The hole takes slot 0, the source 1 and the target 2. Emptying slot 0 forces the replacement
    // to a different index; without the hole it could land in slot 2 again and the write-back
    // would not show.
    int32_t nHole = scene.CreateFPolyChunk(1, 0, nullptr, 0);
    int32_t nSource = QuadChunk(scene, {SquareZ(0, 1, 0), SquareZ(0, 2, 5)}, 0x123456, &nOwner);
    int32_t nOther = scene.CreateFPolyChunk(5, 0, nullptr, 0);
    scene.DeleteFPolyChunk(nHole);
    int32_t nTarget = nOther;
    EXPECT_EQ(scene.CopyFPolyChunk(nSource, &nTarget), 1);
    EXPECT_EQ(nTarget, nHole) << "the new chunk takes the lowest empty slot";
    EXPECT_EQ(scene.Chunk(nOther), nullptr) << "the target of another size is gone";
    ASSERT_NE(scene.Chunk(nTarget), nullptr);
    const FPolyChunk& copy = *scene.Chunk(nTarget);
    EXPECT_EQ(copy.FaceCount(), 2);
    EXPECT_EQ(copy.Flags(), scene.Chunk(nSource)->Flags());
    EXPECT_EQ(std::memcmp(copy.Faces(), scene.Chunk(nSource)->Faces(), 2 * sizeof(ScenePolygon)),
              0);
    // The client entry is copied into a new one of the target's.
    ASSERT_GE(copy.Client(), 0);
    // Each chunk needs its own client entry, because deleting a chunk clears the entry it points
    // to; a shared one would take the owner away from the other chunk.
    EXPECT_NE(copy.Client(), scene.Chunk(nSource)->Client());
    EXPECT_EQ(scene.Client(copy.Client())->owner, &nOwner);

    // A target of the right size keeps its index.
    int32_t nSame = nTarget;
    EXPECT_EQ(scene.CopyFPolyChunk(nSource, &nSame), 1);
    EXPECT_EQ(nSame, nTarget);
    // The check answers 1 only for an existing chunk with exactly that many faces: 2 fits, 3 does
    // not, and slot 99 is beyond the table.
    EXPECT_EQ(scene.CheckFPolyChunkSize(nTarget, 2, false), 1);
    EXPECT_EQ(scene.CheckFPolyChunkSize(nTarget, 3, false), 0);
    EXPECT_EQ(scene.CheckFPolyChunkSize(99, 2, true), 0);
}

// Polygons added to the fore buffer after a noted start are moved out into a chunk. Records before
// the start belong to the room and have to survive both the move and later changes in their
// number.
TEST(Chunks, ForeRecordsBecomeAChunkAndTheForeBufferIsCutBack) {
    CStartedScene s;
    CScene& scene = s.Scene();
    const float tri[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // This record comes before the noted start, so the start is 1 and only the next two records
    // belong to the chunk.
    scene.AddFPolygon(3, tri, false, false, false, 0x0000FF, nullptr, 31, 100, false, 0);
    scene.NoteForeChunkStart();
    scene.AddFPolygon(3, tri, false, false, false, 0x00FF00, nullptr, 20, 100, false, 0);
    scene.AddFPolygon(3, tri, false, false, true, 4, nullptr, 31, 100, false, 0);

    // Takes everything from the noted start to the end of the buffer, here records 1 and 2, and
    // cuts the buffer from 3 records back to 1. The second argument decides the chunk's culling
    // flag.
    int32_t n = scene.FPolygonsToChunk(nullptr, true);
    ASSERT_GE(n, 0);
    EXPECT_EQ(scene.PolyCount(kForeBuffer), 1);
    const FPolyChunk& chunk = *scene.Chunk(n);
    EXPECT_EQ(chunk.FaceCount(), 2);
    EXPECT_EQ(chunk.Flags(), kChunkCull);
    EXPECT_EQ(chunk.Face(0).nTexOrColor, 0x00FF00);
    EXPECT_EQ(chunk.Face(1).nFlags, kScenePolyTextured);
    EXPECT_EQ(chunk.Client(), -1);
    EXPECT_EQ(scene.FPolygonsToChunk(nullptr, true), -1) << "nothing added since the cut";

    // A room section before the start that grows moves the start with it.
    ScenePolygon two[2] = {*scene.Polygons(kForeBuffer), *scene.Polygons(kForeBuffer)};
    // Record 0 is replaced by two records, so everything behind it moves up by one and the start
    // goes from 1 to 2. If the start stayed at 1, the next conversion would take a room record
    // into a chunk.
    ASSERT_EQ(scene.ReplacePolygonRange(kForeBuffer, 0, 0, two, 2, 0, 0), 1);
    EXPECT_EQ(scene.ForeChunkStart(), 2);
    EXPECT_EQ(scene.FPolygonsToChunk(nullptr, true), -1) << "the room's records stay";
    // The reverse case: records 0 to 1 shrink to one record, and the start falls from 2 back to 1.
    ASSERT_EQ(scene.ReplacePolygonRange(kForeBuffer, 0, 1, two, 1, 0, 0), 1);
    EXPECT_EQ(scene.ForeChunkStart(), 1);

    int nOwner = 0;
    // This form takes an explicit range and ignores the noted start, so it can lift out the room
    // record that the other form left alone. The buffer is empty afterwards, which is why the
    // range up to 5 is refused below.
    int32_t nFirst = scene.FPolygonsToChunk(0, 1, &nOwner, false);
    ASSERT_GE(nFirst, 0);
    EXPECT_EQ(scene.Chunk(nFirst)->Flags(), 0);
    EXPECT_EQ(scene.Client(scene.Chunk(nFirst)->Client())->kind, 2);
    EXPECT_EQ(scene.PolyCount(kForeBuffer), 0);
    EXPECT_EQ(scene.FPolygonsToChunk(0, 5, &nOwner, false), -1) << "beyond the buffer";
}

// Filling a face has two side effects besides the face itself: the owner's client entry turns
// dirty and the scene asks for a redraw. Both are cleared beforehand so that the test sees this
// call set them.
TEST(Chunks, SetFaceBuildsFlagsAndDefaultCoordinatesAndRefusesBadIndices) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int nOwner = 0;
    int32_t n = scene.CreateFPolyChunk(2, 2, &nOwner, 0);
    SceneClient* pClient = scene.Client(scene.Chunk(n)->Client());
    pClient->dirty = 0;
    SceneState().bRedrawNeeded = false;
    const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(
        scene.SetFPolyChunkFace(n, 1, 4, quad, true, true, true, 7, nullptr, 20, 60, true, true),
        1);
    EXPECT_EQ(pClient->dirty, 1);
    EXPECT_TRUE(SceneState().bRedrawNeeded);
    const ScenePolygon& face = scene.Chunk(n)->Face(1);
    // The five true arguments give five separate bits, 0x3B together. Bit 0x04 stays clear.
    EXPECT_EQ(face.nFlags, 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0020);
    EXPECT_EQ(face.nTexOrColor, 7);
    EXPECT_EQ(face.nBrightness, 20);
    EXPECT_EQ(face.nTransparency, 60);
    // No coordinates were passed, so each corner gets a corner of the unit square in order, which
    // maps the whole picture once onto a quad.
    ExpectUV(*scene.Chunk(n), 1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});

    // While this is set, a newly filled face starts hidden. All flag arguments are false here, so
    // the hidden bit is the only one left.
    scene.m_nHideNewFaces = 1;
    scene.SetFPolyChunkFace(n, 0, 4, quad, false, false, false, 0xFF, nullptr, 31, 100, false,
                            false);
    EXPECT_EQ(scene.Chunk(n)->Face(0).nFlags, kScenePolyHidden);
    scene.m_nHideNewFaces = 0;

    // Indices the table never handed out are refused instead of written through.
    EXPECT_EQ(scene.SetFPolyChunkFace(n, 2, 4, quad, false, false, false, 1, nullptr, 31, 100,
                                      false, false),
              -1);
    // Three bad arguments answer -1: face 2 of a chunk with faces 0 and 1, a chunk 55 that does
    // not exist, and 5 corners. The corner count has to be refused before the points are read, as
    // quad holds only four corners.
    EXPECT_EQ(scene.SetFPolyChunkFace(55, 0, 4, quad, false, false, false, 1, nullptr, 31, 100,
                                      false, false),
              -1);
    EXPECT_EQ(scene.SetFPolyChunkFace(n, 0, 5, quad, false, false, false, 1, nullptr, 31, 100,
                                      false, false),
              -1);
    // These two return nothing, so the trace line is the only sign that a bad index was turned
    // away.
    scene.MoveFPolyChunk(-3, CVector{1, 1, 1}, true);
    scene.CalcBrightFPolyChunk(77, CVector{}, 0.5f, true);
    EXPECT_TRUE(s.env.m_trace.Has("F CScene::SetFPolyChunkFace: no chunk 55"));
    EXPECT_TRUE(s.env.m_trace.Has("F CScene::MoveFPolyChunk: no chunk -3"));
}

TEST(Chunks, AllFaceOperationsLeaveUnusedFacesAlone) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int32_t n = QuadChunk(scene, {SquareZ(0, 2, 0)});
    // Set by hand so that the alpha step further down has a bit to remove.
    scene.Chunk(n)->Face(0).nFlags |= kScenePolyFShorten;
    // A second chunk whose face 1 is not in use.
    int32_t m = scene.CreateFPolyChunk(2, 0, nullptr, 0);
    // A corner count of -1 marks a face as unused. Operations on the whole chunk must skip it,
    // which is checked below by its flags and texture value staying 0.
    scene.Chunk(m)->Face(1).nVertices = -1;
    const float quad[12] = {1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2, 1};
    scene.SetFPolyChunkFace(m, 0, 4, quad, false, false, false, 5, nullptr, 31, 100, false, false);

    scene.ShowFPolyChunk(m, false, false);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nFlags & kScenePolyHidden, kScenePolyHidden);
    EXPECT_EQ(scene.Chunk(m)->Face(1).nFlags, 0);
    scene.ShowFPolyChunk(m, true, false);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nFlags & kScenePolyHidden, 0);

    // The flags were 0 from QuadChunk, so exactly the outline bit appears.
    scene.SetFPolyChunkFlag(n, true, false);
    EXPECT_EQ(scene.Chunk(n)->Flags(), kChunkOutlined);
    // Culling is bit 0 alone; each call answers the bit it found.
    EXPECT_EQ(scene.SetChunkCulling(n, true), 0);
    EXPECT_EQ(scene.Chunk(n)->Flags(), kChunkOutlined | kChunkCull);
    EXPECT_EQ(scene.SetChunkCulling(n, true), 1);
    EXPECT_EQ(scene.SetChunkCulling(n, false), 1);
    EXPECT_EQ(scene.Chunk(n)->Flags(), kChunkOutlined);
    EXPECT_EQ(scene.SetChunkCulling(9999, true), 0) << "no chunk";
    scene.SetFPolyChunkAlpha(n, 40, false);
    EXPECT_EQ(scene.Chunk(n)->Face(0).nTransparency, 40);
    EXPECT_EQ(scene.Chunk(n)->Face(0).nFlags & kScenePolyFShorten, 0) << "patterned: affine";
    // Giving a texture does two things to a face in use: it stores the index and sets the textured
    // bit, so a colour face such as this one changes over.
    scene.SetFPolyChunkTexture(m, 9, false);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nTexOrColor, 9);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nFlags & kScenePolyTextured, kScenePolyTextured);
    EXPECT_EQ(scene.Chunk(m)->Face(1).nTexOrColor, 0);

    // The offset is added to each corner: (1, 1, 1) plus (10, 0, -1) is (11, 1, 0).
    scene.MoveFPolyChunk(m, CVector{10, 0, -1}, false);
    ExpectCorners(*scene.Chunk(m), 0, {{11, 1, 0}, {12, 1, 0}, {12, 2, 0}, {11, 2, 0}});
    CMatrix turn;
    turn.SetIdentity();
    turn.SetRotationYDeg(90);
    CVector pivot{11, 0, 0};
    // The pivot is subtracted before the turn and added after it. Corner (12, 1, 0) is (1, 1, 0)
    // from the pivot, turns to (0, 1, 1) and ends at (11, 1, 1).
    scene.RotateFPolyChunk(m, turn, &pivot, false);
    // About y by 90 degrees the rows are (0, 0, -1), (0, 1, 0), (1, 0, 0): x becomes z.
    ExpectCorners(*scene.Chunk(m), 0, {{11, 1, 0}, {11, 1, 1}, {11, 2, 1}, {11, 2, 0}});
    // Without a pivot the turn goes about the origin: (11, 1, 1) becomes (-1, 1, 11).
    scene.TransformFPolyChunk(m, turn, false);
    ExpectCorners(*scene.Chunk(m), 0, {{0, 1, 11}, {-1, 1, 11}, {-1, 2, 11}, {0, 2, 11}});
}

// A bound renderer changes two answers: a chunk of kind 1 is refused with -1 while kind 2 is still
// made, and a texture change leaves the face as it was. Callers have to expect -1 from a creation
// whose arguments are otherwise good.
TEST(Chunks, WhileThePluginIsBoundActorPartsAndTexturesStayOut) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int32_t n = QuadChunk(scene, {SquareZ(0, 1, 0)});
    basetest::CPortFake<basetest::CScenePortFake> port;
    port->m_fnRendererBound = [] { return true; };
    int nOwner = 0;
    EXPECT_EQ(scene.CreateFPolyChunk(1, 1, &nOwner, 0), -1);
    EXPECT_GE(scene.CreateFPolyChunk(1, 2, &nOwner, 0), 0);
    scene.SetFPolyChunkTexture(n, 5, true);
    EXPECT_EQ(scene.Chunk(n)->Face(0).nTexOrColor, 0x336699);
    // With the fake's answer removed the renderer counts as not bound, and the same call takes
    // effect. This shows that the earlier one was held back by the port and not by its arguments.
    port->m_fnRendererBound = nullptr;
    scene.SetFPolyChunkTexture(n, 5, true);
    EXPECT_EQ(scene.Chunk(n)->Face(0).nTexOrColor, 5);
}

// ---- shapes ----

TEST(Chunks, BoxChunkClampsItsSizes) {
    CStartedScene s;
    CScene& scene = s.Scene();
    struct Case {
        int32_t w, h, d;
        float x, y, z;  // the largest corner
    };
    // Width and depth are halved about the origin with the fraction dropped, so 41 reaches 20,
    // while height runs up from 0. Large sizes stop at 200: width 300 reaches 100. Small ones are
    // raised, height 4 to 5. A depth of 1 reaches 2 although a depth of 3 reaches only 1, so a
    // size that is too small jumps past some of the allowed ones.
    for (const Case& c : std::initializer_list<Case>{
             {3, 500, 1, 2, 200, 2}, {300, 4, 3, 100, 5, 1}, {41, 30, 250, 20, 30, 100}}) {
        SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.d));
        int32_t n = -1;
        EXPECT_EQ(scene.CreateBoxChunk(&n, 3, c.w, c.h, c.d, 2, nullptr, 0), 1);
        ASSERT_GE(n, 0);
        CVector vMin, vMax;
        scene.GetFPolyChunkBBox(n, vMin, vMax);
        EXPECT_FLOAT_EQ(vMax.x, c.x);
        EXPECT_FLOAT_EQ(vMax.y, c.y);
        EXPECT_FLOAT_EQ(vMax.z, c.z);
        EXPECT_FLOAT_EQ(vMin.x, -c.x);
        EXPECT_FLOAT_EQ(vMin.y, 0);
        EXPECT_FLOAT_EQ(vMin.z, -c.z);
    }
    // Another shape changes nothing.
    int32_t n = -1;
    // The call answers 1 for a shape it does not build, so the result alone does not show that a
    // chunk exists; the index still being -1 does.
    EXPECT_EQ(scene.CreateBoxChunk(&n, 4, 40, 30, 20, 2, nullptr, 0), 1);
    EXPECT_EQ(n, -1);
}

TEST(Chunks, BoxShapeCornersAndCoordinates) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int32_t n = scene.CreateFPolyChunk(6, 0, nullptr, 0);
    int32_t nBefore = n;
    ASSERT_EQ(scene.CreateBoxChunk(&n, 3, 40, 30, 20, 2, nullptr, 0), 1);
    EXPECT_EQ(n, nBefore) << "a chunk of six faces is filled in place";
    const FPolyChunk& c = *scene.Chunk(n);
    ASSERT_EQ(c.FaceCount(), 6);
    // With half sizes 20 and 10 the faces come in the order +z, +x, -x, -z, bottom, top. Each runs
    // counter-clockwise seen from outside the box, and culling and lighting depend on that
    // winding.
    ExpectCorners(c, 0, {{-20, 0, 10}, {20, 0, 10}, {20, 30, 10}, {-20, 30, 10}});
    ExpectCorners(c, 1, {{20, 0, 10}, {20, 0, -10}, {20, 30, -10}, {20, 30, 10}});
    ExpectCorners(c, 2, {{-20, 0, -10}, {-20, 0, 10}, {-20, 30, 10}, {-20, 30, -10}});
    ExpectCorners(c, 3, {{20, 0, -10}, {-20, 0, -10}, {-20, 30, -10}, {20, 30, -10}});
    ExpectCorners(c, 4, {{-20, 0, -10}, {20, 0, -10}, {20, 0, 10}, {-20, 0, 10}});
    ExpectCorners(c, 5, {{-20, 30, 10}, {20, 30, 10}, {20, 30, -10}, {-20, 30, -10}});
    for (int32_t f = 0; f < 6; ++f) {
        ExpectUV(c, f, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        EXPECT_EQ(c.Face(f).nFlags, 0x0010);
        EXPECT_EQ(c.Face(f).nTexOrColor, 255);
        EXPECT_EQ(c.Face(f).nBrightness, 31);
        EXPECT_EQ(c.Face(f).nTransparency, 100);
    }
}

TEST(Chunks, DoubleFrustumCornersAndCoordinates) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // A chunk of another size is replaced; the freed slot is the lowest, so the index stays.
    int32_t n = scene.CreateFPolyChunk(6, 0, nullptr, 0);
    int32_t nBefore = n;
    // Shape 10 has its full size in a ring at half the height, y = 15, and narrows to half of it
    // at y = 0 and y = 30. The half width is therefore 20 at the ring and 10 at the ends.
    ASSERT_EQ(scene.CreateBoxChunk(&n, 10, 40, 30, 20, 2, nullptr, 0), 1);
    EXPECT_EQ(n, nBefore);
    const FPolyChunk& c = *scene.Chunk(n);
    ASSERT_EQ(c.FaceCount(), 10);
    ExpectCorners(c, 0, {{-10, 30, -5}, {-10, 30, 5}, {10, 30, 5}, {10, 30, -5}});
    ExpectUV(c, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // On the sides v is the height over 30, so the ring at 15 gets 0.5. Across a side u runs the
    // full 0 to 1 on both edges, although the end edge is half as long as the ring edge.
    ExpectCorners(c, 1, {{-20, 15, -10}, {-10, 30, -5}, {10, 30, -5}, {20, 15, -10}});
    ExpectUV(c, 1, {{1, 0.5f}, {1, 1}, {0, 1}, {0, 0.5f}});
    ExpectCorners(c, 7, {{10, 0, -5}, {20, 15, -10}, {20, 15, 10}, {10, 0, 5}});
    ExpectUV(c, 7, {{1, 0}, {1, 0.5f}, {0, 0.5f}, {0, 0}});
    ExpectCorners(c, 9, {{-20, 15, -10}, {-10, 0, -5}, {-10, 0, 5}, {-20, 15, 10}});
    ExpectUV(c, 9, {{0, 0.5f}, {0, 0}, {1, 0}, {1, 0.5f}});
}

TEST(Chunks, OctagonCornersCapsAndSides) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // 40 x 30 x 20: the angle is 90 degrees, z1 = 15 lies beyond hd, so x1 = 10 and z1 = 8.
    int32_t n = -1;
    ASSERT_EQ(scene.CreateBoxChunk(&n, 6, 40, 30, 20, 2, nullptr, 0), 1);
    const FPolyChunk& c = *scene.Chunk(n);
    // The bottom is faces 0 to 3, the top 4 to 7 and the sides 8 to 15. Each cap quad joins the
    // centre with three neighbouring rim points, so four of them close the octagon.
    ASSERT_EQ(c.FaceCount(), 16);
    ExpectCorners(c, 0, {{-10, 0, -8}, {0, 0, 0}, {-10, 0, 8}, {-20, 0, 0}});
    ExpectUV(c, 0, {{0.5f, 0}, {0.5f, 0.5f}, {0.5f, 1}, {0, 0.5f}});
    // The top cap turns the other way and is mirrored in u.
    ExpectCorners(c, 4, {{-10, 30, -8}, {-20, 30, 0}, {-10, 30, 8}, {0, 30, 0}});
    ExpectUV(c, 4, {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0.5f, 0.5f}});
    // The eight sides share one picture around the shape, each taking an eighth of u: side 8 goes
    // from 1 to 0.875, and side 15 ends the turn from 0.125 to 0.
    ExpectCorners(c, 8, {{0, 0, -10}, {0, 30, -10}, {10, 30, -8}, {10, 0, -8}});
    ExpectUV(c, 8, {{1, 0}, {1, 1}, {0.875f, 1}, {0.875f, 0}});
    ExpectCorners(c, 15, {{-10, 0, -8}, {-10, 30, -8}, {0, 30, -10}, {0, 0, -10}});
    ExpectUV(c, 15, {{0.125f, 0}, {0.125f, 1}, {0, 1}, {0, 0}});

    // 20 x 30 x 40: 22.5 degrees; x1 = 13.86 lies beyond hw, so x1 = 8 and z1 = 10.
    int32_t m = -1;
    // Width and depth swapped take the other branch, so the rim point goes from (10, 8) to (8,
    // 10).
    ASSERT_EQ(scene.CreateBoxChunk(&m, 6, 20, 30, 40, 2, nullptr, 0), 1);
    const FPolyChunk& d = *scene.Chunk(m);
    ExpectCorners(d, 3, {{8, 0, -10}, {0, 0, 0}, {-8, 0, -10}, {0, 0, -20}});
    const float cu = float(0.5 * std::cos(22.5 * M_PI / 180)),
                su = float(0.5 * std::sin(22.5 * M_PI / 180));
    // The cap's coordinates come from the angle and not from the limited corner. At 22.5 degrees
    // the point (8, -10) gets about (0.962, 0.309), which lies on the circle of radius 0.5 about
    // the middle of the picture.
    ExpectUV(d, 3, {{0.5f + cu, 0.5f - su}, {0.5f, 0.5f}, {0.5f - cu, 0.5f - su}, {0.5f, 0}});
}

// ---- lighting ----

TEST(Chunks, BrightnessFromALight) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // Face 0 is turned to a light straight above +z, face 1 stands at a right angle to it,
    // face 2 is turned away.
    Quad toLight = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
    Quad side = {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}};
    Quad away = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    int32_t n = QuadChunk(scene, {toLight, side, away});
    const CVector light{0.5f, 0, 1000};
    struct Case {
        float fAmbient;
        int expect[3];
    };
    // Brightness goes from 0 to 31 with the fraction dropped. Faces that get no direct light keep
    // the ambient share: 0.5 gives 15.5 and so 15, 0.25 gives 7.75 and so 7. The face turned to
    // the light reaches 31 whatever the ambient value is.
    for (const Case& c : std::initializer_list<Case>{
             {0.5f, {31, 15, 15}}, {1.0f, {31, 31, 31}}, {0.0f, {31, 0, 0}}, {0.25f, {31, 7, 7}}}) {
        SCOPED_TRACE(c.fAmbient);
        scene.CalcBrightFPolyChunk(n, light, c.fAmbient, false);
        for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(scene.Chunk(n)->Face(f).nBrightness, c.expect[f]);
    }
}

// ---- drawing ----

struct CDrawTarget {
    // A picture of 64 by 48 pixels at two bytes each, so a row is 128 bytes. The constructor
    // points the shared renderer and the scene's view at it, so the scene must have been started
    // before one of these is made.
    DIBHandle hDIB = DIBCreate(64, 48, 16);
    CDrawTarget() {
        TheSoftRenderer()->SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
        // A camera at (0, 0, 500) looking down -z: one world unit is one pixel at z = 0.
        const float camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -500};
        TheScene()->ApplyView(camera);
        Clear();
    }
    // Pixels and depth have to be cleared together. Depth left from an earlier drawing could keep
    // the next one from showing even though the picture is black.
    void Clear() {
        std::memset(DIBBits(hDIB.Lock()), 0, 64 * 48 * 2);
        TheSoftRenderer()->ClearDepthRect({0, 0, 64, 48});
    }
    // The origin is the middle of the picture: (0, 0) is row 24, column 32, at byte 3136. Nothing
    // checks the range, so x must be from -32 to 31 and y from -24 to 23.
    uint16_t Pixel(int32_t x, int32_t y) {  // screen coordinates, y up
        uint16_t v;
        std::memcpy(&v, DIBBits(hDIB.Lock()) + size_t(y + 24) * 128 + 2 * size_t(x + 32), 2);
        return v;
    }
    std::vector<uint16_t> Pixels() {
        std::vector<uint16_t> v(64 * 48);
        std::memcpy(v.data(), DIBBits(hDIB.Lock()), v.size() * 2);
        return v;
    }
    // The bounds of the pixels that are not 0, in the rectangle's order.
    RasterRect Touched() {
        // Starts turned inside out, so the first pixel found sets all four bounds; if nothing was
        // drawn it stays that way, as the renderer's own rectangle does. The maxima are the last
        // pixel touched, not one past it.
        RasterRect r{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
        for (int32_t y = -24; y < 24; ++y)
            for (int32_t x = -32; x < 32; ++x)
                if (Pixel(x, y)) {
                    r.nMinX = std::min(r.nMinX, x);
                    r.nMaxX = std::max(r.nMaxX, x);
                    r.nMinY = std::min(r.nMinY, y);
                    r.nMaxY = std::max(r.nMaxY, y);
                }
        return r;
    }
    int Count() {
        int n = 0;
        for (uint16_t v : Pixels()) n += v != 0;
        return n;
    }
};

// Colours carry red in the low byte, then green, then blue, while the pixel has red on top. For
// example 0xFFFF00 is green and blue, cyan, and packs to 0x07FF.
uint16_t To565(uint32_t c) {
    return uint16_t(((c & 0xF8) << 8) | ((c >> 5) & 0x7E0) | ((c >> 19) & 0x1F));
}

TEST(ChunkDraw, TransparencyArgumentPatternsAndTheRectangle) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CDrawTarget t;
    int32_t n = QuadChunk(scene, {SquareZ(-10, 10, 0), SquareZ(2, 20, 5)}, 0xFFFFFF);
    // A transparency of 0 on face 1 alone tells the two meanings of the draw argument apart: -1
    // respects this byte, while 0 to 100 replaces it for every face.
    scene.Chunk(n)->Face(1).nTransparency = 0;

    RasterRect rect;
    // The call answers 1 because the chunk exists, not because something was drawn. The untouched
    // rectangle keeps its inside-out start values, so a caller has to test for that before using
    // it.
    EXPECT_EQ(scene.DrawFPolyChunk(n, 0, &rect), 1);
    EXPECT_EQ(t.Count(), 0) << "transparency 0 draws nothing";
    EXPECT_EQ(rect.nMinX, INT_MAX);
    EXPECT_EQ(rect.nMaxY, INT_MIN);

    // -1: each face's own byte, so only face 0 draws.
    EXPECT_EQ(scene.DrawFPolyChunk(n, -1, &rect), 1);
    RasterRect touched = t.Touched();
    EXPECT_GT(t.Count(), 300);
    // The rectangle must match the touched pixels exactly, with both ends included.
    EXPECT_EQ(rect.nMinX, touched.nMinX);
    EXPECT_EQ(rect.nMaxX, touched.nMaxX);
    EXPECT_EQ(rect.nMinY, touched.nMinY);
    EXPECT_EQ(rect.nMaxY, touched.nMaxY);
    std::vector<uint16_t> opaque = t.Pixels();

    // 50 draws what mask 50 lets through, in the same rectangle.
    t.Clear();
    scene.DrawFPolyChunk(n, 50, nullptr);
    std::vector<uint16_t> half = t.Pixels();
    int nDrawn = 0;
    for (size_t i = 0; i < opaque.size(); ++i) {
        size_t nRow = i / 64, nCol = i % 64;
        // A pattern is 32 rows of 32 bits, and the highest bit is the leftmost column. It repeats
        // from the corner of the picture and not from the face, so neighbouring faces with the
        // same value show one continuous pattern.
        bool bMask = (OpacityPatterns[49][nRow % 32] >> (31 - nCol % 32)) & 1;
        // The argument 50 also overrides the 0 of face 1, so that face now draws too. Its pixels
        // outside face 0 have no counterpart in the opaque picture and are skipped.
        bool bFace2 = half[i] && !opaque[i];
        if (bFace2) continue;
        ASSERT_EQ(half[i] != 0, opaque[i] != 0 && bMask) << nRow << " " << nCol;
        nDrawn += half[i] != 0;
    }
    EXPECT_GT(nDrawn, 100);

    t.Clear();
    scene.ShowFPolyChunk(n, false, false);
    scene.DrawFPolyChunk(n, 100, nullptr);
    EXPECT_EQ(t.Count(), 0) << "hidden faces are not drawn";

    EXPECT_EQ(scene.DrawFPolyChunk(-1, -1, &rect), 0);
    EXPECT_EQ(rect.nMinX, INT_MAX) << "reset before the index is looked at";
}

TEST(ChunkDraw, ColourFacesShadeOnceAndRelightingStartsFromTheirColour) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CDrawTarget t;
    const uint32_t nColour = 200 | 100 << 8 | 50 << 16;
    // Each colour byte is multiplied by 15/31 and cut down: 200 gives 96, 100 gives 48 and 50
    // gives 24.
    const uint32_t nShaded = 96 | 48 << 8 | 24 << 16;
    int32_t n = QuadChunk(scene, {SquareZ(-10, 10, 0)}, int32_t(nColour));
    // The lighting's normal of a face turning counter-clockwise to the camera points away from
    // it, so a light at the camera gives the ambient brightness.
    const CVector light{0, 0, 1000};
    // Drawing writes the shaded colour back into the face and sets its brightness to 31, so a
    // second draw does not darken it again. Relighting must therefore bring back the first colour;
    // if it started from the shaded one, red would fall from 96 to 46 in the second round.
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        scene.CalcBrightFPolyChunk(n, light, 0.5f, false);
        EXPECT_EQ(scene.Chunk(n)->Face(0).nBrightness, 15);
        EXPECT_EQ(uint32_t(scene.Chunk(n)->Face(0).nTexOrColor), nColour);
        t.Clear();
        scene.DrawFPolyChunk(n, -1, nullptr);
        EXPECT_EQ(uint32_t(scene.Chunk(n)->Face(0).nTexOrColor), nShaded);
        EXPECT_EQ(scene.Chunk(n)->Face(0).nBrightness, 31);
        EXPECT_EQ(t.Pixel(0, 0), To565(nShaded));
        // Drawn again unlit it stays as it is.
        scene.DrawFPolyChunk(n, -1, nullptr);
        EXPECT_EQ(t.Pixel(0, 0), To565(nShaded));
    }
}

TEST(ChunkDraw, TexturesMissingSlotsAndHighlightOutlines) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CDrawTarget t;
    scenetest::CTexAgencyFake agency;
    agency.Add("Missing", 8, 8, 16);
    CTexMan& texMan = *TheTexMan();
    int32_t nMissing = texMan.GetMissingTex(16);
    ASSERT_GE(nMissing, 0);
    int32_t nEmpty = texMan.NewSlot();
    ASSERT_GE(nEmpty, 0);
    ASSERT_EQ(texMan.BitsTable()[nEmpty], nullptr);

    // Builds a colour quad and then turns it into a textured one by hand, so values that name no
    // texture can be put into the face as well.
    auto Textured = [&](int32_t nTex) {
        int32_t n = QuadChunk(scene, {SquareZ(-12, 12, 0)});
        scene.Chunk(n)->Face(0).nFlags = kScenePolyTextured;
        scene.Chunk(n)->Face(0).nTexOrColor = nTex;
        return n;
    };
    scene.DrawFPolyChunk(Textured(nMissing), -1, nullptr);
    std::vector<uint16_t> missing = t.Pixels();
    EXPECT_GT(t.Count(), 400);
    t.Clear();
    scene.DrawFPolyChunk(Textured(nEmpty), -1, nullptr);
    EXPECT_EQ(t.Pixels(), missing) << "a slot without pixels draws \"Missing\"";

    t.Clear();
    // An index beyond the texture table skips the face and leaves a trace line with the face and
    // chunk number. The draw still answers 1, as one bad face does not fail the chunk.
    int32_t nBad = Textured(texMan.Count() + 50);
    EXPECT_EQ(scene.DrawFPolyChunk(nBad, -1, nullptr), 1);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(s.env.m_trace.Has("Couldn't draw poly 0 chunk " + std::to_string(nBad) + "!"));
    t.Clear();
    EXPECT_EQ(scene.DrawFPolyChunk(Textured(-7), -1, nullptr), 1);
    EXPECT_EQ(t.Count(), 0) << "a negative value that names no picture";

    // The highlight outlines textured faces in cyan and colour faces in colour 10.
    std::set<uint16_t> seen;
    auto Colours = [&] {
        seen.clear();
        for (uint16_t v : t.Pixels()) seen.insert(v);
    };
    int32_t nColourChunk = QuadChunk(scene, {SquareZ(-12, 12, 0)}, 0x00FF00);
    int32_t nTexChunk = Textured(nMissing);
    // Each chunk is drawn without and then with the highlight. The set holds a colour once at
    // most, so its count is directly 0 or 1. The run without it shows that the outline colour does
    // not come from the face itself.
    for (int nHighlight : {0, 1}) {
        SCOPED_TRACE(nHighlight);
        scene.m_nChunkHighlight = nHighlight;
        t.Clear();
        scene.DrawFPolyChunk(nColourChunk, -1, nullptr);
        Colours();
        EXPECT_EQ(seen.count(To565(10)), size_t(nHighlight));
        t.Clear();
        scene.DrawFPolyChunk(nTexChunk, -1, nullptr);
        Colours();
        EXPECT_EQ(seen.count(To565(0xFFFF00)), size_t(nHighlight));
    }
    scene.m_nChunkHighlight = 0;
}

TEST(ChunkDraw, OwnerPicturesComeFromTheSpaces) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CDrawTarget t;
    // A 4 x 4 picture of one colour.
    std::vector<uint16_t> picture(16, 0xF800);
    scenetest::CTexAgencyFake agency;
    agency.Add("wood", 4, 4, 16);
    int32_t nTexture = TheTexMan()->AccessTex16("wood");
    ASSERT_GE(nTexture, 0);
    // The agency's port fake answers the pictures too.
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    int nThing = 0;
    // A textured face with a negative value asks the owner for its picture. The fake answers in
    // both possible ways: -200 names a texture slot, and -100 hands out raw pixels with a stride
    // of 8 bytes, which is 4 pixels of two bytes. For all else it answers false.
    spaces->m_fnOwnerPicture = [&](const void* pOwner, int32_t nValue, COwnerPicture& out) {
        if (pOwner != &nThing) return false;
        if (nValue == -200) {
            out.m_nTexture = nTexture;
            return true;
        }
        if (nValue != -100) return false;
        out.m_pPixels = reinterpret_cast<const uint8_t*>(picture.data());
        out.m_nStride = 8;
        out.m_nWidth = out.m_nHeight = 4;
        return true;
    };
    int32_t n = QuadChunk(scene, {SquareZ(-8, 8, 0)}, 0, &nThing);
    scene.Chunk(n)->Face(0).nFlags = kScenePolyTextured;
    // The neighbours -101 and -201 get no picture from the owner, so the middle pixel stays black;
    // only -100 shows the red 0xF800.
    for (int32_t nValue : {-101, -100, -201}) {
        SCOPED_TRACE(nValue);
        scene.Chunk(n)->Face(0).nTexOrColor = nValue;
        t.Clear();
        scene.DrawFPolyChunk(n, -1, nullptr);
        EXPECT_EQ(t.Pixel(0, 0), nValue == -100 ? 0xF800 : 0);
    }
    // -200: the thing's texture slot.
    scene.Chunk(n)->Face(0).nTexOrColor = -200;
    t.Clear();
    scene.DrawFPolyChunk(n, -1, nullptr);
    std::vector<uint16_t> own = t.Pixels();
    // Naming the slot directly must give the same pixels as reaching it through the owner. The
    // count check keeps two empty pictures from passing as equal.
    scene.Chunk(n)->Face(0).nTexOrColor = nTexture;
    t.Clear();
    scene.DrawFPolyChunk(n, -1, nullptr);
    EXPECT_GT(t.Count(), 100);
    EXPECT_EQ(t.Pixels(), own);
}

// ---- normals, rays and bounds ----

TEST(Chunks, NormalsAverageSharedCornersWithoutRenormalising) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int32_t n = -1;
    scene.CreateBoxChunk(&n, 3, 40, 40, 40, 2, nullptr, 0);
    std::optional<std::vector<CVector>> normals = scene.CalcFPolyChunkNormals(n);
    ASSERT_TRUE(normals);
    // One normal for each face corner, four to a face, so corner k of face f is at 4 * f + k.
    ASSERT_EQ(normals->size(), 24u);
    const FPolyChunk& chunk = *scene.Chunk(n);
    int nOutward = 0;
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t k = 0; k < 4; ++k) {
            const CVector& v = (*normals)[size_t(4 * f + k)];
            // Three faces meet at each corner: a third of each axis.
            for (float c : {v.x, v.y, v.z}) EXPECT_NEAR(std::fabs(c), 1.0f / 3, 1e-5);
            // Each points along the corner from the box's centre, all the same way round.
            CVector p = FaceCorners(chunk, f)[size_t(k)];
            // The 20 moves the origin to the middle of the cube, as y runs from 0 to 40. Only the
            // sign counts, and a sum of 24 either way means that all corners agree, whichever
            // direction the normals take.
            double d = (p.x * v.x) + (p.y - 20) * v.y + p.z * v.z;
            nOutward += d > 0 ? 1 : -1;
        }
    EXPECT_EQ(std::abs(nOutward), 24);
    EXPECT_FALSE(scene.CalcFPolyChunkNormals(-1));
    EXPECT_FALSE(scene.CalcFPolyChunkNormals(40));

    // Beyond 2665 faces the rest are left out, with a trace.
    int32_t nMany = scene.CreateFPolyChunk(3000, 0, nullptr, 0);
    // The triangles stand 10 apart, so they share no corner and nothing is averaged. The last
    // normal kept must then still have length 1, unlike those of the cube.
    for (int32_t f = 0; f < 3000; ++f) {
        const float x = float(f) * 10;
        const float tri[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
        scene.SetFPolyChunkFace(nMany, f, 3, tri, false, false, false, 1, nullptr, 31, 100, false,
                                false);
    }
    normals = scene.CalcFPolyChunkNormals(nMany);
    ASSERT_TRUE(normals);
    // The result is shorter than the chunk's corner count, 7995 instead of 9000, so code that
    // walks the faces alongside it must stop at the vector's size.
    EXPECT_EQ(normals->size(), 2665u * 3);
    EXPECT_TRUE(s.env.m_trace.Has("I CCN 3000 -> 2665"));
    EXPECT_FLOAT_EQ(std::fabs(normals->back().z), 1.0f);
}

TEST(Chunks, RayHitsTheNearestDrawableFace) {
    CStartedScene s;
    CScene& scene = s.Scene();
    int32_t n = QuadChunk(scene, {SquareZ(-5, 5, 0), SquareZ(-5, 5, 10), SquareZ(-5, 5, 10)});
    const CVector start{0, 0, 100}, end{0, 0, -100};
    int32_t nFace = -1;
    CVector point;
    ASSERT_EQ(scene.RayHitChunkFaces(start, end, n, nFace, point), 1);
    // From z = 100 the squares at z = 10 are met before the one at 0. Faces 1 and 2 tie, so a
    // later face has to be strictly nearer to replace an earlier one.
    EXPECT_EQ(nFace, 1) << "the nearer face, and of two as near the earlier";
    EXPECT_FLOAT_EQ(point.z, 10);
    scene.Chunk(n)->Face(1).nFlags |= kScenePolyHidden;
    // A value of -1 means that the face has no colour or texture, and the ray passes through it as
    // through a hidden face.
    scene.Chunk(n)->Face(2).nTexOrColor = -1;
    ASSERT_EQ(scene.RayHitChunkFaces(start, end, n, nFace, point), 1);
    EXPECT_EQ(nFace, 0) << "hidden faces and faces without colour are not hit";
    // From z = -50 downwards both planes, 0 and 10, lie behind the start.
    EXPECT_EQ(scene.RayHitChunkFaces(CVector{0, 0, -50}, CVector{0, 0, -100}, n, nFace, point), 0)
        << "only ahead of the start";
    EXPECT_EQ(scene.RayHitChunkFaces(start, end, 33, nFace, point), 0);
}

TEST(Chunks, BoundsOfABadIndexAndOfAChunkWithoutFaces) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CVector vMin{1, 1, 1}, vMax{1, 1, 1};
    // A bad index still writes both corners, as zeros, so the caller's earlier values do not
    // survive.
    scene.GetFPolyChunkBBox(5, vMin, vMax);
    EXPECT_EQ(vMin.x, 0);
    EXPECT_EQ(vMax.z, 0);
    int32_t n = scene.CreateEmptyFPolyChunk();
    scene.GetFPolyChunkBBox(n, vMin, vMax);
    // With no corner to look at, the bounds keep their start values, the minimum above the
    // maximum. Merged by minimum and maximum into another box they change nothing, but taken as a
    // size they are useless.
    EXPECT_EQ(vMin.x, 3.4028235e38f);
    EXPECT_EQ(vMax.y, -3.4028235e38f);
    CBounds bounds;
    // The port makes that case explicit: it answers false, so lower code does not have to
    // recognise inside-out bounds.
    EXPECT_FALSE(ScenePort()->ChunkBBox(n, bounds));
}

TEST(Chunks, ClearScenePartsDeletesTheChunksTheMaskSelects) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CPolyGroup furniture, plain;
    furniture.m_nKind = 1;
    plain.m_nKind = 3;
    int nActor = 0;
    int32_t nA = scene.CreateFPolyChunk(1, 1, &nActor, 0);
    // These two chunks differ only in their owner, so the mask test depends on the kind stored in
    // the owning group. The owner of such a chunk must be a live CPolyGroup when parts are
    // cleared.
    int32_t nF = scene.CreateFPolyChunk(1, 2, &furniture, 0);
    int32_t nP = scene.CreateFPolyChunk(1, 2, &plain, 0);
    scene.ClearSceneParts(kForeBuffer, 0);
    EXPECT_TRUE(scene.Chunk(nA) && scene.Chunk(nF) && scene.Chunk(nP));
    // Bit 2 takes chunks whose group has kind 1, bit 1 takes the other group's chunk, and bit 4
    // takes chunks of kind 1 such as the actor's. A mask of 0 takes none.
    scene.ClearSceneParts(kForeBuffer, 2);
    EXPECT_TRUE(scene.Chunk(nA) && !scene.Chunk(nF) && scene.Chunk(nP));
    scene.ClearSceneParts(kForeBuffer, 1);
    EXPECT_TRUE(scene.Chunk(nA) && !scene.Chunk(nP));
    scene.ClearSceneParts(kForeBuffer, 4);
    EXPECT_FALSE(scene.Chunk(nA));
}

// ---- through the port ----

TEST(ChunkPort, LowerCodeBuildsAndReadsChunks) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // A thing model's order: an empty chunk, then the shape, then the looks.
    int nThing = 0;
    // Holds slot 0 so that the port's chunk gets a higher index; it is freed later to tempt the
    // replacement into the lower slot.
    int32_t nLow = scene.CreateFPolyChunk(1, 0, nullptr, 0);
    int32_t n = ScenePort()->NewChunk();
    ASSERT_GE(n, 0);
    EXPECT_EQ(ScenePort()->ChunkFaceCount(n), 0);
    // A lower slot falls free before the shape replaces the empty chunk.
    scene.DeleteFPolyChunk(nLow);
    // The port takes the index by value and cannot hand back a new one, so the ten-faced chunk
    // must be put under the same index. Elsewhere the scene moves a replaced chunk to the lowest
    // empty slot, which would leave the caller with a dead index.
    ASSERT_TRUE(ScenePort()->CreateBoxChunk(n, 10, 40, 30, 20, 2, &nThing, 0));
    EXPECT_EQ(ScenePort()->ChunkFaceCount(n), 10) << "the index the caller holds";
    EXPECT_EQ(scene.Chunk(nLow), nullptr);
    EXPECT_EQ(scene.Client(scene.Chunk(n)->Client())->owner, &nThing);
    // Here a shape that is not built answers false, while the scene's own call answers 1 for it.
    EXPECT_FALSE(ScenePort()->CreateBoxChunk(n, 4, 40, 30, 20, 2, &nThing, 0));
    ScenePort()->SetChunkFaceLook(n, 2, -100, 3);
    EXPECT_EQ(scene.Chunk(n)->Face(2).nTexOrColor, -100);
    EXPECT_EQ(scene.Chunk(n)->Face(2).nFlags, 3);
    std::vector<CVector> face = ScenePort()->ChunkFace(n, 0);
    ASSERT_EQ(face.size(), 4u);
    EXPECT_FLOAT_EQ(face[0].y, 30);
    // Faces run from 0 to 9, so 10 gives an empty vector instead of a failure.
    EXPECT_TRUE(ScenePort()->ChunkFace(n, 10).empty());
    ScenePort()->MoveChunk(n, CVector{0, 5, 0});
    CBounds bounds;
    ASSERT_TRUE(ScenePort()->ChunkBBox(n, bounds));
    EXPECT_FLOAT_EQ(bounds.max.y, 35);
    EXPECT_EQ(ScenePort()->CalcChunkNormals(n).size(), 40u);

    // A box's faces: the texture argument is the perspective flag, then the textured flag and
    // the texture or colour of each face.
    CBox box;
    box.SetSize(10, 10, 10);
    int32_t m = scene.CreateFPolyChunk(6, 0, nullptr, 0);
    const int32_t textured[6] = {1, 0, 0, 0, 0, 0}, values[6] = {4, 0x10, 0x20, 0x30, 0x40, 0x50};
    box.DrawFaces(m, textured, values, 1);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nFlags, kScenePolyTextured | kScenePolyFShorten);
    EXPECT_EQ(scene.Chunk(m)->Face(0).nTexOrColor, 4);
    EXPECT_EQ(scene.Chunk(m)->Face(5).nTexOrColor, 0x50);
    EXPECT_EQ(scene.Chunk(m)->Face(5).nVertices, 4);
    ScenePort()->DeleteChunk(m);
    EXPECT_EQ(scene.Chunk(m), nullptr);
}

TEST(ChunkPort, AModelBuildsItsShapeIntoTheChunkAndLooksItsFaces) {
    CStartedScene s;
    CScene& scene = s.Scene();
    CModel model;
    model.m_nShape = 3;
    model.m_nWidth = 40;
    model.m_nHeight = 30;
    model.m_nDepth = 20;
    model.m_aFaceCode[0] = -3;  // the thing's picture, perspective-mapped
    model.m_aFaceCode[1] = 0;   // its colour value
    model.m_aFaceValue[1] = 0x445566;
    int nThing = 0;
    // The chunk starts without faces; building gives it six under the same index, so n stays good
    // for the checks below.
    int32_t n = ScenePort()->NewChunk();
    ASSERT_EQ(model.BuildPolys(n, 2, &nThing, 0), 1);
    const FPolyChunk& chunk = *scene.Chunk(n);
    ASSERT_EQ(chunk.FaceCount(), 6);
    EXPECT_EQ(chunk.Face(0).nTexOrColor, -100);
    EXPECT_EQ(chunk.Face(0).nFlags, kScenePolyTextured);
    EXPECT_EQ(chunk.Face(1).nTexOrColor, 0x445566);
    EXPECT_EQ(chunk.Face(1).nFlags, 0);
    // Face 2 was given no code, so it shows what the model's default code gives: an outlined face.
    EXPECT_EQ(chunk.Face(2).nFlags, kScenePolyOutlined);
    EXPECT_EQ(scene.Client(chunk.Client())->owner, &nThing);
}

TEST(ChunkPort, AFurnitureGroupBuildsItsChunkAndIsDrawn) {
    CStartedScene s;
    CScene& scene = s.Scene();
    // The symbols come up before the groups and go down after them at the end of the test, as the
    // descriptor below is given a name from the symbol table.
    ASSERT_TRUE(SymbolsInit());
    PRGroupInit();
    CDrawTarget t;
    CRoom room;
    roomstest::AddRectRegion(room, -1000, -1000, 1000, 1000);
    // Points at a local room, so it has to be set back to null before the test returns and the
    // room is destroyed.
    g_pCurrentRoom = &room;
    // What the room build left in the fore buffer is not the group's.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // One record ahead of the noted start, so the count after the group is built tells whether it
    // took only its own polygons.
    scene.AddFPolygon(3, tri, false, false, false, 1, nullptr, 31, 100, false, 0);
    scene.NoteForeChunkStart();

    {
        // The inner block ends the lifetime of the descriptor and the group before PRGroupExit and
        // SymbolsExit run.
        CPRGroupDesc desc;
        desc.Allocate(&room, 1, 0, 0, 1, 4);
        desc.m_atomName = Symbols.Add("table");
        desc.m_pMaterials[0]->SetRGB(0x00FF00);
        desc.m_pVertices[0] = {-10, -10, 0};
        desc.m_pVertices[1] = {10, -10, 0};
        desc.m_pVertices[2] = {10, 10, 0};
        desc.m_pVertices[3] = {-10, 10, 0};
        desc.m_pPolygons[0].m_nMaterial = 0;
        desc.m_pPolygons[0].m_nVertex = {0, 1, 2, 3};
        // Without culling the face is drawn whichever way its corners turn to the camera.
        desc.m_bCull = 0;
        CPRGroup group;
        group.InitFromDesc(&desc, 0);
        ASSERT_GE(group.m_nChunk, 0);
        EXPECT_EQ(scene.PolyCount(kForeBuffer), 1) << "cut back to the room's records";
        const FPolyChunk& chunk = *scene.Chunk(group.m_nChunk);
        EXPECT_EQ(chunk.FaceCount(), 1);
        EXPECT_EQ(chunk.Face(0).nTexOrColor, 0x00FF00);
        RasterRect rect;
        EXPECT_EQ(scene.DrawFPolyChunk(group.m_nChunk, -1, &rect), 1);
        EXPECT_EQ(t.Pixel(0, 0), To565(0x00FF00));
        RasterRect touched = t.Touched();
        EXPECT_EQ(rect.nMinX, touched.nMinX);
        EXPECT_EQ(rect.nMaxX, touched.nMaxX);
        EXPECT_EQ(rect.nMinY, touched.nMinY);
        EXPECT_EQ(rect.nMaxY, touched.nMaxY);
        // Copied first, so the slot can still be looked up after the group has let go of its
        // chunk.
        int32_t nChunk = group.m_nChunk;
        group.ReleaseAll();
        EXPECT_EQ(scene.Chunk(nChunk), nullptr);
    }
    g_pCurrentRoom = nullptr;
    PRGroupExit();
    SymbolsExit();
}

}  // namespace
