// Frames of the scene: the reference room as the scene holds it (back faces in the back buffer,
// fore faces in the fore buffer, the chunk furniture as 60 chunks, four sprites) at 800 × 600,
// drawn as full frames through CScene::Render (0) against Mesa's software rasteriser drawing the
// same triangles in flat colours; then incremental frames with one actor-sized chunk moving,
// against the full frame of the same scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/image/Dib.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "bench/FrameTiming.h"
#include "bench/MesaReference.h"
#include "bench/RefRoom.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"

namespace {

using benchroom::TimeFrames;

constexpr int kRepetitions = 5;


// A user is active and the view takes whatever is painted.
class CActiveShell : public CNullShellPort {
public:
    bool UserActive() override { return true; }
};
// Rooms load empty: the reference room's faces are put into the buffers by hand.
class CEmptyRooms : public CNullSpacesPort {
public:
    ERoomLoad LoadRoom(CRoom*, const std::string&, bool) override { return ERoomLoad::Loaded; }
};

std::shared_ptr<CSpriteSet> SolidSet(int32_t w, int32_t h, uint16_t nColour) {
    auto pSet = std::make_shared<CSpriteSet>();
    const int32_t nStride = (2 * w + 3) & ~3;
    std::vector<uint8_t> pixels(size_t(nStride * h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dib::Put16(&pixels[size_t(y * nStride + 2 * x)], nColour);
    pSet->AddFrame(0, 0, pixels.data(), w, h, uint32_t(pixels.size()), w / 2, h);
    return pSet;
}

// The scene of the reference room, made once for the program.
class CFrameScene {
public:
    CFrameScene() {
        InstallShellPort(std::make_shared<CActiveShell>());
        InstallSpacesPort(std::make_shared<CEmptyRooms>());
        SceneInit();
        const benchroom::CRoom& room = benchroom::ReferenceRoom();
        m_hDIB = DIBCreate(room.nWidth, room.nHeight, 16);
        TheSoftRenderer()->SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        CScene& s = *TheScene();
        m_bReady = s.BuildRoom("Reference") == 1 && TheSoftRenderer()->HasTarget();
        SetMainTick(0);
        s.ApplyView(room.camera.data());
        m_owners.resize(benchroom::kPieces + 8);
        int32_t nPiece = 0;
        for (size_t i = 0; i < room.faces.size(); ++i) {
            const benchroom::CFace& f = room.faces[i];
            if (f.ePass == benchroom::EPass::Back) {
                s.AddBPolygon(f.nCount, f.corners[0].data(), false, false, false,
                              int32_t(f.crColor), nullptr, 31, 100, false);
            } else if (f.ePass == benchroom::EPass::Fore) {
                s.AddFPolygon(f.nCount, f.corners[0].data(), false, false, false,
                              int32_t(f.crColor), nullptr, 31, f.nOpacity, false, 0);
            } else {
                // One chunk per piece of furniture: its faces follow one another.
                size_t nEnd = i;
                while (nEnd < room.faces.size() && room.faces[nEnd].ePass == benchroom::EPass::Chunk &&
                       nEnd - i < size_t(benchroom::kFacesPerPiece))
                    ++nEnd;
                const int32_t n = s.CreateFPolyChunk(int32_t(nEnd - i), 2,
                                                     &m_owners[size_t(nPiece++)], 0);
                for (size_t k = i; k < nEnd; ++k) {
                    const benchroom::CFace& c = room.faces[k];
                    s.SetFPolyChunkFace(n, int32_t(k - i), c.nCount, c.corners[0].data(), false,
                                        false, false, int32_t(c.crColor), nullptr, 31, c.nOpacity,
                                        false, false);
                }
                s.Chunk(n)->SetFlags(0);
                if (m_nFirstChunk < 0) m_nFirstChunk = n;
                i = nEnd - 1;
            }
        }
        // Four sprites and one actor-sized box, standing where furniture stands.
        const auto& anchor = room.faces[size_t(benchroom::kBackFaces)].corners[0];
        for (int k = 0; k < 4; ++k)
            s.AddSprite(SolidSet(32, 64, uint16_t(0x3333 * (k + 1))), kSpriteKindGroup,
                        &m_owners[size_t(benchroom::kPieces + k)],
                        CVector{anchor[0] + 40.0f * float(k), anchor[1], anchor[2]}, 120.0f, 0,
                        nullptr, 0.0f, 0);
        m_nActor = -1;
        s.CreateBoxChunk(&m_nActor, 3, 50, 170, 30, 2, &m_owners[size_t(benchroom::kPieces + 4)],
                         0);
        if (m_nActor >= 0) {
            s.MoveFPolyChunk(m_nActor, CVector{anchor[0], anchor[1], anchor[2]}, false);
            s.Chunk(m_nActor)->SetFlags(0);
        }
    }
    ~CFrameScene() { SceneExit(); }

    bool Ready() const { return m_bReady && m_nActor >= 0; }
    CScene& Scene() { return *TheScene(); }
    int32_t Actor() const { return m_nActor; }

private:
    DIBHandle m_hDIB;
    bool m_bReady = false;
    std::vector<int> m_owners;
    int32_t m_nFirstChunk = -1;
    int32_t m_nActor = -1;
};

CFrameScene& TheFrameScene() {
    static CFrameScene scene;
    return scene;
}

CMesaReference* TheMesa() {
    static CMesaReference mesa;
    static const bool bOpen = [] {
        if (!mesa.Open(benchroom::ReferenceRoom())) return false;
        mesa.Load(benchroom::ReferenceRoom().faces);
        return true;
    }();
    return bOpen ? &mesa : nullptr;
}

void BM_FullFrameRoutine(benchmark::State& state) {
    CFrameScene& scene = TheFrameScene();
    if (!scene.Ready()) return state.SkipWithError("no scene");
    TimeFrames(state, [&] { scene.Scene().Render(0); });
}
BENCHMARK(BM_FullFrameRoutine)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_FullFrameReference(benchmark::State& state) {
    CMesaReference* pMesa = TheMesa();
    if (!pMesa)
        return state.SkipWithError(MesaReferenceBuilt() ? "Mesa reference: no OSMesa context"
                                                        : "Mesa reference skipped: OSMesa not found when configured");
    state.SetLabel(pMesa->Format());
    TimeFrames(state, [&] {
        pMesa->ClearColour();
        pMesa->DrawFlatFrame();
    });
}
BENCHMARK(BM_FullFrameReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// The ratio printed for this pair is the incremental frame's share of a full one.
void BM_IncrementalFrameRoutine(benchmark::State& state) {
    CFrameScene& scene = TheFrameScene();
    if (!scene.Ready()) return state.SkipWithError("no scene");
    CScene& s = scene.Scene();
    SceneState().bBackgroundSaved = false;
    s.Render(1);
    float fStep = 6.0f;
    TimeFrames(state, [&] {
        fStep = -fStep;
        s.MoveFPolyChunk(scene.Actor(), CVector{fStep, 0, 0}, true);
        s.Render(1);
    });
}
BENCHMARK(BM_IncrementalFrameRoutine)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_IncrementalFrameReference(benchmark::State& state) {
    CFrameScene& scene = TheFrameScene();
    if (!scene.Ready()) return state.SkipWithError("no scene");
    state.SetLabel("full frame of the same scene");
    TimeFrames(state, [&] { scene.Scene().Render(0); });
}
BENCHMARK(BM_IncrementalFrameReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace
