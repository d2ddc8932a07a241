#pragma once

// The room the window tests show: a closed box with walls of two colours, and the owner's eye
// camera standing inside it looking down -z.
#include <algorithm>
#include <iterator>

#include "base/ports/ActorsPort.h"
#include "geometry/Matrix.h"
#include "scene/Scene.h"

namespace viewtest {

inline constexpr const char* kBoxRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
    "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\nVERTEX C2, 400, 250, 400\n"
    "VERTEX D2, 0, 250, 400\n"
    "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\n"
    "WALKAREA A, B, C, D\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "WALL B2, A2 PAINT Stone NOSMAP\n"
    "WALL D2, C2 PAINT Wood NOSMAP\n"
    "WALL A2, D2 PAINT Wood NOSMAP\n"
    "WALL C2, B2 PAINT Wood NOSMAP\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n"
    "CEILING A2, B2, C2, D2 PAINT Stone NOSMAP\n";

inline const CVector kBoxEye{200, 125, 380};

inline CMatrix BoxEyeCamera(CVector& vTarget, CVector& vUp) {
    CameraTargetAndUp(kBoxEye, vTarget, vUp, 6.0);
    CMatrix m;
    LookAtMatrix(vTarget, kBoxEye, vUp, m);
    return m;
}

// The actors port's owner eye camera in the box.
inline bool BoxOwnerEyeCamera(COwnerEyeCamera& eye) {
    eye.m_vEye = kBoxEye;
    eye.m_vTarget = CVector{200, 125, 0};
    const CMatrix m = BoxEyeCamera(eye.m_vTarget, eye.m_vUp);
    std::copy(std::begin(m.m), std::end(m.m), eye.m_afMatrix.begin());
    eye.m_adFrustum = g_adDefaultFrustum;
    return true;
}

}  // namespace viewtest
