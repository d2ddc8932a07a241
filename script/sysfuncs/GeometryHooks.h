#pragma once

// What the vector functions need of the geometry, which starts later: the whole-degree Euler
// rotation about a point, the table arc cosine and the polar vector. Geometry installs the set in its init.
// Members are plain functions so that a call costs no copy or lock; an unset member makes the
// function that needs it answer its neutral result (0 or the zero vector) and write one trace
// line per installed set.
#include "base/Vector.h"

struct CGeometryHooks {
    // p = R·(p - centre) + centre with R the rotation about X, then Y, then Z by whole
    // degrees.
    void (*m_pfnRotateAboutEulerDeg)(CVector& p, int32_t ax, int32_t ay, int32_t az,
                                     const CVector& centre) = nullptr;
    // The arc cosine in radians from the 0.01-step tables, clamped to 0..pi.
    double (*m_pfnFastACos)(double x) = nullptr;
    // The vector of that radius in the direction of the azimuth and elevation (radians),
    // sines and cosines from the radian table.
    void (*m_pfnVectorFromPolar)(CVector& out, double azimuth, double elevation,
                                 double radius) = nullptr;
};

// Installs a set and answers the one it replaces; the missing-hook trace line may be written
// again for the new set.
CGeometryHooks SetGeometryHooks(CGeometryHooks hooks);
// The installed set (members may be null).
CGeometryHooks GeometryHooks();
// Writes the trace line that names pszFunction as unable to reach the geometry, once for each
// installed set.
void GeometryHookMissing(const char* pszFunction);
