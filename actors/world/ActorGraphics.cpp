// The builds of an actor's part graphics, the expression change of its face texture and its
// appearance on the scene: visibility, opacity, selection, brightness and depth.
#include "actors/world/ActorGraphics.h"

#include <cctype>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/PartLook.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/SurfaceDesc.h"
#include "actors/model/Template.h"
#include "actors/model/WrapWeights.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/ports/BusyScope.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WaitCursor.h"
#include "base/text/TextTools.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// Fills an actor's array of per-part graphics, one entry per template part, and then changes how
// those parts look in the scene. Build makes a fresh array and fills it through UpdateGraphics
// from the stored outfit or the parts' own descriptions; BuildFromPackage makes one and fills it
// from either outfit format of a package. These paths end in BuildDone, which settles the build
// flags. The later methods walk the same array and reach the scene through each part's chunk
// number, so they have an effect only once parts have been built.
constexpr size_t kTemplateNameMax = 254;

PartMeshBuilder g_fnBuilder;

// An installed builder goes before both built-in ones. Without one, a bound renderer plug-in
// selects the plain mesh and the scene's own drawing the chunked mesh. A zero result makes the
// callers stop at that part.
int BuildPart(CActor* pActor, const CTemplate& tpl, int32_t nPart, ActorGD& gd, PartLook& look,
              CStore* pPackage) {
    if (g_fnBuilder) return g_fnBuilder(pActor, tpl, nPart, gd, look, pPackage);
    if (ScenePort()->RendererBound())
        return BuildPartMeshPlain(pActor, tpl, nPart, gd, look, pPackage);
    return BuildPartMeshChunked(pActor, tpl, nPart, gd, look, pPackage);
}

// Equal only when both texts end together: "box" matches "BOX", while "BOXER" stops at index 3
// with letters left over and does not. The casts keep toupper defined for characters above 127.
bool EqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

}  // namespace

// After the swap the parameter holds the former builder, so a caller can put it back later by
// passing in the returned value.
PartMeshBuilder SetPartMeshBuilder(PartMeshBuilder fnBuilder) {
    std::swap(g_fnBuilder, fnBuilder);
    return fnBuilder;
}

// ---- builds ----

void CActor::NewPartGraphics() {
    const CTemplate* pTemplate = Template();
    m_nGD = pTemplate ? int32_t(pTemplate->PartCount()) : 0;
    // The old parts are let go before the new array is made, so the two sets never exist side by
    // side.
    m_pGD.reset();
    m_pGD = NewActorGDArray(m_nGD);
}

// Also reached when a part failed and the loop stopped early, so the flags do not tell whether
// every part was built.
void CActor::BuildDone() {
    m_bBuilding = 0;
    m_bGfxPending = 0;
    m_bPartsStale = 1;
    Flag();
}

int CActor::Build() {
    CWaitCursor cursor;
    CBusyScope busy{uint32_t(kResBuildingActor)};
    try {
        // UpdateGraphics fills the array that is already there and never resizes it, so the new
        // one has to come first.
        NewPartGraphics();
        m_bBuilding = 0;
        UpdateGraphics();
        m_bGfxPending = 0;
        return 1;
    } catch (...) {
        DebugLogText("C Act::B\n");
        return 0;
    }
}

int CActor::UpdateGraphics() {
    CBusyScope busy{uint32_t(kResBuildingActor)};
    // Declared outside the try so that the log can name the part being worked on when an exception
    // arrives.
    int32_t nPart = 0;
    try {
        m_bBuilding = 1;
        const CTemplate* pTemplate = Template();
        std::span<ActorGD> parts = PartGraphics();
        // The array may have been sized apart from the template, as ActorNewPartGraphics does.
        // With 12 template parts and 10 entries only 10 are built, which keeps the indexing inside
        // both.
        const int32_t nParts =
            pTemplate ? std::min(int32_t(pTemplate->PartCount()), int32_t(parts.size())) : 0;
        std::vector<PartLook> looks(size_t(std::max(nParts, 0)));
        std::string strTemplate = GetTemplateName(pTemplate).substr(0, kTemplateNameMax);
        std::string strOutfit = m_pDesc ? std::string(m_pDesc->m_szOutfit) : std::string();
        // This template name, in any case, loads no descriptions and calls no part builder;
        // control goes straight to BuildDone.
        if (EqualNoCase(strTemplate, "BOX")) {
            for (PartLook& look : looks) look.m_nFlags = kLookMeshMissing;
        } else if (pTemplate) {
            std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
            // The outfit is taken as a whole or not at all: with no outfit name, or when reading
            // it fails, each part's look is loaded separately.
            if (strOutfit.empty() ||
                !pSpaces->ReadOutfitParts(strTemplate, strOutfit, looks, looks.size())) {
                for (nPart = 0; nPart < nParts; ++nPart) {
                    PartLook& look = looks[size_t(nPart)];
                    const char* pszPart = pTemplate->GetPartName(nPart);
                    if (!pszPart || !pSpaces->LoadGraphDesc(strTemplate, pszPart, look)) {
                        // Reset first, so that nothing a failed load may have written stays in the
                        // look; the part then counts as having no mesh.
                        look = PartLook{};
                        look.m_nFlags = kLookMeshMissing;
                    }
                }
            }
            // A failing part ends the loop and leaves the later entries unbuilt, yet the method
            // still returns 1.
            for (nPart = 0; nPart < nParts; ++nPart)
                if (!BuildPart(this, *pTemplate, nPart, parts[size_t(nPart)], looks[size_t(nPart)],
                               nullptr))
                    break;
        }
        BuildDone();
        return 1;
    } catch (...) {
        DebugLogF("C Act::UGD %d\n", nPart);
        return 0;
    }
}

int CActor::BuildFromPackage(CStore& package) {
    CWaitCursor cursor;
    CBusyScope busy{uint32_t(kResBuildingActor)};
    try {
        NewPartGraphics();
        // The newer outfit entry wins when the package holds it; otherwise the flat record format
        // is read.
        int nResult =
            package.Find(kStoreOutfit2Name) ? BuildFromOutfit2(package) : BuildFromOutfit(package);
        if (!nResult) return 0;
        m_bGfxPending = 0;
        m_bBuilding = 0;
        return 1;
    } catch (...) {
        DebugLogText("C Act::BFAF\n");
        return 0;
    }
}

int CActor::BuildFromOutfit(CStore& package) {
    try {
        const CTemplate* pTemplate = Template();
        std::span<ActorGD> parts = PartGraphics();
        const int32_t nParts = pTemplate ? int32_t(parts.size()) : 0;
        // One flat buffer holds all records: part n starts at n * kOutfitRecordSize, so part 2
        // starts two records in.
        std::vector<uint8_t> records(size_t(nParts) * kOutfitRecordSize);
        if (!package.ReadOutfit(records, nParts)) {
            DebugLogF("C UGDFAF: no outfit (%s)\n", package.Path().c_str());
            return 0;
        }
        int nResult = 0;
        for (int32_t nPart = 0; nPart < nParts; ++nPart) {
            PartLook look;
            PartLookFromRecord(std::span<const uint8_t>(records).subspan(
                                   size_t(nPart) * kOutfitRecordSize, kOutfitRecordSize),
                               look);
            nResult = BuildPart(this, *pTemplate, nPart, parts[size_t(nPart)], look, &package);
            if (!nResult) break;
        }
        BuildDone();
        return nResult;
    } catch (...) {
        DebugLogText("C Act::UGDFAF\n");
        return 0;
    }
}

int CActor::BuildFromOutfit2(CStore& package) {
    try {
        const CTemplate* pTemplate = Template();
        std::span<ActorGD> parts = PartGraphics();
        const int32_t nParts = pTemplate ? int32_t(parts.size()) : 0;
        std::vector<SubPartMesh> records(static_cast<size_t>(nParts));
        std::vector<SubPartMesh*> pointers;
        // The pointers lead into the records vector, which must not grow after this point or they
        // would dangle.
        for (SubPartMesh& rec : records) pointers.push_back(&rec);
        if (!package.ReadOutfit2(pointers, nParts)) {
            DebugLogF("C UGDFAF2: no outfit (%s)\n", package.Path().c_str());
            return 0;
        }
        int nResult = 0;
        bool bWrap = false;
        // This path chooses between the two sub-part builders directly; a builder installed with
        // SetPartMeshBuilder is not asked.
        const auto BuildSubPart =
            ScenePort()->RendererBound() ? BuildSubPartMeshPlain : BuildSubPartMeshChunked;
        for (int32_t nPart = 0; nPart < nParts; ++nPart) {
            int nWrap = 0;
            nResult = BuildSubPart(false, this, *pTemplate, nPart, parts[size_t(nPart)],
                                   records[size_t(nPart)], &package, nWrap);
            if (nWrap) bWrap = true;
            if (!nResult) break;
        }
        // Done once after the loop, however many parts reported wrapping, and also when a later
        // part failed.
        if (bWrap) AMCI(this, true);
        BuildDone();
        return nResult;
    } catch (...) {
        DebugLogText("C Act::UGDFAF2\n");
        return 0;
    }
}

// ---- expressions ----

int CActor::SetExpression(int32_t n, bool bRedraw) {
    // Stored before the routine is asked, so the number stays even when CallOnExpr answers zero or
    // no texture can be swapped.
    m_nExpression = n;
    if (!CallOnExpr(n)) return 1;
    CTexMan* pTm = TheTexMan();
    if (n < 1 || n > m_nMaxExpr || m_nGD <= 0 || !m_pGD || !pTm) return 0;
    // The face is the first texture of part 0.
    ActorGD& head = PartGraphics()[0];
    const int32_t nOld = head.m_anTex[0];
    if (!pTm->Occupied(nOld)) return 0;
    std::string strName = pTm->Name(nOld);
    if (strName.empty()) return 0;
    const char cLast = strName.back();
    // One digit names the expression: above 9 there is no texture to swap to.
    if (!std::isdigit(static_cast<unsigned char>(cLast)) || cLast <= '0' ||
        int(cLast - '0') > m_nMaxExpr || n > 9)
        return 0;
    // The textures of a face differ only in their last digit: with a name ending in 1 and n = 3,
    // the name ending in 3 is loaded.
    strName.back() = char('0' + n);
    const CRendererExports* pPlugin = BoundRendererPlugin();
    const int32_t nNew =
        pPlugin ? pTm->LoadPluginTex(strName, false, 0) : pTm->AccessTex16(strName);
    if (nNew < 0) return 0;
    // The new reference is taken before the old one is dropped: if both names lead to the same
    // slot, its count cannot reach zero in between.
    pTm->AddRefTex(nNew);
    pTm->ReleaseTex(nOld);
    head.m_anTex[0] = nNew;
    if (pPlugin) {
        // The plug-in's object shows the new slot; nothing else of the part changes.
        if (head.m_hSubPart) {
            SurfaceDesc desc;
            desc.nTexture = nNew;
            pPlugin->SetSubPartData(head.m_hSubPart, &desc);
        }
    } else if (CScene* pScene = TheScene()) {
        pScene->SetFPolyChunkTexture(head.m_nChunk, nNew, bRedraw);
    }
    Flag();
    const CActorWindowHooks& hooks = ActorWindowHooks();
    if (hooks.m_fnRefreshTalkPicture)
        for (void* pWnd : m_TalkWnds) hooks.m_fnRefreshTalkPicture(pWnd);
    if (hooks.m_fnRefreshInfoCard) hooks.m_fnRefreshInfoCard(this);
    return 1;
}

// ---- appearance ----

void CActor::AppearanceChanged() {
    Flag();
    // Cleared before the render, so that the frame is not drawn over a background saved with the
    // old appearance.
    SceneState().bBackgroundSaved = false;
    if (CScene* pScene = TheScene()) pScene->Render(0);
}

// Only the actor's own flag changes here, and the previous value is returned so that a caller can
// restore it.
int CActor::SetVisible(bool bVisible, bool bUpdate) {
    int nPrevious = m_bVisible;
    m_bVisible = bVisible ? 1 : 0;
    if (bUpdate) AppearanceChanged();
    return nPrevious;
}

// Works on the scene's chunks and leaves m_bVisible alone. Parts with a negative chunk number have
// none and are skipped.
void CActor::SetChunkVis(bool bVisible, bool bUpdate) {
    if (CScene* pScene = TheScene())
        for (const ActorGD& gd : PartGraphics())
            if (gd.m_nChunk >= 0) pScene->ShowFPolyChunk(gd.m_nChunk, bVisible, bUpdate);
    if (bUpdate) AppearanceChanged();
}

// The value goes to the chunks only and is not kept in the actor, so chunks built later do not
// receive it from here.
int CActor::SetOpacity(int32_t nValue, bool bRedraw) {
    if (CScene* pScene = TheScene())
        for (const ActorGD& gd : PartGraphics())
            if (gd.m_nChunk >= 0) pScene->SetFPolyChunkAlpha(gd.m_nChunk, nValue, bRedraw);
    return 1;
}

int CActor::SetSelected(bool bOn, bool bRedraw) {
    const int32_t nOn = bOn ? 1 : 0;
    // An unchanged state returns early and spares the scene a pass over the chunks. The answer is
    // the previous state in either case.
    if (nOn == m_bSelected) return m_bSelected;
    if (CScene* pScene = TheScene())
        for (const ActorGD& gd : PartGraphics())
            if (gd.m_nChunk >= 0) pScene->SetFPolyChunkFlag(gd.m_nChunk, bOn, bRedraw);
    int nPrevious = m_bSelected;
    m_bSelected = nOn;
    return nPrevious;
}

void CActor::UpdatePartBrightness() {
    CScene* pScene = TheScene();
    const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    if (!pRoom) return;
    for (const ActorGD& gd : PartGraphics()) {
        // The light number must fit both the room's count and the fixed array size, since it
        // indexes the two light arrays below; a negative number means no light for the part.
        if (gd.m_nLight < 0 || gd.m_nLight >= pRoom->m_nLights || gd.m_nLight >= kRoomMaxLights)
            continue;
        pScene->CalcBrightFPolyChunk(gd.m_nChunk, pRoom->m_avLight[gd.m_nLight],
                                     pRoom->m_afLux[gd.m_nLight], true);
    }
}

// The chunk of part 0 stands for the whole actor. The key is 0 when there is no scene, part, chunk
// or client, or when the client has no owner.
uint32_t CActor::GetDepthKey() {
    CScene* pScene = TheScene();
    if (!pScene || m_nGD <= 0 || !m_pGD) return 0;
    const FPolyChunk* pChunk = pScene->Chunk(PartGraphics()[0].m_nChunk);
    if (!pChunk) return 0;
    const SceneClient* pClient = pScene->Client(pChunk->Client());
    return pClient && pClient->owner ? pClient->lowDepth : 0;
}
