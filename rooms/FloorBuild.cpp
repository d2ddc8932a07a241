// Floors and ceilings into scene polygons: the outline cut into a fan of pieces, each piece into
// cells of a grid aligned to the section's corner, cells on the piece's edge clipped to it. Also
// the piece texture of a shadowed floor or ceiling.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/image/DibTools.h"
#include "base/image/DibTransform.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/world/SceneTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "geometry/Geometry2D.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "base/ports/SpacesPort.h"

namespace {

// Strings of the resource pack: a missing material texture, a missing shadow map.
constexpr int32_t kStrMissingTexture = 533;
constexpr int32_t kStrMissingShadowMap = 534;

// A clipped cell holds at most 4 crossings per cell edge, 4 corners and 4 piece vertices.
constexpr int kMaxClipPoints = 4 * 4 + 4 + 4;
// More points than a clipped cell can be emitted as.
constexpr int kMaxEmitPoints = 7;

// The height over a ceiling piece: the plane through its first three vertices.
class CPlane {
public:
    // bFlat is set for floors, which lie at height 0 and need no normal. Otherwise the normal is
    // the cross product of the two edges leaving p[1], so p must hold at least three points.
    CPlane(bool bFlat, const CVector* p) : m_bFlat(bFlat), m_origin(p[1]) {
        if (bFlat) return;
        CVector a{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
        CVector b{p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
        VecCross(a, b, m_normal);
    }
    float At(double x, double z) const {
        // An upright plane gives no height; its vertex's stands.
        if (m_bFlat) return 0.0f;
        if (m_normal.y == 0.0f) return m_origin.y;
        // Solves the plane equation for y; the sign of the normal cancels out, so the winding of
        // the piece does not matter. Through (0,200,0), (100,200,0) and (100,300,100) the normal
        // is (0,10000,-10000), and at x=50, z=50 the height is 200 - (-10000 * 50) / 10000 = 250.
        return float(m_origin.y - (m_normal.x * (x - m_origin.x) + m_normal.z * (z - m_origin.z)) /
                                      m_normal.y);
    }

private:
    bool m_bFlat;
    CVector m_origin;
    CVector m_normal{};
};

}  // namespace

// Swaps the lowest and third bytes of the palette colour, so 0x112233 becomes 0x332211, the byte
// order of m_crColor, whose place it takes in AddPolygon. Without a room, palette entry 0 is used.
int32_t CRoomSurface::BuildCheckerColour(int32_t nWhich) const {
    uint32_t rgb = PaletteColorRGB(m_pRoom ? m_pRoom->m_anBuildChecker[nWhich ? 1 : 0] : 0);
    return int32_t((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
}

// Tells the caller whether a region block was opened, as Build must close it with EndRegions in
// just that case. A surface with all regions at -1 opens none.
bool CRoomSurface::BeginRegionMarker(ESceneBuffer nBuffer) const {
    if (std::all_of(std::begin(m_anRegion), std::end(m_anRegion), [](int32_t n) { return n == -1; }))
        return false;
    std::array<int32_t, kSurfaceRegions> anRegion;
    std::copy(std::begin(m_anRegion), std::end(m_anRegion), anRegion.begin());
    ScenePort()->BeginRegions(nBuffer, anRegion);
    return true;
}

// Puts the points of a convex outline in order around it, in place, looking at x and z alone; y
// and the texture coordinates travel along. The pivot is the point with the smallest x, then the
// smallest z, and the rest are sorted by their angle from the -z direction through +x to +z. For
// (0,0), (10,10), (10,0), (0,10) the angles are 135, 90 and 180 degrees, giving (0,0), (10,0),
// (10,10), (0,10). The returned count can be smaller than n, so callers must use it.
int32_t SortPolygonByAngle(int32_t n, CVector* pPoints, float* pUV) {
    if (n < 2) return n;
    int32_t nPivot = 0;
    for (int32_t i = 1; i < n; ++i)
        if (pPoints[i].x < pPoints[nPivot].x ||
            (pPoints[i].x == pPoints[nPivot].x && pPoints[i].z < pPoints[nPivot].z))
            nPivot = i;
    struct CEntry {
        double dAngle;
        CVector point;
        std::array<float, 2> uv;
    };
    std::array<CEntry, kMaxClipPoints> entries;
    int32_t nEntries = 0;
    // Copied, as are the entries, because the result is written over the input array.
    const CVector pivot = pPoints[nPivot];
    std::array<float, 2> pivotUV{};
    if (pUV) pivotUV = {pUV[2 * nPivot], pUV[2 * nPivot + 1]};
    for (int32_t i = 0; i < n && nEntries < kMaxClipPoints; ++i) {
        if (i == nPivot) continue;
        double dx = std::fabs(double(pPoints[i].x) - pivot.x);
        double dz = double(pPoints[i].z) - pivot.z;
        double dAngle = std::numbers::pi / 2;
        // A point level with the pivot keeps the right angle set above, which avoids the division
        // by zero.
        if (dz != 0.0) {
            dAngle = std::atan(dx / std::fabs(dz));
            if (pPoints[i].z > pivot.z) dAngle = std::numbers::pi - dAngle;
        }
        std::array<float, 2> uv{};
        if (pUV) uv = {pUV[2 * i], pUV[2 * i + 1]};
        entries[size_t(nEntries++)] = {dAngle, pPoints[i], uv};
    }
    // Stable, so points of equal angle keep their input order; the loop below relies on that when
    // it keeps the first of them.
    std::stable_sort(entries.begin(), entries.begin() + nEntries,
                     [](const CEntry& a, const CEntry& b) { return a.dAngle < b.dAngle; });
    int32_t nOut = 0;
    auto put = [&](const CVector& p, const std::array<float, 2>& uv) {
        pPoints[nOut] = p;
        if (pUV) {
            pUV[2 * nOut] = uv[0];
            pUV[2 * nOut + 1] = uv[1];
        }
        ++nOut;
    };
    put(pivot, pivotUV);
    for (int32_t i = 0; i < nEntries; ++i) {
        // Of points at one angle the first found stays.
        if (i > 0 && entries[size_t(i)].dAngle == entries[size_t(i - 1)].dAngle) continue;
        put(entries[size_t(i)].point, entries[size_t(i)].uv);
    }
    return nOut;
}

// Accepts triangles and quads; other counts, or points that CheckPolygon refuses, give -1 and add
// nothing. pUV may be null and otherwise holds two floats for each point. bTemp chooses the scene
// buffer.
int32_t CRoomSurface::AddPolygon(int32_t bTemp, int32_t n, const CVector* pPoints,
                                 const float* pUV) {
    if (n < 3 || n > 4 || !CheckPolygon(n, pPoints, pUV)) return -1;
    CScenePolygon poly;
    poly.m_nVertices = n;
    std::copy(pPoints, pPoints + n, poly.m_points.begin());
    if (pUV) {
        poly.m_bHasUV = true;
        for (int32_t i = 0; i < n; ++i) poly.m_uv[size_t(i)] = {pUV[2 * i], pUV[2 * i + 1]};
    }
    poly.m_nBrightness = m_bShaded && m_pRoom ? m_pRoom->CalcBrightness(n, pPoints) : m_nBrightness;
    // The texture index and the colour share one field, and kPolyTextured tells a reader which it
    // is. A texture wins over a set colour; with neither, the checker colour of the current
    // m_bCheckerPhase is used, which PolygonizeSection flips from cell to cell.
    bool bTextured = m_nTexture >= 0;
    if (bTextured)
        poly.m_nTexOrColor = m_nTexture;
    else if (m_crColor != -1)
        poly.m_nTexOrColor = m_crColor;
    else
        poly.m_nTexOrColor = BuildCheckerColour(m_bCheckerPhase);
    poly.m_nFlags = (m_bFShorten ? kPolyFShorten : 0u) | (bTextured ? kPolyTextured : 0u);
    poly.m_nOpacity = 100;
    return bTemp ? ScenePort()->AddPolygon(ESceneBuffer::Temp, poly)
                 : ScenePort()->AddPolygon(ESceneBuffer::Back, poly);
}

// Lays a grid with its origin at (fX0, fZ0) over one piece of three or four points. Cells with all
// corners in the piece are added as quads; the others are clipped, sorted and added as up to three
// polygons. With fXMax and fZMax both -FLT_MAX the texture repeats in each cell, otherwise it
// spreads once from the origin to (fXMax, fZMax). The result is 0 whether or not polygons were
// added.
int32_t CFloor::PolygonizeSection(uint32_t nFlags, int32_t bTemp, int32_t bFloor, int32_t n,
                                  const CVector* pPoints, float fX0, float fZ0, float fCellW,
                                  float fCellH, float fXMax, float fZMax) {
    if (n < 3 || n > 4) return 0;
    double minX = pPoints[0].x, maxX = minX, minZ = pPoints[0].z, maxZ = minZ;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, double(pPoints[i].x));
        maxX = std::max(maxX, double(pPoints[i].x));
        minZ = std::min(minZ, double(pPoints[i].z));
        maxZ = std::max(maxZ, double(pPoints[i].z));
    }
    const CPlane plane(bFloor != 0, pPoints);
    const bool bExtents = !(fXMax == -FLT_MAX && fZMax == -FLT_MAX);
    // A cell without size would never advance: the piece is one cell then.
    double cellW = fCellW > 0.0f && std::isfinite(fCellW) ? fCellW : std::max(maxX - fX0, 1.0);
    double cellH = fCellH > 0.0f && std::isfinite(fCellH) ? fCellH : std::max(maxZ - fZ0, 1.0);
    // Bits 9 and 10 hold the rotation, so 0x400 gives 2. It is applied in the spread mode alone.
    const int32_t nRotation = int32_t(nFlags >> 9 & 3);

    // The piece in whole units, for the containment and crossing tests.
    std::array<CPoint2D, 4> outline;
    std::array<CGridPoint, 4> grid;
    for (int32_t i = 0; i < n; ++i) {
        grid[size_t(i)] = {int32_t(pPoints[i].x), int32_t(pPoints[i].z)};
        outline[size_t(i)] = {double(grid[size_t(i)].x), double(grid[size_t(i)].z)};
    }
    const std::span<const CPoint2D> piece(outline.data(), size_t(n));
    // Test points are cut to whole units just as the outline was, so a corner that coincides with
    // a piece vertex compares equal despite its fraction.
    auto inPiece = [&](double x, double z) {
        return PointInPolygon(piece, CPoint2D{std::trunc(x), std::trunc(z)}, true) != 0;
    };
    // u runs against x: it is 1 at fX0 and 0 at fXMax, while v grows with z. From 0 to 400, x =
    // 100 gives u = 0.75. The clamp holds points of cells that reach past the extents at the
    // border of the picture.
    auto extentUV = [&](double x, double z, float* pUV) {
        pUV[0] = float(std::clamp(1.0 - (x - fX0) / (double(fXMax) - fX0), 0.0, 1.0));
        pUV[1] = float(std::clamp((z - fZ0) / (double(fZMax) - fZ0), 0.0, 1.0));
    };

    // Starts at the grid line at or before the piece, so that neighbouring pieces of a section
    // share their cell lines. With fX0 = 0, a cell of 100 and minX = 250 the first column starts
    // at 200.
    double firstX = fX0 + cellW * std::trunc((minX - fX0) / cellW);
    double firstZ = fZ0 + cellH * std::trunc((minZ - fZ0) / cellH);
    int32_t bColumn = 0;
    for (int64_t k = 0;; ++k) {
        // Computed from the index instead of by adding up widths, so rounding errors do not grow
        // along the section.
        const double x0 = firstX + double(k) * cellW;
        if (!(x0 < maxX)) break;
        const double x1 = x0 + cellW;
        // The phase is flipped before each cell is handled, so cells that add nothing still count.
        // The first column begins with 1, 0, 1 and the next with 0, 1, 0, which makes neighbours
        // differ both ways.
        m_bCheckerPhase = bColumn;
        bColumn = !bColumn;
        for (int64_t j = 0;; ++j) {
            const double z0 = firstZ + double(j) * cellH;
            if (!(z0 < maxZ)) break;
            const double z1 = z0 + cellH;
            m_bCheckerPhase = !m_bCheckerPhase;
            // In order around the cell: corner e and the next one bound edge e, and corners 0 and
            // 2 are its lowest and highest points. The clipping below and the default texture
            // coordinates depend on this order.
            const std::array<std::array<double, 2>, 4> corners{
                {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}};
            std::array<bool, 4> inside;
            for (size_t c = 0; c < 4; ++c) inside[c] = inPiece(corners[c][0], corners[c][1]);

            if (std::all_of(inside.begin(), inside.end(), [](bool b) { return b; })) {
                CVector quad[4];
                float uv[8] = {1, 0, 0, 0, 0, 1, 1, 1};
                for (size_t c = 0; c < 4; ++c) {
                    double x = corners[c][0], z = corners[c][1];
                    quad[c] = CVector{float(x), plane.At(x, z), float(z)};
                    if (bExtents) extentUV(x, z, &uv[2 * c]);
                }
                if (bExtents) RotateTexCoords(nRotation, 4, uv);
                AddPolygon(bTemp, 4, quad, uv);
                continue;
            }

            // The cell on the piece's edge: crossings, corners inside, piece vertices inside.
            std::array<CGridPoint, 4> cellGrid;
            for (size_t c = 0; c < 4; ++c)
                cellGrid[c] = {int32_t(corners[c][0]), int32_t(corners[c][1])};
            std::array<std::array<double, 2>, kMaxClipPoints> found;
            int nFound = 0;
            // Points within one unit of a known one in both x and z are dropped, because crossings
            // come in whole units and may lie next to the exact corner or vertex. The first found
            // stays: after a crossing at (100,50), a corner at (100.6,50.3) is not added.
            auto collect = [&](double x, double z) {
                for (int i = 0; i < nFound; ++i)
                    if (std::fabs(found[size_t(i)][0] - x) <= 1.0 &&
                        std::fabs(found[size_t(i)][1] - z) <= 1.0)
                        return;
                if (nFound < kMaxClipPoints) found[size_t(nFound++)] = {x, z};
            };
            for (size_t e = 0; e < 4; ++e) {
                const CGridPoint& a = cellGrid[e];
                const CGridPoint& b = cellGrid[(e + 1) % 4];
                std::array<CGridPoint, 4> crossings;
                int nCrossings = 0;
                for (int32_t i = 0; i < n; ++i) {
                    const CGridPoint& p = grid[size_t(i)];
                    const CGridPoint& q = grid[size_t((i + 1) % n)];
                    int32_t x = 0, z = 0;
                    if (IntersectSegments(a.x, a.z, b.x, b.z, p.x, p.z, q.x, q.z, &x, &z) !=
                        kSegmentsCross)
                        continue;
                    // A cell edge through a piece vertex can meet two sides at the same place;
                    // that place counts once. With at most four sides, four entries are enough.
                    bool bKnown = std::any_of(crossings.begin(), crossings.begin() + nCrossings,
                                              [&](const CGridPoint& g) { return g.x == x && g.z == z; });
                    if (!bKnown && nCrossings < 4) crossings[size_t(nCrossings++)] = {x, z};
                }
                for (int i = 0; i < nCrossings; ++i)
                    collect(crossings[size_t(i)].x, crossings[size_t(i)].z);
                if (inside[e]) collect(corners[e][0], corners[e][1]);
            }
            for (int32_t i = 0; i < n; ++i) {
                const CGridPoint& g = grid[size_t(i)];
                // Strictly inside, as a vertex on the cell's border is left to the crossing test
                // above.
                if (cellGrid[0].x < g.x && g.x < cellGrid[2].x && cellGrid[0].z < g.z &&
                    g.z < cellGrid[2].z)
                    collect(pPoints[i].x, pPoints[i].z);
            }
            // Fewer than three points enclose no area: the cell misses the piece or just touches
            // it.
            if (nFound <= 2) continue;

            std::array<CVector, kMaxClipPoints> points;
            std::array<float, 2 * kMaxClipPoints> uv;
            for (int i = 0; i < nFound; ++i) {
                double x = found[size_t(i)][0], z = found[size_t(i)][1];
                points[size_t(i)] = CVector{float(x), plane.At(x, z), float(z)};
                float* pUV = &uv[size_t(2 * i)];
                if (bExtents) {
                    extentUV(x, z, pUV);
                    continue;
                }
                // At the far edge fmod would wrap to 0 and give the near edge's coordinate, so
                // that edge is set directly. With fX0 = 0 and cells of 100, x = 250 gives u = 0.5,
                // and x = 300 in the cell ending there gives 0 instead of 1.
                double u = x >= x1 ? 0.0 : 1.0 - std::fmod(x - fX0, cellW) / cellW;
                double v = z >= z1 ? 1.0 : std::fmod(z - fZ0, cellH) / cellH;
                pUV[0] = float(std::clamp(u, 0.0, 1.0));
                pUV[1] = float(std::clamp(v, 0.0, 1.0));
            }
            // The points were gathered edge by edge, and the fan below needs them in order around
            // the outline.
            int32_t nSorted = SortPolygonByAngle(nFound, points.data(), uv.data());
            static constexpr std::array<std::array<int, 4>, 3> kFans{
                {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 3, 4, 6}}};
            struct CFanPiece {
                std::array<int, 4> idx;
                int32_t n;
            };
            std::array<CFanPiece, 3> fan;
            int nPieces = 0;
            // Splits the outline into quads and triangles, since AddPolygon takes no more than
            // four points. Five points give 0-1-2-3 and 0-3-4; seven give 0-1-2-3, 0-3-4-6 and
            // 6-4-5. The fourth index of a triangle is filler that its count of 3 keeps from being
            // read. Counts under 3, which the sort can leave, or over 7 add nothing and are
            // logged.
            switch (nSorted) {
            case 3:
            case 4: fan[0] = {{0, 1, 2, 3}, nSorted}, nPieces = 1; break;
            case 5: fan[0] = {kFans[0], 4}, fan[1] = {{0, 3, 4, 4}, 3}, nPieces = 2; break;
            case 6: fan[0] = {kFans[0], 4}, fan[1] = {kFans[1], 4}, nPieces = 2; break;
            case kMaxEmitPoints:
                fan[0] = {kFans[0], 4}, fan[1] = {kFans[2], 4}, fan[2] = {{6, 4, 5, 5}, 3};
                nPieces = 3;
                break;
            default: DebugLogF("Polygonize with %d missing!\n", int(nSorted)); break;
            }
            for (int p = 0; p < nPieces; ++p) {
                CVector quad[4];
                float quadUV[8];
                for (int32_t i = 0; i < fan[size_t(p)].n; ++i) {
                    size_t nIdx = size_t(fan[size_t(p)].idx[size_t(i)]);
                    quad[i] = points[nIdx];
                    quadUV[2 * i] = uv[2 * nIdx];
                    quadUV[2 * i + 1] = uv[2 * nIdx + 1];
                }
                if (bExtents) RotateTexCoords(nRotation, fan[size_t(p)].n, quadUV);
                AddPolygon(bTemp, fan[size_t(p)].n, quad, quadUV);
            }
        }
    }
    return 0;
}

// Adds the whole section to the back buffer, or to the temporary one when bTemp is set. Returns -1
// for a missing room, a vertex index out of range or a piece texture that does not load, and 0
// otherwise, also when the section has no vertices or an unsupported ceiling shape.
int32_t CFloor::Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) {
    if (m_pnVertex.empty()) {
        DebugLogF("FC %d type %d nVert %d\n", int(nIndex), int(m_nType), int(m_pnVertex.size()));
        return 0;
    }
    m_bZBuf = 0;
    // Three vertices are refused as well, since the ceiling's bound below copies exactly four
    // corners.
    if (m_nType == kSurfaceCeiling && m_pnVertex.size() != 4) {
        AppErrorStr("Wall", __LINE__,
                    "This version doesn't allow ceiling sections with > 4 vertices!");
        return 0;
    }
    if (!pRoom) return -1;
    std::vector<CVector> outline;
    // All indices are checked before anything is changed, so a bad one leaves the temporary buffer
    // and this object's outline as they were.
    for (int32_t n : m_pnVertex) {
        if (n < 0 || size_t(n) >= pRoom->m_pVertices.size()) return -1;
        outline.push_back(pRoom->m_pVertices[size_t(n)]);
    }
    const bool bFloor = m_nType != kSurfaceCeiling;
    if (bFloor)
        for (CVector& v : outline) v.y = 0.0f;

    if (bTemp) ScenePort()->EmptyTemp();
    m_nIndex = nIndex;
    m_pRoom = pRoom;
    SetupMaterial();
    // Outline, extents and polygon range describe the lasting build. A temporary build leaves them
    // alone and is laid out with the extents these fields already hold.
    if (!bTemp) {
        m_pOutline2D.clear();
        m_fMinX = m_fMinY = m_fMinZ = FLT_MAX;
        m_fMaxX = m_fMaxY = m_fMaxZ = -FLT_MAX;
        for (int32_t n : m_pnVertex) {
            const CVector& v = pRoom->m_pVertices[size_t(n)];
            m_pOutline2D.push_back({int32_t(v.x), int32_t(v.z)});
            m_fMinX = std::min(m_fMinX, v.x);
            m_fMinY = std::min(m_fMinY, v.y);
            m_fMinZ = std::min(m_fMinZ, v.z);
            m_fMaxX = std::max(m_fMaxX, v.x);
            m_fMaxY = std::max(m_fMaxY, v.y);
            m_fMaxZ = std::max(m_fMaxZ, v.z);
        }
    }
    // Done before the first marker is added, so a failure leaves no section open in the buffer.
    if (m_bPieceTex && !LoadPieceTexture(bTemp)) return -1;

    // A plain colour needs no grid, so one cell spans the section; a texture or the checker
    // pattern takes the texture's size. Just the tiled mapping uses these values.
    float fCellW = std::fabs(m_fMaxX - m_fMinX), fCellH = std::fabs(m_fMaxZ - m_fMinZ);
    if (m_nTexture >= 0 || m_crColor == -1) {
        fCellW = m_fTexW;
        fCellH = m_fTexH;
    }

    const ESceneBuffer nBuffer = bTemp ? ESceneBuffer::Temp : ESceneBuffer::Back;
    // The markers nest: section, regions if there are any, then bound. They are closed below in
    // the reverse order, with the polygons in between.
    int32_t nFirst = ScenePort()->AddSectionMarker(nBuffer, this, true);
    if (!bTemp) m_nFirstPoly = nFirst;
    const bool bRegions = BeginRegionMarker(nBuffer);
    std::array<CVector, 4> bound;
    if (bFloor)
        bound = {CVector{m_fMinX, 0, m_fMinZ}, CVector{m_fMaxX, 0, m_fMinZ},
                 CVector{m_fMaxX, 0, m_fMaxZ}, CVector{m_fMinX, 0, m_fMaxZ}};
    else
        std::copy(outline.begin(), outline.begin() + 4, bound.begin());
    ScenePort()->BeginBound(nBuffer, bound);

    const int32_t n = int32_t(outline.size());
    // Cuts the outline into a fan from vertex 0, two triangles at a time. Six vertices give
    // 0-1-2-3 and 0-3-4-5; five give 0-1-2-3 and the triangle 0-3-4.
    for (int32_t i = 1; i + 1 < n; i += 2) {
        CVector piece[4] = {outline[0], outline[size_t(i)], outline[size_t(i + 1)]};
        int32_t nPiece = 3;
        if (i + 2 < n) piece[nPiece++] = outline[size_t(i + 2)];
        // The stretched mapping passes the section's far corner, which makes the picture span all
        // pieces together, and takes its cell size from the tile fields. The tiled mapping passes
        // -FLT_MAX to repeat the picture per cell. Other mappings add no polygons.
        if (m_nMapping == kMappingStretched)
            PolygonizeSection(uint32_t(m_nPolyFlags), bTemp, bFloor, nPiece, piece, m_fMinX,
                              m_fMinZ, float(m_dTileU), float(m_dTileV), m_fMaxX, m_fMaxZ);
        else if (m_nMapping == kMappingTiled)
            PolygonizeSection(0, bTemp, bFloor, nPiece, piece, m_fMinX, m_fMinZ, fCellW, fCellH,
                              -FLT_MAX, -FLT_MAX);
    }

    int32_t nBound = ScenePort()->EndBound(nBuffer);
    if (!bTemp) m_nLastPoly = nBound;
    if (bRegions) ScenePort()->EndRegions(nBuffer);
    int32_t nLast = ScenePort()->AddSectionMarker(nBuffer, this, false);
    if (!bTemp) m_nLastPoly = nLast;
    return 0;
}

// Paints the material or colour into a 24-bit picture of the shadow map's size, combines it with
// the map's levels into an 8-bit one and stores that under the piece name. Returns 1 when stored
// and 0 otherwise. The extents must be set beforehand, as a lasting Build does, because the scale
// is derived from them.
int32_t CFloor::CreateTextures(CRoom* pRoom, int32_t nIndex) {
    m_pRoom = pRoom;
    m_nIndex = nIndex;
    int32_t nSmap = ScenePort()->GetTex(m_strSmap, false);
    CTexSlot smap;
    if (nSmap < 0 || !ScenePort()->TexSlot(nSmap, smap) || !smap.m_pPixels) {
        ErrorStr(m_strSmap.c_str(), kStrMissingShadowMap);
        return 0;
    }
    // The map's levels are bytes; any other picture cannot be combined.
    if (smap.m_header.biBitCount != 8 || smap.m_nWidth <= 0 || smap.m_nHeight <= 0) return 0;
    const int32_t w = smap.m_nWidth, h = smap.m_nHeight;
    DIBHandle h24 = DIBCreate(w, h, 24);
    if (!h24) return 0;
    uint8_t* p24 = DIBBits(h24.Lock());
    const size_t nRow24 = size_t(DIBRowBytes(w, 24));
    // Map pixels per world unit: a map 256 wide over a section of 512 gives 0.5.
    double sx = w / std::fabs(double(m_fMaxX) - m_fMinX);
    double sz = h / std::fabs(double(m_fMaxZ) - m_fMinZ);

    const CMaterial* pMaterial =
        pRoom && m_nMaterial >= 0 && size_t(m_nMaterial) < pRoom->m_Materials.size()
            ? pRoom->m_Materials[size_t(m_nMaterial)].get()
            : nullptr;
    const bool bTransp = m_bTransp != 0;
    const uint8_t kr = uint8_t(m_crTransp), kg = uint8_t(m_crTransp >> 8),
                  kb = uint8_t(m_crTransp >> 16);
    // Smoothing mixes neighbouring pixels, and a mixed key colour would no longer match
    // m_crTransp, so a transparent surface uses the copy that is given the key.
    auto stretch = [&](const CDIBRect24& dst, const uint8_t* pSrc, const CDIBRect24& src) {
        if (bTransp)
            DIBStretchCopy24(p24, dst, pSrc, src, kr, kg, kb);
        else
            DIBStretchCopySmooth24(p24, dst, pSrc, src);
    };

    if (!pMaterial || pMaterial->m_strTexture.empty()) {
        if (m_crColor == -1) return 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                Put24(p24 + size_t(y) * nRow24 + size_t(x) * 3, uint8_t(m_crColor),
                      uint8_t(m_crColor >> 8), uint8_t(m_crColor >> 16));
    } else {
        const std::string& strTexture = pMaterial->m_strTexture;
        int32_t nTex = ScenePort()->AccessTex24(strTexture);
        CTexSlot tex;
        bool bHave = nTex >= 0 && ScenePort()->TexSlot(nTex, tex) && tex.m_pPixels &&
                     tex.m_header.biBitCount == 24 && tex.m_nWidth > 0 && tex.m_nHeight > 0;
        if (!bHave) {
            ProblemDlg(kStrMissingTexture, strTexture.c_str(), nullptr, "MissTexNoWarn");
            // The substitute picture passes the same tests as the real one, since making it can
            // fail too.
            nTex = ScenePort()->CreateTextTex(strTexture, 24);
            bHave = nTex >= 0 && ScenePort()->TexSlot(nTex, tex) && tex.m_pPixels &&
                    tex.m_header.biBitCount == 24 && tex.m_nWidth > 0 && tex.m_nHeight > 0;
            if (!bHave) return 0;
        }
        const int32_t tw = tex.m_nWidth, th = tex.m_nHeight;
        if (m_nMapping == kMappingTiled) {
            // One texture pixel covers m_dTileU world units; a tile below one pixel is the image.
            int32_t nTileW = int32_t(std::lround(tw * m_dTileU * sx));
            int32_t nTileH = int32_t(std::lround(th * m_dTileV * sz));
            if (nTileW <= 0) nTileW = w;
            if (nTileH <= 0) nTileH = h;
            for (int32_t y = 0; y < h; y += nTileH) {
                int32_t cy = std::min(nTileH, h - y);
                // A tile cut off at the border takes the same share of the texture, which keeps
                // its scale. With tiles of 100 on a map 256 wide, the third has 56 pixels and
                // reads 64 * 56 / 100 = 35 texture columns. At least one is read, and the 64-bit
                // product cannot overflow.
                int32_t sy = std::max(1, int32_t(int64_t(th) * cy / nTileH));
                for (int32_t x = 0; x < w; x += nTileW) {
                    int32_t cx = std::min(nTileW, w - x);
                    int32_t sxp = std::max(1, int32_t(int64_t(tw) * cx / nTileW));
                    stretch({w, h, x, y, cx, cy}, tex.m_pPixels, {tw, th, 0, 0, sxp, sy});
                }
            }
        } else {
            stretch({w, h, 0, 0, w, h}, tex.m_pPixels, {tw, th, 0, 0, tw, th});
        }
    }

    DIBHandle h8 = DIBCreate(w, h, 8);
    if (!h8) return 0;
    SetDIBPalette(h8);
    uint8_t* p8 = DIBBits(h8.Lock());
    const size_t nRow8 = size_t(DIBRowBytes(w, 8));
    // Both pictures and the shadow map have the same width and height but different row sizes, so
    // each is passed with its own stride. The transparent form also needs the key colour.
    if (bTransp)
        DIB24TransformRGB(p8, nRow8, p24, nRow24, smap.m_pPixels, size_t(smap.m_nStride), w, h,
                          uint32_t(m_crTransp));
    else
        DIB24Transform(p8, nRow8, p24, nRow24, smap.m_pPixels, size_t(smap.m_nStride), w, h);
    DIBFree(h24);
    // The name comes from the room and the surface index, so both must be those of the surface
    // being built.
    int nStored = SpacesPort()->StoreTextureDib(PieceName(pRoom, nIndex), h8, PeerPort()->Visiting());
    DIBFree(h8);
    return nStored ? 1 : 0;
}
