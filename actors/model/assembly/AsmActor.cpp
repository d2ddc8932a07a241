// Part lists from live actors: one assembly part per template part, from the template, the
// actor's part graphics and, for an actor made from an actor file, the file's sub-part records.
#include <memory>
#include <mutex>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/Template.h"
#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "script/runtime/AtomTable.h"

namespace {

std::mutex g_progressLock;
std::function<void()> g_fnProgress;  // guarded by g_progressLock

// Has paint unless the record is only decorations: no texture name or identity.
uint32_t RecordHasPaint(const SubPartMesh& rec) {
    return rec.m_strTexture.empty() && !rec.m_textureId[0] && !rec.m_decorations.empty() ? 0 : 1;
}

// The actor file's "*OUTFIT2" records, one per graphics record; empty when the file or its
// records cannot be read.
std::vector<SubPartMesh> ActorFileRecords(CActorDesc* pDesc, size_t nCount) {
    if (!pDesc || !(pDesc->m_dwFlags & kActorDescFileBased)) return {};
    CStore store;
    if (store.Open(pDesc->m_strPath.c_str()) != 0) {
        DebugLogF("F IFA %s\n", pDesc->m_strPath.c_str());
        return {};
    }
    std::vector<SubPartMesh> records(nCount);
    std::vector<SubPartMesh*> pointers;
    for (SubPartMesh& rec : records) pointers.push_back(&rec);
    if (!store.ReadOutfit2(pointers, int(nCount))) {
        DebugLogF("F IFA no outfit %s\n", pDesc->m_strPath.c_str());
        return {};
    }
    return records;
}

}  // namespace

void SetAsmProgressHook(std::function<void()> fnStep) {
    std::lock_guard guard(g_progressLock);
    g_fnProgress = std::move(fnStep);
}

void AsmProgressStep() {
    std::function<void()> fnStep;
    {
        std::lock_guard guard(g_progressLock);
        fnStep = g_fnProgress;
    }
    if (fnStep) fnStep();
}

std::unique_ptr<AsmPart> AsmPart::FromActorPart(const CTemplate& tmpl, int32_t nIndex,
                                                const ActorGD& gd, const SubPartMesh* pRecord) {
    const auto& parts = tmpl.Arrays().parts;
    if (nIndex < 0 || size_t(nIndex) >= parts.size()) return nullptr;
    const TemplatePart& tp = parts[size_t(nIndex)];
    auto p = std::make_unique<AsmPart>();
    p->m_nName = tp.nName;
    p->m_nTemplateIndex = nIndex;
    p->m_nWrapMode = uint32_t(gd.m_nSkinMode);
    for (int32_t b = 0; b < gd.m_nBones && gd.m_pBoneAtoms; ++b)
        p->m_wrapJoints.push_back(gd.m_pBoneAtoms[size_t(b)]);

    p->m_size = tp.size;
    p->m_origin = tp.centre;
    p->m_nJoint = tp.nJoint;
    p->m_jointOffset = tp.from;
    p->m_jointEnd = tp.to;
    p->m_nParent = tp.nParent >= 0 && size_t(tp.nParent) < parts.size()
                       ? parts[size_t(tp.nParent)].nName
                       : Symbols.Add("ORIGIN");
    p->m_ranges = tp.range;
    p->m_init = tp.rest;
    p->m_bNonBBox = tp.nNonBBox ? 1 : 0;
    p->m_bHeadPart = tp.nHeadPart ? 1 : 0;
    p->m_axisSigns = {tp.flex[0] > 0 ? 1u : 0u, tp.twist[1] > 0 ? 1u : 0u,
                      tp.pivot[2] > 0 ? 1u : 0u};
    const auto& muscles = tmpl.Arrays().muscles;
    for (int32_t m = 0; m < tp.nMuscleCount; ++m) {
        size_t k = size_t(tp.nFirstMuscle + m);
        if (tp.nFirstMuscle < 0 || k >= muscles.size()) break;
        p->m_muscleNames.push_back(GetAtomText(muscles[k].nName));
        p->m_muscleValues.push_back(muscles[k].fValue);
    }

    p->m_strSurface = gd.m_strMesh;
    p->m_nFlags = gd.m_dwFlags;
    if (pRecord) {
        p->m_bHasPaint = RecordHasPaint(*pRecord);
        p->m_nPaintFlags = pRecord->m_nPaintFlags;
        p->m_strPaintTexture = pRecord->m_strTexture;
        p->m_nPaintWidth = pRecord->m_nPaintWidth;
        p->m_nPaintHeight = pRecord->m_nPaintHeight;
        p->m_nPaintColour = pRecord->m_nPaintColour;
        for (const SubPartDecoration& d : pRecord->m_decorations)
            p->m_decorations.push_back({d.nX, d.nY, d.strName, d.colours});
        return p;
    }
    p->m_bHasPaint = 1;
    p->m_nPaintFlags = 0;
    const char* pszTexture = gd.GetTextureName();
    p->m_strPaintTexture = pszTexture ? pszTexture : "";
    p->m_nPaintWidth = -1;
    p->m_nPaintHeight = -1;
    if (gd.m_dwFlags & kGDPlainColour) p->m_nPaintColour = gd.m_crColor;
    p->m_nFlags |= kAsmPartPrelit;
    return p;
}

int AsmPartList::FromActor(CActor* pActor) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const CActorTemplates* pTemplates = pPort->ActorTemplates(pActor);
    if (!pActor || !pTemplates || !pTemplates->m_pCurrent) return 0;
    Clear();
    std::shared_ptr<const CTemplate> pTemplate = pTemplates->m_pCurrent;
    std::span<ActorGD> graphics = pPort->ActorPartGraphics(pActor);
    std::vector<SubPartMesh> records = ActorFileRecords(pPort->ActorDescOf(pActor), graphics.size());
    const int32_t nParts = int32_t(std::min<size_t>(pTemplate->PartCount(), graphics.size()));
    for (int32_t i = 0; i < nParts; ++i) {
        AsmProgressStep();
        const SubPartMesh* pRecord = size_t(i) < records.size() ? &records[size_t(i)] : nullptr;
        std::unique_ptr<AsmPart> pPart =
            AsmPart::FromActorPart(*pTemplate, i, graphics[size_t(i)], pRecord);
        pPart->m_pNext = std::move(m_pHead);
        m_pHead = std::move(pPart);
    }
    HeadFirst();
    return 0;
}
