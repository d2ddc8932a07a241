#include "geometry/GeometryPortImpl.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
#include "geometry/TriMesh.h"
// [h8 includes end]

// [h2]
// [h2 end]
// [h3]
// [h3 end]
// [h4]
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
// [h4 end]
// [h5]
// [h5 end]
// [h6]
// [h6 end]
// [h7]
// [h7 end]
// [h8]
std::shared_ptr<CTriMesh> CGeometryPortImpl::ReadMeshFile(const char* pszPath) {
    return ::ReadMeshFile(pszPath);
}
// [h8 end]

void InstallGeometryPort() { InstallGeometryPort(std::make_shared<CGeometryPortImpl>()); }

void RemoveGeometryPort() { InstallGeometryPort(nullptr); }
