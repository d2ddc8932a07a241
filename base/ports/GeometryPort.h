#pragma once

// The port of subsystem 6 geometry: what lower code needs of the geometry: mesh reading and vector
// geometry.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"

class CTriMesh;

class IGeometryPort {
public:
    virtual ~IGeometryPort() = default;

    // Vector geometry for the script functions; each answers false while there is no geometry.
    // p = R·(p - centre) + centre with R the rotation about X, then Y, then Z by whole degrees.
    virtual bool RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                                     const CVector& centre) = 0;
    // The arc cosine in radians from the 0.01-step tables, clamped to 0..pi.
    virtual bool FastACos(double x, double& angle) = 0;
    // The vector of that radius in the direction of the azimuth and elevation (radians).
    virtual bool VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) = 0;

    // A new mesh read from the file; null when the read fails.
    virtual std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) = 0;
};

// The answers while the owner is not installed.
class CNullGeometryPort : public IGeometryPort {
public:
    bool RotateAboutEulerDeg(CVector&, int32_t, int32_t, int32_t, const CVector&) override {
        return false;
    }
    bool FastACos(double, double&) override { return false; }
    bool VectorFromPolar(CVector&, double, double, double) override { return false; }

    std::shared_ptr<CTriMesh> ReadMeshFile(const char*) override { return nullptr; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IGeometryPort> InstallGeometryPort(std::shared_ptr<IGeometryPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IGeometryPort> GeometryPort();
bool GeometryPortInstalled();
