/*
 * Forwards the port's calls to the geometry's free functions of the same names, and puts the port
 * object in place or takes it out.
 */
#include "geometry/GeometryPortImpl.h"

#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "geometry/VectorOps.h"

// The :: in the body is needed: without it the name would find this method, which would call
// itself without end.
bool CGeometryPortImpl::RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                                            const CVector& centre) {
    ::RotateAboutEulerDeg(p, ax, ay, az, centre);
    return true;
}

bool CGeometryPortImpl::FastACos(double x, double& angle) {
    angle = ::FastACos(x);
    return true;
}

bool CGeometryPortImpl::VectorFromPolar(CVector& out, double azimuth, double elevation,
                                        double radius) {
    ::VectorFromPolar(out, azimuth, elevation, radius);
    return true;
}

std::shared_ptr<CTriMesh> CGeometryPortImpl::ReadMeshFile(const char* pszPath) {
    return ::ReadMeshFile(pszPath);
}

void InstallGeometryOwnPort() { InstallGeometryPort(std::make_shared<CGeometryPortImpl>()); }

void RemoveGeometryPort() { InstallGeometryPort(nullptr); }
