// Vertex arrays and meshes: transforming a million vertices against copying the same 12 MB,
// reading a 100k-face mesh against reading its bytes with fread, and its vertex normals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr int32_t kVertices = 1000000;

// One array for all runs, transformed in place and never reset, so each pass works on the result
// of the last.
CVertexArray& BigArray() {
    static CVertexArray a = [] {
        CVertexArray v;
        auto p = std::make_unique<CVector[]>(kVertices);
        // Points of a 1000 × 1000 grid at z = 1: i = 2345 gives (345, 2, 1).
        for (int32_t i = 0; i < kVertices; ++i) p[size_t(i)] = {float(i % 1000), float(i / 1000), 1};
        // Hands over the finished block, so v owns it from here and p is empty.
        v.Adopt(std::move(p), kVertices);
        return v;
    }();
    return a;
}

void TransformAllRoutine(benchmark::State& state) {
    CMatrix m;
    m.SetEulerDegT({1, 2, 3}, 10, 20, 30);
    CVertexArray& a = BigArray();
    for (auto _ : state) {
        a.TransformAll(m);
        benchmark::DoNotOptimize(a.Vertices());
    }
}
BENCHMARK(TransformAllRoutine)->Unit(benchmark::kMillisecond);

void TransformAllReference(benchmark::State& state) {
    // Both blocks are allocated before the loop, so only the copying is timed.
    std::vector<CVector> from(kVertices), to(kVertices);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), sizeof(CVector) * kVertices);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(TransformAllReference)->Unit(benchmark::kMillisecond);

// A grid of about 100k quads in the archive layout, written once to a temporary file.
const std::string& MeshPath() {
    // Built on the first call. Setting up the atom table here makes it happen once, before the
    // first mesh is read.
    static std::string strPath = [] {
        SymbolsInit();
        constexpr int32_t kSide = 317;  // 316² faces
        constexpr int32_t v = kSide * kSide, f = (kSide - 1) * (kSide - 1);
        // The face count comes first, then the vertex count: 99856 and 100489.
        std::vector<int32_t> words{f, v};
        auto putFloat = [&](float x) {
            int32_t n;
            // Stores the float's bit pattern, not its rounded value: 1.0f goes in as 0x3F800000.
            std::memcpy(&n, &x, 4);
            words.push_back(n);
        };
        for (int32_t i = 0; i < v; ++i) {
            // Column, a height that repeats every 7 rows, and row: i = 320 gives (3, 1, 1).
            putFloat(float(i % kSide));
            putFloat(float((i / kSide) % 7));
            putFloat(float(i / kSide));
        }
        for (int32_t z = 0; z + 1 < kSide; ++z)
            for (int32_t x = 0; x + 1 < kSide; ++x)
                words.insert(words.end(), {z * kSide + x, z * kSide + x + 1,
                                           (z + 1) * kSide + x + 1, (z + 1) * kSide + x});
        // Zeros fill the rest of the layout: three words a vertex, three more, and eight a face.
        words.resize(words.size() + size_t(v) * 3 + 3 + size_t(f) * 8, 0);
        std::string strBytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
        // This last part is counted in bytes, one a face and 32 more, which brings the file to
        // 7304732 bytes.
        strBytes.append(size_t(f) + 32, '\0');
        std::string s = (std::filesystem::temp_directory_path() / "bench_mesh.bin").string();
        FILE* p = std::fopen(s.c_str(), "wb");
        std::fwrite(strBytes.data(), 1, strBytes.size(), p);
        std::fclose(p);
        return s;
    }();
    return strPath;
}

void MeshReadRoutine(benchmark::State& state) {
    for (auto _ : state) {
        // Mesh and file are new each time, so opening, allocating and freeing count as part of the
        // read.
        CTriMesh m;
        platform::File f(MeshPath(), platform::File::modeRead);
        benchmark::DoNotOptimize(m.Read(f));
    }
}
BENCHMARK(MeshReadRoutine)->Unit(benchmark::kMillisecond);

void MeshReadReference(benchmark::State& state) {
    // The buffer is made once, so the reference times opening, reading and closing but no
    // allocation.
    std::vector<char> buf(std::filesystem::file_size(MeshPath()));
    for (auto _ : state) {
        FILE* p = std::fopen(MeshPath().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), p));
        std::fclose(p);
    }
}
BENCHMARK(MeshReadReference)->Unit(benchmark::kMillisecond);

void CalcVertexNormals(benchmark::State& state) {
    CTriMesh m;
    platform::File f(MeshPath(), platform::File::modeRead);
    // Read once outside the loop; each pass then computes the normals again from the same mesh.
    m.Read(f);
    for (auto _ : state) {
        m.CalcVertexNormals();
        benchmark::DoNotOptimize(m.Normals());
    }
}
BENCHMARK(CalcVertexNormals)->Unit(benchmark::kMillisecond);

}  // namespace
