#pragma once

// The fixed rows of the face controls: one per slider of the face editor. The expression
// payload follows their order (the eyes by rows 0, 3, 2, 5, then the muscle rows).
#include <array>
#include <cstdint>

enum class EFaceControl : int32_t { Muscle = 0, Flex = 1, Twist = 2 };

struct CFaceControlRow {
    EFaceControl m_kind;
    // Degrees for joints; a joint range runs upward through 360 when the minimum is larger.
    double m_fMinimum;
    double m_fMaximum;
    const char* m_pszName;
    bool m_bInverted;
};

inline constexpr std::array<CFaceControlRow, 24> kFaceControls = {{
#include "actors/model/FaceControls.inc"
}};

// The eye joint rows in the payload's order, and the first muscle row.
inline constexpr std::array<int, 4> kFaceEyeRows = {0, 3, 2, 5};
inline constexpr int kFaceFirstMuscleRow = 6;
