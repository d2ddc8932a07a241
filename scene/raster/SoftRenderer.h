#pragma once

// The software rasteriser: the view and projection matrices, the visibility tests built on them,
// homogeneous clipping and the scan conversion of faces into a 16-bit 5-6-5 target with a 16-bit
// depth buffer of its own. One instance serves the program (TheSoftRenderer) when no renderer
// plug-in is bound. Main thread only: the working polygons, the edge records and the reports are
// shared by every call and hold the last call's values.
//
// Coordinates are pixels from the target's centre with y growing upwards; the pixel (x, y) lies
// in column x + W/2 of memory row y + H/2 (bottom-up). Depth entries: 0 empty (farthest), larger
// nearer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/process/VirtualMemory.h"

// Left, right, bottom, top, near, far of the projection set at start-up.
inline constexpr std::array<double, 6> g_adDefaultFrustum = {-0.02, 0.02, -0.02, 0.02, 10.0,
                                                              25000.0};

// The report's minimum x when a call touched no pixel.
inline constexpr int32_t kRasterNothingDrawn = 2147483647;

// Slots of a working vertex.
enum ERasterSlot : int {
    kSlotX = 0,  // clip-space x; after projection the screen x
    kSlotY = 1,
    kSlotZ = 2,  // clip-space z; after projection the 16.16 depth
    kSlotW = 3,  // clip-space w, the distance in front of the eye
    kSlotU = 7,
    kSlotV = 8,
    kSlotQ = 9,  // 1 / w, perspective polygons only
    kSlotWorldX = 13,
    kSlotWorldY = 14,
    kSlotWorldZ = 15,
};
inline constexpr int kRasterSlots = 16;
inline constexpr int kRasterMaxVertices = 10;  // a quad clipped by six planes

struct RasterVertex {
    double a[kRasterSlots];
};

// Bit k of the mask: slot k is carried through clipping.
struct RasterPolygon {
    int32_t nCount;
    int32_t nMask;
    RasterVertex v[kRasterMaxVertices];
};

// One side of a run of rows: the carried values at the current row's centre and their per-row
// steps. The flat path without depth carries x in 13.19 fixed point instead, offset by half a
// pixel from the window's left edge.
struct RasterEdge {
    RasterVertex value;
    RasterVertex step;
    int64_t nFixX;
    int64_t nFixStep;
};

// Inclusive, in screen coordinates (y up): left, top, right, bottom.
struct RasterRect {
    int32_t nMinX = kRasterNothingDrawn;
    int32_t nMaxY = 0;
    int32_t nMaxX = 0;
    int32_t nMinY = 0;
};

// Texture modes of the textured entry points. Every mode but 0 is keyed: a texel 0 draws
// nothing. The shaded modes darken each channel of a texel by a brightness row 0..31 (31 leaves
// it unchanged): -3 takes the row from the pixel's depth entry / 2048, a shade row is fixed per
// face. 10 draws as -1.
inline constexpr int32_t kTexOpaque = 0;
inline constexpr int32_t kTexKeyed = -1;
inline constexpr int32_t kTexKeyedDepthShade = -3;
inline constexpr int32_t kTexKeyedSecond = 10;
inline constexpr int32_t kTexShadeRowBase = 0x100;  // + row 0..31
constexpr int32_t TexModeShadeRow(int32_t nRow) { return kTexShadeRowBase + (nRow & 31); }

// Window rectangle of ClearDepthRect: origin top-left, right and bottom exclusive.
struct RasterWindowRect {
    int32_t nLeft, nTop, nRight, nBottom;
};

// The 16.16 depth of a normalised depth z' = z / w; the nearest value for a negative z'.
double PolygonDepth(double dZ);
// The depth entry of a sprite at normalised depth z'.
int32_t SpriteDepth(double dZ);

// A depth buffer taken out of the rasteriser with its capacity in entries.
struct CRasterDepth {
    platform::CVirtualRange range;
    int64_t nCapacity = -1;
};

class CSoftRenderer {
public:
    // Selects the span filler of a run of rows.
    using SpanFiller = void (CSoftRenderer::*)(int32_t nY, int32_t nRows, RasterEdge& left,
                                                 RasterEdge& right, const uint32_t* pPattern);

    CSoftRenderer();
    CSoftRenderer(const CSoftRenderer&) = delete;
    CSoftRenderer& operator=(const CSoftRenderer&) = delete;

    // Binds a colour target: pHeader is a DIB information header, pBits its first pixel. The
    // depth buffer grows to the target and never shrinks. When it cannot be committed the
    // failure is traced and no target is kept: polygons draw nothing until one is bound. Two
    // nulls unbind the target.
    void SetTarget(const uint8_t* pHeader, uint8_t* pBits, int nBitCountHint);
    void FreeDepthBuffer();
    bool HasTarget() const { return m_pBits != nullptr; }
    // Lends the depth buffer out, so that an off-screen target gets one of its own and the
    // frame's buffer comes back untouched; the next target makes a new one. Putting one back
    // frees the buffer in use; rebind the target afterwards.
    CRasterDepth TakeDepthBuffer();
    void PutDepthBuffer(CRasterDepth depth);

    // ---- matrices and points ----
    // Nine rotation values (stored transposed) and the translation.
    void SetViewMatrix(const float* pCamera);
    void SetFrustum(double l, double r, double b, double t, double n, double f);
    // The last frustum set: left, right, bottom, top, near, far.
    const std::array<double, 6>& Frustum() const { return m_adFrustum; }
    void TransformPoint(float x, float y, float z, float w, float& xo, float& yo, float& zo,
                        float& wo) const;
    void ProjectPoint(float x, float y, float z, float w, float& xo, float& yo, float& zo,
                      float& wo) const;
    // A corner (x, y, z, w = 1) into slots 0-3 in clip space and 13-15 as given.
    void TransformProjectVertex(RasterVertex& vertex, const float* pCorner) const;

    // ---- visibility ----
    // 1 when the first three corners run clockwise seen from the eye; a face through the eye
    // is front-facing.
    int IsBackFacing(const float* pCorners) const;
    // 0 all points outside one plane, 2 none outside any, else 1.
    int ClassifyPoints(int32_t nCount, const float* pPoints);
    // The same for the box's eight corners; for 1 and 2 the first corner's clip z, truncated.
    int ClassifyBox(const float* pBox, int32_t& nDepth);
    // 0 not visible (area 0), 1 partly, 2 wholly inside; the area of the projected bounding
    // rectangle within the window. A corner at or behind the eye gives 0.
    int ProjectBoxArea(const float* pBox, int32_t& nArea);

    // ---- polygons ----
    // nCount (3 or 4) corners x, y, z in world units; the colour 0x00BBGGRR; a pattern of 32
    // row words or null.
    void DrawFlatPolygon(int32_t nCount, const float* pCorners, uint32_t nColour, int nDepthTest,
                         const uint32_t* pPattern);
    // Faces with the current texture; pUV holds u, v per corner, 0..1 across the texture and
    // tiled outside it. nPrepared: the working polygon already holds the transformed, clipped
    // face (the perspective entry point hands over a face that needs no correction).
    void DrawTexturedPolygon(int32_t nCount, const float* pCorners, const float* pUV,
                             int32_t nMode, int nDepthTest, const uint32_t* pPattern,
                             int nPrepared = 0);
    // Corrects the mapping for perspective unless the first three corners lie at nearly one
    // distance.
    void DrawPerspectivePolygon(int32_t nCount, const float* pCorners, const float* pUV,
                                int32_t nMode, int nDepthTest, const uint32_t* pPattern);
    // 0 nothing left, 1 clipped, 2 wholly inside.
    int ClipPolygon();
    void ClearDepthRect(const RasterWindowRect& rect);

    // ---- the flat span fillers (also the form every filler takes) ----
    void FillFlatSpans(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                       const uint32_t* pPattern);
    void FillFlatSpansPattern(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                              const uint32_t* pPattern);
    void FillFlatSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                            const uint32_t* pPattern);
    void FillFlatSpansDepthPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                   RasterEdge& right, const uint32_t* pPattern);

    // ---- the textured span fillers ----
    void FillAffineSpans(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                         const uint32_t* pPattern);
    void FillAffineSpansKey(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                            const uint32_t* pPattern);
    void FillAffineSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                              const uint32_t* pPattern);
    void FillAffineSpansDepthPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                     RasterEdge& right, const uint32_t* pPattern);
    void FillAffineSpansDepthKey(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                                 const uint32_t* pPattern);
    void FillAffineSpansDepthKeyPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                        RasterEdge& right, const uint32_t* pPattern);
    void FillPerspectiveSpans(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                              const uint32_t* pPattern);
    void FillPerspectiveSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left,
                                   RasterEdge& right, const uint32_t* pPattern);

    // The textured fillers behind the named ones; kFlags: 1 depth test, 2 pattern, 4..12 the
    // key and shading (1 keyed, 2 a fixed shade row, 3 shade by depth), 16 a texture of
    // power-of-two sides without row padding.
    template <int kFlags>
    void FillAffine(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                    const uint32_t* pPattern);
    template <int kFlags>
    void FillPerspective(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                         const uint32_t* pPattern);

    // ---- lines ----
    // Lines carry a colour 0x00BBGGRR and the depth test; they pass on equal entries.
    void DrawClosedPolyline(int32_t nCount, const float* pCorners, uint32_t nColour, int nReset);
    void DrawPolyline(int32_t nCount, const float* pCorners, uint32_t nColour, int nReset);
    // Right after a polygon call with the same corners: its outline, and the report grown by a
    // pixel within the window.
    void DrawPolygonOutline(int32_t nCount, const float* pCorners, uint32_t nColour);
    // One segment between two slots of the endpoint ring.
    void DrawLine(int nFrom, int nTo);

    // ---- state, in the order of the original record ----
    const uint8_t* m_pHeader = nullptr;
    int32_t m_nStride = -1;
    int32_t m_nBitCount = 0;
    int64_t m_nDepthCapacity = -1;  // entries; -1 without a depth buffer
    float m_afView[4][4] = {};
    float m_afProj[4][4] = {};
    int32_t m_nClip = 1;  // 0: the caller knows the next polygons lie wholly inside
    int32_t m_nCull = 1;  // 1: back faces are skipped
    uint8_t* m_pBits = nullptr;
    int32_t m_nWidth = -1;
    int32_t m_nHeight = -1;
    // The current texture, copied by the caller from the texture manager before each
    // textured polygon.
    const uint8_t* m_pTexBits = nullptr;
    int32_t m_nTexStride = 0;
    int32_t m_nTexWidth = 0;
    int32_t m_nTexHeight = 0;
    uint16_t* m_pDepth = nullptr;
    // The textured fillers' plain pixel loops instead of eight pixels a step: what processors
    // without SSE2 run, and what the tests hold the vector loops to.
    bool m_bPlainSpans = false;

    // Clip window: x from -m_nHalfW to m_nHalfW, y from -m_nHalfH to m_nHalfH.
    int32_t m_nHalfW = 0;
    int32_t m_nHalfH = 0;
    double m_dXMin = 0, m_dXMax = 0, m_dYMin = 0, m_dYMax = 0;
    std::array<double, 6> m_adFrustum = {};

    // What the last polygon call touched, and the 16.16 depth range of its vertices.
    RasterRect m_report;
    uint32_t m_nDepthLow = 0xFFFFFFFF;
    uint32_t m_nDepthHigh = 0;
    int m_nClipResult = 2;  // kept for the outline of the last polygon
    // When not empty, a polygon whose projected bounds touch none of these rectangles (in
    // rasteriser coordinates, inclusive) is not drawn. What is drawn inside the rectangles does
    // not change: a polygon that touches one is set up and stepped as without them.
    std::span<const RasterRect> m_scissor;
    // Sets the rectangles and their bounding box, outside which the flat depth fillers write
    // nothing; an empty list turns both off.
    void SetScissor(std::span<const RasterRect> rects);
    RasterRect m_scissorBox;
    bool m_bScissorBox = false;  // the flat depth fillers keep to m_scissorBox

    RasterPolygon m_poly{};     // the working polygon
    RasterPolygon m_scratch{};  // the other buffer of the clipper
    RasterEdge m_edge[2]{};     // left and right side of the run being filled

protected:
    // How set-up scales texture coordinates.
    enum class ETexMap { None, Affine, Perspective };

    // Set-up steps 1-4: report reset, cull test, transform into the working polygon, clipping.
    // False when nothing is to be drawn. pUV (u, v per corner) or null.
    bool BeginPolygon(int32_t nCount, const float* pCorners, const float* pUV);
    // Set-up steps 5-8 on the working polygon; false when it covers no column.
    bool ProjectPolygon(bool bDepth, ETexMap eMap);
    // Whether the projected bounds reach one of the scissor rectangles.
    bool TouchesScissor(int32_t nMinX, int32_t nMaxX, double dMinY, double dMaxY) const;
    // Before clipping: true only for a working polygon that TouchesScissor would drop after
    // clipping and projection, saving both. With every corner in front of the eye, the clipped
    // face projects inside the bounds of the projected corners.
    bool MissesScissor() const;
    // Step 9 and 10: walks both chains and hands each run of rows to the filler. The slots of
    // nCarried are carried along the edges; bFixedX keeps x in 13.19 fixed point.
    void WalkEdges(SpanFiller fill, uint32_t nCarried, bool bFixedX, const uint32_t* pPattern);

    // Per-polygon constants of the fillers.
    uint32_t m_nColour32 = 0;  // the 5-6-5 colour in both halves
    int32_t m_nTopVertex = 0;
    int32_t m_nTexShadeRow = 31;  // the brightness row of a shaded mode
    bool m_bTexPow2 = false;      // width and height powers of two, rows without padding
    int32_t m_nTexLog2Stride = 0;

    // The endpoint ring of the lines, their 5-6-5 colour and whether they extend the report.
    RasterVertex m_lineEnd[2]{};
    uint16_t m_nLineColour = 0;
    bool m_bLineReport = false;

    // Whether the current texture can be read: bits, sizes and a stride that holds a row.
    bool TextureUsable() const;
    // Transforms a line corner into slot nSlot of the endpoint ring.
    void LineCorner(int nSlot, const float* pCorner);
    void DrawLines(int32_t nCount, const float* pCorners, uint32_t nColour, int nReset,
                   bool bClosed);

private:
    void SetUpEdge(RasterEdge& edge, const RasterVertex& a, const RasterVertex& b, int32_t nY,
                   uint32_t nCarried, bool bFixedX) const;
    // Outcode counts of a clip-space vertex against the six planes, added into anCount.
    void CountOutcodes(const RasterVertex& v, std::array<int32_t, 6>& anCount) const;
    int ClassifyCorners(int32_t nCount, const float* pPoints, int32_t* pFirstZ);

    platform::CVirtualRange m_depthRange;
};

// The program-wide rasteriser; null when a renderer plug-in draws or outside SceneInit..Exit.
CSoftRenderer* TheSoftRenderer();
