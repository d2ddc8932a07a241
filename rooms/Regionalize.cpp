/*
 * Finds the regions that each wall, floor and ceiling touches, enters their numbers in the
 * surface's fixed slots and turns marked walls into barriers. Both entry points run through
 * AssignAll: RD_Regionalize takes lists from its caller and makes barriers, AssignRoomSpans takes
 * the room's own lists and makes none. The regions are prepared first, because the tests work on
 * their derived outlines. A surface with more regions than slots is reported and keeps those
 * already entered, and the work goes on with the next one.
 */
#include "rooms/Regionalize.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text/Format.h"
#include "base/math/Numeric.h"
#include "rooms/Room.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr int kMaxSpan = kSurfaceRegions;

// The pointer leads into the caller's table and holds only as long as that table is not resized.
// Callers skip a segment for which it is null.
const CVector* VertexAt(std::span<const CVector> vertices, int32_t n) {
    if (n < 0 || size_t(n) >= vertices.size()) return nullptr;
    return &vertices[size_t(n)];
}
const CVector* VertexAt(const CRoom& room, int32_t n) { return VertexAt(room.m_pVertices, n); }

// Fills the wall's region slots segment by segment; false when a sixth would be needed.
bool AssignWall(CRoom& room, CWall& wall) {
    // The count runs on over the segments, so the whole wall shares one set of slots, and a region
    // touched by two segments takes two of them. Slots past the last match keep what they held.
    int j = 0;
    for (size_t k = 0; k + 1 < wall.m_pnVertex.size(); ++k) {
        const CVector* pA = VertexAt(room, wall.m_pnVertex[k]);
        const CVector* pB = VertexAt(room, wall.m_pnVertex[k + 1]);
        if (!pA || !pB) continue;
        for (size_t r = 0; r < room.m_pRegions.size(); ++r) {
            if (!room.m_pRegions[r].TouchesSegment(*pA, *pB)) continue;
            // Tested only once a further region has matched, so a wall that fills its slots
            // exactly still succeeds.
            if (j == kMaxSpan) return false;
            wall.m_anRegion[j++] = int32_t(r);
        }
    }
    return true;
}

using SpanReport = std::function<void(const std::string&)>;

void ReportSpan(const SpanReport& fnReport, const char* pszKind, size_t nSection) {
    char szText[128];
    BufPrintFL(szText, sizeof szText, "%s %d spans more than %d regions!", pszKind, int(nSection),
               kMaxSpan);
    fnReport(szText);
}

// Floors and ceilings: every overlapping region in order, stopping at the sixth.
void AssignOutline(CRoom& room, CRoomSurface& section, const SpanReport& fnReport,
                   const char* pszKind, size_t nSection) {
    // Each region is tried once against the whole outline, so its number is entered at most once,
    // unlike with walls.
    int j = 0;
    for (size_t r = 0; r < room.m_pRegions.size(); ++r) {
        if (!room.m_pRegions[r].OverlapsPolygon(section.m_pnVertex, room.m_pVertices)) continue;
        if (j == kMaxSpan) {
            ReportSpan(fnReport, pszKind, nSection);
            return;
        }
        section.m_anRegion[j++] = int32_t(r);
    }
}

// bBarriers: the room functions' walls become barriers here; the description's made theirs
// while it was read.
void AssignAll(CRoom& room, std::span<CWall* const> walls, std::span<CFloor* const> floors,
               std::span<CCeiling* const> ceilings, bool bBarriers, const char* pszCeiling,
               const SpanReport& fnReport) {
    // Without regions no barriers are made either, and the walls keep their marks.
    if (room.m_pRegions.empty()) return;
    for (CRegion& region : room.m_pRegions) region.Prepare(room.m_pVertices);
    for (size_t w = 0; w < walls.size(); ++w) {
        CWall& wall = *walls[w];
        wall.m_pRoom = &room;
        if (!AssignWall(room, wall)) {
            ReportSpan(fnReport, "Wall", w);
            // A wall with too many regions gets no barriers in this run and keeps its mark.
            continue;
        }
        // Has to follow AssignWall, because every barrier copies the wall's region slots.
        if (bBarriers && wall.m_bBarrier) {
            RD_MakeWallBarriers(wall, room.m_pVertices, room.m_pBarriers);
            // The separate count mirrors the size of the vector and must be renewed whenever
            // barriers are added.
            room.m_nBarriers = int32_t(room.m_pBarriers.size());
        }
    }
    for (size_t f = 0; f < floors.size(); ++f)
        AssignOutline(room, *floors[f], fnReport, "Floor", f);
    for (size_t c = 0; c < ceilings.size(); ++c)
        AssignOutline(room, *ceilings[c], fnReport, pszCeiling, c);
}

// The pointers are borrowed: ownership stays with the list, which must not lose elements while
// they are in use.
template <class T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(p.get());
    return out;
}

}  // namespace

void RD_Error(const char* pszText) {
    // The shared text buffer of the original, cut visibly when the text is too long.
    auto pszBuf = std::make_unique<char[]>(kFormatLimit);
    BufPrintFN(pszBuf.get(), kFormatLimit, "RD API Error: %s", pszText);
    ProblemDlgText(pszBuf.get());
}

// Answers 1 even when surfaces were reported; the problems reach the user through RD_Error alone.
int RD_Regionalize(CRoom& room, std::span<CWall* const> walls, std::span<CFloor* const> floors,
                   std::span<CCeiling* const> ceilings) {
    AssignAll(room, walls, floors, ceilings, true, "Ceil",
              [](const std::string& strText) { RD_Error(strText.c_str()); });
    return 1;
}

void AssignRoomSpans(CRoom& room, const std::function<void(const std::string&)>& fnReport) {
    // The temporary vectors live until the call returns, which is as long as the spans over them
    // are used.
    AssignAll(room, Pointers(room.m_pWalls), Pointers(room.m_pFloors), Pointers(room.m_pCeilings),
              false, "Ceiling", fnReport);
}

// Adds one barrier per wall segment, moved off the wall by its normal. With a normal of x 0 and z
// 1, a segment from (0, 10) to (50, 10) gives a barrier from (0, 11) to (50, 11). The mark is not
// tested here, so that is up to the caller.
void RD_MakeWallBarriers(CWall& wall, std::span<const CVector> vertices,
                         std::vector<RoomBarrier>& barriers) {
    CVector normal;
    wall.CalcNormal(normal, vertices);
    for (size_t k = 0; k + 1 < wall.m_pnVertex.size(); ++k) {
        const CVector* pA = VertexAt(vertices, wall.m_pnVertex[k]);
        const CVector* pB = VertexAt(vertices, wall.m_pnVertex[k + 1]);
        if (!pA || !pB) continue;
        RoomBarrier barrier;
        std::copy(std::begin(wall.m_anRegion), std::end(wall.m_anRegion),
                  std::begin(barrier.m_anRegion));
        barrier.m_nKind = RoomBarrier::kBarrier;
        barrier.m_nReserved = -1;
        // The normal is added before truncation, so its fraction counts: 10.6 plus 0.5 gives 11,
        // not 10.
        barrier.m_nX1 = TruncFloat(pA->x + normal.x);
        barrier.m_nZ1 = TruncFloat(pA->z + normal.z);
        barrier.m_nX2 = TruncFloat(pB->x + normal.x);
        barrier.m_nZ2 = TruncFloat(pB->z + normal.z);
        barriers.push_back(barrier);
    }
    // The mark is used up, so a second run over the same wall does not append its barriers again.
    wall.m_bBarrier = 0;
}
