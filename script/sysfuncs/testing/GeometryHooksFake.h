#pragma once

// A recording fake of the geometry's hook set, installed for the life of the object: each call
// is recorded with its arguments and answered with the values the test set.
#include <mutex>
#include <string>
#include <vector>

#include "script/sysfuncs/GeometryHooks.h"

namespace sysfunctest {

class CGeometryHooksFake {
public:
    struct CCall {
        std::string m_strName;  // "RotateAboutEulerDeg", "FastACos" or "VectorFromPolar"
        CVector m_v, m_centre;  // the point rotated and the centre
        double m_a, m_b, m_c;   // the angles, the cosine, or azimuth, elevation and radius
    };

    CGeometryHooksFake() : m_pPrevFake(s_pFake) {
        s_pFake = this;
        m_prev = SetGeometryHooks({&RotateAboutEulerDeg, &FastACos, &VectorFromPolar});
    }
    ~CGeometryHooksFake() {
        SetGeometryHooks(m_prev);
        s_pFake = m_pPrevFake;
    }
    CGeometryHooksFake(const CGeometryHooksFake&) = delete;
    CGeometryHooksFake& operator=(const CGeometryHooksFake&) = delete;

    std::vector<CCall> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // The answers.
    CVector m_rotated{};
    double m_angle = 0.0;
    CVector m_polar{};

private:
    void Record(CCall call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    static void RotateAboutEulerDeg(CVector& p, int32_t ax, int32_t ay, int32_t az,
                                    const CVector& centre) {
        s_pFake->Record({"RotateAboutEulerDeg", p, centre, double(ax), double(ay), double(az)});
        p = s_pFake->m_rotated;
    }
    static double FastACos(double x) {
        s_pFake->Record({"FastACos", {}, {}, x, 0.0, 0.0});
        return s_pFake->m_angle;
    }
    static void VectorFromPolar(CVector& out, double azimuth, double elevation, double radius) {
        s_pFake->Record({"VectorFromPolar", {}, {}, azimuth, elevation, radius});
        out = s_pFake->m_polar;
    }

    static inline CGeometryHooksFake* s_pFake = nullptr;
    CGeometryHooksFake* m_pPrevFake;
    CGeometryHooks m_prev;
    mutable std::mutex m_mutex;
    std::vector<CCall> m_calls;
};

}  // namespace sysfunctest
