/*
 * Poses, scales and rebuilds an actor that it reaches through ActorsPort() on each call, so
 * nothing is remembered here between calls. Joint writes go through SetJointAngles, which drops
 * indexes the actor does not have and refreshes no corners itself. SetRestPose therefore ends with
 * InvalidateBBox. Template changes swap shared pointers, and ApplyTemplateFile carries the soul's
 * name across a rebuild.
 */
#include "actors/model/ActorPose.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "actors/model/ActorGD.h"
#include "actors/model/Template.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "script/runtime/AtomTable.h"

namespace {

// The angles are in the order flex, twist, pivot, as SetJointAngles takes them.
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

// The pointer is borrowed from m_pCurrent and must not be kept past a change of template. Null
// when the actor has no template record or no current template.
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
    // Zeroing all joints first keeps an old pose from surviving in joints that kRestJoints does
    // not list.
    for (size_t j = 0; j < nJoints; ++j) SetJointAngles(pActor, int32_t(j), 0, 0, 0);
    if (const CTemplate* pTemplate = CurrentTemplate(pActor)) {
        for (const CRestJoint& rest : kRestJoints) {
            uint32_t nAtom = Symbols.Find(rest.pszName);
            int32_t nJoint = -1;
            // Atom 0 stands for a name the symbol table does not know, so the template is not
            // searched for it.
            if (nAtom && pTemplate->FindJoint(nAtom, nJoint))
                SetJointAngles(pActor, nJoint, rest.angles[0], rest.angles[1], rest.angles[2]);
        }
    }
    InvalidateBBox(pActor);
}

void InstantiateTemplate(CActor* pActor) {
    CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    // A filled m_pBase doubles as the mark that the actor already has its own copy.
    if (!pTemplates || !pTemplates->m_pCurrent || pTemplates->m_pBase) return;
    auto pCopy = std::make_shared<CTemplate>();
    pCopy->CopyFrom(*pTemplates->m_pCurrent);
    // The original must move to m_pBase before m_pCurrent is overwritten, or the actor would drop
    // its reference to it.
    pTemplates->m_pBase = std::move(pTemplates->m_pCurrent);
    pTemplates->m_pCurrent = std::move(pCopy);
}

void InvalidateBBox(CActor* pActor) {
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    if (!pTemplate) return;
    // Entry 0 of the links is ORIGIN; its first child is the root part.
    if (!pTemplate->m_links.empty() && pTemplate->m_links[0].nFirstChild >= 0)
        ActorsPort()->ActorUpdatePartCorners(pActor, pTemplate->m_links[0].nFirstChild);
    // The box goes stale even when the template has no root part to recompute corners from.
    ActorsPort()->ActorMarkBoxStale(pActor);
}

void ScaleGDMesh(ActorGD& gd, double x, double y, double z) {
    auto scale = [&](CVector* pVerts, size_t nCount) {
        for (size_t i = 0; pVerts && i < nCount; ++i) {
            pVerts[i].x = float(pVerts[i].x * x);
            pVerts[i].y = float(pVerts[i].y * y);
            pVerts[i].z = float(pVerts[i].z * z);
        }
    };
    // A negative count becomes 0 here; cast directly to size_t it would turn into a huge loop
    // bound.
    const size_t nVerts = size_t(std::max(gd.m_nVerts, 0));
    scale(gd.m_pVerts.get(), nVerts);
    // Morph targets lie one after another, each with nVerts vertices: 3 targets of 100 vertices
    // scale 300 entries.
    scale(gd.m_pMorphVerts.get(), size_t(std::max(gd.m_nMorphs, 0)) * nVerts);
}

void ScalePart(CActor* pActor, int32_t nPart, double x, double y, double z, bool bUpdate) {
    if (!pActor || nPart < 0) return;
    std::span<ActorGD> parts = ActorsPort()->ActorPartGraphics(pActor);
    if (size_t(nPart) >= parts.size()) return;
    ScaleGDMesh(parts[size_t(nPart)], x, y, z);
    // With bUpdate false a caller can scale several parts and flag the actor once at the end.
    if (bUpdate) ActorsPort()->ActorFlagUpdate(pActor);
}

bool ApplyTemplateFile(CActor* pActor, const std::string& strPath) {
    if (!pActor || strPath.empty()) return false;
    std::string strText = FileToString(strPath.c_str());
    // The reader counts a trailing NUL.
    while (!strText.empty() && strText.back() == '\0') strText.pop_back();
    if (strText.empty()) return false;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    // The name must be read before the rebuild, because the binding is made anew from it
    // afterwards.
    const std::string strSoul = pPort->ActorSoulName(pActor);
    if (!pPort->ActorBuildFromTemplateText(pActor, strText)) return false;
    // A soul named "Rex" is bound through the atom of "SoulRex".
    if (!strSoul.empty()) pPort->ActorBindSoul(pActor, Symbols.Add(("Soul" + strSoul).c_str()));
    return true;
}
