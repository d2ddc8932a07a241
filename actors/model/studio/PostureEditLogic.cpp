/*
 * Supplies the posture editor with a live actor's joint names, ranges and angles and carries its
 * changes back. A joint number is an index into the template's parts and equally into the actor's
 * joints: names and limits come from the former, current angles from the latter. Without an actor
 * the functions answer with an empty list, 0 or false.
 */
#include "actors/model/studio/PostureEditLogic.h"

#include <array>
#include <span>

#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ToolkitPort.h"
#include "script/runtime/AtomTable.h"

namespace {

// The result points into the template's part vector, so it is for immediate use only.
const TemplatePart* JointPart(CActor* pActor, int32_t nJoint) {
    const CActorTemplates* pTemplates = pActor ? ActorsPort()->ActorTemplates(pActor) : nullptr;
    if (!pTemplates || !pTemplates->m_pCurrent || nJoint < 0) return nullptr;
    const std::vector<TemplatePart>& parts = pTemplates->m_pCurrent->Arrays().parts;
    return size_t(nJoint) < parts.size() ? &parts[size_t(nJoint)] : nullptr;
}

}  // namespace

std::vector<std::string> PostureJointNames(CActor* pActor) {
    std::vector<std::string> names;
    const CActorTemplates* pTemplates = pActor ? ActorsPort()->ActorTemplates(pActor) : nullptr;
    if (!pTemplates || !pTemplates->m_pCurrent) return names;
    for (const TemplatePart& part : pTemplates->m_pCurrent->Arrays().parts) {
        // A nameless joint still adds an entry, which keeps list positions equal to joint numbers;
        // the editor uses the chosen position as the joint.
        const char* pszName = part.nJoint ? GetAtomText(part.nJoint) : nullptr;
        names.emplace_back(pszName ? pszName : "");
    }
    return names;
}

uint32_t JointRotatorRange(CActor* pActor, int32_t nJoint, int nAxis) {
    const TemplatePart* pPart = JointPart(pActor, nJoint);
    if (!pPart || nAxis < 0 || nAxis > 2) return 0;
    // The pairs lie one after another: axis 1 reads range[2] and range[3].
    const int32_t nMin = pPart->range[size_t(2 * nAxis)];
    const int32_t nMax = pPart->range[size_t(2 * nAxis + 1)];
    // Minimum -30 and maximum 45 give 0x002DFFE2. Without the mask the sign bits of a negative
    // minimum would overwrite the maximum.
    return uint32_t(nMax) << 16 | (uint32_t(nMin) & 0xFFFF);
}

int32_t JointAngle(CActor* pActor, int32_t nJoint, int nAxis) {
    if (!pActor || nJoint < 0 || nAxis < 0 || nAxis > 2) return 0;
    CActorJoints joints = ActorsPort()->ActorJoints(pActor);
    return size_t(nJoint) < joints.size() ? joints[size_t(nJoint)].m_angles[size_t(nAxis)] : 0;
}

bool ApplyRotatorAngle(CActor* pActor, int32_t nJoint, int32_t nId, int32_t nAngle) {
    if (!pActor || nJoint < 0) return false;
    switch (nId) {
        case kRotatorFlex:
            SetJointFlex(pActor, nJoint, nAngle);
            return true;
        case kRotatorTwist:
            SetJointTwist(pActor, nJoint, nAngle);
            return true;
        case kRotatorPivot: {
            // The pivot setter: the other two angles stay as they are.
            CActorJoints joints = ActorsPort()->ActorJoints(pActor);
            if (size_t(nJoint) >= joints.size()) return false;
            // Copied before the call, which sets all three angles at once.
            const std::array<int32_t, 3> a = joints[size_t(nJoint)].m_angles;
            SetJointAngles(pActor, nJoint, a[0], a[1], nAngle);
            return true;
        }
        default:
            return false;
    }
}

bool BackToCurrentPosture(CActor* pActor) {
    if (!pActor) return false;
    // The shared pointer keeps the posture alive while its joints are handed to the actor.
    std::shared_ptr<const Posture> pPosture =
        PostureCache::Get(ActorsPort()->ActorCurrentPosture(pActor));
    if (!pPosture) return false;
    ActorsPort()->ActorSetCurrentPosture(pActor, &pPosture->Joints());
    ActorsPort()->ActorFlagUpdate(pActor);
    return true;
}

void SwapPreviewBackground() {
    uint32_t crTop = 0, crBottom = 0;
    // Both colours are read before either is written, so a missing one leaves the pair untouched.
    // A second exchange restores the first state.
    if (!ToolkitPort()->GetStyleColor("PREVIEWBK0", crTop) ||
        !ToolkitPort()->GetStyleColor("PREVIEWBK1", crBottom))
        return;
    ToolkitPort()->PutStyleColor("PREVIEWBK0", crBottom);
    ToolkitPort()->PutStyleColor("PREVIEWBK1", crTop);
}
