#pragma once

// Wrap weights of sub-parts that wrap other parts (a sleeve over an arm): each vertex of the
// wrapping part follows each wrapped part by a weight from its distance to that part's box,
// measured in the rest pose.
#include <array>
#include <cstdint>

#include "base/math/Vector.h"

class CActor;

// An oriented part box from its eight corners (numbered as CBox numbers them): the centre
// between corners 3 and 4, unit axes from corner 4 to corners 5, 0 and 6, half edge lengths.
struct OBBFrame {
    CVector m_vCentre;
    std::array<CVector, 3> m_axes{};
    std::array<float, 3> m_afHalf{};

    static OBBFrame FromBox(const std::array<CVector, 8>& corners);
    // The squared distance from the point to the box; 0 inside.
    double Distance(const CVector& v) const;
};

// The weight of each wrapped part at a vertex from its squared distances (negative: the part
// is not in the template): 1 - d_k / S with S the sum over the parts present; where every
// present box holds the vertex (S = 0) they share it equally, and a part not present gets 0.
// With more than two parts present the weights add up to their count less one.
void WrapWeightsAt(const double* pDistances, int32_t nParts, float* pWeights, size_t nStride);

// AMCI: in the rest pose, stores every part's current transform in its graphics and, with
// bRecompute, the wrap weights of every wrapping part; the actor's mesh arrays are saved before
// and restored after. 1, or 0 after an exception ("C AMCI").
int AMCI(CActor* pActor, bool bRecompute);
