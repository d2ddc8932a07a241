// Polygonising a synthetic room into a scene that only counts, against copying as many
// 92-byte polygon records; and the shadow map of a 1024 x 1024 floor with 8 lights against a
// plain loop of the same formula that computes every distance in full (no per-row reuse).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ports/ScenePort.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "base/ports/SpacesPort.h"
#include "base/testing/SpacesPortFake.h"

namespace {

// Both pairs use one static synthetic room. Its constructor installs the counting scene and the
// fake store first, then adds 200 walls with 600 windows, 30 floors and a separate lit floor.
// Build() runs the walls and floors, whose scene calls raise g_nEntries, and the growth over one
// build tells the copying reference how many records to move. The shadow pair takes lights and
// ambient level from the same room, one through CalcShadowMap and the other in its own loop, and
// both report texel-light pairs as items.
constexpr int kWalls = 200;
constexpr int kPropsPerWall = 3;
constexpr int kFloors = 30;
constexpr float kFloorSide = 2000.0f;
constexpr size_t kRecordBytes = 92;
constexpr int kLights = 8;
constexpr float kMapSide = 1024.0f;

// Never reset, so a caller has to take the difference across a build, as Build() does.
int64_t g_nEntries = 0;

// A scene that counts the entries it is given, with a texture manager of one 64 x 64 texture
// (without the costs of a recording fake).
class CCountingScene : public CNullScenePort {
public:
    int32_t AddPolygon(ESceneBuffer, const CScenePolygon&) override { return Count(); }
    int32_t AddPropMarker(ESceneBuffer, const CProp*, bool) override { return Count(); }
    int32_t AddSectionMarker(ESceneBuffer, const void*, bool) override { return Count(); }
    int32_t AddCullMarker(ESceneBuffer, bool) override { return Count(); }
    int32_t BeginRegions(ESceneBuffer, const std::array<int32_t, 5>&) override { return Count(); }
    int32_t EndRegions(ESceneBuffer) override { return Count(); }
    int32_t BeginBound(ESceneBuffer, const std::array<CVector, 4>&) override { return Count(); }
    int32_t EndBound(ESceneBuffer) override { return Count(); }
    // Every texture name resolves to slot 0, the one slot TexSlot accepts.
    int32_t AccessTex16(const std::string&) override { return 0; }
    bool TexSlot(int32_t nSlot, CTexSlot& slot) override {
        if (nSlot != 0) return false;
        slot.m_nWidth = slot.m_nHeight = 64;
        slot.m_bUsed = true;
        return true;
    }

private:
    // The post-increment hands back the entry's own index, 0 for the first.
    static int32_t Count() { return int32_t(g_nEntries++); }
};

// A scene that counts what it is given, one 64 x 64 texture and a store that keeps nothing.
void InstallCountingHooks() {
    InstallScenePort(std::make_shared<CCountingScene>());

    auto pStore = std::make_shared<basetest::CSpacesPortFake>();
    // Nothing is stored: the pointer from Lock goes to DoNotOptimize, so the compiler has to treat
    // the bits as used, and the hook returns 1 for any texture.
    pStore->m_fnStoreTextureDib = [](const std::string&, const DIBHandle& h, bool) {
        benchmark::DoNotOptimize(h.Lock());
        return 1;
    };
    InstallSpacesPort(pStore);
}

// Returns the new vertex's index, which stays valid when the vector grows, unlike a pointer or
// reference to it.
int32_t AddVertex(CRoom& room, float x, float y, float z) {
    room.m_pVertices.push_back(CVector{x, y, z});
    return int32_t(room.m_pVertices.size() - 1);
}

struct CSyntheticRoom {
    CSyntheticRoom() {
        InstallCountingHooks();
        auto tiled = std::make_unique<CMaterial>();
        tiled->m_strTexture = "brick";
        tiled->m_nMapping = kMappingTiled;
        // The order of the two push_backs matters: walls name material 0 and floors material 1.
        room.m_Materials.push_back(std::move(tiled));
        auto checker = std::make_unique<CMaterial>();
        // The shift binds tighter than the or, so this is 2311: 7 in the low byte and 9 in the
        // next.
        checker->m_nChecker = 7 | 9 << 8;
        checker->m_dTileU = checker->m_dTileV = 100.0;
        room.m_Materials.push_back(std::move(checker));

        for (int i = 0; i < kWalls; ++i) {
            auto wall = std::make_unique<CWall>();
            float z = float(i) * 10.0f;
            // A braced list is evaluated left to right, so the vertices get consecutive indices in
            // the order written.
            wall->m_pnVertex = {AddVertex(room, 0, 300, z), AddVertex(room, 1000, 300, z)};
            wall->m_nMaterial = 0;
            for (int p = 0; p < kPropsPerWall; ++p) {
                auto window = std::make_shared<CWindow>();
                // Left edges fall at 100, 400 and 700 with a width of 150, so the windows do not
                // overlap and the last ends at 850 on a wall of 1,000. Only the first reaches down
                // to 0.
                window->m_fLeft = 100.0f + 300.0f * float(p);
                window->m_fRight = window->m_fLeft + 150.0f;
                window->m_fBottom = p == 0 ? 0.0f : 100.0f;
                window->m_fTop = 220.0f;
                wall->AddProp(window);
            }
            room.m_pWalls.push_back(std::move(wall));
        }
        for (int i = 0; i < kFloors; ++i) {
            auto floor = std::make_unique<CFloor>();
            float x = float(i) * kFloorSide;
            floor->m_pnVertex = {AddVertex(room, x, 0, 0), AddVertex(room, x + kFloorSide, 0, 0),
                                 AddVertex(room, x + kFloorSide, 0, kFloorSide),
                                 AddVertex(room, x, 0, kFloorSide)};
            floor->m_nMaterial = 1;
            room.m_pFloors.push_back(std::move(floor));
        }
        room.m_nWalls = kWalls;
        room.m_nFloors = kFloors;

        // The lit floor of the shadow map: 1024 units square at one texel per unit.
        auto lit = std::make_unique<CFloor>();
        lit->m_pnVertex = {AddVertex(room, 0, 0, 0), AddVertex(room, kMapSide, 0, 0),
                           AddVertex(room, kMapSide, 0, kMapSide), AddVertex(room, 0, 0, kMapSide)};
        // Kept out of m_pFloors, so Build() never visits it, although its corners lie in the
        // room's vertex list.
        litFloor = std::move(lit);
        room.m_nLights = kLights;
        for (int i = 0; i < kLights; ++i) {
            // The lights run diagonally from (0, 900) to (896, 200) in x and z, 250 above the
            // floor, with strengths rising from 0.2 to 0.9.
            room.m_avLight[i] = CVector{128.0f * float(i), 250.0f, 900.0f - 100.0f * float(i)};
            room.m_afLux[i] = 0.2f + 0.1f * float(i);
        }
        room.m_fAmbient = 0.1f;
    }
    int64_t Build() {
        int64_t nBefore = g_nEntries;
        for (size_t i = 0; i < room.m_pWalls.size(); ++i) room.m_pWalls[i]->Build(0, &room, int32_t(i));
        for (size_t i = 0; i < room.m_pFloors.size(); ++i)
            room.m_pFloors[i]->Build(0, &room, int32_t(i));
        return g_nEntries - nBefore;
    }

    CRoom room;
    std::unique_ptr<CFloor> litFloor;
};

CSyntheticRoom& Room() {
    static CSyntheticRoom room;
    return room;
}

void RoomBuildRoutine(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    int64_t nEntries = 0;
    for (auto _ : state) nEntries = room.Build();
    // One build per iteration: the time column is the time of a build.
    state.counters["entries"] = double(nEntries);
}

void RoomBuildReference(benchmark::State& state) {
    // One untimed build supplies the record count, so the reference copies as many records as the
    // routine makes entries.
    size_t nEntries = size_t(Room().Build());
    std::vector<uint8_t> source(nEntries * kRecordBytes, 1), target(source.size());
    for (auto _ : state) {
        for (size_t i = 0; i < nEntries; ++i)
            std::memcpy(&target[i * kRecordBytes], &source[i * kRecordBytes], kRecordBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

constexpr int64_t kTexelLights = int64_t(kMapSide) * int64_t(kMapSide) * kLights;

void ShadowMapRoutine(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    for (auto _ : state) {
        // The name is set afresh so that each call starts with the same one.
        room.litFloor->m_strSmap = "lit";
        benchmark::DoNotOptimize(room.litFloor->CalcShadowMap(&room.room, 0));
    }
    state.SetItemsProcessed(state.iterations() * kTexelLights);
}

// The same sum with every distance computed in full per texel and light.
void ShadowMapReference(benchmark::State& state) {
    const CRoom& room = Room().room;
    const int n = int(kMapSide);
    std::vector<uint8_t> map(size_t(n) * size_t(n));
    const double step = double(kMapSide) / n;
    // Truncated, not rounded: 0.1 × 255 = 25.5 becomes 25.
    const int32_t nAmbient = int32_t(std::trunc(double(room.m_fAmbient) * 255.0));
    for (auto _ : state) {
        for (int r = 0; r < n; ++r) {
            double z = r * step;
            for (int c = 0; c < n; ++c) {
                // Columns run against x, from 1024 down to 1, while rows run with z from 0 to
                // 1023.
                double x = kMapSide - c * step;
                int32_t nSum = 0;
                for (int i = 0; i < kLights; ++i) {
                    const CVector& l = room.m_avLight[i];
                    double dx = x - l.x, dy = 0.0 - l.y, dz = z - l.z;
                    double d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.01;
                    double dI = double(room.m_afLux[i]) * 255.0;
                    // Distance counts in hundreds of units and each light is truncated before it
                    // is added. Under light 1, at x 128 and z 800, d is 2.5 and dI about 76.5, so
                    // it adds 30. With the lights 250 up, d never falls below 2.5, and the zero
                    // case only guards the division.
                    nSum += int32_t(d == 0.0 ? std::trunc(dI) : std::trunc(dI / d));
                }
                // The clamp comes before the cast, which would otherwise wrap a bright texel round
                // to a dark one.
                map[size_t(r) * size_t(n) + size_t(c)] = uint8_t(std::min(nSum + nAmbient, 255));
            }
        }
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexelLights);
}

}  // namespace

BENCHMARK(RoomBuildRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(RoomBuildReference)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowMapRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowMapReference)->Unit(benchmark::kMillisecond);
