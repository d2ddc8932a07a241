#pragma once

// The geometry as the vector functions see it, on the recording fake of its port, installed for
// the life of the object: each call is recorded with its arguments and answered with the values
// the test set.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/GeometryPortFake.h"
#include "script/sysfuncs/numbers/VectorGeometrySysfuncs.h"

namespace sysfunctest {

class CGeometryFake {
public:
    struct CCall {
        std::string m_strName;  // "RotateAboutEulerDeg", "FastACos" or "VectorFromPolar"
        CVector m_v, m_centre;  // the point rotated and the centre
        double m_a, m_b, m_c;   // the angles, the cosine, or azimuth, elevation and radius
    };

    CGeometryFake() : m_pPort(MakePort()), m_guard(&InstallGeometryPort, m_pPort) {
        RearmGeometryMissingTrace();
    }
    ~CGeometryFake() { RearmGeometryMissingTrace(); }
    CGeometryFake(const CGeometryFake&) = delete;
    CGeometryFake& operator=(const CGeometryFake&) = delete;

    std::vector<CCall> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // The answers.
    CVector m_rotated{};
    double m_angle = 0.0;
    CVector m_polar{};

private:
    std::shared_ptr<basetest::CGeometryPortFake> MakePort() {
        auto pPort = std::make_shared<basetest::CGeometryPortFake>();
        pPort->m_fnRotateAboutEulerDeg = [this](CVector& p, int32_t ax, int32_t ay, int32_t az,
                                                const CVector& centre) {
            Record({"RotateAboutEulerDeg", p, centre, double(ax), double(ay), double(az)});
            p = m_rotated;
            return true;
        };
        pPort->m_fnFastACos = [this](double x, double& angle) {
            Record({"FastACos", {}, {}, x, 0.0, 0.0});
            angle = m_angle;
            return true;
        };
        pPort->m_fnVectorFromPolar = [this](CVector& out, double azimuth, double elevation,
                                            double radius) {
            Record({"VectorFromPolar", {}, {}, azimuth, elevation, radius});
            out = m_polar;
            return true;
        };
        return pPort;
    }
    void Record(CCall call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<CCall> m_calls;
    std::shared_ptr<basetest::CGeometryPortFake> m_pPort;
    CScopedPort<IGeometryPort> m_guard;
};

}  // namespace sysfunctest
