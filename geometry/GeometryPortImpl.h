/*
 * Declares a port that overrides four calls of the null port and inherits the rest, with the two
 * functions that put an instance in place and take it away.
 */
#pragma once

// The geometry's answers to lower code, installed by GeometryInit.
#include "base/ports/GeometryPort.h"

class CGeometryPortImpl : public CNullGeometryPort {
public:
    bool RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                             const CVector& centre) override;
    bool FastACos(double x, double& angle) override;
    bool VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) override;

    std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) override;
};

void InstallGeometryOwnPort();
void RemoveGeometryPort();
