// The texture manager's lookup of a loaded name among a full table, and a load from the agency
// into a slot and its release, against a plain copy of the picture it takes over.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/ports/Port.h"
#include "base/ports/SpacesPort.h"
#include "scene/TexMan.h"

namespace {

// An agency that makes a 64 x 64 16-bit picture for every name.
class CBenchAgency : public CNullSpacesPort {
public:
    DIBHandle LoadTextureDib(const char*) override { return DIBCreate(64, 64, 16); }
};

void BM_FindAmongAThousand(benchmark::State& state) {
    CScopedPort<ISpacesPort> agency(&InstallSpacesPort, std::make_shared<CBenchAgency>());
    CTexMan tm;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back("texture" + std::to_string(i));
    for (const std::string& strName : names) tm.GetTex(strName, true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tm.GetTex(names[i], true));
        i = (i + 7) % names.size();
    }
}
BENCHMARK(BM_FindAmongAThousand);

void BM_LoadAndFree(benchmark::State& state) {
    CScopedPort<ISpacesPort> agency(&InstallSpacesPort, std::make_shared<CBenchAgency>());
    CTexMan tm;
    for (auto _ : state) {
        int32_t n = tm.GetTex("wood", true);
        benchmark::DoNotOptimize(tm.BitsTable()[n]);
        tm.FreeSlot(n);
    }
}
BENCHMARK(BM_LoadAndFree);

// The floor under a load: making the picture and copying its pixels once.
void BM_PictureOnly(benchmark::State& state) {
    std::vector<uint8_t> copy(64 * 64 * 2);
    for (auto _ : state) {
        DIBHandle hDIB = DIBCreate(64, 64, 16);
        std::memcpy(copy.data(), DIBBits(hDIB.Lock()), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_PictureOnly);

}  // namespace
