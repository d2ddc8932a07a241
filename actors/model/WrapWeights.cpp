/*
 * Works out how strongly each vertex of a wrapping part follows each part it wraps. AMCI drives
 * the work: it puts the actor in its rest pose, stores each part's matrix and passes the parts of
 * skin mode 1 to ComputeWeights. That turns the wrapped parts' corners into OBBFrames, measures
 * every vertex against them and lets WrapWeightsAt turn the distances into weights. A part's
 * matrix has to be stored first, because ComputeWeights moves the vertices through m_mRest before
 * it measures them.
 */
#include "actors/model/WrapWeights.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/world/SceneItems.h"
#include "geometry/Box.h"
#include "geometry/VectorOps.h"

namespace {

CVector Minus(const CVector& a, const CVector& b) {
    return CVector{a.x - b.x, a.y - b.y, a.z - b.z};
}

double Dot(const CVector& a, const CVector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// The first nine floats are the rotation by rows and the last three the shift; sums run in double
// and are rounded to float once.
CVector Transformed(const CMatrix& m, const CVector& v) {
    const float* r = m.m;
    return CVector{float(r[0] * double(v.x) + r[1] * double(v.y) + r[2] * double(v.z) + r[9]),
                   float(r[3] * double(v.x) + r[4] * double(v.y) + r[5] * double(v.z) + r[10]),
                   float(r[6] * double(v.x) + r[7] * double(v.y) + r[8] * double(v.z) + r[11])};
}

// The weights of one wrapping part, bone-major, from the boxes of its wrapped parts; a part the
// template lacks has no box.
void ComputeWeights(CActor* pActor, ActorGD& gd) {
    const size_t nVerts = size_t(std::max(gd.m_nVerts, 0));
    const size_t nBones = size_t(std::max(gd.m_nBones, 0));
    // Made before the early return, so a part without vertex data gets zeros and not weights from
    // an earlier run.
    gd.m_pBoneWeights = std::make_unique<float[]>(nBones * nVerts);
    if (nBones == 0 || nVerts == 0 || !gd.m_pVerts) return;
    std::span<std::array<CVector, 8>> corners = ActorsPort()->ActorPartCorners(pActor);
    std::vector<OBBFrame> boxes(nBones);
    std::vector<bool> present(nBones, false);
    for (size_t k = 0; k < nBones; ++k) {
        int32_t nPart = gd.GetBonePart(pActor, int32_t(k));
        if (nPart < 0 || size_t(nPart) >= corners.size()) continue;
        boxes[k] = OBBFrame::FromBox(corners[size_t(nPart)]);
        present[k] = true;
    }
    // The boxes are where the actor stands; the vertices are the part's own until moved there.
    std::vector<double> distances(nBones);
    for (size_t v = 0; v < nVerts; ++v) {
        const CVector p = Transformed(gd.m_mRest, gd.m_pVerts[v]);
        for (size_t k = 0; k < nBones; ++k) distances[k] = present[k] ? boxes[k].Distance(p) : -1.0;
        // Bone k's weight for vertex v lies at k * nVerts + v, hence the start at v and the stride
        // of nVerts. With 2 bones and 100 vertices, vertex 7 fills entries 7 and 107.
        WrapWeightsAt(distances.data(), int32_t(nBones), gd.m_pBoneWeights.get() + v, nVerts);
    }
}

}  // namespace

OBBFrame OBBFrame::FromBox(const std::array<CVector, 8>& corners) {
    CBox box;
    for (int32_t k = 0; k < 8; ++k) box[k] = corners[size_t(k)];
    OBBFrame frame;
    box.Centre(frame.m_vCentre);
    const int32_t aEnds[3] = {5, 0, 6};
    for (size_t a = 0; a < 3; ++a) {
        CVector edge = Minus(corners[size_t(aEnds[a])], corners[4]);
        double dLength = std::sqrt(Dot(edge, edge));
        frame.m_afHalf[a] = float(dLength / 2.0);
        // A flat box has no direction on that axis; its extent there is 0 anyway.
        frame.m_axes[a] = dLength > 0.0 ? CVector{float(edge.x / dLength), float(edge.y / dLength),
                                                  float(edge.z / dLength)}
                                        : CVector{};
    }
    return frame;
}

// Each axis adds only what sticks out past the half length: with a half length of 2, a projection
// of 5 adds 9 and one of -1 adds nothing.
double OBBFrame::Distance(const CVector& v) const {
    const CVector d = Minus(v, m_vCentre);
    double dSum = 0.0;
    for (size_t a = 0; a < 3; ++a) {
        double p = Dot(d, m_axes[a]);
        double h = m_afHalf[a];
        if (p < -h)
            dSum += (p + h) * (p + h);
        else if (p > h)
            dSum += (p - h) * (p - h);
    }
    return dSum;
}

// Distances 1, 3 and -1 give S = 4 and the weights 0.75, 0.25 and 0.
void WrapWeightsAt(const double* pDistances, int32_t nParts, float* pWeights, size_t nStride) {
    double dSum = 0.0;
    int32_t nPresent = 0;
    for (int32_t k = 0; k < nParts; ++k)
        if (pDistances[k] >= 0.0) {
            dSum += pDistances[k];
            ++nPresent;
        }
    for (int32_t k = 0; k < nParts; ++k) {
        float& w = pWeights[size_t(k) * nStride];
        if (pDistances[k] < 0.0)
            w = 0.0f;
        else if (dSum == 0.0)
            w = float(1.0 / nPresent);
        else
            w = float(1.0 - pDistances[k] / dSum);
    }
}

int AMCI(CActor* pActor, bool bRecompute) {
    if (!pActor) return 0;
    SaveMeshArrays(pActor);
    int nResult = 1;
    try {
        SetRestPose(pActor);
        std::span<ActorGD> parts = ActorsPort()->ActorPartGraphics(pActor);
        const bool bPlugin = ScenePort()->RendererBound();
        for (size_t i = 0; i < parts.size(); ++i) {
            ActorGD& gd = parts[i];
            std::array<float, 12> m{};
            // When the port has no matrix for the part, m_mRest keeps what it held.
            if (ActorsPort()->ActorPartMatrix(pActor, int32_t(i), m))
                std::copy(m.begin(), m.end(), gd.m_mRest.m);
            if (gd.m_nSkinMode != 1) continue;
            const size_t nVerts = size_t(std::max(gd.m_nVerts, 0));
            if (!bPlugin && !gd.m_pWorkVerts && gd.m_pVerts) {
                gd.m_pWorkVerts = std::make_unique<CVector[]>(nVerts);
                std::copy_n(gd.m_pVerts.get(), nVerts, gd.m_pWorkVerts.get());
            }
            // Without bRecompute existing weights stay as they are, and missing ones become an
            // array of zeros of the right size.
            if (bRecompute)
                ComputeWeights(pActor, gd);
            else if (!gd.m_pBoneWeights)
                gd.m_pBoneWeights =
                    std::make_unique<float[]>(size_t(std::max(gd.m_nBones, 0)) * nVerts);
        }
    } catch (const std::exception&) {
        DebugLogText("C AMCI\n");
        nResult = 0;
    }
    // Reached after success and after a caught exception alike, so the saved arrays come back
    // either way.
    RestoreMeshArrays(pActor);
    return nResult;
}
