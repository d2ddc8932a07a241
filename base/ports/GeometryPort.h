#pragma once

// The port of subsystem 6 geometry: what lower code needs of the geometry: mesh reading and vector geometry.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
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

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
class CTriMesh;
// [h8 fwd end]

class IGeometryPort {
public:
    virtual ~IGeometryPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // Vector geometry for the script functions; each answers false while there is no geometry.
    // p = R·(p - centre) + centre with R the rotation about X, then Y, then Z by whole degrees.
    virtual bool RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                                     const CVector& centre) = 0;
    // The arc cosine in radians from the 0.01-step tables, clamped to 0..pi.
    virtual bool FastACos(double x, double& angle) = 0;
    // The vector of that radius in the direction of the azimuth and elevation (radians).
    virtual bool VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) = 0;
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // A new mesh read from the file; null when the read fails.
    virtual std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) = 0;
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullGeometryPort : public IGeometryPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    bool RotateAboutEulerDeg(CVector&, int32_t, int32_t, int32_t, const CVector&) override {
        return false;
    }
    bool FastACos(double, double&) override { return false; }
    bool VectorFromPolar(CVector&, double, double, double) override { return false; }
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    std::shared_ptr<CTriMesh> ReadMeshFile(const char*) override { return nullptr; }
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IGeometryPort> InstallGeometryPort(std::shared_ptr<IGeometryPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IGeometryPort> GeometryPort();
bool GeometryPortInstalled();
