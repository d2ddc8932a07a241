// Staircase and shelves descriptions as room files store them with furniture, which may come
// from other users. The first byte chooses the kind; the rest is the description. An accepted
// description is counted and built, and every corner of every polygon must be a vertex.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "geometry/FurnitureGenerators.h"

namespace {

void CheckTables(const std::vector<CVector>& vertices, const std::vector<CPRPolygon>& polygons) {
    for (const CPRPolygon& poly : polygons)
        for (int32_t n : poly.m_nVertex)
            if (n < 0 || size_t(n) >= vertices.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    std::span<const uint8_t> bytes(pData + 1, nSize - 1);
    int32_t nVertices = 0;
    if (pData[0] & 1) {
        std::optional<CShelvesDesc> desc = ShelvesDescFromBytes(bytes);
        if (!desc) return 0;
        auto again = ShelvesDescBytes(*desc);
        if (!std::equal(again.begin(), again.end(), bytes.begin())) abort();
        int32_t nPolygons = CountShelvesPolys(*desc, nVertices);
        if (nPolygons == kGeneratorRefused) return 0;
        std::vector<CVector> vertices(static_cast<size_t>(nVertices));
        std::vector<CPRPolygon> polygons(static_cast<size_t>(nPolygons));
        if (!BuildShelves(*desc, vertices, polygons)) abort();
        CheckTables(vertices, polygons);
        return 0;
    }
    std::optional<CStaircaseDesc> desc = StaircaseDescFromBytes(bytes);
    if (!desc) return 0;
    auto again = StaircaseDescBytes(*desc);
    if (!std::equal(again.begin(), again.end(), bytes.begin())) abort();
    CStaircaseDesc counted = *desc;
    int32_t nPolygons = CountStaircasePolys(counted, nVertices);
    if (nPolygons == kGeneratorRefused) return 0;
    if (nPolygons > kMaxGeneratedPolygons || nVertices < 0) abort();
    std::vector<CVector> vertices(static_cast<size_t>(nVertices));
    std::vector<CPRPolygon> polygons(static_cast<size_t>(nPolygons));
    if (!BuildStaircase(*desc, vertices, polygons)) abort();
    CheckTables(vertices, polygons);
    return 0;
}
