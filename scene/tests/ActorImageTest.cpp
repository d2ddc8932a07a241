// Off-screen pictures of an actor drawn by the software rasteriser: the projection of the
// picture, its background, the face view, the highlighted part, the rasteriser's state given
// back on every path, picking a part and the snapshot file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/world/SceneItems.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// The 32-bit colours hold red in the lowest byte, the 565 words in the highest bits: kRed 0x0000FF
// is drawn as 0xF800.
constexpr uint32_t kTransparent = 0x00FF00FF;
constexpr uint16_t kTransparent565 = 0xF81F;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;
// The outline of a highlighted colour face: colour 10.
constexpr uint16_t kOutline565 = 0x0800;

// Only the address matters: it stands for an actor and is compared, and nothing here reads through
// it.
int g_actor = 0;
CActor* Actor() { return reinterpret_cast<CActor*>(&g_actor); }

// A 16-bit picture with its own header and rows, every byte 0xAB to begin with.
struct CPicture {
    CPicture(int32_t w, int32_t h) : nWidth(w), nHeight(h) {
        // The fields are put at the offsets of a 40-byte bitmap header: size at 0, width at 4,
        // height at 8, planes at 12 and bit count at 14.
        header.assign(40, 0);
        auto put32 = [&](size_t at, int32_t v) { std::memcpy(&header[at], &v, 4); };
        put32(0, 40);
        put32(4, w);
        put32(8, h);
        const uint16_t planes = 1, bits = 16;
        std::memcpy(&header[12], &planes, 2);
        std::memcpy(&header[14], &bits, 2);
        // At least one pixel and one row are allocated, so that a picture with no width or height
        // still has bytes a test can check for 0xAB.
        nStride = DIBRowBytes(std::max(w, 1), 16);
        bits_.assign(nStride * size_t(std::max(h, 1)), 0xAB);
    }
    // Rows are stored bottom up: in a picture 100 high, row 0 from the top is stored row 99.
    uint16_t At(int32_t x, int32_t nRowFromTop) const {
        return dib::Get16(&bits_[nStride * size_t(nHeight - 1 - nRowFromTop) + 2 * size_t(x)]);
    }
    // Stops at the width, so the padding at the end of a row is never counted.
    int Count(uint16_t nColour) const {
        int n = 0;
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x) n += At(x, y) == nColour;
        return n;
    }
    int32_t nWidth, nHeight;
    size_t nStride;
    std::vector<uint8_t> header;
    std::vector<uint8_t> bits_;
};

// What the test reads of the rasteriser to tell that it came back as it was.
struct CRasterState {
    // The matrices are copied by value, while the buffers are compared by address: a renderer left
    // pointing at another buffer is noticed, a change of pixels inside the same buffer is not.
    std::vector<float> view, proj;
    const uint8_t* pHeader;
    uint8_t* pBits;
    const uint16_t* pDepth;
    int64_t nDepth;
    int32_t nWidth, nHeight;
    bool operator==(const CRasterState&) const = default;
};
CRasterState RasterState() {
    const CSoftRenderer& r = *TheSoftRenderer();
    return {std::vector<float>(&r.m_afView[0][0], &r.m_afView[0][0] + 16),
            std::vector<float>(&r.m_afProj[0][0], &r.m_afProj[0][0] + 16),
            r.m_pHeader, r.m_pBits, r.m_pDepth, r.m_nDepthCapacity, r.m_nWidth, r.m_nHeight};
}

// The corners come in the order of CBox::kCorners, where each entry picks the low or the high end
// for its axis.
std::array<CVector, 8> BoxCorners(CVector lo, CVector hi) {
    std::array<CVector, 8> k;
    for (size_t i = 0; i < 8; ++i)
        k[i] = CVector{CBox::kCorners[i][0] ? hi.x : lo.x, CBox::kCorners[i][1] ? hi.y : lo.y,
                       CBox::kCorners[i][2] ? hi.z : lo.z};
    return k;
}

class ActorImageTest : public ::testing::Test {
protected:
    ActorImageTest() {
        // The colours are read from the members at each call, so a test can change the background
        // between two renderings.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnGetStyleColor,
                      [this](const std::string& strName, uint32_t& cr) {
                          if (strName == "TRANSPARENT") cr = kTransparent;
                          else if (strName == "PREVIEWBK0") cr = m_crTop;
                          else if (strName == "PREVIEWBK1") cr = m_crBottom;
                          else return false;
                          return true;
                      });
        SceneInit();
        // The renderer's everyday target, which the state tests expect back after a picture. The
        // handle is a member so that the memory lasts as long as the renderer points at it.
        m_hView = DIBCreate(160, 120, 16);
        TheSoftRenderer()->SetTarget(m_hView.Lock(), DIBBits(m_hView.Lock()), 16);
        // The actor stands at the origin facing +z; its reference point is 100 above its
        // feet. Part 0 (the head box) and part 1 (a head part) stand at z 0 and 10, part 2 at
        // z 20 covers the lower part of part 0.
        m_anChunks = {Quad(-20, 80, 20, 120, 0, kRed), Quad(30, 80, 60, 120, 10, kGreen),
                      Quad(-10, 60, 10, 90, 20, kBlue)};
        // Answers for the one fake actor and reads the members at each call, so a test can swap
        // the head box, forbid picking or make the query throw after set-up. Entry n of the chunk
        // list and entry n of the corner list describe the same part.
        m_env.m_pActors->m_fnActorSceneInfo = [this](const CActor* p, CActorSceneInfo& info) {
            if (p != Actor()) return false;
            if (m_bThrow) throw std::runtime_error("actor gone");
            info.m_vPos = CVector{0, 0, 0};
            info.m_fHeading = 0.0f;
            info.m_fFootOffset = 100.0f;
            info.m_anPartChunks = m_anChunks;
            info.m_anHeadParts = {1};
            info.m_partCorners = {m_head, BoxCorners({30, 80, 5}, {60, 120, 15}),
                                  BoxCorners({-10, 60, 15}, {10, 90, 25})};
            info.m_bNotPickable = m_bNotPickable;
            return true;
        };
    }
    // The scene is shut down in the destructor's body, while the environment, the toolkit fake and
    // the view's picture are still alive; members are destroyed only afterwards.
    ~ActorImageTest() override { SceneExit(); }

    // Makes a chunk owned by the fake actor with a single four-cornered face in the plane z, its
    // corners running counter-clockwise as seen from +z, where the camera stands. The index
    // returned is what a pick must report.
    int32_t Quad(float x0, float y0, float x1, float y1, float z, uint32_t nColour) {
        CScene& s = *TheScene();
        int32_t n = s.CreateFPolyChunk(1, 1, Actor(), 0);
        const float af[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
        s.SetFPolyChunkFace(n, 0, 4, af, false, false, false, int32_t(nColour), nullptr, 31, 100,
                            false, false);
        s.Chunk(n)->SetFlags(0);
        return n;
    }
    // Draws from a distance of 300 with no height offset. The camera and projection land in the
    // members, so a test that casts rays or picks must call this first.
    int Render(CPicture& p, uint32_t nFlags, int32_t nHighlight = -1) {
        return TheScene()->RenderActorToDIB(Actor(), nHighlight, p.header.data(), p.bits_.data(),
                                            0.0f, 0.0f, 300.0f, nFlags, &m_eye, &m_target, &m_up,
                                            m_afProj.data());
    }

    scenetest::CSceneEnv m_env;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    uint32_t m_crTop = 0x400000;
    uint32_t m_crBottom = 0x000040;
    bool m_bThrow = false;
    bool m_bNotPickable = false;
    std::array<CVector, 8> m_head = BoxCorners({-20, 80, -5}, {20, 120, 5});
    std::vector<int32_t> m_anChunks;
    DIBHandle m_hView;
    CVector m_eye, m_target, m_up;
    std::array<float, 16> m_afProj{};
};

TEST_F(ActorImageTest, ProjectionFollowsThePicturesShape) {
    // The window's half width is t x k at the near distance 10: the x scale is 10 / (t k).
    struct Case {
        int32_t w, h;
        double tk;
    };
    // The expected scales are 10 / 0.064 = 156.25 for the wide picture and 10 / 0.096 = 104.17 for
    // the square one, the same across and up.
    for (auto [w, h, tk] : std::initializer_list<Case>{{200, 100, 0.064 * 1.0},
                                                       {100, 100, 0.128 * 0.75}}) {
        SCOPED_TRACE(w);
        CPicture p(w, h);
        ASSERT_EQ(Render(p, kActorImageKeyed), 1);
        EXPECT_NEAR(m_afProj[0], 10.0 / tk, 1e-3);
        EXPECT_NEAR(m_afProj[5], 10.0 / tk, 1e-3);
    }
    // The camera stands 300 in front of the reference point, looking at it level.
    EXPECT_EQ(m_eye.z, 300.0f);
    EXPECT_EQ(m_eye.y, 100.0f);
    // The target comes back 6 units ahead of the eye, not on the actor, so only its direction is
    // of use.
    EXPECT_NEAR(VecDistance(m_eye, m_target), 6.0, 1e-4);
}

TEST_F(ActorImageTest, BackgroundIsTheKeyThePlainOrTheGradient) {
    CPicture keyed(200, 100);
    ASSERT_EQ(Render(keyed, kActorImageKeyed), 1);
    // The faces keep their pure colours, so counting three exact values finds all of the actor.
    // Together with the key they must make up all 20000 pixels; a blended or stray colour would
    // break the sum.
    int nActor = keyed.Count(kRed565) + keyed.Count(kGreen565) + keyed.Count(kBlue565);
    EXPECT_GT(nActor, 0);
    EXPECT_EQ(keyed.Count(kTransparent565) + nActor, 200 * 100)
        << "every pixel the actor leaves is the key";

    // Two equal ends give a plain background. 0x204080 is blue 0x20, green 0x40 and red 0x80, and
    // Pack565 takes them with red first.
    m_crTop = m_crBottom = 0x204080;
    CPicture plain(200, 100);
    ASSERT_EQ(Render(plain, 0), 1);
    const uint16_t nPlain = Pack565(0x80, 0x40, 0x20);
    EXPECT_EQ(plain.At(0, 0), nPlain);
    EXPECT_EQ(plain.At(199, 99), nPlain);

    m_crTop = 0x400000;
    m_crBottom = 0x000040;
    CPicture gradient(200, 100);
    ASSERT_EQ(Render(gradient, 0), 1);
    EXPECT_NE(gradient.At(0, 0), gradient.At(0, 99));
    EXPECT_EQ(gradient.At(0, 0), gradient.At(199, 0)) << "the gradient runs from top to bottom";
}

TEST_F(ActorImageTest, FaceViewDrawsPartZeroAndTheHeadPartsOnly) {
    CPicture all(200, 100), face(200, 100);
    ASSERT_EQ(Render(all, kActorImageKeyed), 1);
    EXPECT_GT(all.Count(kBlue565), 0);
    // Part 2 is neither part 0 nor in the head part list, so its blue must vanish, though it shows
    // in the full picture.
    ASSERT_EQ(Render(face, kActorImageKeyed | kActorImageFace), 1);
    EXPECT_GT(face.Count(kRed565), 0);
    EXPECT_GT(face.Count(kGreen565), 0);
    EXPECT_EQ(face.Count(kBlue565), 0);
    // In front of the box's front face at z 5: the look point 300 out, the eye 10 further.
    EXPECT_EQ(m_target.z, 305.0f);
    EXPECT_EQ(m_eye.z, 315.0f);
    // In this view up comes back as a point one unit above the target, not as a direction.
    EXPECT_EQ(m_up.y, m_target.y + 1.0f);
}

TEST_F(ActorImageTest, FaceViewOfAFlatBoxUsesTheWorldUp) {
    // Both ends of y are 100, so the box has no height and its edges give no upward direction. The
    // camera must still come out finite, also with the view turned by 0.5.
    m_head = BoxCorners({-20, 100, -5}, {20, 100, 5});
    CPicture p(64, 64);
    // The projection pointer is null here: a caller that doesn't need the matrix may leave it out.
    ASSERT_EQ(TheScene()->RenderActorToDIB(Actor(), -1, p.header.data(), p.bits_.data(), 0.0f,
                                           0.5f, 300.0f, kActorImageFace, &m_eye, &m_target,
                                           &m_up, nullptr),
              1);
    for (const CVector* v : {&m_eye, &m_target, &m_up})
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    EXPECT_EQ(m_up.y, m_target.y + 1.0f);
    EXPECT_EQ(m_up.x, m_target.x);
}

TEST_F(ActorImageTest, OnlyTheHighlightedPartIsOutlined) {
    CPicture none(200, 100), two(200, 100);
    ASSERT_EQ(Render(none, kActorImageKeyed, -1), 1);
    // Colour 10 has a red of 10, and 10 >> 3 = 1 in the top five bits makes 0x0800, which differs
    // from the key and from the three face colours.
    EXPECT_EQ(none.Count(kOutline565), 0);
    ASSERT_EQ(Render(two, kActorImageKeyed, 2), 1);
    EXPECT_GT(two.Count(kOutline565), 0);
    // The highlight lasts for one picture only and must not leak into the scene's next frame.
    EXPECT_EQ(TheScene()->m_nChunkHighlight, 0);
}

TEST_F(ActorImageTest, RasterStateComesBackAlsoWhenTheActorFails) {
    const CRasterState before = RasterState();
    // The plain run comes first, then one where the actor query throws. Both answer 1 and both
    // must give the state back.
    for (bool bThrow : {false, true}) {
        SCOPED_TRACE(bThrow);
        m_bThrow = bThrow;
        // 200 x 100 is 20000 entries against 160 x 120 = 19200, so the depth buffer's address and
        // capacity are put to the test as well.
        CPicture p(200, 100);  // needs more depth entries than the view's frame
        EXPECT_EQ(Render(p, kActorImageKeyed), 1);
        EXPECT_EQ(RasterState(), before);
    }
    // The trace line comes from the run that threw: the exception is caught and logged, not passed
    // to the caller.
    EXPECT_NE(m_env.m_trace.Text().find("C RAToD2\n"), std::string::npos);
    EXPECT_TRUE(SceneState().bFullFramePending);
}

TEST_F(ActorImageTest, SavingTwiceOrRestoringWithoutASaveAnswersZero) {
    // There is room for one saved state only. A second save is refused without spoiling the first,
    // and a restore uses it up.
    CScene& s = *TheScene();
    EXPECT_EQ(s.RestoreRenderState(), 0);
    EXPECT_EQ(s.SaveRenderState(), 1);
    EXPECT_EQ(s.SaveRenderState(), 0);
    EXPECT_EQ(s.RestoreRenderState(), 1);
    EXPECT_EQ(s.RestoreRenderState(), 0);
}

TEST_F(ActorImageTest, OddAndEmptyPictures) {
    // An odd width is drawn with its padded rows: the padding stays as it was.
    CPicture odd(33, 20);
    ASSERT_EQ(Render(odd, kActorImageKeyed), 1);
    EXPECT_EQ(odd.Count(kTransparent565) + odd.Count(kRed565) + odd.Count(kBlue565) +
                  odd.Count(kGreen565) + odd.Count(kOutline565),
              33 * 20);
    // 33 pixels take 66 bytes and the row is padded to 68, so bytes 66 and 67 of each row must
    // still hold 0xAB.
    for (int32_t y = 0; y < 20; ++y) {
        EXPECT_EQ(odd.bits_[odd.nStride * size_t(y) + 66], 0xAB);
        EXPECT_EQ(odd.bits_[odd.nStride * size_t(y) + 67], 0xAB);
    }
    const CRasterState before = RasterState();
    // A picture without width or height is refused before a byte is written, and the renderer's
    // state must not change either.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}}) {
        CPicture empty(w, h);
        EXPECT_EQ(Render(empty, kActorImageKeyed), 0);
        EXPECT_EQ(empty.bits_[0], 0xAB);
    }
    EXPECT_EQ(RasterState(), before);
}

TEST_F(ActorImageTest, WindowPointRayThroughThePicture) {
    CPicture p(200, 100);
    ASSERT_EQ(Render(p, kActorImageKeyed), 1);
    CScene& s = *TheScene();
    CVector origin, direction;
    // (100, 50) is the middle of a 200 x 100 picture, so the ray leaves the eye straight along the
    // line of sight, towards -z.
    ASSERT_EQ(s.WindowPointRay(100, 50, origin, direction, 200, 100, m_eye, m_target, m_up,
                               m_afProj.data()),
              1);
    EXPECT_TRUE(origin.x == m_eye.x && origin.y == m_eye.y && origin.z == m_eye.z);
    // Normalised here so that the checks don't depend on the length the call gives.
    direction.Normalize();
    EXPECT_NEAR(direction.x, 0.0, 1e-5);
    EXPECT_NEAR(direction.y, 0.0, 1e-5);
    EXPECT_NEAR(direction.z, -1.0, 1e-5);
    // Columns run from 0 to 199 and rows from 0 to 99; these points lie just outside on the left,
    // the right and the bottom.
    for (auto [x, y] : {std::pair{-1, 5}, std::pair{200, 5}, std::pair{5, 100}})
        EXPECT_EQ(s.WindowPointRay(x, y, origin, direction, 200, 100, m_eye, m_target, m_up,
                                   m_afProj.data()),
                  0);
}

TEST_F(ActorImageTest, PickTakesTheNearerOfOverlappingParts) {
    CPicture p(200, 100);
    ASSERT_EQ(Render(p, kActorImageKeyed), 1);
    CScene& s = *TheScene();
    // Packs the answer with the part, chunk and face, so that one comparison covers all four. It
    // uses the camera left by Render, so the point is a pixel of that picture.
    auto pick = [&](int32_t x, int32_t y) {
        int32_t nPart = -1, nChunk = -1, nFace = -1;
        int n = s.PickActorPart(x, y, Actor(), nPart, nChunk, nFace, m_eye, m_target, m_up,
                                m_afProj.data(), 200, 100);
        return std::array<int32_t, 4>{n, nPart, nChunk, nFace};
    };
    // Row 58 crosses part 2 in front of part 0, row 44 part 0 alone.
    ASSERT_EQ(p.At(100, 58), kBlue565);
    // Part 2 at z 20 is nearer to the eye at z 300 than part 0 at z 0. The pixel's colour is
    // checked first, so the pick is held against what is really seen there; face 0 is the chunk's
    // only face.
    EXPECT_EQ(pick(100, 58), (std::array<int32_t, 4>{1, 2, m_anChunks[2], 0}));
    ASSERT_EQ(p.At(100, 44), kRed565);
    EXPECT_EQ(pick(100, 44), (std::array<int32_t, 4>{1, 0, m_anChunks[0], 0}));
    EXPECT_EQ(pick(5, 5)[0], 0);
    // The same pixel that was just hit now gives nothing, so the flag alone decides.
    m_bNotPickable = true;
    EXPECT_EQ(pick(100, 58)[0], 0);
}

TEST_F(ActorImageTest, SnapshotWritesAKeyedPicture) {
    m_env.m_pActors->m_fnOwnerActor = [] { return Actor(); };
    testsupport::CTempFolder folder{"snapshot"};
    const std::string strPath = (folder.Path() / "actor.bmp").string();
    // The width of 100 is passed in; the height of 160 checked below is the function's own choice.
    ASSERT_EQ(SaveActorSnapshot(strPath.c_str(), Actor(), 0, 100, 0, 0.0, 0.0, 300.0), 1);
    DIBHandle hDIB = DIBLoad(strPath.c_str(), false);
    ASSERT_TRUE(hDIB);
    const uint8_t* pHeader = hDIB.Lock();
    EXPECT_EQ(DIBWidth(pHeader), 100);
    EXPECT_EQ(DIBHeight(pHeader), 160);
    // The first pixel in memory is the bottom left one, which the actor doesn't reach, so it must
    // hold the key.
    EXPECT_EQ(dib::Get16(DIBBits(pHeader)), kTransparent565);
    hDIB.Unlock();
}

}  // namespace

namespace {

// With the plug-in bound the picture is the plug-in's: its view and projection are borrowed and
// given back, and the scene's frame is drawn again.
class PluginActorImageTest : public ActorImageTest {
protected:
    PluginActorImageTest() {
        // The base class has already brought up the scene when the plug-in is bound. The calls
        // made while binding are thrown away, so each test sees only its own.
        mockrenderer::AskFor("MockRaster.so");
        EXPECT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        m_calls.Take();
    }
    // Unbinds before the base destructor shuts the scene down.
    ~PluginActorImageTest() override { UnbindRendererPlugin(); }
    // The actor's address in lower-case hex without a prefix, as it appears in the mock's recorded
    // calls.
    std::string ActorText() {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%llx", (unsigned long long)reinterpret_cast<uintptr_t>(Actor()));
        return sz;
    }

    testsupport::CRegistryScope m_registry;
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
};

TEST_F(PluginActorImageTest, ThePluginDrawsTheActorAndGetsItsStateBack) {
    CPicture deep(40, 30);
    // Byte 14 is the low byte of the bit count, so the header now says 24 bits. Such a picture is
    // refused before the plug-in hears of it.
    deep.header[14] = 24;
    EXPECT_EQ(Render(deep, 0), 0);
    EXPECT_TRUE(m_calls.Take().empty());

    CPicture picture(40, 30);
    ASSERT_EQ(TheScene()->RenderActorToDIB(Actor(), 2, picture.header.data(),
                                           picture.bits_.data(), 10.0f, 0.0f, 300.0f, 0, &m_eye,
                                           &m_target, &m_up, nullptr),
              1);
    std::vector<std::string> calls = m_calls.Take();
    // Only the first seven calls are compared: read the view and projection, set the picture's
    // own, draw, and put the old ones back. The calls after them are left open.
    calls.resize(std::min<size_t>(calls.size(), 7));
    // The actor's box is empty here: its middle height is 0, less the height offset.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "GetViewTransform", "GetProjection", "SetProjection 1.5 900 1 1000",
                         "SetView (0,-10,300) (0,-10,0) (0,1,0)",
                         "RenderActorToDIB 543 " + ActorText() + " 2",
                         "SetProjection 1.5 900 0.75 1.25",
                         "SetViewTransform 0 (0,0,0) (0,0,0) (0,0,0)"}));
    EXPECT_EQ(m_eye.z, 300.0f);
    EXPECT_EQ(m_target.y, -10.0f);
    EXPECT_EQ(m_up.y, 1.0f);
}

TEST_F(PluginActorImageTest, APickedPartIsThePluginsWhenTheActorHasIt) {
    struct Case {
        int32_t nAnswer;  // -2: no hit
        int nFound;
        int32_t nPart;
    };
    // The actor has parts 0 to 2, so 1 is accepted while 3 and -1 are hits on no part of it. The
    // last case passes no hit block at all.
    for (const Case& c : {Case{1, 1, 1}, Case{3, 0, -1}, Case{-1, 0, -1}, Case{-2, 0, -1}}) {
        SCOPED_TRACE(c.nAnswer);
        TessHitTestBlock hit{};
        hit.nKind = 1;
        hit.nPart = c.nAnswer;
        m_calls.Answer(true, {0, 0, 0}, {0, 0, 1}, c.nAnswer == -2 ? nullptr : &hit);
        // Starting from 9 shows that a miss really writes -1 to all three. Chunk and face are -1
        // even on a hit, since the plug-in's answer is used for the part alone.
        int32_t nPart = 9, nChunk = 9, nFace = 9;
        EXPECT_EQ(TheScene()->PickActorPart(5, 6, Actor(), nPart, nChunk, nFace, {0, 0, 300},
                                            {0, 0, 0}, {0, 1, 0}, nullptr, 80, 40),
                  c.nFound);
        EXPECT_EQ(nPart, c.nPart);
        EXPECT_EQ(nChunk, -1);
        EXPECT_EQ(nFace, -1);
        // The ray is taken with the picture's camera, then the old view and projection go back
        // before HitTest, which gets the ray itself and so no longer needs that camera.
        EXPECT_EQ(m_calls.Take(),
                  (std::vector<std::string>{"GetView", "GetProjection",
                                            "SetView (0,0,300) (0,0,0) (0,1,0)",
                                            "SetProjection 1.5 2 0.75 1.25",
                                            "GetViewRay 5 6 80 40",
                                            "SetView (1,2,3) (4,5,6) (0,1,0)",
                                            "SetProjection 1.5 900 0.75 1.25",
                                            "HitTest (0,0,0) (0,0,1) 5 6 0 1 0 " + ActorText() + " 0"}));
    }
}

}  // namespace
