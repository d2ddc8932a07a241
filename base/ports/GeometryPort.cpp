/*
 * Keeps the process's geometry port in one slot that the three functions share.
 */
#include "base/ports/GeometryPort.h"

namespace {

CPort<IGeometryPort>& Slot() {
    // Built on first use, so static initialisers may call.
    static CPort<IGeometryPort> port(std::make_shared<CNullGeometryPort>());
    return port;
}

}  // namespace

std::shared_ptr<IGeometryPort> InstallGeometryPort(std::shared_ptr<IGeometryPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IGeometryPort> GeometryPort() { return Slot().Get(); }

bool GeometryPortInstalled() { return Slot().Installed(); }
