#include "geometry/GeometryInit.h"

#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "base/StoreHooks.h"
#include "geometry/GeometryPortImpl.h"
#include "geometry/TriMesh.h"
#include "script/sysfuncs/GeometryHooks.h"

namespace {

void PolarVector(CVector& out, double azimuth, double elevation, double radius) {
    VectorFromPolar(out, azimuth, elevation, radius);
}

}  // namespace

void GeometryInit() {
    InstallGeometryPort();
    SetGeometryHooks({&RotateAboutEulerDeg, &FastACos, &PolarVector});
    CStoreHooks store = StoreHooks();
    store.m_fnReadMeshFile = &ReadMeshFile;
    SetStoreHooks(std::move(store));
}

void GeometryExit() {
    RemoveGeometryPort();
    SetGeometryHooks({});
    CStoreHooks store = StoreHooks();
    store.m_fnReadMeshFile = nullptr;
    SetStoreHooks(std::move(store));
}
