#include "geometry/GeometryInit.h"

#include "base/StoreHooks.h"
#include "geometry/GeometryPortImpl.h"
#include "geometry/TriMesh.h"
#include "script/sysfuncs/VectorGeometrySysfuncs.h"

void GeometryInit() {
    InstallGeometryPort();
    RearmGeometryMissingTrace();
    CStoreHooks store = StoreHooks();
    store.m_fnReadMeshFile = &ReadMeshFile;
    SetStoreHooks(std::move(store));
}

void GeometryExit() {
    RemoveGeometryPort();
    RearmGeometryMissingTrace();
    CStoreHooks store = StoreHooks();
    store.m_fnReadMeshFile = nullptr;
    SetStoreHooks(std::move(store));
}
