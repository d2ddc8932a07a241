// A wall into scene polygons: straight segments standing on the floor, their tops following the
// vertex heights, the props' rectangles cut out, cut into texture tiles or cells.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/ports/ScenePort.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/RuntimeRand.h"
#include "script/runtime/RuntimeThread.h"

namespace {

// Bits the stretched emitter is handed on top of the material's flags.
constexpr uint32_t kFlagShaded = 0x10000000;
constexpr uint32_t kFlagFShorten = 0x20000000;
constexpr uint32_t kFlagPieceTex = 0x40000000;
// Ends of tiles and corners of the top line closer than this count as reached.
constexpr float kTolerance = 0.001f;

// A point of a wall cell: position along the wall, height, and whether it lies on a sloped top.
struct CCellPoint {
    float s;
    float y;
    bool bLine;
};
using CCellPolygon = std::array<CCellPoint, 4>;

// Strict at both ends: a prop edge lying on the rectangle's border counts as outside. This lets
// the recursion in CutOpenings finish, since a piece ending at a prop's edge is not cut there
// again.
bool Inside(float v, float a, float b) { return a < v && v < b; }

}  // namespace

// Distance along the wall from its first vertex, for a point on the wall's line. A wall running
// almost along z has next to no x share to divide by, so z is used then. From (0, 0) towards (30,
// 40) the direction is (0.6, 0.8), and x = 15 gives 25.
float CWall::PositionOf(float x, float z) const {
    if (std::fabs(m_fDX) < 0.001f) return (z - m_fZ0) / m_fDZ;
    return (x - m_fX0) / m_fDX;
}

// Bit 0x2 wins over 0x1. The first takes m_fSmapW as a width in room units, the second as a share
// of the wall's length: with length 400 and m_fSmapW 0.5, s = 100 gives 0.5. Without either bit
// the whole wall spans 0 to 1.
float CWall::SmapU(float s) const {
    if (m_wSmapFlags & 0x2) return s / m_fSmapW;
    if (m_wSmapFlags & 0x1) return s / (m_fLength * m_fSmapW);
    return s / m_fLength;
}

float CWall::SmapV(float y) const {
    if (m_wSmapFlags & 0x8) return y / m_fSmapH;
    if (m_wSmapFlags & 0x4) return y / (m_fHeight * m_fSmapH);
    return y / m_fHeight;
}

int32_t CWall::CreateTextures(CRoom*, int32_t) { return 1; }

namespace {

// The emitters' shared work on one wall: points of cells, the top-line clip, the polygon record.
class CWallEmitter {
public:
    explicit CWallEmitter(CWall& wall) : m_wall(wall) {}

    // Uses the slope fields that Build sets for the current segment, so it holds only while that
    // segment is being emitted.
    float TopAt(float s) const { return (s - m_wall.m_fS0) * m_wall.m_fSlope + m_wall.m_fY0; }

    // The polygons of the cell [a, b] x [c, d] under a sloped top, handed to fnEmit (1 to 2).
    template <class F>
    void ClipCell(float a, float b, float c, float d, F&& fnEmit) const {
        // Each quad passed here runs from the upper corner on the b side to the upper one on the a
        // side, then back along the bottom.
        auto quad = [&](CCellPoint p0, CCellPoint p1, CCellPoint p2, CCellPoint p3) {
            fnEmit(CCellPolygon{p0, p1, p2, p3}, 4);
        };
        // The fourth slot repeats the third point only to fill the array; the count of 3 keeps it
        // from being used.
        auto tri = [&](CCellPoint p0, CCellPoint p1, CCellPoint p2) {
            fnEmit(CCellPolygon{p0, p1, p2, p2}, 3);
        };
        if (!m_wall.m_bSloped) {
            quad({b, d, false}, {a, d, false}, {a, c, false}, {b, c, false});
            return;
        }
        float slope = m_wall.m_fSlope;
        // Clamped to the cell's top, so an exact comparison with d tells whether the line is at or
        // above that corner.
        float tl = std::min(TopAt(a), d), tr = std::min(TopAt(b), d);
        if (tl == d && tr == d) {
            quad({b, d, false}, {a, d, false}, {a, c, false}, {b, c, false});
        } else if (tl == d) {
            // The line crosses the cell's upper edge at x. In a cell from 0 to 100 both ways, with
            // slope -0.5 and line heights 120 and 70 at the sides, x is 100 - 30 / 0.5 = 40: full
            // height to the left, sloped to the right.
            float x = b - std::fabs((d - tr) / slope);
            // A line through the cell's corner leaves no width on that side.
            if (x - a > kTolerance)
                quad({x, d, true}, {a, d, false}, {a, c, false}, {x, c, false});
            quad({b, tr, true}, {x, d, true}, {x, c, false}, {b, c, false});
        } else if (tr == d) {
            // The rising line: the crossing is measured from a, and the full-height part lies on
            // the b side.
            float x = a + std::fabs((d - tl) / slope);
            if (b - x > kTolerance)
                quad({b, d, false}, {x, d, true}, {x, c, false}, {b, c, false});
            quad({x, d, true}, {a, tl, true}, {a, c, false}, {x, c, false});
        } else {
            bool bLeftUnder = tl <= c + kTolerance;
            bool bRightUnder = tr <= c + kTolerance;
            // The line is no higher than the cell's bottom at either side, so nothing is emitted
            // and the cell adds 0 to the count.
            if (bLeftUnder && bRightUnder) return;
            if (!bLeftUnder && bRightUnder) {
                // The line reaches the cell's bottom at x: with a = 0, c = 0, tl = 50 and slope
                // -1, x is 50.
                float x = a + std::fabs((c - tl) / slope);
                tri({a, tl, true}, {a, c, false}, {x, c, true});
            } else if (bLeftUnder) {
                float x = b - std::fabs((tr - c) / slope);
                tri({b, tr, true}, {b, c, false}, {x, c, true});
            } else {
                quad({b, tr, true}, {a, tl, true}, {a, c, false}, {b, c, false});
            }
        }
    }

    // Clips the cell, gives each corner its coordinates (turned by nRotation) and emits the
    // textured polygons; how many.
    template <class UV>
    int32_t EmitTexturedCell(float a, float b, float c, float d, UV&& uvAt,
                             int32_t nRotation) const {
        int32_t nCount = 0;
        ClipCell(a, b, c, d, [&](const CCellPolygon& cell, int32_t n) {
            float uv[8];
            // Coordinates come from the clipped corners, so a sloped top cuts the picture off
            // instead of squeezing it.
            for (int32_t i = 0; i < n; ++i) {
                auto [u, v] = uvAt(cell[size_t(i)]);
                uv[2 * i] = u;
                uv[2 * i + 1] = v;
            }
            RotateTexCoords(nRotation, n, uv);
            CScenePolygon poly = Polygon(cell, n, uv);
            Emit(poly, true);
            ++nCount;
        });
        return nCount;
    }

    // Fills the corners from positions and heights; uv null for an untextured polygon.
    CScenePolygon Polygon(const CCellPolygon& cell, int32_t n, const float* pUV) const {
        CScenePolygon poly;
        poly.m_nVertices = n;
        for (int32_t i = 0; i < n; ++i) {
            float x = 0.0f, z = 0.0f;
            m_wall.PointAt(cell[size_t(i)].s, x, z);
            poly.m_points[size_t(i)] = CVector{x, cell[size_t(i)].y, z};
            if (pUV) poly.m_uv[size_t(i)] = {pUV[2 * i], pUV[2 * i + 1]};
        }
        poly.m_bHasUV = pUV != nullptr;
        poly.m_nOpacity = 100;
        return poly;
    }

    // Brightness, flags and winding; the polygon's index in the build's buffer.
    int32_t Emit(CScenePolygon& poly, bool bTextured) const {
        // For an untextured polygon the caller sets colour and brightness beforehand, as EmitRect
        // does.
        if (bTextured) {
            poly.m_nFlags = kPolyTextured | (m_wall.m_bFShorten ? kPolyFShorten : 0u) |
                            (m_wall.m_bTransp ? kPolyTransp : 0u) |
                            (m_wall.m_bDistLight ? kPolyDistLight : 0u);
            poly.m_nTexOrColor = m_wall.m_nTexture;
            poly.m_nBrightness = m_wall.m_bShaded && m_wall.m_pRoom
                                     ? m_wall.m_pRoom->CalcBrightness(poly.m_nVertices,
                                                                      poly.m_points.data())
                                     : m_wall.m_nBrightness;
        }
        // Points and coordinates are reversed together, and over the used corners only, so each
        // corner keeps its own pair and a triangle's spare slot stays last.
        if (m_wall.m_nCull < 0) {
            std::reverse(poly.m_points.begin(), poly.m_points.begin() + poly.m_nVertices);
            std::reverse(poly.m_uv.begin(), poly.m_uv.begin() + poly.m_nVertices);
        }
        return ScenePort()->AddPolygon(m_wall.m_nBuildBuffer, poly);
    }

private:
    // A reference, so the emitter sees the wall's current slope and buffer; it must not outlive
    // the wall.
    CWall& m_wall;
};

}  // namespace

// Cuts around the first prop that matches a case below and calls itself on the remaining pieces,
// which are tested against all props again; a rectangle that matches none goes to EmitRect. A prop
// at 100 to 200 across and 50 to 150 up in a 400 by 300 wall leaves 0-200 x 150-300, 200-400 x
// 0-300, 0-100 x 0-150 and 100-200 x 0-50.
int32_t CWall::CutOpenings(float fH0, float fH1, float fV0, float fV1) {
    for (const std::shared_ptr<CProp>& pProp : m_ppProps) {
        if (!pProp) continue;
        float L = pProp->m_fLeft, R = pProp->m_fRight, B = pProp->m_fBottom, T = pProp->m_fTop;
        bool bL = Inside(L, fH0, fH1), bR = Inside(R, fH0, fH1);
        bool bB = Inside(B, fV0, fV1), bT = Inside(T, fV0, fV1);
        struct CPiece {
            float h0, h1, v0, v1;
        };
        auto cut = [&](std::initializer_list<CPiece> pieces) {
            int32_t nSum = 0;
            for (const CPiece& p : pieces) nSum += CutOpenings(p.h0, p.h1, p.v0, p.v1);
            return nSum;
        };
        // All four edges inside must be tested first: the looser test for left and bottom further
        // down would match too and lose the wall to the right and above.
        if (bL && bT && bR && bB)
            return cut({{fH0, R, T, fV1}, {R, fH1, fV0, fV1}, {fH0, L, fV0, T}, {L, R, fV0, B}});
        if (bL && bB && bT && !bR)
            return cut({{fH0, L, fV0, fV1}, {L, fH1, fV0, B}, {L, fH1, T, fV1}});
        if (bL && bB && bR && !bT)
            return cut({{fH0, L, fV0, fV1}, {L, R, fV0, B}, {R, fH1, fV0, fV1}});
        if (bL && bB) return cut({{fH0, L, fV0, fV1}, {L, fH1, fV0, B}});
        // A door standing on the floor comes here: its bottom equals fV0, which Inside does not
        // count. Wall remains to the left, above and to the right.
        if (bR && bT && bL) return cut({{fH0, L, fV0, fV1}, {L, R, T, fV1}, {R, fH1, fV0, fV1}});
        if (bR && bT && bB)
            return cut({{fH0, R, fV0, B}, {fH0, R, T, fV1}, {R, fH1, fV0, fV1}});
        if (bR && bT) return cut({{fH0, R, T, fV1}, {R, fH1, fV0, fV1}});
        if (bR && bB) return cut({{fH0, R, fV0, B}, {R, fH1, fV0, fV1}});
        // The opening spans the full height of this rectangle, so only the sides remain.
        if (fH0 < L && R < fH1 && B <= fV0 && T >= fV1)
            return cut({{fH0, L, fV0, fV1}, {R, fH1, fV0, fV1}});
        // The opening spans the full width, so only the strips above and below remain.
        if (L <= fH0 && R >= fH1 && B > fV0 && T < fV1)
            return cut({{fH0, fH1, T, fV1}, {fH0, fH1, fV0, B}});
    }
    return EmitRect(fH0, fH1, fV0, fV1);
}

// A negative texture means a plain colour, drawn as one polygon without tiles or cells; otherwise
// the mapping picks the emitter, and an unknown mapping emits nothing.
int32_t CWall::EmitRect(float fH0, float fH1, float fV0, float fV1) {
    if (m_nTexture < 0) {
        CWallEmitter emitter(*this);
        float t0 = fV1, t1 = fV1;
        if (m_bSloped) {
            t0 = std::min(emitter.TopAt(fH0), fV1);
            t1 = std::min(emitter.TopAt(fH1), fV1);
        }
        CCellPolygon cell{{{fH1, t1, false}, {fH0, t0, false}, {fH0, fV0, false}, {fH1, fV0, false}}};
        CScenePolygon poly = emitter.Polygon(cell, 4, nullptr);
        poly.m_nTexOrColor = m_crColor;
        poly.m_nBrightness = m_nBrightness;
        emitter.Emit(poly, false);
        return 1;
    }
    if (m_nMapping == kMappingTiled) return EmitTiled(fH0, fH1, fV0, fV1, m_fTexW, m_fTexH);
    if (m_nMapping == kMappingStretched) {
        uint32_t nFlags = uint32_t(m_nPolyFlags) | (m_bShaded ? kFlagShaded : 0u) |
                          (m_bFShorten ? kFlagFShorten : 0u) | (m_bPieceTex ? kFlagPieceTex : 0u);
        return EmitStretched(fH0, fH1, fV0, fV1, int32_t(m_dTileU), int32_t(m_dTileV), m_nTexture,
                             m_fLength, m_fHeight, nFlags);
    }
    return 0;
}

// Tile borders lie at multiples of the tile size from the wall's start, not from the rectangle's
// edge, so the pattern runs on across the pieces CutOpenings leaves. With tiles of 100, a
// rectangle from 150 to 320 gives columns 150-200, 200-300 and 300-320, with u from 0.5 to 1, 0 to
// 1 and 0 to 0.2 before mirroring.
int32_t CWall::EmitTiled(float fH0, float fH1, float fV0, float fV1, float fTileW, float fTileH) {
    // A tile without size would never advance: the rectangle is one tile then.
    double tw = fTileW > 0.0f ? fTileW : std::max(double(fH1), 1.0);
    double th = fTileH > 0.0f ? fTileH : std::max(double(fV1), 1.0);
    bool bMirror = !(m_bZBuf && m_nCull >= 0);
    CWallEmitter emitter(*this);
    // The share of a tile at which v ends: 320 with tiles of 100 gives 0.2, while 300 gives 1, a
    // full tile, instead of 0.
    auto endOf = [](double v, double tile) {
        double e = std::fmod(v, tile) / tile;
        return e == 0.0 ? 1.0 : e;
    };
    double lastColumn = tw * std::floor(fH1 / tw), uLast = endOf(fH1, tw);
    double lastRow = th * std::floor(fV1 / th), vLast = endOf(fV1, th);
    int32_t nCount = 0;
    double left = fH0, uStart = std::fmod(double(fH0), tw) / tw;
    while (fH1 > left + kTolerance) {
        double uEnd = left + kTolerance >= lastColumn ? uLast : 1.0;
        double right = left + tw * (uEnd - uStart);
        if (right <= left) right = fH1;  // rounding must not stall the walk
        double bottom = fV0, vStart = std::fmod(double(fV0), th) / th;
        while (fV1 > bottom + kTolerance) {
            double vEnd = bottom + kTolerance >= lastRow ? vLast : 1.0;
            double top = bottom + th * (vEnd - vStart);
            if (top <= bottom) top = fV1;
            // Measured from the tile's start, so a corner moved by the slope clip gets its
            // proportional share: with left 200, uStart 0 and tiles of 100, position 250 gives
            // 0.5.
            auto uvAt = [&](const CCellPoint& p) {
                float u = float(uStart + (p.s - left) / tw);
                float v = float(vStart + (p.y - bottom) / th);
                return std::array<float, 2>{bMirror ? 1.0f - u : u, v};
            };
            nCount += emitter.EmitTexturedCell(float(left), float(right), float(bottom),
                                               float(top), uvAt, 0);
            bottom = top;
            // Only the first tile of a column can start part-way; the following ones begin on a
            // border.
            vStart = 0.0;
        }
        left = right;
        uStart = 0.0;
    }
    return nCount;
}

int32_t CWall::EmitStretched(float fH0, float fH1, float fV0, float fV1, int32_t nCellW,
                             int32_t nCellH, int32_t, float fLength, float fHeight,
                             uint32_t nFlags) {
    // A cell is no larger than the rectangle's rounded size. A rectangle 0.4 wide rounds to 0,
    // which the checks below replace with its real width.
    double cw = std::min<double>(nCellW, std::round(double(fH1) - fH0));
    double ch = std::min<double>(nCellH, std::round(double(fV1) - fV0));
    // A cell without size would never advance: the rest of the rectangle is one cell then.
    if (cw <= 0.0) cw = std::max(double(fH1) - fH0, double(kTolerance));
    if (ch <= 0.0) ch = std::max(double(fV1) - fV0, double(kTolerance));
    bool bPiece = (nFlags & kFlagPieceTex) != 0;
    bool bMirror = m_bZBuf && m_nCull > 0;
    // Whole units, and at least 1 because uvAt divides by it.
    double length = std::max(std::trunc(double(fLength)), 1.0);
    double height = std::max(std::trunc(double(fHeight)), 1.0);
    // Bits 9 and 10 hold the number of quarter turns, 0 to 3, for RotateTexCoords.
    int32_t nRotation = int32_t(nFlags >> 9 & 3);
    CWallEmitter emitter(*this);
    // u falls as the position grows: on a wall of length 400, s = 100 gives 0.75, or 0.25 when
    // mirrored.
    auto uvAt = [&](const CCellPoint& p) {
        double u = bPiece ? 1.0 - SmapU(p.s) : 1.0 - p.s / length;
        double v = bPiece ? SmapV(p.y) : p.y / height;
        // The truncated length can push the far end out of range: a wall of 400.5 divided by 400
        // gives u slightly below 0.
        u = std::clamp(u, 0.0, 1.0);
        v = std::clamp(v, 0.0, 1.0);
        if (bMirror) u = 1.0 - u;
        if (p.bLine && std::fabs(u) < kTolerance) u = 0.0;
        return std::array<float, 2>{float(u), float(v)};
    };
    int32_t nCount = 0;
    for (double a = fH0; a + kTolerance < fH1; a += cw) {
        // The last cell is cut at the rectangle's end, and a remainder within kTolerance joins the
        // cell before it. Cells of 64 over a width of 150 give 0-64, 64-128 and 128-150.
        double b = a + cw + kTolerance >= fH1 ? double(fH1) : a + cw;
        for (double c = fV0; c + kTolerance < fV1; c += ch) {
            double d = c + ch + kTolerance >= fV1 ? double(fV1) : c + ch;
            nCount += emitter.EmitTexturedCell(float(a), float(b), float(c), float(d), uvAt,
                                               nRotation);
        }
    }
    return nCount;
}

// Opens a section, measures the wall, prepares its material, emits each segment and closes the
// section; 0 when done, -1 when given up. A temporary build skips the measuring and relies on the
// origin, direction, length and height stored by an earlier permanent one.
int32_t CWall::Build(int32_t bTemp, CRoom* pRoom, int32_t nIndex) {
    if (bTemp) ScenePort()->EmptyTemp();
    // No marker is open yet, so a plain return is enough; later failures go through abandon.
    if (m_pnVertex.empty() || !pRoom) return -1;
    // Kept in the wall because the emitter takes the target buffer from there.
    m_nBuildBuffer = bTemp ? ESceneBuffer::Temp : m_bZBuf ? ESceneBuffer::Fore : ESceneBuffer::Back;
    const ESceneBuffer nBuffer = m_nBuildBuffer;
    int32_t nFirst = ScenePort()->AddSectionMarker(nBuffer, this, true);
    // Only a permanent build records its polygon range, so a temporary one leaves the stored range
    // intact.
    if (!bTemp) m_nFirstPoly = nFirst;
    if (m_bZBuf) ScenePort()->AddCullMarker(nBuffer, m_nCull != 0);
    // An abandoned build still closes its section, so the scene's markers stay paired.
    auto abandon = [&] {
        ScenePort()->AddSectionMarker(nBuffer, this, false);
        return -1;
    };
    m_nIndex = nIndex;
    m_pRoom = pRoom;

    std::vector<CVector> base;
    for (int32_t n : m_pnVertex) {
        if (n < 0 || size_t(n) >= pRoom->m_pVertices.size()) return abandon();
        base.push_back(pRoom->m_pVertices[size_t(n)]);
    }
    if (!bTemp) {
        m_fX0 = base.front().x;
        m_fZ0 = base.front().z;
        m_fX1 = base.back().x;
        m_fZ1 = base.back().z;
        double dx = double(m_fX1) - m_fX0, dz = double(m_fZ1) - m_fZ0;
        double length = std::sqrt(dx * dx + dz * dz);
        // The direction is divided by this length. A chain of vertices that ends where it began is
        // given up here too.
        if (length < 0.001) return abandon();
        m_fLength = float(length);
        m_fDX = float(dx / length);
        m_fDZ = float(dz / length);
        // Points from the last vertex to the first, opposite to m_fDX and m_fDZ.
        m_vDir = CVector{m_fX0 - m_fX1, 0.0f, m_fZ0 - m_fZ1};
        m_vDir.Normalize();
        CalcNormal(m_vNormal);
        float fTop = 0.0f;
        for (const CVector& v : base) fTop = std::max(fTop, v.y);
        // The height divides texture coordinates, so it must not be 0 when no vertex rises above
        // the floor.
        m_fHeight = fTop > 0.0f ? fTop : 300.0f;
    }

    SetupMaterial();
    if (m_nTexture < 0 && m_crColor == -1) {
        // A checker wall shows one of the two colours, drawn once for the whole build.
        int32_t nPick = RuntimeRand(CurrentRuntimeThread()) & 1;
        m_crColor = BuildCheckerColour(nPick);
    }
    if (m_bPieceTex && !LoadPieceTexture(bTemp)) return abandon();

    const bool bRegions = BeginRegionMarker(nBuffer);

    for (size_t k = 0; k + 1 < base.size(); ++k) {
        const CVector& p0 = base[k];
        const CVector& p1 = base[k + 1];
        // Both positions count from the wall's first vertex, so textures continue from one segment
        // to the next.
        float s0 = PositionOf(p0.x, p0.z), s1 = PositionOf(p1.x, p1.z);
        float y0 = p0.y, y1 = p1.y;
        // The rectangle reaches the higher end and is clipped to the slope later. Heights of 300
        // and 200 over a length of 400 give a top of 300 and a slope of -0.25.
        float fTop = std::max(y0, y1);
        ScenePort()->BeginBound(nBuffer,
                                {p0, p1, CVector{p1.x, 0.0f, p1.z}, CVector{p0.x, 0.0f, p0.z}});
        m_bSloped = y0 != y1 ? 1 : 0;
        if (m_bSloped) {
            m_fS0 = s0;
            m_fS1 = s1;
            m_fY0 = y0;
            m_fY1 = y1;
            m_fSlope = s1 != s0 ? (y1 - y0) / (s1 - s0) : 0.0f;
        }
        // Two vertices at one place have no slope and nothing to show.
        if (std::fabs(s1 - s0) >= kTolerance) CutOpenings(s0, s1, 0.0f, fTop);
        // Props belong to the whole wall, so they are inserted once, within the first segment's
        // bound.
        if (k == 0)
            for (const std::shared_ptr<CProp>& pProp : m_ppProps)
                if (pProp) pProp->Insert(*this, nBuffer, !m_bZBuf);
        ScenePort()->EndBound(nBuffer);
    }
    if (bRegions) ScenePort()->EndRegions(nBuffer);
    int32_t nLast = ScenePort()->AddSectionMarker(nBuffer, this, false);
    if (!bTemp) m_nLastPoly = nLast;
    return 0;
}

// Quarter turns within the unit square; both values are read before either is written. (0.2, 0.3)
// becomes (0.3, 0.8) for 1, (0.8, 0.7) for 2 and (0.7, 0.2) for 3.
void RotateTexCoords(int32_t nRotation, int32_t n, float* pUV) {
    for (int32_t i = 0; i < n; ++i) {
        float u = pUV[2 * i], v = pUV[2 * i + 1];
        switch (nRotation & 3) {
        case 1: pUV[2 * i] = v, pUV[2 * i + 1] = 1.0f - u; break;
        case 2: pUV[2 * i] = 1.0f - u, pUV[2 * i + 1] = 1.0f - v; break;
        case 3: pUV[2 * i] = 1.0f - v, pUV[2 * i + 1] = u; break;
        default: break;
        }
    }
}
