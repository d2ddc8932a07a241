#include "actors/model/ActorPose.h"

#include <array>
#include <memory>
#include <span>

#include "actors/model/Template.h"
#include "base/ports/ActorsPort.h"
#include "script/runtime/AtomTable.h"

namespace {

struct CRestJoint {
    const char* pszName;
    std::array<int32_t, 3> angles;
};
constexpr std::array<CRestJoint, 6> kRestJoints{{
    {"LeftWrist", {0, 90, 0}},
    {"RightWrist", {0, 90, 0}},
    {"LeftShoulder", {180, 0, 90}},
    {"RightShoulder", {180, 0, 90}},
    {"OriginHips", {180, 0, 0}},
    {"HipsChest", {180, 0, 0}},
}};

const CTemplate* CurrentTemplate(CActor* pActor) {
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

}  // namespace

int SetJointAngles(CActor* pActor, int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot) {
    if (!pActor || nJoint < 0) return 0;
    CActorJoints joints = ActorsPort()->ActorJoints(pActor);
    if (size_t(nJoint) >= joints.size()) return 0;
    return joints.Set(size_t(nJoint), {nFlex, nTwist, nPivot}) ? 1 : 0;
}

void SetRestPose(CActor* pActor) {
    if (!pActor) return;
    ActorsPort()->ActorSetRotation(pActor, 0.0f, 0.0f);
    const size_t nJoints = ActorsPort()->ActorJoints(pActor).size();
    for (size_t j = 0; j < nJoints; ++j) SetJointAngles(pActor, int32_t(j), 0, 0, 0);
    if (const CTemplate* pTemplate = CurrentTemplate(pActor)) {
        for (const CRestJoint& rest : kRestJoints) {
            uint32_t nAtom = Symbols.Find(rest.pszName);
            int32_t nJoint = -1;
            if (nAtom && pTemplate->FindJoint(nAtom, nJoint))
                SetJointAngles(pActor, nJoint, rest.angles[0], rest.angles[1], rest.angles[2]);
        }
    }
    InvalidateBBox(pActor);
}

void InstantiateTemplate(CActor* pActor) {
    CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    if (!pTemplates || !pTemplates->m_pCurrent || pTemplates->m_pBase) return;
    auto pCopy = std::make_shared<CTemplate>();
    pCopy->CopyFrom(*pTemplates->m_pCurrent);
    pTemplates->m_pBase = std::move(pTemplates->m_pCurrent);
    pTemplates->m_pCurrent = std::move(pCopy);
}

void InvalidateBBox(CActor* pActor) {
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    if (!pTemplate) return;
    // Entry 0 of the links is ORIGIN; its first child is the root part.
    if (!pTemplate->m_links.empty() && pTemplate->m_links[0].nFirstChild >= 0)
        ActorsPort()->ActorUpdatePartCorners(pActor, pTemplate->m_links[0].nFirstChild);
    ActorsPort()->ActorMarkBoxStale(pActor);
}
