#pragma once

// The geometry's answers to lower code, installed by GeometryInit.
#include "base/ports/GeometryPort.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

class CGeometryPortImpl : public CNullGeometryPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    bool RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                             const CVector& centre) override;
    bool FastACos(double x, double& angle) override;
    bool VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) override;
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) override;
    // [h8 end]
};

void InstallGeometryPort();
void RemoveGeometryPort();
