#include "geometry/GeometryInit.h"

#include "geometry/AngleTables.h"
#include "geometry/GeometryPortImpl.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "script/sysfuncs/GeometryHooks.h"

namespace {

void PolarVector(CVector& out, double azimuth, double elevation, double radius) {
    VectorFromPolar(out, azimuth, elevation, radius);
}

}  // namespace

void GeometryInit() {
    SetGeometryHooks({&RotateAboutEulerDeg, &FastACos, &PolarVector});
    InstallGeometryPort();
}

void GeometryExit() {
    SetGeometryHooks({});
    RemoveGeometryPort();
}
