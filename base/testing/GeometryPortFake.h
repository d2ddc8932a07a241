#pragma once

// A recording fake of the geometry port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/GeometryPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

class CGeometryPortFake : public CNullGeometryPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CGeometryPortFake();
    ~CGeometryPortFake() override;
    CCallRecorder m_rec;





    std::function<bool(CVector&, int32_t, int32_t, int32_t, const CVector&)>
        m_fnRotateAboutEulerDeg;
    bool RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                             const CVector& centre) override {
        m_rec.Record("RotateAboutEulerDeg", ax, ay, az);
        return m_fnRotateAboutEulerDeg
                   ? m_fnRotateAboutEulerDeg(p, ax, ay, az, centre)
                   : CNullGeometryPort::RotateAboutEulerDeg(p, ax, ay, az, centre);
    }
    std::function<bool(double, double&)> m_fnFastACos;
    bool FastACos(double x, double& angle) override {
        m_rec.Record("FastACos", x);
        return m_fnFastACos ? m_fnFastACos(x, angle) : CNullGeometryPort::FastACos(x, angle);
    }
    std::function<bool(CVector&, double, double, double)> m_fnVectorFromPolar;
    bool VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) override {
        m_rec.Record("VectorFromPolar", azimuth, elevation, radius);
        return m_fnVectorFromPolar
                   ? m_fnVectorFromPolar(out, azimuth, elevation, radius)
                   : CNullGeometryPort::VectorFromPolar(out, azimuth, elevation, radius);
    }








    std::function<std::shared_ptr<CTriMesh>(const char* pszPath)> m_fnReadMeshFile;
    std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) override {
        m_rec.Record("ReadMeshFile", OrNull(pszPath));
        return m_fnReadMeshFile ? m_fnReadMeshFile(pszPath)
                                : CNullGeometryPort::ReadMeshFile(pszPath);
    }

};

}  // namespace basetest
