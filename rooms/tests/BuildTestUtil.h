#pragma once

// Reading a build back from the recording scene: its polygons, their corners along a wall
// (position, height) or on the ground (x, z), and a text line per entry for listings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/testing/SceneFake.h"

namespace roomstest {

inline std::vector<CScenePolygon> Polygons(geometrytest::CSceneFake& scene, ESceneBuffer nBuffer) {
    std::vector<CScenePolygon> out;
    for (const CSceneEntry& e : scene.Buffer(nBuffer))
        if (e.m_nKind == ESceneEntry::Polygon) out.push_back(e.m_poly);
    return out;
}

inline std::string Num(double v) {
    if (std::fabs(v) < 0.0005) v = 0.0;  // no "-0"
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.6g", v);
    return sz;
}

// "(a b)" per corner of the two coordinates picked, in the polygon's order.
template <class F>
std::string Corners(const CScenePolygon& poly, F&& fnPick) {
    std::string text;
    for (int32_t i = 0; i < poly.m_nVertices; ++i) {
        auto [a, b] = fnPick(poly.m_points[size_t(i)]);
        text += (i ? " (" : "(") + Num(a) + " " + Num(b) + ")";
    }
    return text;
}
// A wall along x from the origin: position is x.
inline std::string WallCorners(const CScenePolygon& poly) {
    return Corners(poly, [](const CVector& p) { return std::pair{p.x, p.y}; });
}
inline std::string GroundCorners(const CScenePolygon& poly) {
    return Corners(poly, [](const CVector& p) { return std::pair{p.x, p.z}; });
}

// The rectangle [h0, h1] x [v0, v1] a wall quad covers, as "h0..h1 x v0..v1".
inline std::string WallRect(const CScenePolygon& poly) {
    float h0 = poly.m_points[0].x, h1 = h0, v0 = poly.m_points[0].y, v1 = v0;
    for (int32_t i = 1; i < poly.m_nVertices; ++i) {
        h0 = std::min(h0, poly.m_points[size_t(i)].x);
        h1 = std::max(h1, poly.m_points[size_t(i)].x);
        v0 = std::min(v0, poly.m_points[size_t(i)].y);
        v1 = std::max(v1, poly.m_points[size_t(i)].y);
    }
    return Num(h0) + ".." + Num(h1) + " x " + Num(v0) + ".." + Num(v1);
}

inline std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace roomstest
