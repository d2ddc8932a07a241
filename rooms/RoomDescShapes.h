#pragma once

// The geometry that the group and section statements of a room description compute, kept apart
// from the reading so that it can be checked without a text: wire meshes, solids, the sides of
// an inner wall, the wall line rule and the shadow-map flags.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/TriMesh.h"

// A shape before its corners become vertex references. Slots 0 .. m_nGiven - 1 are the
// vertices the statement named, slot m_nGiven + i is m_points[i], a new vertex. Lines use the
// first two slots of a face; -1 ends a face.
struct CDescShape {
    int32_t m_nGiven = 0;
    std::vector<CVector> m_points;
    std::vector<std::array<int32_t, 4>> m_faces;
    // One entry per face, or empty when the shape has no texture coordinates.
    std::vector<std::array<CTexCoord, 4>> m_uv;
};

// MESH PLANE over corners A, B, C, D (given slots 0..3): the four border lines, then p lines
// parallel to B-A stepping along B-C and q lines parallel to B-C stepping along B-A, each
// interior line over two new vertices (from, then to). Negative counts make no interior lines.
CDescShape MeshPlane(const CVector (&corners)[4], int32_t p, int32_t q);
// The eight corners of a box centred on c with sizes w, h, d as new vertices, and its 12 edges.
CDescShape MeshBox(const CVector& c, float w, float h, float d);
// The same corners and the six quadrilaterals of SOLID BOX.
CDescShape SolidBox(const CVector& c, float w, float h, float d);
// A square pyramid standing on the centre c of its base: the four base corners (x and z each
// ±w / 2; -x +z, +x +z, +x -z, -x -z) and the apex h above c as new vertices. MESH PYRAMID has
// the four base edges and the four slant edges; SOLID PYRAMID the base and four triangles, each
// wound as the box's faces are (a triangle ends with -1).
CDescShape MeshPyramid(const CVector& c, float w, float h);
CDescShape SolidPyramid(const CVector& c, float w, float h);
// A UV sphere of n columns and n - 1 rings: (n - 1)·n + 2 vertices (the poles first) and n·n
// polygons with texture coordinates. The loops count, so the sizes never depend on how the
// angles round. n must be at least 2.
CDescShape SolidSphere(const CVector& c, float fRadius, int32_t n);

// The index in the list of the first inner point off the line through the first and the last
// on the ground plane (x and z truncated to whole units); -1 when every one lies on it.
int32_t FirstPointOffLine(std::span<const CVector> points);

// The side vertices of an inner wall of half-thickness w along the run (at least 2 points);
// modes[i] is 0, 1 (/) or 2 (\) for the corner at point i; only the ends' modes count.
void InnerWallSides(std::span<const CVector> run, std::span<const int32_t> modes, double w,
                    std::vector<CVector>& a, std::vector<CVector>& b);

// How a shadow map's W or H was given.
enum class ESmapGiven { None, Scale, Size };
// m_wSmapFlags: W 0x2 size, else 0x1 scale; H 0x8/0x4 on walls, 0x20/0x10 on floors and
// ceilings.
uint16_t SmapFlags(bool bWall, ESmapGiven w, ESmapGiven h);
