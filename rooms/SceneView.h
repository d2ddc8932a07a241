#pragma once

// The scene's view definition, which rooms keep as their cameras: eye, target and up point,
// the view window, near and far distance, the view matrix and the regions it serves. The room
// file stores it as a 168-byte record, field by field.
#include <cstdint>

#include "base/math/Vector.h"

struct SceneView {
    static constexpr int kRecordSize = 168;

    CVector m_vEye;
    CVector m_vTarget;
    CVector m_vUp;
    int32_t m_nZero = 0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    double m_dBottom = 0.0;
    double m_dTop = 0.0;
    double m_dNear = 0.0;
    double m_dFar = 0.0;
    float m_afMatrix[12] = {};
    // Bit n of byte n / 8: the view applies in region n.
    uint8_t m_abRegions[32] = {};

    // Window -0.02 to 0.02 both ways, near 10, far 25000, no region.
    void Init();
};
