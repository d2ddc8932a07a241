// Frames of a real room: incremental frames against full ones, the render guard, the restore
// and blit lists, and the passes' visibility rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "geometry/Matrix.h"
#include "base/testing/SpacesPortFake.h"
#include "base/world/SceneTools.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

constexpr int32_t kFrameW = 160;
constexpr int32_t kFrameH = 120;

// The walls run with the room on their left, the depth-tested one with it on its right, so
// that each faces into the room; one camera looks at each wall.
constexpr const char* kDescription =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\nVERTEX C2, 400, 250, 400\n"
    "VERTEX D2, 0, 250, 400\n"
    "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\n"
    "CAMERA AT 200, 125, 380 TO 200, 125, 0\n"
    "CAMERA AT 200, 125, 20 TO 200, 125, 400\n"
    "CAMERA AT 20, 125, 200 TO 400, 125, 200\n"
    "CAMERA AT 380, 125, 200 TO 0, 125, 200\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL B2, A2 PAINT Stone NOSMAP\n"
    "WALL B2, C2 ZBUF PAINT Stone NOSMAP\n"
    "WALL D2, C2 PAINT Wood NOSMAP\n"
    "WALL A2, D2 PAINT Wood NOSMAP\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n"
    "CEILING A2, B2, C2, D2 PAINT Stone NOSMAP\n";

using Frame = std::vector<uint8_t>;

// The eye stands inside the room at (200, 125, 380) and looks down -z, made as the room's
// first camera is: the target moves to 6 units from the eye and gives the up point.
const CVector kEye{200, 125, 380};
CMatrix EyeCamera(CVector& vTarget, CVector& vUp) {
    CameraTargetAndUp(kEye, vTarget, vUp, 6.0);
    CMatrix m;
    LookAtMatrix(vTarget, kEye, vUp, m);
    return m;
}

// Where two frames first differ, as column and row from the top.
std::string FirstDifference(const Frame& a, const Frame& b) {
    const size_t nStride = DIBRowBytes(kFrameW, 16);
    int l = INT_MAX, t = INT_MAX, r = -1, btm = -1, n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
            const int x = int((i % nStride) / 2), y = kFrameH - 1 - int(i / nStride);
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), btm = std::max(btm, y);
            ++n;
        }
    return std::to_string(n) + " pixels differ within columns " + std::to_string(l) + ".." +
           std::to_string(r) + ", rows " + std::to_string(t) + ".." + std::to_string(btm);
}

class FrameTest : public ::testing::Test {
protected:
    explicit FrameTest(scenetest::Settings settings = {}) : m_env(std::move(settings)) {
        m_strPath = m_folder.Write("box.rd", kDescription).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_env.m_pShell->m_fnUserActive = [] { return true; };
        // The free camera's points, as the owner's eye camera gives them.
        m_env.m_pActors->m_fnOwnerEyeCamera = [](COwnerEyeCamera& eye) {
            eye.m_vEye = kEye;
            eye.m_vTarget = CVector{200, 125, 0};
            const CMatrix m = EyeCamera(eye.m_vTarget, eye.m_vUp);
            std::copy(std::begin(m.m), std::end(m.m), eye.m_afMatrix.begin());
            eye.m_adFrustum = g_adDefaultFrustum;
            return true;
        };
        SceneInit();
        m_hDIB = DIBCreate(kFrameW, kFrameH, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        EXPECT_EQ(Scene().BuildRoom("Box"), 1) << m_env.m_trace.Text();
        SetMainTick(0);
        CVector vTarget{200, 125, 0}, vUp;
        Scene().ApplyView(EyeCamera(vTarget, vUp).m);
    }
    ~FrameTest() override { SceneExit(); }

    CScene& Scene() { return *TheScene(); }
    Frame Pixels() const {
        const uint8_t* p = DIBBits(m_hDIB.Lock());
        return Frame(p, p + DIBRowBytes(kFrameW, 16) * kFrameH);
    }
    uint16_t PixelAt(int32_t x, int32_t nRowFromTop) const {
        const uint8_t* p = DIBBits(m_hDIB.Lock());
        return dib::Get16(p + DIBRowBytes(kFrameW, 16) * size_t(kFrameH - 1 - nRowFromTop) + 2 * x);
    }
    std::vector<std::string> ShellCalls() {
        std::vector<std::string> calls;
        for (const std::string& s : m_env.m_pShell->m_rec.TakeCalls())
            if (s.rfind("PaintView", 0) == 0 || s.rfind("BlitViewRect", 0) == 0)
                calls.push_back(s);
        return calls;
    }

    // A chunk of one upright quad facing the eye, colour faces, no culling.
    int32_t QuadChunk(float x, float y, float z, float fSize, int32_t nColour,
                      const void* pOwner, int32_t nKind = 2) {
        int32_t n = Scene().CreateFPolyChunk(1, nKind, pOwner, 0);
        const float af[12] = {x, y, z, x + fSize, y, z, x + fSize, y + fSize, z, x, y + fSize, z};
        Scene().SetFPolyChunkFace(n, 0, 4, af, false, false, false, nColour, nullptr, 31, 100,
                                  false, false);
        Scene().Chunk(n)->SetFlags(0);
        return n;
    }
    SceneClient& ClientOf(int32_t nChunk) {
        return *Scene().Client(Scene().Chunk(nChunk)->Client());
    }

    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_folder{"frame"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    toolkittest::CProblemDlgFake m_problems;
    DIBHandle m_hDIB;
};

// A set of one frame of w x h pixels of one colour.
std::shared_ptr<CSpriteSet> SolidSet(int32_t w, int32_t h, uint16_t nColour) {
    auto pSet = std::make_shared<CSpriteSet>();
    const int32_t nStride = int32_t((2 * w + 3) & ~3);
    std::vector<uint8_t> pixels(size_t(nStride * h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dib::Put16(&pixels[size_t(y * nStride + 2 * x)], nColour);
    pSet->AddFrame(0, 0, pixels.data(), w, h, uint32_t(pixels.size()), w / 2, h);
    return pSet;
}

TEST_F(FrameTest, IncrementalFramesMatchFullFramesOfTheSameState) {
    CScene& s = Scene();
    // A patterned fore face over part of the view.
    const float afFore[12] = {150, 60, 200, 260, 60, 200, 260, 160, 200, 150, 160, 200};
    s.AddFPolygon(4, afFore, false, false, false, 0x2040E0, nullptr, 20, 50, false, 0);
    std::mt19937 rng(20261215);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<int> owners(12);
    std::vector<int32_t> chunks;
    // Spread over the view: it spans about 0.16 x 0.12 of the distance either way.
    auto inView = [&](float fDist) {
        return CVector{200 + uni(-0.2f, 0.12f) * fDist, 125 + uni(-0.15f, 0.1f) * fDist,
                       380 - fDist};
    };
    for (int i = 0; i < 8; ++i) {
        const float fDist = uni(60, 250);
        const CVector p = inView(fDist);
        chunks.push_back(QuadChunk(p.x, p.y, p.z, uni(0.03f, 0.15f) * fDist,
                                   int32_t(rng() & 0xFFFFFF), &owners[size_t(i)]));
    }
    std::vector<int32_t> sprites;
    for (int i = 0; i < 3; ++i)
        sprites.push_back(s.AddSprite(SolidSet(6, 9, uint16_t(0x1234 * (i + 1))),
                                      kSpriteKindGroup, &owners[size_t(8 + i)],
                                      inView(uni(80, 250)), uni(5, 20), 0, nullptr, 0.0f, 0));

    for (bool bOverflow : {false, true}) {
        SCOPED_TRACE(bOverflow ? "restore list overflows" : "restore list fits");
        std::vector<int> extra(bOverflow ? 101 : 0);
        for (int& e : extra) {
            SceneClient& c = *s.Client(s.AddClient(&e, 8, 1, 0));
            c.left = 1, c.top = 1, c.right = 3, c.bottom = 3;
        }
        ASSERT_EQ(s.Render(1), 1);  // no background yet: full, and saved
        int nSeen = 0;
        for (int32_t n : chunks) nSeen += ClientOf(n).left != INT_MAX;
        for (int32_t n : sprites) nSeen += s.Client(s.Sprite(n)->m_nClient)->left != INT_MAX;
        if (!bOverflow) {
            EXPECT_GE(nSeen, 8) << "most of the scene is on screen";
        }
        for (int nStep = 0; nStep < 25; ++nStep) {
            SCOPED_TRACE(nStep);
            for (int k = 0; k < 3; ++k) {
                const int32_t n = chunks[rng() % chunks.size()];
                switch (rng() % 4) {
                case 0: s.MoveFPolyChunk(n, CVector{uni(-8, 8), uni(-6, 6), uni(-30, 30)}, true); break;
                case 1: s.ShowFPolyChunk(n, rng() % 3 != 0, true); break;
                case 2: s.SetFPolyChunkAlpha(n, int32_t(rng() % 2 ? 100 : 40), true); break;
                default: {
                    s.SetFPolyChunkFaceLook(n, 0, int32_t(rng() & 0xFFFFFF), 0);
                    ClientOf(n).dirty = 1;
                }
                }
            }
            CSceneSprite& sprite = *s.Sprite(sprites[rng() % sprites.size()]);
            sprite.m_vPosition.x += uni(-6, 6);
            s.Client(sprite.m_nClient)->dirty = 1;
            for (int& e : extra) s.Client(s.AddClient(&e, 8, 1, 0))->dirty = 1;

            ASSERT_EQ(s.Render(1), 1);
            const Frame incremental = Pixels();
            SceneState().bBackgroundSaved = false;
            ASSERT_EQ(s.Render(0), 1);
            ASSERT_EQ(Pixels(), incremental) << FirstDifference(Pixels(), incremental);
            ASSERT_EQ(s.Render(1), 1);  // saves the background again
        }
        for (int& e : extra) {
            for (int32_t i = 0; i < s.ClientsAllocated(); ++i)
                if (s.Client(i) && s.Client(i)->owner == &e) s.RemoveClient(i);
        }
    }
}

TEST_F(FrameTest, RenderGuardKeepsFullRequestsAndComesBackOnEveryPath) {
    CScene& s = Scene();
    SceneState().nRenderGuard = 1;  // an entry is under way
    EXPECT_EQ(s.Render(0), 0);
    EXPECT_TRUE(SceneState().bFullFramePending);
    EXPECT_EQ(SceneState().nRenderGuard, 1);
    SceneState().nRenderGuard = 0;
    ASSERT_EQ(s.Render(1), 1);
    ASSERT_EQ(s.Render(1), 1);
    ShellCalls();
    SceneState().nRenderGuard = 1;
    EXPECT_EQ(s.Render(1), 0);
    SceneState().nRenderGuard = 0;
    EXPECT_FALSE(SceneState().bFullFramePending) << "an incremental request is dropped";
    SceneState().nRenderGuard = 1;
    s.Render(0);
    SceneState().nRenderGuard = 0;
    ASSERT_EQ(s.Render(1), 1);
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"PaintView 0 0"})) << "the kept full frame";
    EXPECT_FALSE(SceneState().bFullFramePending);

    // A failure inside the frame puts the guard and the master tick back.
    ASSERT_EQ(SetMainTick(1), int(kMasterTickTimer));
    m_env.m_pShell->m_fnPaintView = [](int32_t, int32_t) { throw std::runtime_error("paint"); };
    EXPECT_THROW(s.Render(0), std::runtime_error);
    EXPECT_EQ(SceneState().nRenderGuard, 0);
    EXPECT_TRUE(MainTickRunning());
    SetMainTick(0);
    m_env.m_pShell->m_fnPaintView = nullptr;

    // No active user: nothing is drawn.
    m_env.m_pShell->m_fnUserActive = [] { return false; };
    std::memset(DIBBits(m_hDIB.Lock()), 0x5A, DIBRowBytes(kFrameW, 16) * kFrameH);
    ShellCalls();
    const Frame before = Pixels();
    EXPECT_EQ(s.Render(0), 0);
    EXPECT_EQ(Pixels(), before);
    EXPECT_TRUE(ShellCalls().empty());
}

TEST_F(FrameTest, ManyDirtyClientsRestoreTheWholeBackground) {
    CScene& s = Scene();
    ASSERT_EQ(s.Render(1), 1);
    std::vector<int> owners(101);
    for (size_t i = 0; i < owners.size(); ++i) {
        SceneClient& c = *s.Client(s.AddClient(&owners[i], 8, 1, 0));
        c.left = int32_t(i % 50), c.top = int32_t(i / 50), c.right = c.left + 2,
        c.bottom = c.top + 2;
    }
    ShellCalls();
    ASSERT_EQ(s.Render(1), 1);
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"PaintView 0 0"}));
    for (int32_t i = 0; i < s.ClientsAllocated(); ++i)
        if (s.Client(i) && s.Client(i)->owner) {
            EXPECT_EQ(s.Client(i)->dirty, 0);
        }
}

TEST_F(FrameTest, OverlappingBlitsMergeAndEdgeNeighboursAreRedrawn) {
    CScene& s = Scene();
    int anOwner[4] = {};
    // A clean chunk whose stored rectangle touches a dirty client's only at an edge.
    const int32_t nChunk = QuadChunk(180, 100, 250, 20, 0x00FF00, &anOwner[0]);
    ASSERT_EQ(s.Render(1), 1);
    SceneClient& chunk = ClientOf(nChunk);
    const SceneClient drawn = chunk;
    ASSERT_NE(drawn.left, INT_MAX);
    chunk.left = 20, chunk.top = 0, chunk.right = 30, chunk.bottom = 10;
    SceneClient& a = *s.Client(s.AddClient(&anOwner[1], 8, 1, 0));
    a.left = 0, a.top = 0, a.right = 10, a.bottom = 10;
    SceneClient& b = *s.Client(s.AddClient(&anOwner[2], 8, 1, 0));
    b.left = 5, b.top = 5, b.right = 15, b.bottom = 15;
    SceneClient& edge = *s.Client(s.AddClient(&anOwner[3], 8, 1, 0));
    edge.left = 15, edge.top = 0, edge.right = 20, edge.bottom = 5;
    ShellCalls();
    ASSERT_EQ(s.Render(1), 1);
    const SceneClient& again = ClientOf(nChunk);
    EXPECT_EQ(again.left, drawn.left) << "the chunk was drawn again";
    EXPECT_EQ(again.bottom, drawn.bottom);
    EXPECT_EQ(again.dirty, 0);
    std::vector<std::string> blits = ShellCalls();
    EXPECT_NE(std::find(blits.begin(), blits.end(), "BlitViewRect 0 0 20 15"), blits.end())
        << ::testing::PrintToString(blits);
    for (const char* psz : {"BlitViewRect 0 0 10 10", "BlitViewRect 5 5 15 15"})
        EXPECT_EQ(std::find(blits.begin(), blits.end(), psz), blits.end()) << psz;
}

class AccelBltFrameTest : public FrameTest {
protected:
    AccelBltFrameTest() : FrameTest({{"AccelBlt", "1"}}) {}
};

TEST_F(AccelBltFrameTest, EveryIncrementalFramePaintsTheWholeView) {
    int nOwner = 0;
    const int32_t n = QuadChunk(180, 100, 250, 20, 0x00FF00, &nOwner);
    ASSERT_EQ(Scene().Render(1), 1);
    Scene().MoveFPolyChunk(n, CVector{5, 0, 0}, true);
    ShellCalls();
    ASSERT_EQ(Scene().Render(1), 1);
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"PaintView 0 0"}));
}

// The eight corners of an axis-aligned box, bottom face then top face.
std::array<CVector, 8> BoxCorners(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {CVector{x0, y0, z0}, CVector{x1, y0, z0}, CVector{x1, y0, z1}, CVector{x0, y0, z1},
            CVector{x0, y1, z0}, CVector{x1, y1, z0}, CVector{x1, y1, z1}, CVector{x0, y1, z1}};
}

TEST_F(FrameTest, BoundingBoxOverlayDrawsWholeAndPartBoxesByFlag) {
    CScene& s = Scene();
    // One actor: its whole box on the left, a part box on the right, apart on screen.
    m_env.m_pActors->m_fnActorBoxes = [](bool) {
        CActorBoxes boxes;
        boxes.m_whole = BoxCorners(205, 110, 250, 230, 140, 270);
        boxes.m_parts.push_back(BoxCorners(165, 110, 250, 190, 140, 270));
        return std::vector<CActorBoxes>{boxes};
    };
    ASSERT_EQ(s.Render(0), 1);
    const Frame plain = Pixels();
    auto changed = [&](const Frame& f) {
        std::vector<size_t> at;
        for (size_t i = 0; i < f.size(); i += 2)
            if (f[i] != plain[i] || f[i + 1] != plain[i + 1]) at.push_back(i);
        return at;
    };
    s.m_nDisplayFlags = 0x10;
    m_env.m_pActors->m_rec.TakeCalls();
    ShellCalls();
    // An overlay frame is always full, and the free camera leaves the own actor out.
    ASSERT_EQ(s.Render(1), 1);
    EXPECT_EQ(ShellCalls(), (std::vector<std::string>{"PaintView 0 0"}));
    const auto calls = m_env.m_pActors->m_rec.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ActorBoxes 0"), calls.end());
    const std::vector<size_t> whole = changed(Pixels());
    s.m_nDisplayFlags = 0x20;
    ASSERT_EQ(s.Render(0), 1);
    const std::vector<size_t> parts = changed(Pixels());
    ASSERT_FALSE(whole.empty()) << parts.size();
    ASSERT_FALSE(parts.empty());
    std::vector<size_t> both;
    std::set_intersection(whole.begin(), whole.end(), parts.begin(), parts.end(),
                          std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << "each flag draws its own boxes only";
    // Both flags: both sets of lines.
    s.m_nDisplayFlags = 0x30;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_EQ(changed(Pixels()).size(), whole.size() + parts.size());
    s.m_nDisplayFlags = 0;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_EQ(Pixels(), plain);
}

// Every camera of the room, made as its description makes it, sees the wall it looks at: no
// pixel is left undrawn, and the middle shows that wall's palette colour.
TEST_F(FrameTest, RoomCamerasSeeTheirWallsInTheirPaletteColours) {
    CScene& s = Scene();
    // The frame is left as it was, so every pixel still white was drawn by no face.
    s.m_nPlainColour = -1;
    auto entry = [](int n) {
        const CColorEntry& e = g_PaletteTable[size_t(n)];
        return Pack565(e[2], e[1], e[0]);
    };
    const uint16_t anFacing[4] = {entry(7), entry(9), entry(7), entry(9)};
    const std::vector<SceneView>& cameras = s.Room()->m_pCameras;
    ASSERT_EQ(cameras.size(), 4u);
    for (size_t i = 0; i < cameras.size(); ++i) {
        SCOPED_TRACE(i);
        s.ApplyView(cameras[i].m_afMatrix);
        std::memset(DIBBits(m_hDIB.Lock()), 0xFF, DIBRowBytes(kFrameW, 16) * kFrameH);
        ASSERT_EQ(s.Render(0), 1);
        int32_t nUndrawn = 0;
        for (int32_t y = 0; y < kFrameH; ++y)
            for (int32_t x = 0; x < kFrameW; ++x) nUndrawn += PixelAt(x, y) == 0xFFFF;
        EXPECT_EQ(nUndrawn, 0);
        EXPECT_EQ(PixelAt(kFrameW / 2, kFrameH / 2), anFacing[i]);
    }
}

// With no face in view, a plain background index above 0 fills the frame with that entry of
// the program palette, 0 clears it, and below 0 leaves it as it was.
TEST_F(FrameTest, PlainBackgroundIsTheProgramPalettesEntry) {
    CScene& s = Scene();
    CMatrix m;
    // Far beyond the room and looking away from it.
    LookAtMatrix({200, 125, 100000}, {200, 125, 200000}, {200, 126, 100000}, m);
    s.ApplyView(m.m);
    const CColorEntry& e = g_PaletteTable[9];
    const uint16_t nNine = uint16_t((e[2] >> 3) << 11 | (e[1] >> 2) << 5 | e[0] >> 3);
    for (auto [nIndex, nExpected] : {std::pair<int32_t, uint16_t>{9, nNine}, {0, 0}, {-1, 0xFFFF}}) {
        SCOPED_TRACE(nIndex);
        std::memset(DIBBits(m_hDIB.Lock()), 0xFF, DIBRowBytes(kFrameW, 16) * kFrameH);
        s.m_nPlainColour = nIndex;
        EXPECT_EQ(s.Render(0), 1);
        EXPECT_EQ(PixelAt(0, 0), nExpected);
        EXPECT_EQ(PixelAt(kFrameW - 1, kFrameH - 1), nExpected);
        EXPECT_EQ(PixelAt(kFrameW / 2, kFrameH / 2), nExpected);
    }
}

TEST_F(FrameTest, ColourFacesAreShadedOnceAndTransparentChunkFacesSkipped) {
    CScene& s = Scene();
    const float af[12] = {190, 110, 300, 210, 110, 300, 210, 130, 300, 190, 130, 300};
    const int32_t nFace = s.AddBPolygon(4, af, false, false, false, 200 | 100 << 8 | 50 << 16,
                                        nullptr, 15, 100, false);
    int nOwner = 0;
    const int32_t nChunk = QuadChunk(170, 100, 250, 30, 0x00FF00, &nOwner);
    s.Chunk(nChunk)->Face(0).nTransparency = 0;
    ASSERT_EQ(s.Render(0), 1);
    const ScenePolygon& rec = s.Polygons(kBackBuffer)[nFace];
    EXPECT_EQ(rec.nTexOrColor, 96 | 48 << 8 | 24 << 16);
    EXPECT_EQ(rec.nBrightness, 31);
    EXPECT_EQ(PixelAt(kFrameW / 2, kFrameH / 2), Pack565(96, 48, 24));
    EXPECT_EQ(ClientOf(nChunk).left, INT_MAX) << "nothing of the chunk was drawn";
    s.Chunk(nChunk)->Face(0).nTransparency = 100;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_NE(ClientOf(nChunk).left, INT_MAX);
}

TEST_F(FrameTest, RegionGroupsPortalsAndSections) {
    CScene& s = Scene();
    const float af[12] = {190, 110, 300, 210, 110, 300, 210, 130, 300, 190, 130, 300};
    const int32_t anNone[5] = {-1, -1, -1, -1, -1};
    s.BeginRegionGroup(kBackBuffer, 5, anNone);
    s.AddBPolygon(4, af, false, false, false, 0xFFFFFF, nullptr, 31, 100, false);
    s.EndRegionGroup();
    // A section whose portal lies behind the eye.
    CWall wall;
    s.AddSectionMarker(kBackBuffer, &wall, true);
    const float afBehind[4][3] = {{0, 0, 500}, {10, 0, 500}, {10, 10, 500}, {0, 10, 500}};
    s.BeginPortalGroup(kBackBuffer, afBehind);
    s.AddBPolygon(4, af, false, false, false, 0xFF00FF, nullptr, 31, 100, false);
    s.EndPortalGroup();
    s.AddSectionMarker(kBackBuffer, &wall, false);

    const uint16_t nWhite = Pack565(255, 255, 255);
    SceneState().nOwnerRegion = -1;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_EQ(PixelAt(kFrameW / 2, kFrameH / 2), nWhite) << "without visibility every region passes";
    EXPECT_EQ(wall.m_bCulled, 1) << "its portal group was skipped";
    SceneState().nOwnerRegion = 0;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_NE(PixelAt(kFrameW / 2, kFrameH / 2), nWhite) << "the owner's region sees none of -1";
}

TEST_F(FrameTest, AnActorOutsideTheVisibleRegionsLosesItsBalloon) {
    CScene& s = Scene();
    int nActor = 0;
    QuadChunk(180, 100, 250, 20, 0x00FF00, &nActor, 1);
    m_env.m_pActors->m_fnActorDrawState = [](const void*, CActorDrawState& state) {
        state.m_nRegion = 7;
        return true;
    };
    std::vector<const void*> dropped;
    m_env.m_pActors->m_fnDeleteActorBalloon = [&](const void* p) { dropped.push_back(p); };
    SceneState().nOwnerRegion = 0;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_EQ(dropped, (std::vector<const void*>{&nActor}));
    SceneState().nOwnerRegion = -1;
    ASSERT_EQ(s.Render(0), 1);
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(FrameTest, CustomPolygonRectFailsForACornerFarOutside) {
    CScene& s = Scene();
    CViewRect rect;
    const float afInside[4][3] = {{190, 110, 300}, {210, 110, 300}, {210, 130, 300},
                                  {190, 130, 300}};
    s.CustomPolygonRect(rect, afInside);
    EXPECT_NE(rect.nLeft, INT_MAX);
    EXPECT_LT(rect.nLeft, rect.nRight);
    EXPECT_LT(rect.nTop, rect.nBottom);
    // 1200 pixels right of the centre at 80 units in front of the eye.
    float afFar[4][3];
    std::memcpy(afFar, afInside, sizeof afFar);
    afFar[2][0] = 200.0f + 1200.0f * 80.0f / TheSoftRenderer()->m_afProj[0][0];
    afFar[2][2] = 300.0f;
    afFar[2][1] = 125.0f;
    s.CustomPolygonRect(rect, afFar);
    EXPECT_EQ(rect.nLeft, INT_MAX);
}

TEST_F(FrameTest, ExplodeChunkStepsOutwardThenSinks) {
    CScene& s = Scene();
    CPolyGroup group;
    const int32_t n = QuadChunk(180, 100, 250, 20, 0x00FF00, &group);
    group.m_nChunk = n;
    group.GetBBox();
    ASSERT_EQ(s.Render(1), 1);
    m_env.m_pShell->m_rec.TakeCalls();
    ASSERT_EQ(ExplodeChunk(n, 10.0f, 2, 3), 1);
    int nFrames = 0;
    for (const std::string& call : m_env.m_pShell->m_rec.TakeCalls())
        nFrames += call == "UserActive";
    EXPECT_EQ(nFrames, 5);
    // After the outward steps the face lies 20 units from where it was, along the line from
    // the centre to its first corner; the falls leave a quarter of each height.
    const ScenePolygon& face = s.Chunk(n)->Face(0);
    for (int k = 0; k < 4; ++k) {
        const float fStart = k < 2 ? 100.0f : 120.0f;
        const float fOut = fStart + 20.0f * (-10.0f / std::sqrt(200.0f));
        EXPECT_NEAR(face.afPoints[k][1], fOut / 4, 0.05f) << k;
    }
    EXPECT_EQ(ExplodeChunk(-1, 10.0f, 1, 1), 0);
}

TEST_F(FrameTest, ScreenSpritesLieInFrontAndWorldSpritesMeasureTheirRectangle) {
    CScene& s = Scene();
    int anOwner[3] = {};
    QuadChunk(150, 90, 300, 100, 0x00FF00, &anOwner[0]);  // covers the view near the eye
    const uint16_t nRed = Pack565(255, 0, 0), nBlue = Pack565(0, 0, 255);
    const int32_t nScreen = s.AddSprite(SolidSet(6, 4, nRed), kSpriteKindGroup, &anOwner[1],
                                        CVector{10, 20, 0}, 1.0f, 0, nullptr, 0.0f, kSpriteFixed);
    const int32_t nWorld = s.AddSprite(SolidSet(4, 8, nBlue), kSpriteKindGroup, &anOwner[2],
                                       CVector{200, 115, 200}, 30.0f, 0, nullptr, 0.0f, 0);
    ASSERT_EQ(s.Render(0), 1);
    const SceneClient& screen = *s.Client(s.Sprite(nScreen)->m_nClient);
    EXPECT_EQ((std::array{screen.left, screen.top, screen.right, screen.bottom}),
              (std::array{10, 20, 16, 24}));
    EXPECT_EQ(screen.lowDepth, 0xFFFF);
    EXPECT_EQ(PixelAt(10, 20), nRed);
    EXPECT_EQ(PixelAt(15, 23), nRed);
    EXPECT_NE(PixelAt(16, 23), nRed);
    // The world sprite lies behind the quad: measured, but none of its pixels shows.
    const SceneClient& world = *s.Client(s.Sprite(nWorld)->m_nClient);
    ASSERT_NE(world.left, INT_MAX);
    EXPECT_EQ(world.highDepth, 0);
    for (int32_t y = world.top; y < world.bottom; ++y)
        for (int32_t x = world.left; x < world.right; ++x) ASSERT_NE(PixelAt(x, y), nBlue);
    // In front of the quad it shows, its hot spot (bottom centre) on its position.
    s.Sprite(nWorld)->m_vPosition = CVector{200, 122, 320};
    s.Sprite(nWorld)->m_fHeight = 5.0f;
    ASSERT_EQ(s.Render(0), 1);
    ASSERT_NE(world.left, INT_MAX);
    EXPECT_EQ(PixelAt((world.left + world.right) / 2, world.bottom - 1), nBlue);
    EXPECT_GT(world.bottom - world.top, 8) << "scaled up to its projected height";
}

// The panorama's rows as the frame holds them: rows nFrom.. of the picture from column nX.
bool FrameShowsPanorama(const uint8_t* pFrame, int32_t nFrameW, int32_t nRows, int32_t nPanW,
                        int32_t nX) {
    const DIBHandle pano = scenetest::PatternDib(nPanW, nRows, 16);
    const uint8_t* pPano = DIBBits(pano.Lock());
    const size_t nFrameRow = DIBRowBytes(nFrameW, 16), nPanRow = DIBRowBytes(nPanW, 16);
    for (int32_t y = 0; y < nRows; ++y)
        if (std::memcmp(pFrame + y * nFrameRow, pPano + y * nPanRow + 2 * nX, 2 * size_t(nFrameW)))
            return false;
    return true;
}

TEST_F(FrameTest, PanoramaPlacementAndVisibility) {
    scenetest::CTexAgencyFake agency;
    agency.Add("sky", 200, 150, 16);
    agency.Add("low", 64, 30, 16);
    CScene& s = Scene();
    s.m_bNoBackPolygons = true;
    s.SetBackground("sky", 0);
    ASSERT_GE(s.GetBackgroundTex(), 0);
    uint8_t* pBits = DIBBits(m_hDIB.Lock());
    const size_t nBytes = DIBRowBytes(kFrameW, 16) * kFrameH;

    // Fixed: the panorama's corner at the view's.
    s.m_bPanoramaFixed = true;
    s.RenderBack(nullptr);
    EXPECT_TRUE(FrameShowsPanorama(pBits, kFrameW, kFrameH, 200, 0));

    // Listed regions the viewer cannot see leave the old pixels; a visible one draws.
    s.Room()->m_anPanRegions[0] = 4;
    SceneState().nOwnerRegion = 0;
    std::memset(pBits, 0x5A, nBytes);
    s.RenderBack(nullptr);
    EXPECT_EQ(Pixels(), Frame(nBytes, 0x5A));
    s.Room()->m_anPanRegions[1] = 0;
    s.RenderBack(nullptr);
    EXPECT_TRUE(FrameShowsPanorama(pBits, kFrameW, kFrameH, 200, 0));
    SceneState().nOwnerRegion = -1;
    std::memset(pBits, 0x5A, nBytes);
    s.RenderBack(nullptr);
    EXPECT_EQ(Pixels(), Frame(nBytes, 0x5A)) << "listed regions and no region to see from";

    // A room camera of kind 1 clears the frame instead.
    s.m_nCameraKind = 1;
    s.RenderBack(&s.m_freeView);
    EXPECT_EQ(Pixels(), Frame(nBytes, 0));
    s.m_nCameraKind = 0;

    // A panorama lower than the view: its whole height from row 0, the rest kept.
    s.Room()->m_anPanRegions[0] = -1;
    s.SetBackground("low", 0);
    DIBHandle hTall = DIBCreate(64, 480, 16);
    TheSoftRenderer()->SetTarget(hTall.Lock(), DIBBits(hTall.Lock()), 16);
    uint8_t* pTall = DIBBits(hTall.Lock());
    const size_t nRow = DIBRowBytes(64, 16);
    std::memset(pTall, 0x5A, nRow * 480);
    s.RenderBack(nullptr);
    EXPECT_TRUE(FrameShowsPanorama(pTall, 64, 30, 64, 0));
    EXPECT_EQ(Frame(pTall + 30 * nRow, pTall + 480 * nRow), Frame(450 * nRow, 0x5A));
}

}  // namespace

namespace {

// The master tick's frame step: the change flags decide a full frame, an incremental one or
// none; in the browser every step is full; inside a step under way nothing is drawn.
TEST_F(FrameTest, TheChangeFlagsDecideTheTicksFrame) {
    CScene& s = Scene();
    ASSERT_EQ(s.Render(0), 1);  // the background saved, so incremental frames can follow
    ASSERT_EQ(s.Render(1), 1);
    CSceneState& state = SceneState();
    enum class EFrame { None, Dirty, Full };
    auto step = [&](bool bRoomShown) {
        m_env.m_pShell->m_rec.TakeCalls();
        state.bDepthCleared = true;  // an incremental frame clears it
        s.FrameStep(false, bRoomShown);
        for (const std::string& c : m_env.m_pShell->m_rec.TakeCalls())
            if (c.rfind("PaintView", 0) == 0) return EFrame::Full;
        return state.bDepthCleared ? EFrame::None : EFrame::Dirty;
    };
    EXPECT_EQ(step(true), EFrame::None);
    state.bBalloonRedraw = true;
    EXPECT_EQ(step(true), EFrame::Dirty);
    EXPECT_FALSE(state.bBalloonRedraw);
    s.m_bSpritesChanged = true;
    EXPECT_EQ(step(true), EFrame::Dirty);
    EXPECT_FALSE(s.m_bSpritesChanged);
    m_env.m_pActors->m_bActorsFlagged = true;
    EXPECT_NE(step(true), EFrame::None);
    EXPECT_FALSE(m_env.m_pActors->m_bActorsFlagged);
    EXPECT_EQ(step(true), EFrame::None);
    EXPECT_EQ(step(false), EFrame::Full);
    // A step inside one under way (a render that pumps the tick) draws nothing.
    state.bBalloonRedraw = true;
    state.nTickNesting = 1;
    EXPECT_EQ(step(false), EFrame::None);
    EXPECT_TRUE(state.bBalloonRedraw);
    state.nTickNesting = 0;
}

}  // namespace
