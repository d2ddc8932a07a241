// Part lists from live actors: one assembly part per template part, from the template, the
// actor's part graphics and, for an actor made from an actor file, the file's sub-part records.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/Template.h"
#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/shell/ShellWeb.h"
#include "platform/files/File.h"
#include "scene/ResCache.h"
#include "scene/plugin/RendererBinding.h"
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
    // An empty result makes FromActor pass no record, and the paint is then described from the
    // live graphics.
    if (!pDesc || !(pDesc->m_dwFlags & kActorDescFileBased)) return {};
    CStore store;
    if (store.Open(pDesc->m_strPath.c_str()) != 0) {
        DebugLogF("F IFA %s\n", pDesc->m_strPath.c_str());
        return {};
    }
    std::vector<SubPartMesh> records(nCount);
    // The vector already has its final size, so the pointers into it stay valid while the store
    // fills the records.
    std::vector<SubPartMesh*> pointers;
    for (SubPartMesh& rec : records) pointers.push_back(&rec);
    if (!store.ReadOutfit2(pointers, int(nCount))) {
        DebugLogF("F IFA no outfit %s\n", pDesc->m_strPath.c_str());
        return {};
    }
    return records;
}

// The names a rebuild treats as marked; more are built but their old records are not kept out.
constexpr size_t kMaxMarkedNames = 128;

// The text as the list's template file; a file that cannot be written is traced and skipped.
void WriteTemplateText(const char* pszPath, const std::string& strText) {
    // The build works from the string and not from this file, so a failed write must not stop it.
    try {
        platform::File file(pszPath, platform::File::modeCreate | platform::File::modeWrite);
        file.Write(strText.data(), strText.size());
    } catch (...) {
        DebugLogF("F Cr '%s'\n", pszPath);
    }
}

// Keeps the low 32 bits of the millisecond clock: the value can be negative and wraps after about
// 49.7 days, so it is no absolute time.
int32_t BuildTimeNow() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return int32_t(uint32_t(ms.count()));
}

// Rebuilds the actor's template from the list, carries over the graphics of the parts that are not
// marked and builds the marked ones anew. Parts are matched by name, since their indices may
// differ between the old and the new template.
int32_t RebuildFromList(AsmPart* pHead, CActor* pActor, const char* pszTextPath,
                        const CAssembly* pSource) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const CActorTemplates* pTemplates = pPort->ActorTemplates(pActor);
    if (!pTemplates || !pTemplates->m_pCurrent) return E_FAIL;
    // Read before the build, while the current template is still the old one. A name's position
    // here is also the index of its old graphics record.
    std::vector<uint32_t> oldNames;
    for (const TemplatePart& tp : pTemplates->m_pCurrent->Arrays().parts)
        oldNames.push_back(tp.nName);
    std::vector<uint32_t> marked;
    for (const AsmPart* p = pHead; p && marked.size() < kMaxMarkedNames; p = p->m_pNext.get())
        if (p->m_nRebuild == 1) marked.push_back(p->m_nName);
    AsmProgressStep();

    std::string strText = AsmTemplateText(pHead);
    if (pszTextPath) WriteTemplateText(pszTextPath, strText);
    if (!pPort->ActorBuildFromTemplateText(pActor, strText)) return E_FAIL;
    AsmProgressStep();
    pTemplates = pPort->ActorTemplates(pActor);
    if (!pTemplates || !pTemplates->m_pCurrent) return E_FAIL;
    // Holding the pointer keeps the template alive through the builds below.
    std::shared_ptr<const CTemplate> pTemplate = pTemplates->m_pCurrent;

    // The old records wait in an array of their own while the actor gets its new ones.
    std::span<ActorGD> old = pPort->ActorPartGraphics(pActor);
    ActorGDArray kept = NewActorGDArray(int32_t(old.size()));
    std::span<ActorGD> keptSpan = ActorGDSpan(kept);
    // Must come before ActorNewPartGraphics, which gives the actor its new array; afterwards the
    // old records are reached only through the kept one.
    for (size_t i = 0; i < old.size(); ++i) MovePartRecord(old[i], keptSpan[i], int32_t(i));
    const auto& parts = pTemplate->Arrays().parts;
    pPort->ActorNewPartGraphics(pActor, int32_t(parts.size()));
    std::span<ActorGD> graphics = pPort->ActorPartGraphics(pActor);
    for (size_t j = 0; j < parts.size() && j < graphics.size(); ++j) {
        uint32_t nName = parts[j].nName;
        // A marked part keeps its fresh record for the build below to fill. Any other part gets
        // its old record at its new place: one that was at index 2 and is now at 5 moves from
        // keptSpan[2] to graphics[5]. A name the old template lacks also keeps the fresh record.
        if (std::find(marked.begin(), marked.end(), nName) != marked.end()) continue;
        auto it = std::find(oldNames.begin(), oldNames.end(), nName);
        size_t i = size_t(it - oldNames.begin());
        if (it != oldNames.end() && i < keptSpan.size())
            MovePartRecord(keptSpan[i], graphics[j], int32_t(j));
    }

    const int32_t nTime = BuildTimeNow();
    // Both builders take the same arguments, so the choice is made once for all parts.
    const auto build = RendererPlugin() ? &AsmBuildPartGraphicsPlugin : &AsmBuildPartGraphics;
    for (AsmPart* p = pHead; p; p = p->m_pNext.get())
        if (p->m_nRebuild == 1 && !build(*p, pActor, *pTemplate, nTime, pSource, nullptr))
            return E_FAIL;
    return 0;
}

}  // namespace

void SetAsmProgressHook(std::function<void()> fnStep) {
    std::lock_guard guard(g_progressLock);
    g_fnProgress = std::move(fnStep);
}

// The hook is copied under the lock but called outside it, so it may itself call
// SetAsmProgressHook without a deadlock. A hook replaced at that moment can still run once more.
void AsmProgressStep() {
    std::function<void()> fnStep;
    {
        std::lock_guard guard(g_progressLock);
        fnStep = g_fnProgress;
    }
    if (fnStep) fnStep();
}

// The skeleton values come from the template, the wrap joints, surface and flags from the
// graphics, and the paint from the file record if there is one. Null for an index outside the
// template.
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
    // A part without a valid parent index hangs from the name ORIGIN.
    p->m_nParent = tp.nParent >= 0 && size_t(tp.nParent) < parts.size()
                       ? parts[size_t(tp.nParent)].nName
                       : Symbols.Add("ORIGIN");
    p->m_ranges = tp.range;
    p->m_init = tp.rest;
    p->m_bNonBBox = tp.nNonBBox ? 1 : 0;
    p->m_bHeadPart = tp.nHeadPart ? 1 : 0;
    // 1 for a positive component, 0 for zero or a negative one, the same coding the compiler's
    // AXES attribute uses for a letter with or without a minus.
    p->m_axisSigns = {tp.flex[0] > 0 ? 1u : 0u, tp.twist[1] > 0 ? 1u : 0u,
                      tp.pivot[2] > 0 ? 1u : 0u};
    const auto& muscles = tmpl.Arrays().muscles;
    for (int32_t m = 0; m < tp.nMuscleCount; ++m) {
        size_t k = size_t(tp.nFirstMuscle + m);
        // Stops at the first index outside the muscle table; names and values are added in pairs,
        // so the two lists stay equally long.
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
    // With no record there is no paint size to read, so it is set to -1; the colour is taken over
    // only where the graphics are flagged as plain coloured.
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

// The list is cleared only once the actor is known to have a current template; before that an
// early return leaves it untouched. The result is 0 in both cases.
int AsmPartList::FromActor(CActor* pActor) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const CActorTemplates* pTemplates = pPort->ActorTemplates(pActor);
    if (!pActor || !pTemplates || !pTemplates->m_pCurrent) return 0;
    Clear();
    std::shared_ptr<const CTemplate> pTemplate = pTemplates->m_pCurrent;
    std::span<ActorGD> graphics = pPort->ActorPartGraphics(pActor);
    std::vector<SubPartMesh> records =
        ActorFileRecords(pPort->ActorDescOf(pActor), graphics.size());
    // The smaller count bounds the loop, so graphics is never indexed past its end.
    const int32_t nParts = int32_t(std::min<size_t>(pTemplate->PartCount(), graphics.size()));
    for (int32_t i = 0; i < nParts; ++i) {
        AsmProgressStep();
        const SubPartMesh* pRecord = size_t(i) < records.size() ? &records[size_t(i)] : nullptr;
        std::unique_ptr<AsmPart> pPart =
            AsmPart::FromActorPart(*pTemplate, i, graphics[size_t(i)], pRecord);
        // Each part goes in front, so parts 0, 1, 2 stand as 2, 1, 0 when HeadFirst gets the list.
        pPart->m_pNext = std::move(m_pHead);
        m_pHead = std::move(pPart);
    }
    HeadFirst();
    return 0;
}

// Arguments are checked before the actor is touched. From then on it is hidden and flagged as
// rebuilding until RebuildFromList returns.
int32_t AsmPartList::ApplyToActor(CActor* pActor, const char* pszSoul, const char* pszTextPath,
                                  const CAssembly* pSource) {
    if (!pActor || !m_pHead) return E_INVALIDARG;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CActorLiveState state;
    // Has to be read before the actor is hidden, as m_bVisible is what gets put back at the end.
    pPort->ActorLiveState(pActor, state);
    pPort->ActorSetRebuilding(pActor, true);
    pPort->ActorSetVisible(pActor, false, false);
    int32_t nResult = RebuildFromList(m_pHead.get(), pActor, pszTextPath, pSource);
    // The soul is bound only after a successful rebuild, and a null or empty name leaves the
    // binding alone.
    if (nResult == 0 && pszSoul && *pszSoul) pPort->ActorBindSoul(pActor, Symbols.Add(pszSoul));
    // These steps also run when the rebuild returned a failure, so the actor does not stay hidden
    // or flagged as rebuilding.
    pPort->ActorSetRebuilding(pActor, false);
    pPort->ActorSetVisible(pActor, state.m_bVisible, false);
    pPort->ActorMarkChanged(pActor);
    pPort->ActorUpdateParts(pActor, true, true);
    AsmProgressStep();
    return nResult;
}
