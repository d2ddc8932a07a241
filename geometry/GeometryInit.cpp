/*
 * Installs or removes the geometry's port, calling RearmGeometryMissingTrace after either change.
 */
#include "geometry/GeometryInit.h"

#include "geometry/GeometryPortImpl.h"
#include "script/sysfuncs/numbers/VectorGeometrySysfuncs.h"

void GeometryInit() {
    InstallGeometryOwnPort();
    RearmGeometryMissingTrace();
}

void GeometryExit() {
    RemoveGeometryPort();
    RearmGeometryMissingTrace();
}
