#include "geometry/GeometryInit.h"

#include "geometry/GeometryPortImpl.h"
#include "script/sysfuncs/numbers/VectorGeometrySysfuncs.h"

void GeometryInit() {
    InstallGeometryPort();
    RearmGeometryMissingTrace();
}

void GeometryExit() {
    RemoveGeometryPort();
    RearmGeometryMissingTrace();
}
