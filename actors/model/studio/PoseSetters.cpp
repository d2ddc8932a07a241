/*
 * Writes single muscle values and whole postures into a live actor. A posture names joints, parts
 * and muscles by atom; ApplyPosture looks these up in the actor's current template and uses the
 * resulting indexes on the actor's own data. Entries without a counterpart are skipped, so a
 * posture made for another template applies as far as it fits. SetMuscle does the work behind both
 * public functions.
 */
#include "actors/model/studio/PoseSetters.h"

#include <span>

#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "base/ports/ActorsPort.h"

namespace {

// The pointer is borrowed from m_pCurrent and must not be kept beyond a change of template.
const CTemplate* CurrentTemplate(CActor* pActor) {
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

// Atoms are compared as numbers, and the first of several equal names wins.
int32_t PartNamed(const CTemplate& t, uint32_t nAtom) {
    const std::vector<TemplatePart>& parts = t.Arrays().parts;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].nName == nAtom) return int32_t(i);
    return -1;
}

// The muscle's number within the part; -1 when the part has none of that name.
int32_t MuscleNamed(const CTemplate& t, int32_t nPart, uint32_t nAtom) {
    // nPart must already be a valid part index; ApplyPosture passes only what PartNamed found.
    const TemplatePart& part = t.Arrays().parts[size_t(nPart)];
    const std::vector<TemplateMuscle>& muscles = t.Arrays().muscles;
    for (int32_t n = 0; n < part.nMuscleCount; ++n) {
        // The muscles of all parts share one array. With nFirstMuscle 12 and n 3 entry 15 is
        // compared, but 3 is returned, because SetMuscle adds the first index again.
        const size_t nIndex = size_t(part.nFirstMuscle + n);
        if (nIndex < muscles.size() && muscles[nIndex].nName == nAtom) return n;
    }
    return -1;
}

// Like SetPartMuscle, answering whether the value changed.
bool SetMuscle(CActor* pActor, int32_t nMuscle, float fValue, int32_t nPart) {
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    CActorMuscles* pMuscles = ActorsPort()->ActorMuscles(pActor);
    if (!pTemplate || !pMuscles || nPart < 0 || nMuscle < 0) return false;
    if (size_t(nPart) >= pTemplate->PartCount()) return false;
    const size_t nIndex = size_t(pTemplate->Arrays().parts[size_t(nPart)].nFirstMuscle + nMuscle);
    if (nIndex >= pMuscles->m_afValues.size()) return false;
    // Marked even when the value turns out equal: the muscle counts as set although nothing
    // changes.
    if (nIndex < pMuscles->m_abSet.size()) pMuscles->m_abSet[nIndex] = 1;
    // An equal value leaves the part unmarked and answers false, so ApplyPosture reports only real
    // changes.
    if (pMuscles->m_afValues[nIndex] == fValue) return false;
    pMuscles->m_afValues[nIndex] = fValue;
    if (size_t(nPart) < pMuscles->m_abPartChanged.size())
        pMuscles->m_abPartChanged[size_t(nPart)] = 1;
    return true;
}

}  // namespace

void SetPartMuscle(CActor* pActor, int32_t nMuscle, float fValue, int32_t nPart) {
    // SetMuscle does not test the actor itself, so each caller has to.
    if (pActor) SetMuscle(pActor, nMuscle, fValue, nPart);
}

bool ApplyPosture(CActor* pActor, const Posture& posture) {
    const CTemplate* pTemplate = pActor ? CurrentTemplate(pActor) : nullptr;
    if (!pTemplate) return false;
    bool bChanged = false;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        const CPostureJoint& joint = joints.m_pJoints[i];
        int32_t nJoint = -1;
        if (!pTemplate->FindJoint(joint.m_nAtom, nJoint)) continue;
        // |= makes the call whatever bChanged holds; a short-circuiting || would skip the joints
        // after the first change.
        bChanged |= SetJointAngles(pActor, nJoint, joint.m_nValues[0], joint.m_nValues[1],
                                   joint.m_nValues[2]) != 0;
    }
    for (const PostureMuscleEntry& muscle : posture.Muscles()) {
        // In a posture entry nPart and nMuscle are name atoms, not indexes, so both are looked up
        // before SetMuscle.
        const int32_t nPart = PartNamed(*pTemplate, muscle.nPart);
        if (nPart < 0) continue;
        const int32_t nMuscle = MuscleNamed(*pTemplate, nPart, muscle.nMuscle);
        if (nMuscle >= 0) bChanged |= SetMuscle(pActor, nMuscle, muscle.fValue, nPart);
    }
    return bChanged;
}
