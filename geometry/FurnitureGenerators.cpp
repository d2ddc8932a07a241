/*
 * Generates the vertex and polygon tables of staircases and shelf units from small descriptions,
 * and converts those descriptions to and from a fixed little-endian byte layout. A caller first
 * asks a count function for the table sizes, then passes tables of exactly those sizes to the
 * matching builder, which fills them from index 0 through CTableWriter. The count and build
 * functions describe the same geometry twice, so a vertex or polygon added to one must be added to
 * the other, or the size check and the closing assert no longer agree. For staircases the count
 * also fits the step height to a whole number of steps. Both directions of the byte conversion run
 * through one DescFields function per description, which keeps reading and writing in the same
 * field order.
 */
#include "geometry/FurnitureGenerators.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/math/Numeric.h"
#include "geometry/NumericHelpers.h"

namespace {

// Writes vertices and polygons from index 0 of the caller's tables.
class CTableWriter {
public:
    CTableWriter(std::span<CVector> vertices, std::span<CPRPolygon> polygons)
        : m_vertices(vertices), m_polygons(polygons) {}

    // The index answered is what the polygons refer to, so the order of the Vertex calls is part
    // of each builder's layout. The bound is checked by the assert alone; the builders compare the
    // table sizes with the counts beforehand.
    int32_t Vertex(double x, double y, double z) {
        assert(m_nVertices < m_vertices.size());
        m_vertices[m_nVertices] = MakeVector(x, y, z);
        return int32_t(m_nVertices++);
    }
    // Generated polygons have no colour and no texture coordinates unless set afterwards.
    CPRPolygon& Polygon(int32_t nCull, int32_t nMaterial, int32_t a, int32_t b, int32_t c,
                        int32_t d) {
        assert(m_nPolygons < m_polygons.size());
        CPRPolygon& poly = m_polygons[m_nPolygons++];
        poly = CPRPolygon{};
        poly.m_nCull = nCull;
        poly.m_nMaterial = nMaterial;
        poly.m_nVertex = {a, b, c, d};
        poly.m_bTransparent = 0;
        poly.m_crColor = 0;
        return poly;
    }
    // True once both tables are used up exactly, which shows that the counts and the builder
    // agree.
    bool Full() const {
        return m_nVertices == m_vertices.size() && m_nPolygons == m_polygons.size();
    }

private:
    std::span<CVector> m_vertices;
    std::span<CPRPolygon> m_polygons;
    size_t m_nVertices = 0;
    size_t m_nPolygons = 0;
};

// ---- staircases -------------------------------------------------------------------------

// Staircase polygons are drawn from one side.
constexpr int32_t kOneSided = 1;
constexpr int32_t kTwoSided = 0;

struct CCounts {
    int64_t m_nVertices = 0;
    int64_t m_nPolygons = 0;
};

// Must mirror BuildSteps call for call. For example, 3 straight steps with FST_RIGHT and FST_BACK
// give 18 + 6 + 1 = 25 vertices and 6 + 3 + 1 = 10 polygons: the back panel shares the side
// panel's last base vertex on one side and needs its own on the other. Blocks ignore the side and
// back flags.
CCounts StaircaseCounts(uint32_t nFlags, int64_t s) {
    if (s <= 0) return {};
    if (nFlags & FST_BLOCKS) return {8 * s, 6 * s};
    CCounts counts{6 * s, 2 * s};
    for (uint32_t nSide : {FST_RIGHT, FST_LEFT}) {
        if (nFlags & nSide) {
            counts.m_nVertices += 2 * s;
            counts.m_nPolygons += s;
        } else if (nFlags & FST_BACK) {
            counts.m_nVertices += 1;  // the back panel's own base vertex on that side
        }
    }
    if (nFlags & FST_BACK) counts.m_nPolygons += 1;
    return counts;
}

// The ground-plane ends of one edge a step starts or ends on.
struct CStepEdge {
    double lx = 0, lz = 0;  // left end
    double rx = 0, rz = 0;  // right end
};

// Straight: both ends move by an equal share of their side per step. Computed from the step
// number, not summed, so that the last edge is the top edge exactly.
std::vector<CStepEdge> StraightEdges(const CStaircaseDesc& desc, int32_t s) {
    const CVector &lb = desc.m_vLeftBottom, &rb = desc.m_vRightBottom;
    const CVector &lt = desc.m_vLeftTop, &rt = desc.m_vRightTop;
    std::vector<CStepEdge> edges(size_t(s) + 1);
    for (int32_t k = 0; k <= s; ++k) {
        // With s = 0 this is 0 / 0 and the single edge is NaN; BuildSteps then makes neither a
        // step nor a back panel, so it never reads that edge.
        double f = double(k) / s;
        edges[size_t(k)] = {lb.x + f * (double(lt.x) - lb.x), lb.z + f * (double(lt.z) - lb.z),
                            rb.x + f * (double(rt.x) - rb.x), rb.z + f * (double(rt.z) - rb.z)};
    }
    return edges;
}

CGridPoint Truncated(const CVector& v) { return {TruncFloat(v.x), TruncFloat(v.z)}; }

// Curved: the intermediate edges interpolate the truncated bottom edge into the truncated top
// edge; the bottom and top edges themselves keep the description's values.
std::vector<CStepEdge> CurvedEdges(const CStaircaseDesc& desc, int32_t s) {
    // Room for the 45 edges between the bottom and top of 46 steps. CountStaircasePolys refuses a
    // curved staircase with more steps before this is reached, and that limit must stay tied to
    // this size.
    constexpr size_t kTable = size_t(kMaxCurvedSteps - 1);
    std::array<CGridPoint, kTable> left{};
    std::array<CGridPoint, kTable> right{};
    InterpolateSegments(Truncated(desc.m_vLeftBottom), Truncated(desc.m_vRightBottom),
                        Truncated(desc.m_vLeftTop), Truncated(desc.m_vRightTop), s, left, right);
    std::vector<CStepEdge> edges(size_t(s) + 1);
    edges.front() = {desc.m_vLeftBottom.x, desc.m_vLeftBottom.z, desc.m_vRightBottom.x,
                     desc.m_vRightBottom.z};
    edges.back() = {desc.m_vLeftTop.x, desc.m_vLeftTop.z, desc.m_vRightTop.x, desc.m_vRightTop.z};
    for (int32_t k = 1; k < s; ++k) {
        // The tables hold only the edges in between, so entry 0 belongs to edge 1, the far edge of
        // the first step.
        const CGridPoint &l = left[size_t(k - 1)], &r = right[size_t(k - 1)];
        edges[size_t(k)] = {double(l.x), double(l.z), double(r.x), double(r.z)};
    }
    return edges;
}

// The integer length of a side edge between truncated corners; lengths whose square passes 32
// bits (sides beyond 65535 units) take the root of the 128-bit square.
double IntegerLength(const CGridPoint& a, const CGridPoint& b) {
    // Widened to 64 bits before the subtraction, since the difference of two 32-bit coordinates
    // may not fit in 32 bits.
    auto dx = uint64_t(std::llabs(int64_t(b.x) - a.x));
    auto dz = uint64_t(std::llabs(int64_t(b.z) - a.z));
    using U128 = unsigned __int128;
    const U128 nSquare = U128(dx) * dx + U128(dz) * dz;
    if (nSquare <= UINT32_MAX) return IntSqrt(uint32_t(nSquare));
    // The floating root can be off by rounding, so the two loops step it to the largest integer
    // whose square does not pass nSquare. For dx = 70000 and dz = 0 the square is 4900000000,
    // beyond 32 bits, and the root is 70000.
    auto nRoot = U128(std::sqrt(static_cast<long double>(nSquare)));
    while (nRoot * nRoot > nSquare) --nRoot;
    while ((nRoot + 1) * (nRoot + 1) <= nSquare) ++nRoot;
    return double(nRoot);
}

// u along a curved side: the ground distance from the side's bottom corner to a point over
// the side's length; a side without length keeps u at 0.
double SideU(const CGridPoint& bottom, double fLength, double x, double z) {
    if (fLength <= 0) return 0.0;
    // The division is by the integer length, so the last u need not be exactly 1: a side running
    // 10 units in x and 10 in z has length 14, and its top corner gets 14.14 / 14, about 1.01.
    return std::hypot(x - bottom.x, z - bottom.z) / fLength;
}

void SetPanelUV(CPRPolygon& poly, double uPrev, double u, double v) {
    // Given in the polygon's corner order: the first two corners lie on the base at v = 0 and the
    // last two at height v, so a panel's vertices must be listed base first.
    poly.m_uv = {CPRTexCoord{float(uPrev), 0.0f}, CPRTexCoord{float(u), 0.0f},
                 CPRTexCoord{float(u), float(v)}, CPRTexCoord{float(uPrev), float(v)}};
}

// Expects the step count and the fitted height of the same description, and tables sized by
// StaircaseCounts for the same flags. Steps share no vertices with each other; each adds its own,
// which keeps the counts a plain multiple of s.
void BuildSteps(const CStaircaseDesc& desc, int32_t s, double h, CTableWriter& out) {
    const uint32_t nFlags = desc.m_nFlags;
    const bool bCurved = nFlags & FST_CURVED;
    const std::vector<CStepEdge> edges = bCurved ? CurvedEdges(desc, s) : StraightEdges(desc, s);
    const double y0 = desc.m_vLeftBottom.y;
    const double fHeight = double(desc.m_vLeftTop.y) - y0;
    const int32_t nSide = desc.m_nSideMaterial, nRiser = desc.m_nRiserMaterial,
                  nTread = desc.m_nTreadMaterial;

    // The side flags swap meaning between the forms: straight FST_RIGHT and curved FST_LEFT
    // both build the panel under the left edge.
    const bool bLeftPanel = nFlags & (bCurved ? FST_LEFT : FST_RIGHT);
    const bool bRightPanel = nFlags & (bCurved ? FST_RIGHT : FST_LEFT);
    // Texture coordinates exist only on curved side panels; on a straight staircase FST_STRETCH
    // has no effect.
    const bool bStretch = bCurved && (nFlags & FST_STRETCH);
    const CGridPoint leftBottom = Truncated(desc.m_vLeftBottom);
    const CGridPoint rightBottom = Truncated(desc.m_vRightBottom);
    const double fLeftLength = IntegerLength(leftBottom, Truncated(desc.m_vLeftTop));
    const double fRightLength = IntegerLength(rightBottom, Truncated(desc.m_vRightTop));
    double uLeftPrev = 0, uRightPrev = 0;

    // What the back panel needs of the last step: the upper corners at the top and, where a
    // side panel was built, its upper base vertex.
    int32_t nTopLeft = -1, nTopRight = -1, nBaseLeft = -1, nBaseRight = -1;
    for (int32_t k = 0; k < s; ++k) {
        const CStepEdge &lo = edges[size_t(k)], &up = edges[size_t(k) + 1];
        // Both heights come from the step number, so rounding does not build up, and the top of
        // step k is the same product as the bottom of step k + 1, which makes them meet exactly.
        const double y = y0 + k * h, yh = y0 + (k + 1) * h;
        if (nFlags & FST_BLOCKS) {
            // Eight corners per block: v0 to v0 + 3 on the near edge and v0 + 4 to v0 + 7 on the
            // far edge, each as lower left, lower right, upper right, upper left. The face table
            // below relies on this order; in step 2, v0 is 16 and the tread is 19, 23, 22, 18.
            int32_t v0 = out.Vertex(lo.lx, y, lo.lz);
            out.Vertex(lo.rx, y, lo.rz);
            out.Vertex(lo.rx, yh, lo.rz);
            out.Vertex(lo.lx, yh, lo.lz);
            out.Vertex(up.lx, y, up.lz);
            out.Vertex(up.rx, y, up.rz);
            out.Vertex(up.rx, yh, up.rz);
            out.Vertex(up.lx, yh, up.lz);
            struct Face {
                int a, b, c, d;
                int32_t nMaterial;
            };
            for (auto [a, b, c, d, nMaterial] : {Face{0, 3, 2, 1, nRiser}, {3, 7, 6, 2, nTread},
                                                 {5, 6, 7, 4, nSide}, {1, 2, 6, 5, nSide},
                                                 {4, 7, 3, 0, nSide}, {0, 1, 5, 4, nSide}})
                out.Polygon(kOneSided, nMaterial, v0 + a, v0 + b, v0 + c, v0 + d);
            continue;
        }
        // P0 to P3 are the riser, going round from the lower left; with the two vertices after
        // them, P3 and P2 also bound the tread.
        int32_t p0 = out.Vertex(lo.lx, y, lo.lz);
        int32_t p1 = out.Vertex(lo.rx, y, lo.rz);
        int32_t p2 = out.Vertex(lo.rx, yh, lo.rz);
        int32_t p3 = out.Vertex(lo.lx, yh, lo.lz);
        // Straight: P4 = R', P5 = L'; curved: P4 = upper left, P5 = upper right.
        int32_t p4 = bCurved ? out.Vertex(up.lx, yh, up.lz) : out.Vertex(up.rx, yh, up.rz);
        int32_t p5 = bCurved ? out.Vertex(up.rx, yh, up.rz) : out.Vertex(up.lx, yh, up.lz);
        int32_t nLeftLow = -1, nLeftUp = -1, nRightLow = -1, nRightUp = -1;
        // A side panel is built as one strip per step, from the staircase's base y0 up to this
        // step's tread, so its lower corners are at y0 and not at y.
        if (bLeftPanel) {
            nLeftLow = out.Vertex(lo.lx, y0, lo.lz);
            nLeftUp = out.Vertex(up.lx, y0, up.lz);
        }
        if (bRightPanel) {
            nRightLow = out.Vertex(lo.rx, y0, lo.rz);
            nRightUp = out.Vertex(up.rx, y0, up.rz);
        }
        out.Polygon(kOneSided, nRiser, p0, p3, p2, p1);
        // The swap of P4 and P5 between the forms is undone here, so the back panel can use left
        // and right directly. The four values are overwritten at each step and the last step's
        // remain.
        nTopLeft = bCurved ? p4 : p5;
        nTopRight = bCurved ? p5 : p4;
        nBaseLeft = nLeftUp;
        nBaseRight = nRightUp;
        if (!bCurved) {
            out.Polygon(kOneSided, nTread, p3, p5, p4, p2);
            if (bLeftPanel) out.Polygon(kOneSided, nSide, nLeftUp, p5, p3, nLeftLow);
            if (bRightPanel) out.Polygon(kOneSided, nSide, nRightLow, p2, p4, nRightUp);
            continue;
        }
        out.Polygon(kOneSided, nTread, p3, p4, p5, p2);
        const double v = fHeight > 0 ? (yh - y0) / fHeight : 0.0;
        // The curved form adds the right panel's polygon before the left one, the reverse of the
        // straight form, though the base vertices are made left first in both.
        if (bRightPanel) {
            CPRPolygon& poly = out.Polygon(kOneSided, nSide, nRightUp, nRightLow, p2, p5);
            double u = SideU(rightBottom, fRightLength, up.rx, up.rz);
            if (bStretch) SetPanelUV(poly, uRightPrev, u, v);
            // Carried to the next step, whose strip begins at the u where this one ends.
            uRightPrev = u;
        }
        if (bLeftPanel) {
            CPRPolygon& poly = out.Polygon(kOneSided, nSide, nLeftLow, nLeftUp, p4, p3);
            double u = SideU(leftBottom, fLeftLength, up.lx, up.lz);
            if (bStretch) SetPanelUV(poly, uLeftPrev, u, v);
            uLeftPrev = u;
        }
    }
    // Blocks have their own back faces, and without steps there is no top edge to hang a panel
    // from.
    if ((nFlags & FST_BLOCKS) || !(nFlags & FST_BACK) || s == 0) return;
    const CStepEdge& top = edges.back();
    // Still -1 when no side panel was built on that side; this is the single extra vertex per side
    // that StaircaseCounts adds for the back panel.
    if (nBaseLeft < 0) nBaseLeft = out.Vertex(top.lx, y0, top.lz);
    if (nBaseRight < 0) nBaseRight = out.Vertex(top.rx, y0, top.rz);
    out.Polygon(kOneSided, nTread, nBaseLeft, nBaseRight, nTopRight, nTopLeft);
}

// ---- stored forms ------------------------------------------------------------------------

// A cursor over a description's bytes, for both directions.
template <class Byte>
class CByteCursor {
public:
    explicit CByteCursor(std::span<Byte> bytes) : m_bytes(bytes) {}

    void Field(uint32_t& n) { Word(n); }
    // Goes through an unsigned copy in both directions: when writing, Word reads w and n gets its
    // own value back; when reading, Word replaces w.
    void Field(int32_t& n) {
        uint32_t w = uint32_t(n);
        Word(w);
        n = int32_t(w);
    }
    // Passes the bit pattern, so the value survives exactly. A NaN or infinity only sets the flag
    // and the cursor moves on; DescFromBytes asks once at the end.
    void Field(float& f) {
        uint32_t w = std::bit_cast<uint32_t>(f);
        Word(w);
        f = std::bit_cast<float>(w);
        if (!std::isfinite(f)) m_bFinite = false;
    }
    void Field(CVector& v) {
        Field(v.x);
        Field(v.y);
        Field(v.z);
    }
    size_t Offset() const { return m_nAt; }
    // Whether every number passed was finite.
    bool Finite() const { return m_bFinite; }

private:
    // The direction is chosen at compile time: const bytes are read, others written. Shifts make
    // the layout little-endian on every machine, so 0x01020304 is stored as 04 03 02 01. The
    // position is not checked here; the caller must supply the whole description.
    void Word(uint32_t& w) {
        if constexpr (std::is_const_v<Byte>) {
            w = 0;
            for (int i = 0; i < 4; ++i) w |= uint32_t(m_bytes[m_nAt + size_t(i)]) << (8 * i);
        } else {
            for (int i = 0; i < 4; ++i) m_bytes[m_nAt + size_t(i)] = uint8_t(w >> (8 * i));
        }
        m_nAt += 4;
    }
    std::span<Byte> m_bytes;
    size_t m_nAt = 0;
    bool m_bFinite = true;
};

// Each layout once; on writing the description is copied first, so the fields can be passed
// by reference in both directions.
template <class Cursor>
void DescFields(Cursor& c, CStaircaseDesc& d) {
    c.Field(d.m_nFlags);
    c.Field(d.m_nSideMaterial);
    c.Field(d.m_nRiserMaterial);
    c.Field(d.m_nTreadMaterial);
    c.Field(d.m_vLeftBottom);
    c.Field(d.m_vRightBottom);
    c.Field(d.m_vLeftTop);
    c.Field(d.m_vRightTop);
    c.Field(d.m_fStepHeight);
    c.Field(d.m_fStepDepth);
    // Four words, four vectors of three floats and two floats: 16 + 48 + 8 = 72. A field added to
    // the layout must change the constant too.
    assert(c.Offset() == size_t(kStaircaseDescBytes));
}

template <class Cursor>
void DescFields(Cursor& c, CShelvesDesc& d) {
    c.Field(d.m_nFlags);
    c.Field(d.m_nCabinetMaterial);
    c.Field(d.m_nBoardMaterial);
    c.Field(d.m_nBackMaterial);
    c.Field(d.m_fWidth);
    c.Field(d.m_fHeight);
    c.Field(d.m_fDepth);
    c.Field(d.m_fCabinetThickness);
    c.Field(d.m_fBoardThickness);
    c.Field(d.m_nBoards);
    // All ten distances are stored whatever m_nBoards says, which keeps the size fixed at 16 + 20
    // + 4 + 40 = 80 bytes.
    for (float& f : d.m_afBoardDistance) c.Field(f);
    assert(c.Offset() == size_t(kShelvesDescBytes));
}

template <int N, class Desc>
std::array<uint8_t, N> DescBytes(const Desc& desc) {
    std::array<uint8_t, N> bytes{};
    Desc copy = desc;
    CByteCursor<uint8_t> cursor(bytes);
    DescFields(cursor, copy);
    return bytes;
}

template <class Desc, int N>
std::optional<Desc> DescFromBytes(std::span<const uint8_t> bytes) {
    // Has to come first, because the cursor does not check its position against the end of the
    // bytes.
    if (bytes.size() != size_t(N)) return std::nullopt;
    Desc desc;
    CByteCursor<const uint8_t> cursor(bytes);
    DescFields(cursor, desc);
    // The bytes stay stored as they are; only a description of finite numbers is built from.
    if (!cursor.Finite()) return std::nullopt;
    return desc;
}

}  // namespace

void InitStaircaseDesc(CStaircaseDesc& desc) { desc = CStaircaseDesc{}; }

// The arguments are side, tread, riser while the record holds the riser before the tread; all are
// int32_t, so the compiler does not notice a swap.
void SetStaircaseMaterials(CStaircaseDesc& desc, int32_t nSide, int32_t nTread, int32_t nRiser) {
    desc.m_nSideMaterial = nSide;
    desc.m_nRiserMaterial = nRiser;
    desc.m_nTreadMaterial = nTread;
}

// Truncates the number of steps and then stretches the step to fill the height: a height of 270
// with a step of 50 gives q = 5.4, so 5 steps of 54.
std::optional<CStaircaseSteps> FitStaircaseSteps(const CStaircaseDesc& desc) {
    const float h = desc.m_fStepHeight;
    // The negated comparison also refuses NaN.
    if (!(h > 0.0f) || !std::isfinite(h)) return std::nullopt;
    const double fHeight = double(desc.m_vLeftTop.y) - double(desc.m_vLeftBottom.y);
    if (!std::isfinite(fHeight)) return std::nullopt;
    // The range test that follows must precede the conversion to int32_t, since a tiny step height
    // can make q far larger than an int32_t holds.
    const double q = fHeight / h;
    // Each step is at least two polygons, so more steps could never be stored.
    if (!(q < double(kMaxGeneratedPolygons) + 1)) return std::nullopt;
    // Also takes a top that lies below the bottom, where q is negative.
    if (q < 1.0) return CStaircaseSteps{0, h};
    const auto s = int32_t(q);
    return CStaircaseSteps{s, float(fHeight / s)};
}

int32_t CountStaircasePolys(CStaircaseDesc& desc, int32_t& nVertices) {
    nVertices = 0;
    std::optional<CStaircaseSteps> steps = FitStaircaseSteps(desc);
    if (!steps) return kGeneratorRefused;
    if ((desc.m_nFlags & FST_CURVED) && steps->m_nSteps > kMaxCurvedSteps) return kGeneratorRefused;
    CCounts counts = StaircaseCounts(desc.m_nFlags, steps->m_nSteps);
    // Two polygons a step allow 49999 plain steps, while six a block allow only 16666.
    if (counts.m_nPolygons > kMaxGeneratedPolygons) return kGeneratorRefused;
    // Written only after the last refusal, so a refused description keeps its own step height.
    desc.m_fStepHeight = steps->m_fStepHeight;
    nVertices = int32_t(counts.m_nVertices);
    return int32_t(counts.m_nPolygons);
}

bool BuildStaircase(CStaircaseDesc& desc, std::span<CVector> vertices,
                    std::span<CPRPolygon> polygons) {
    // The steps are counted before the fit: the fitted height divides the height into s steps
    // only up to rounding, and counting again could find s - 1.
    const int32_t s = FitStaircaseSteps(desc).value_or(CStaircaseSteps{}).m_nSteps;
    // The fit goes into a copy, and the caller's description takes it over only once the table
    // sizes have matched.
    CStaircaseDesc fitted = desc;
    int32_t nVertices = 0;
    int32_t nPolygons = CountStaircasePolys(fitted, nVertices);
    if (nPolygons == kGeneratorRefused || size_t(nPolygons) != polygons.size() ||
        size_t(nVertices) != vertices.size())
        return false;
    desc = fitted;
    CTableWriter out(vertices, polygons);
    BuildSteps(desc, s, desc.m_fStepHeight, out);
    assert(out.Full());
    return true;
}

void InitShelvesDesc(CShelvesDesc& desc) {
    desc = CShelvesDesc{};
    // Comes after the defaults because the spacing is worked out from their height and board
    // thickness: 200 / 4 - 4 = 46.
    SetShelvesBoards(4, desc);
}

// Entries beyond nBoards keep their old values. The distances are computed once from the current
// height and thickness, so a later change to either needs another call to space the boards again.
bool SetShelvesBoards(int32_t nBoards, CShelvesDesc& desc) {
    if (nBoards < 1 || nBoards > kMaxShelvesBoards) return false;
    desc.m_nBoards = nBoards;
    const float fDistance = desc.m_fHeight / float(nBoards) - desc.m_fBoardThickness;
    for (int32_t i = 0; i < nBoards; ++i) desc.m_afBoardDistance[size_t(i)] = fDistance;
    return true;
}

namespace {

// The panels that cost one polygon each. FSF_CABTHICK is left out because its frame costs four and
// is counted separately.
constexpr uint32_t kShelvesPanelFlags[] = {FSF_RIGHT, FSF_TOP, FSF_LEFT, FSF_BOTTOM, FSF_BACK};

int32_t ShelvesPanels(uint32_t nFlags) {
    int32_t n = 0;
    for (uint32_t nFlag : kShelvesPanelFlags) n += (nFlags & nFlag) ? 1 : 0;
    return n;
}

bool ShelvesBoardsValid(const CShelvesDesc& desc) {
    return desc.m_nBoards >= 1 && desc.m_nBoards <= kMaxShelvesBoards;
}

}  // namespace

int32_t CountShelvesPolys(const CShelvesDesc& desc, int32_t& nVertices) {
    nVertices = 0;
    if (!ShelvesBoardsValid(desc)) return kGeneratorRefused;
    // The flags do not change the vertex count: 8 for the box, 8 for each board and 8 for the
    // front frame are always written. Four boards make 48 vertices, and with every panel and the
    // frame 1 + 8 + 5 + 4 = 18 polygons.
    nVertices = 8 * desc.m_nBoards + 16;
    return 1 + 2 * desc.m_nBoards + ShelvesPanels(desc.m_nFlags) +
           ((desc.m_nFlags & FSF_CABTHICK) ? 4 : 0);
}

bool BuildShelves(const CShelvesDesc& desc, std::span<CVector> vertices,
                  std::span<CPRPolygon> polygons) {
    int32_t nVertices = 0;
    int32_t nPolygons = CountShelvesPolys(desc, nVertices);
    if (nPolygons == kGeneratorRefused || size_t(nPolygons) != polygons.size() ||
        size_t(nVertices) != vertices.size())
        return false;
    // The unit is centred on the origin in x and z and stands on y = 0, with its open front at z =
    // D.
    const double W = desc.m_fWidth / 2.0, D = desc.m_fDepth / 2.0, H = desc.m_fHeight;
    const double c = desc.m_fCabinetThickness, b = desc.m_fBoardThickness;
    const uint32_t nFlags = desc.m_nFlags;
    const int32_t nCabinet = desc.m_nCabinetMaterial, nBoard = desc.m_nBoardMaterial;
    CTableWriter out(vertices, polygons);

    for (auto [x, y, z] : std::initializer_list<std::array<double, 3>>{
             {-W, H, D}, {-W, 0, D}, {W, 0, D}, {W, H, D},
             {-W, H, -D}, {W, H, -D}, {W, 0, -D}, {-W, 0, -D}})
        out.Vertex(x, y, z);
    // Polygon 0 whatever the flags are, which is the leading 1 in ShelvesBoardPolygon.
    out.Polygon(kTwoSided, kShelvesFrontMaterial, 0, 1, 2, 3);
    struct Panel {
        uint32_t nFlag;
        int32_t a, b, c, d;
    };
    // Unset panels leave no gap in the table, so the number of set flags decides where the boards'
    // polygons begin. The indices refer to the eight box corners: 0 to 3 in front, 4 to 7 at the
    // back.
    for (auto [nFlag, pa, pb, pc, pd] :
         {Panel{FSF_RIGHT, 4, 0, 1, 7}, {FSF_TOP, 4, 5, 3, 0}, {FSF_LEFT, 3, 5, 6, 2},
          {FSF_BOTTOM, 1, 2, 6, 7}, {FSF_BACK, 4, 5, 6, 7}})
        if (nFlags & nFlag)
            out.Polygon(kTwoSided, nFlag == FSF_BACK ? desc.m_nBackMaterial : nCabinet, pa, pb,
                        pc, pd);

    double y = 0;
    for (int32_t k = 0; k < desc.m_nBoards; ++k) {
        // Each distance is added to the last board's top, so y is the height of this board's upper
        // face.
        y += desc.m_afBoardDistance[size_t(k)];
        int32_t v = out.Vertex(-W, y, -D);
        out.Vertex(W, y, -D);
        out.Vertex(W, y, D);
        out.Vertex(-W, y, D);
        out.Polygon(kTwoSided, nBoard, v, v + 1, v + 2, v + 3);
        // The board's front edge: a strip of the board thickness hanging down from y, narrowed by
        // the cabinet thickness on both sides so that it fits between the frame's uprights.
        v = out.Vertex(c - W, y, D);
        out.Vertex(W - c, y, D);
        out.Vertex(W - c, y - b, D);
        out.Vertex(c - W, y - b, D);
        out.Polygon(kOneSided, nBoard, v, v + 1, v + 2, v + 3);
    }

    // The frame's eight vertices are written even without FSF_CABTHICK, as the vertex count
    // expects. The first four go round the left upright and the last four round the right one,
    // each between the heights H - c and c; with four boards f is 40.
    const int32_t f = out.Vertex(-W, H - c, D);
    for (auto [x, y2] : std::initializer_list<std::array<double, 2>>{
             {c - W, H - c}, {c - W, c}, {-W, c}, {W - c, H - c}, {W, H - c}, {W, c}, {W - c, c}})
        out.Vertex(x, y2, D);
    if (nFlags & FSF_CABTHICK) {
        out.Polygon(kOneSided, nCabinet, f, f + 1, f + 2, f + 3);
        // The top and bottom bars reuse the box's front corners 0 to 3 for their outer edges, so
        // the bars span the full width and the uprights only the height between them.
        out.Polygon(kOneSided, nCabinet, 0, 3, f + 5, f);
        out.Polygon(kOneSided, nCabinet, f + 4, f + 5, f + 6, f + 7);
        out.Polygon(kOneSided, nCabinet, f + 3, f + 6, 2, 1);
    }
    assert(out.Full());
    return true;
}

int32_t ShelvesBoardAt(const CShelvesDesc& desc, float fHeight) {
    // The negated test turns away NaN as well as negative heights.
    if (!ShelvesBoardsValid(desc) || !(fHeight >= 0.0f) || fHeight > desc.m_fHeight) return -1;
    int32_t nBoard = -1;
    double y = 0;
    for (int32_t k = 0; k < desc.m_nBoards; ++k) {
        y += desc.m_afBoardDistance[size_t(k)];
        // Stops at the first board above the height, which relies on the tops not going down. With
        // the default spacing the tops are 46, 92, 138 and 184, so a height of 100 gives board 1.
        if (y > fHeight) break;
        nBoard = k;
    }
    return nBoard;
}

int32_t ShelvesBoardPolygon(const CShelvesDesc& desc, int32_t nBoard) {
    // Skips the front and the panels that are set, then two polygons for each lower board, its top
    // and its front strip. With all five panels, board 2 is polygon 1 + 5 + 4 = 10. The board
    // number is not compared with m_nBoards.
    return 1 + ShelvesPanels(desc.m_nFlags) + 2 * std::max(nBoard, 0);
}

std::array<uint8_t, kStaircaseDescBytes> StaircaseDescBytes(const CStaircaseDesc& desc) {
    return DescBytes<kStaircaseDescBytes>(desc);
}

std::array<uint8_t, kShelvesDescBytes> ShelvesDescBytes(const CShelvesDesc& desc) {
    return DescBytes<kShelvesDescBytes>(desc);
}

std::optional<CStaircaseDesc> StaircaseDescFromBytes(std::span<const uint8_t> bytes) {
    return DescFromBytes<CStaircaseDesc, kStaircaseDescBytes>(bytes);
}

std::optional<CShelvesDesc> ShelvesDescFromBytes(std::span<const uint8_t> bytes) {
    return DescFromBytes<CShelvesDesc, kShelvesDescBytes>(bytes);
}
