#pragma once

// The oriented bounding box of a placeable group or actor (eight corners that rotate with their
// owner) and the twelve edges of a box as a line mesh.
#include <array>
#include <cstdint>
#include <memory>

#include "geometry/VertexArray.h"

// A bounds record: the minimum corner, then the maximum.
struct CBounds {
    CVector min;
    CVector max;
};

class CBox : public CVertexArray {
public:
    // Corner k of the box between a minimum and a maximum corner: x, y, z each max (true) or
    // min, in the numbering every owner of a box relies on.
    static constexpr std::array<std::array<bool, 3>, 8> kCorners{{
        {false, true, true}, {true, true, true}, {false, true, false}, {true, true, false},
        {false, false, true}, {true, false, true}, {false, false, false}, {true, false, false}}};
    // Front, right, back, left, bottom, top; four corners each in drawing order.
    static constexpr std::array<std::array<int32_t, 4>, 6> kFaces{{
        {0, 4, 5, 1}, {1, 5, 7, 3}, {3, 7, 6, 2}, {2, 6, 4, 0}, {4, 6, 7, 5}, {2, 0, 1, 3}}};

    // The corners between lo and hi in that numbering, each transformed by m exactly as
    // TransformXYZ transforms it; the products are taken once per axis and shared.
    static void TransformCorners(const CMatrix& m, const CVector& lo, const CVector& hi,
                                 std::array<CVector, 8>& out);

    // Eight corners, not initialised to any box.
    CBox();
    CBox(const CBox& other) : CVertexArray(other) {}

    // A box is rebuilt by its owner, never archived on its own.
    int32_t Write(platform::File&) override { return 0; }
    int32_t Read(platform::File&) override { return 0; }
    void CopyFrom(const CBox& other);

    void SetMinMax(float maxX, float minX, float maxY, float minY, float maxZ, float minZ);
    void SetFromBounds(const CBounds& bounds);
    // The box between -origin and far - origin.
    void SetFromOrigin(const CVector& origin, const CVector& far);
    // A new box centred on the origin.
    void SetSize(float w, float h, float d);
    // 1; 0 and zero bounds when the corners are missing.
    int32_t GetBBox(CBounds& out) const;
    // The midpoint of the opposite corners 3 and 4.
    void Centre(CVector& out) const;
    // Distances from corner 0 to corners 1, 4 and 2, truncated.
    void EdgeLengths(int32_t* pW, int32_t* pH, int32_t* pD) const;
    // The screen extents of the corners, transformed by pM when given.
    void ScreenRect(CViewRect& out, const CMatrix* pM) const;
    // Sets the six faces of a polygon chunk of the scene in face order; 1.
    int32_t DrawFaces(int32_t nChunk, const int32_t valuesA[6], const int32_t valuesB[6],
                      int32_t nTexture) const;
};

class CWireBox : public CVertexArray {
public:
    static constexpr int32_t kCube = 1;
    static constexpr int32_t kBox = 3;
    static constexpr int32_t kFirstEdges = 10;
    static constexpr int32_t kGrowEdges = 5;

    // Kind 1: a cube of edge size1; kind 3: size1 × size2 × size3; both centred on the
    // origin. Other kinds stay empty.
    CWireBox(int32_t nKind, float size1, float size2, float size3);

    int32_t Write(platform::File&) override { return 0; }
    int32_t Read(platform::File&) override { return 0; }
    void CopyFrom(const CWireBox& other);

    // Shared ends are stored once.
    void AddEdge(const CVector& p, const CVector& q);
    // The vertices and the anchor point.
    void TransformAll(const CMatrix& m);

    int32_t Kind() const { return m_nKind; }
    int32_t EdgeCount() const { return m_nEdges; }
    int32_t EdgeCapacity() const { return m_nEdgeCapacity; }
    int32_t EdgeStart(int32_t i) const { return m_pStarts[size_t(i)]; }
    int32_t EdgeEnd(int32_t i) const { return m_pEnds[size_t(i)]; }
    const CVector& Anchor() const { return m_anchor; }

private:
    void Build(float x, float y, float z);

    int32_t m_nKind = 0;
    float m_sizes[3] = {};
    CVector m_anchor;
    std::unique_ptr<int32_t[]> m_pStarts;
    std::unique_ptr<int32_t[]> m_pEnds;
    int32_t m_nEdges = 0;
    int32_t m_nEdgeCapacity = 0;
};
