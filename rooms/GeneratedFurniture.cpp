/*
 * Connects the staircase and shelf generators to furniture descriptors and finds resting points
 * for objects placed on the results. The description is kept as raw bytes in the descriptor and
 * parsed again on each call, so those bytes are the state that building and placement share. Shelf
 * placement also reads the faces of the group's chunk through the scene port, so it answers 0
 * until the group has a chunk.
 */
#include "rooms/GeneratedFurniture.h"

#include <algorithm>
#include <vector>

#include "base/ports/ScenePort.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PolyGroup.h"

namespace {

template <size_t N>
void StoreGenDesc(CPRGroupDesc& desc, const std::array<uint8_t, N>& bytes) {
    // Bytes and size change together, since the readers below refuse a descriptor where they
    // differ.
    desc.m_pGenDesc.assign(bytes.begin(), bytes.end());
    desc.m_nGenSize = int32_t(N);
}

}  // namespace

std::optional<CStaircaseDesc> StaircaseDescOf(const CPRGroupDesc& desc) {
    // A negative size turns into a huge unsigned number here and so fails the comparison too.
    if (size_t(desc.m_nGenSize) != desc.m_pGenDesc.size()) return std::nullopt;
    return StaircaseDescFromBytes(desc.m_pGenDesc);
}

std::optional<CShelvesDesc> ShelvesDescOf(const CPRGroupDesc& desc) {
    if (size_t(desc.m_nGenSize) != desc.m_pGenDesc.size()) return std::nullopt;
    return ShelvesDescFromBytes(desc.m_pGenDesc);
}

int BuildStaircase(CPRGroupDesc& desc) {
    std::optional<CStaircaseDesc> stairs = StaircaseDescOf(desc);
    if (!stairs) return 0;
    if (!BuildStaircase(*stairs, desc.m_pVertices, desc.m_pPolygons)) return 0;
    // Stored only after the build succeeded, so a refused build leaves the old description in
    // place.
    StoreGenDesc(desc, StaircaseDescBytes(*stairs));
    return 1;
}

int BuildShelves(CPRGroupDesc& desc) {
    std::optional<CShelvesDesc> shelves = ShelvesDescOf(desc);
    if (!shelves) return 0;
    return BuildShelves(*shelves, desc.m_pVertices, desc.m_pPolygons) ? 1 : 0;
}

int FindSupportOnChunk(CPolyGroup* pGroup, const CPRGroupDesc* pDesc, CPolyGroup* pObject,
                       const CGridPoint* pPick, int, CVector& out) {
    if (!pGroup || !pObject || !pDesc || !pPick || pGroup->m_nChunk < 0) return 0;
    std::optional<CShelvesDesc> shelves = ShelvesDescOf(*pDesc);
    if (!shelves) return 0;
    // The first face is the unit's open front.
    std::vector<CVector> front = ScenePort()->ChunkFace(pGroup->m_nChunk, 0);
    if (front.size() < 3) return 0;
    CVector hit;
    if (!ScenePort()->HitTestPolygonAt(pPick->x, pPick->z, front, hit)) return 0;
    float fBottom = front[0].y;
    for (const CVector& p : front) fBottom = std::min(fBottom, p.y);

    // The board is looked up by height above the unit, not by world height: with the front's
    // lowest corner at y 10 and a hit at y 95, the height is 85.
    int32_t nBoard = ShelvesBoardAt(*shelves, hit.y - fBottom);
    std::vector<CVector> board =
        ScenePort()->ChunkFace(pGroup->m_nChunk, ShelvesBoardPolygon(*shelves, nBoard));
    if (board.size() < 3) return 0;
    // A negative board number means the hit lies below the first board. The fetched face is then
    // flattened to the unit's bottom, so the average below yields exactly fBottom.
    if (nBoard < 0)
        for (CVector& p : board) p.y = fBottom;
    // Corners 0 and 2 lie opposite each other on a four-cornered face, so their mean is its middle
    // height: 40 and 42 give 41. Only the height comes from the board.
    out = {hit.x, (board[0].y + board[2].y) / 2.0f, hit.z};
    return 1;
}

int CanPlaceDefault(CPolyGroup* pGroup, const CPRGroupDesc*, CPolyGroup* pObject,
                    const CGridPoint*, int, CVector& out) {
    if (!pGroup || !pObject) return 0;
    return GetTopPointOf(pGroup, pObject, out);
}

int GetTopPointOf(CPolyGroup* pGroup, CPolyGroup* pObject, CVector& out) {
    return pGroup ? pGroup->GetTopPoint(pObject, out) : 0;
}
