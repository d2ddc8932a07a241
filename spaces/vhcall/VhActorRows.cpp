// The actor functions of the house-and-visitor module: their handlers and the family's rows in
// table order. Most are thin adapters to the actor's own operations.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/errors/LogFile.h"
#include "geometry/Box.h"
#include "geometry/TriMesh.h"
#include "platform/process/HandleTable.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/plugin/RendererPlugin.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "spaces/Agency.h"
#include "spaces/vhcall/VhActor.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"

namespace {

constexpr int32_t kOwnerHeadArea = 1000;
constexpr int32_t kSayNormal = 1;
constexpr int32_t kSayShout = 2;
// Corners that differ by less than this on each of the three axes count as one; PutSurface uses it
// to tell triangles from four-cornered faces.
constexpr float kCornerTolerance = 0.001f;
// Material numbers 0 to 5 pick their own slot of the part's textures; PutSurface sends higher ones
// to slot 0.
constexpr int32_t kPartColours = 6;
constexpr int32_t kSurfaceFaceOpacity = 100;
constexpr int32_t kSurfaceFaceBrightness = 31;

// SfActorSetBalRoot reads the limit once at the start of a wait, so a change applies to later
// waits and not to one under way.
std::atomic<uint32_t> g_nBalRootWaitMs{kBalRootWaitMs};

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CPoly String(RuntimeThread& thread, const std::string& s) {
    return sim::NewStringCopy(thread, s.data(), uint32_t(s.size()));
}

// The actor of an actor argument. A POINTER is required (else the runtime's type error); with
// bClass its class must be ACTOR (else the pointer-class error). NULL, a stale handle or an
// actor no holder keeps give null, and the row answers its failure value.
CActor* ActorArg(CPoly value, bool bClass) {
    if (value.Tag() != kPolyPointer) {
        value.TypeError(kPolyPointer);
        return nullptr;
    }
    if (bClass && value.PtrClass() != kAtomActor) {
        value.PtrClassError(kAtomActor);
        return nullptr;
    }
    if (value.PtrValue() == 0) return nullptr;
    // The lookup names the ACTOR class whatever bClass says; bClass only decides whether a wrong
    // class is reported as an error first.
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    // The shared pointer is released on return, so the result does not keep the actor alive and
    // must not be stored by a handler.
    return pActor && IsValidActorPtr(pActor.get()) ? pActor.get() : nullptr;
}

// fUpdate: TRUE when left out; a BOOL when given, else the runtime's type error.
bool UpdateArg(CPoly value) {
    if (value.IsNil()) return true;
    // A wrong type reports the error and then counts as FALSE; the handlers go on with that value
    // and do not stop.
    if (value.Tag() != kPolyBool) {
        value.TypeError(kPolyBool);
        return false;
    }
    return value.Word() != 0;
}

bool IsText(const CPoly& value) {
    return value.Tag() == kPolyString || value.Tag() == kPolySymbol;
}

std::string Upper(std::string s) {
    // The cast keeps bytes above 127 from reaching toupper as negative numbers, for which its
    // behaviour is undefined. The text keeps its length byte for byte, and VhNameFromFull relies
    // on that when it uses a position found in the upper-case copy to cut the original.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The part an atom names in the actor's template; -1 when none does.
int32_t PartOfAtom(const CActor& actor, const CPoly& atom) {
    if (!IsText(atom)) return -1;
    return ArgPartQuiet(actor, atom);
}

// An integer is compared with the actors' addresses, a text with their qualified names, ignoring
// case. Both searches walk the puppet table from the start, skip entries without an actor and stop
// at the first match. No match, like an argument of another type, gives a null pointer that still
// carries the class ACTOR.
CPoly SfActorGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pFound = nullptr;
    if (pArgs[0].Tag() == kPolyInt) {
        const uint32_t dwAddr = pArgs[0].Word();
        for (int32_t n = 0; n < PuppetTableSize() && !pFound; ++n) {
            const PuppetEntry* pEntry = PuppetEntryAt(n);
            if (pEntry && pEntry->actor && pEntry->actor->m_dwIPAddr == dwAddr)
                pFound = pEntry->actor.get();
        }
    } else if (IsText(pArgs[0])) {
        const std::string strName = Upper(VhText(pArgs[0]).value_or(""));
        for (int32_t n = 0; n < PuppetTableSize() && !pFound; ++n) {
            const PuppetEntry* pEntry = PuppetEntryAt(n);
            if (pEntry && pEntry->actor && Upper(pEntry->actor->GetQualifiedName()) == strName)
                pFound = pEntry->actor.get();
        }
    } else {
        pArgs[0].TypeError(kPolySymbolString | kPolyInt);
    }
    return pFound ? pFound->SelfValue() : CPoly::Pointer(0, kAtomActor);
}

CPoly SfActorGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    return String(thread, pActor ? pActor->GetQualifiedName() : std::string());
}

CPoly SfActorGetOutName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    std::string strOutfit;
    // An actor without a description gives the empty string too, the same answer as for one made
    // from a file or for no actor.
    if (pActor && pActor->m_pDesc && !(pActor->m_pDesc->m_dwFlags & kActorDescFileBased))
        strOutfit = pActor->m_pDesc->m_szOutfit;
    return String(thread, strOutfit);
}

CPoly SfActorNameToFull(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Both arguments must be strings for a join. With either one missing or of another type, the
    // connection word alone is the answer.
    if (pArgs[0].Tag() == kPolyString && pArgs[1].Tag() == kPolyString)
        return String(thread, VhNameToFull(VhText(pArgs[0]).value_or(""),
                                           VhText(pArgs[1]).value_or("")));
    return String(thread, ActorNameSeparator());
}

CPoly SfActorNameFromFull(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::pair<std::string, std::string> parts;
    if (pArgs[0].Tag() == kPolyString) parts = VhNameFromFull(VhText(pArgs[0]).value_or(""));
    // Each string is rooted as soon as it is made, so that it is not lost while the next string
    // and then the array are allocated on the same thread.
    CPolyRoot nick(thread, String(thread, parts.first));
    CPolyRoot house(thread, String(thread, parts.second));
    const CPoly values[2] = {nick.Value(), house.Value()};
    return ArrayBuildFrom(thread, values, 2);
}

// ActorSay and ActorShout share this and differ in the style and in the automatic break, which a
// shout never asks for. A value without text is said as the empty string, which removes the
// balloon.
void Say(CActor& actor, const CPoly& text, int32_t nStyle, bool bUpdate, bool bAutoBreak) {
    std::string strText = VhText(text).value_or("");
    actor.Say(&strText, nStyle, bUpdate, bAutoBreak);
}

CPoly SfActorSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The optional arguments are read before the actor, so a wrong type among them is reported
    // even when the pointer turns out to be null. Most setters below keep this order.
    const bool bUpdate = UpdateArg(pArgs[2]);
    const bool bAutoBreak = VhOptBool(pArgs[3]);
    if (CActor* pActor = ActorArg(pArgs[0], false))
        Say(*pActor, pArgs[1], kSayNormal, bUpdate, bAutoBreak);
    return CPoly::Nil();
}

CPoly SfActorShout(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bUpdate = UpdateArg(pArgs[2]);
    if (CActor* pActor = ActorArg(pArgs[0], false))
        Say(*pActor, pArgs[1], kSayShout, bUpdate, false);
    return CPoly::Nil();
}

CPoly SfActorMute(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], true);
    if (!pActor) return Bool(false);
    // The earlier state is the answer, so it is read before the flag changes. Without a BOOL in
    // the second argument the call only queries.
    const bool bWas = pActor->m_bMuted != 0;
    if (pArgs[1].Tag() == kPolyBool) {
        pActor->m_bMuted = pArgs[1].Word() != 0 ? 1 : 0;
        // Muting also says an empty text at once, to take away a balloon that is still showing.
        // Clearing the flag says nothing.
        if (pActor->m_bMuted) {
            std::string strNone;
            pActor->Say(&strNone, kSayNormal, true, false);
        }
    }
    return Bool(bWas);
}

CPoly SfActorSetVis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bVisible = VhOptBool(pArgs[1]);
    const bool bUpdate = UpdateArg(pArgs[2]);
    CActor* pActor = ActorArg(pArgs[0], false);
    // FALSE stands for a missing actor as well as for a zero result of SetVisible.
    return Bool(pActor && pActor->SetVisible(bVisible, bUpdate) != 0);
}

CPoly SfActorSetChunkVis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bVisible = VhOptBool(pArgs[1]);
    const bool bUpdate = UpdateArg(pArgs[2]);
    CActor* pActor = ActorArg(pArgs[0], false);
    if (!pActor) return Bool(false);
    pActor->SetChunkVis(bVisible, bUpdate);
    // TRUE means only that the actor was found; unlike ActorSetVis, this does not report an
    // earlier state.
    return Bool(true);
}

CPoly SfActorGetVis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    return Bool(pActor && pActor->m_bVisible != 0);
}

CPoly SfActorSetOpa(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nOpacity = VhInt(pArgs[1]);
    const bool bUpdate = UpdateArg(pArgs[2]);
    CActor* pActor = ActorArg(pArgs[0], false);
    return Bool(pActor && pActor->SetOpacity(nOpacity, bUpdate) != 0);
}

CPoly SfActorSetTalkColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nColour = VhInt(pArgs[1]);
    const bool bUpdate = UpdateArg(pArgs[2]);
    if (CActor* pActor = ActorArg(pArgs[0], false)) pActor->SetTalkColor(nColour, bUpdate);
    return CPoly::Nil();
}

CPoly SfActorGetExpr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    return CPoly::Int(pActor ? pActor->GetExpression() : 0);
}

CPoly SfActorSetExpr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nExpression = VhInt(pArgs[1]);
    CActor* pActor = ActorArg(pArgs[0], false);
    if (!pActor) return Bool(false);
    // An exception from SetExpression is turned into a log line and FALSE here, so it does not
    // travel on into the script runtime.
    try {
        return Bool(pActor->SetExpression(nExpression, true) != 0);
    } catch (...) {
        DebugLogText("C VH_SysSetActorExpr\n");
        return Bool(false);
    }
}

// An actor being built on another thread is waited for in 1 ms steps, at most the wait limit;
// an actor still busy then keeps its anchor.
CPoly SfActorSetBalRoot(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    if (!pActor) return CPoly::Nil();
    // Both fields are plain integers that the building thread may be writing, so they are read
    // through atomic_ref. The actor counts as ready only when both are zero.
    auto busy = [pActor] {
        return std::atomic_ref<int32_t>(pActor->m_bBuilding).load() != 0 ||
               std::atomic_ref<int32_t>(pActor->m_bGfxPending).load() != 0;
    };
    const uint32_t nLimit = g_nBalRootWaitMs.load();
    // The busy test comes before the limit test: a limit of 0 checks once and gives up without
    // sleeping, and a limit of 3 sleeps three times and gives up at the fourth busy check. The
    // count is of sleeps, each of which may last longer than 1 ms, so the real wait can exceed the
    // limit.
    for (uint32_t nWaited = 0; busy(); ++nWaited) {
        if (nWaited >= nLimit) {
            DebugLogF("ActorSetBalRoot: actor still building after %u ms\n", unsigned(nLimit));
            return CPoly::Nil();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The atom is looked up only after the wait, when the actor is no longer being built. A name
    // that no part has leaves the anchor unchanged.
    const int32_t nPart = PartOfAtom(*pActor, pArgs[1]);
    if (nPart >= 0) pActor->m_nBalloonPart = nPart;
    return CPoly::Nil();
}

CPoly SfActorRegion(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], true);
    return CPoly::Int(pActor ? pActor->m_nRegion : -1);
}

CPoly SfActorSelect(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bSelect = VhOptBool(pArgs[1]);
    CActor* pActor = ActorArg(pArgs[0], true);
    // ActorArg answers null for a stale handle and a wrong type too, so the argument itself is
    // looked at again: only a true null pointer stands for the owner. Without an owner the answer
    // is FALSE.
    if (!pActor && pArgs[0].Tag() == kPolyPointer && pArgs[0].PtrValue() == 0)
        pActor = OwnerActor();
    if (!pActor) return Bool(false);
    const bool bWas = pActor->m_bSelected != 0;
    pActor->SetSelected(bSelect, true);
    return Bool(bWas);
}

CPoly SfActorHeadArea(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(VhHeadArea(ActorArg(pArgs[0], true)));
}

// The part's own vertices' bounds; false without any.
bool PartBounds(const ActorGD& gd, CVector& vMin, CVector& vMax) {
    if (gd.m_nVerts <= 0 || !gd.m_pVerts) return false;
    // Starting from the first vertex needs no artificial extremes, and a part with one vertex gets
    // a box of zero size. When there are no vertices, the two outputs are left untouched.
    vMin = vMax = gd.m_pVerts[0];
    for (int32_t i = 1; i < gd.m_nVerts; ++i)
        for (int k = 0; k < 3; ++k) {
            vMin[k] = std::min(vMin[k], gd.m_pVerts[size_t(i)][k]);
            vMax[k] = std::max(vMax[k], gd.m_pVerts[size_t(i)][k]);
        }
    return true;
}

bool Near(const CVector& a, const CVector& b) {
    return std::fabs(a.x - b.x) < kCornerTolerance && std::fabs(a.y - b.y) < kCornerTolerance &&
           std::fabs(a.z - b.z) < kCornerTolerance;
}

// The surface fitted to the part's box on a new chunk of the part: one face per surface face,
// triangles where the fourth corner is the third, each face in the part's colour of its material
// number. False, the part as it was, when the scene makes no chunk.
bool PutSurface(CActor& actor, int32_t nPart, ActorGD& gd, CTriMesh& mesh, int32_t nTexture) {
    CScene* pScene = TheScene();
    // These refusals come before the mesh or the part is touched.
    if (!pScene || mesh.FaceCount() <= 0) return false;
    CVector vMin, vMax;
    if (PartBounds(gd, vMin, vMax)) {
        // Each axis mapped onto the part's; an axis the surface does not span goes to the middle.
        CBounds b;
        // The bounds are taken once, before the loop overwrites the vertices they come from. If
        // the surface spans 0 to 4 on an axis and the part 10 to 12, a vertex at 1 goes to 10 + 1
        // * 2 / 4 = 10.5. The extent test also avoids a division by zero for a flat surface. The
        // mesh is changed in place, and a part without vertices of its own leaves the surface at
        // its own size.
        mesh.GetBounds(b);
        for (int32_t i = 0; i < mesh.Count(); ++i)
            for (int k = 0; k < 3; ++k) {
                const float fExtent = b.max[k] - b.min[k];
                float& c = mesh[i][k];
                c = fExtent > 0.0f ? vMin[k] + (c - b.min[k]) * (vMax[k] - vMin[k]) / fExtent
                                   : (vMin[k] + vMax[k]) * 0.5f;
            }
    }
    // The new chunk is made before the old one is deleted, so when creation fails the part still
    // has its faces.
    const int32_t nChunk =
        pScene->CreateFPolyChunk(mesh.FaceCount(), kGDChunkKind, &actor, int16_t(nPart));
    if (nChunk < 0) return false;
    pScene->DeleteFPolyChunk(gd.m_nChunk);
    gd.m_nChunk = nChunk;
    const int32_t nVerts = mesh.Count();
    gd.m_nVerts = nVerts;
    gd.m_pVerts = std::make_unique<CVector[]>(size_t(nVerts));
    std::copy_n(mesh.Vertices(), size_t(nVerts), gd.m_pVerts.get());
    // The work and morph buffers belong to the old vertices and would not match the new count, so
    // they go together with the number of morphs.
    gd.m_pWorkVerts.reset();
    gd.m_pMorphVerts.reset();
    gd.m_nMorphs = 0;
    const int32_t nFaces = mesh.FaceCount();
    gd.m_nPolys = nFaces;
    // The indices are kept as four arrays, one for each corner, with one entry per face in each:
    // corner 2 of face 5 is m_pPolyIdx[2][5].
    for (size_t k = 0; k < 4; ++k) {
        gd.m_pPolyIdx[k] = std::make_unique<int32_t[]>(size_t(nFaces));
        for (int32_t f = 0; f < nFaces; ++f)
            gd.m_pPolyIdx[k][size_t(f)] = mesh.Corner(f, int32_t(k));
    }
    // Slot 0 must hold the new texture before the faces are made, since the loop below reads it
    // for material 0 and for numbers out of range. A negative texture gives those faces the part's
    // plain colour.
    gd.m_anTex[0] = nTexture;
    const uint8_t* pMaterials = mesh.FaceBytes();
    for (int32_t f = 0; f < nFaces; ++f) {
        CVector c[4];
        mesh.GetFaceCorners(f, c);
        // The corners are laid out flat as x, y, z in turn, so the z of corner 2 is at 3 * 2 + 2 =
        // 8. The texture coordinates follow the same way in pairs.
        float afPoints[12];
        for (size_t k = 0; k < 4; ++k)
            for (size_t a = 0; a < 3; ++a) afPoints[3 * k + a] = c[k][a];
        CTexCoord t[4];
        mesh.GetTexCoords(f, t);
        float afUV[8];
        for (size_t k = 0; k < 4; ++k) afUV[2 * k] = t[k].u, afUV[2 * k + 1] = t[k].v;
        // A mesh without face bytes counts as material 0 throughout. Otherwise material 2 reads
        // slot 2, while 9 is out of range and reads slot 0. The byte cannot be negative, so the
        // upper limit is the only one tested.
        const int32_t nMaterial = pMaterials ? pMaterials[f] : 0;
        const int32_t nSlot = gd.m_anTex[size_t(nMaterial < kPartColours ? nMaterial : 0)];
        // A negative slot means no texture: the face then gets the low 24 bits of the part's
        // colour and no texture coordinates.
        const bool bTextured = nSlot >= 0;
        pScene->SetFPolyChunkFace(nChunk, f, Near(c[3], c[2]) ? 3 : 4, afPoints, false, false,
                                  bTextured, bTextured ? nSlot : int32_t(gd.m_crColor & 0xFFFFFF),
                                  bTextured ? afUV : nullptr, kSurfaceFaceBrightness,
                                  kSurfaceFaceOpacity, false, false);
    }
    return true;
}

// Gives a part a new texture, and a new surface as well when the fourth argument is a string. All
// the checks that answer -1 come before the reference counts change, so a failed call leaves the
// counts as they were. A script cannot tell a failure from success on a part that had no texture,
// since both answer -1.
CPoly SfActorSetSP(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nTexture = VhInt(pArgs[2]);
    const std::optional<std::string> surface =
        pArgs[3].Tag() == kPolyString ? VhText(pArgs[3]) : std::nullopt;
    const bool bUpdate = UpdateArg(pArgs[4]);
    CActor* pActor = ActorArg(pArgs[0], false);
    // With a renderer plugin in use the call is refused, before the part is looked up.
    if (!pActor || RendererPlugin()) return CPoly::Int(-1);
    const int32_t nPart = PartOfAtom(*pActor, pArgs[1]);
    std::span<ActorGD> parts = pActor->PartGraphics();
    // A negative texture is accepted only together with a surface, whose faces can then show the
    // part's colour.
    if (nPart < 0 || size_t(nPart) >= parts.size() || (nTexture < 0 && !surface))
        return CPoly::Int(-1);
    ActorGD& gd = parts[size_t(nPart)];
    CScene* pScene = TheScene();
    CTexMan* pTm = TheTexMan();
    if (gd.m_nChunk < 0 || !pScene || !pScene->Chunk(gd.m_nChunk) || !pTm) return CPoly::Int(-1);
    if (nTexture >= 0 && !pTm->Occupied(nTexture)) return CPoly::Int(-1);
    // Both branches below overwrite slot 0, so the old texture is noted first: it is needed for
    // the release and for the answer.
    const int32_t nPrevious = gd.m_anTex[0];
    if (surface) {
        CAgency* pAgency = TheAgency();
        std::shared_ptr<CTriMesh> pMesh = pAgency ? pAgency->LoadSurface(*surface) : nullptr;
        if (!pMesh || !PutSurface(*pActor, nPart, gd, *pMesh, nTexture)) return CPoly::Int(-1);
    } else {
        gd.m_anTex[0] = nTexture;
        pScene->SetFPolyChunkTexture(gd.m_nChunk, nTexture, true);
    }
    // The new reference is added before the old one is dropped. If both are the same texture with
    // a count of 1, it goes to 2 and back to 1; the other way round it would reach 0 in between.
    if (nTexture >= 0) pTm->AddRefTex(nTexture);
    if (nPrevious >= 0) pTm->ReleaseTex(nPrevious);
    if (bUpdate) {
        // The chunk is looked up again by its number, because PutSurface may have replaced it.
        // Marking its client dirty, updating the parts and dropping the saved background all come
        // before the render, so that the picture is built from the new state. With fUpdate FALSE,
        // none of this happens here.
        if (SceneClient* pClient = pScene->Client(pScene->Chunk(gd.m_nChunk)->Client()))
            pClient->dirty = 1;
        pActor->UpdateParts(true, false);
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    }
    return CPoly::Int(nPrevious);
}

CPoly SfGetClickedSP(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ActorArg(pArgs[0], false);
    return CPoly::Int(pActor ? pActor->m_nClickedSubPart : -1);
}

CPoly SfActorSetDir(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The arguments are read only for the type errors they may raise; the results are dropped and
    // the actor stays as it is.
    ActorArg(pArgs[0], false);
    VhInt(pArgs[1]);
    UpdateArg(pArgs[2]);
    return CPoly::Nil();
}

CPoly SfActorSetPhase(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

}  // namespace

std::string VhNameToFull(const std::string& strNick, const std::string& strHouse) {
    // One character of the buffer is kept for the terminator, which leaves 207. Each piece is cut
    // to what the earlier ones left, so the size never passes 207 and the subtraction cannot wrap.
    // A nick of 200 characters and a word of 4 leave 3 for the house.
    const size_t nRoom = kFullNameBuffer - 1;
    std::string strFull = strNick.substr(0, nRoom);
    strFull += ActorNameSeparator().substr(0, nRoom - strFull.size());
    strFull += strHouse.substr(0, nRoom - strFull.size());
    return strFull;
}

std::pair<std::string, std::string> VhNameFromFull(const std::string& strFull) {
    const size_t nRoom = kFullNameBuffer - 1;
    // The search runs on upper-case copies, but the pieces are cut from the original, so their
    // case is kept. If the word were " at ", "Ann AT Home" would match at 3, and the house would
    // start at 3 + 4 = 7, giving "Ann" and "Home". The first match decides, and only the first 207
    // characters are searched.
    const std::string strName = Upper(strFull.substr(0, nRoom));
    const std::string strWord = ActorNameSeparator();
    const std::string strUpperWord = Upper(strWord.substr(0, nRoom));
    // An empty word would match at position 0 and leave no nick, so it counts as not found and the
    // whole name is the nick.
    const size_t p = strUpperWord.empty() ? std::string::npos : strName.find(strUpperWord);
    if (p == std::string::npos) return {strFull, ""};
    // The clamp keeps substr from throwing on a start beyond the end, which can happen only when
    // the word itself is longer than the 207 characters searched.
    const size_t nHouse = std::min(strFull.size(), p + strWord.size());
    return {strFull.substr(0, p), strFull.substr(nHouse)};
}

uint32_t SetVhBalRootWaitLimit(uint32_t nMs) { return g_nBalRootWaitMs.exchange(nMs); }

int32_t VhHeadArea(const CActor* pActor) {
    CActor* pOwner = OwnerActor();
    CScene* pScene = TheScene();
    // Without an actor there is no head to measure, whether or not an owner exists.
    if (!pActor || !pScene) return 0;
    // The owner's own head is not projected: the room camera alone decides between the fixed value
    // and 0. The actor is known not to be null here, so a missing owner cannot match it.
    if (pActor == pOwner) return pScene->m_bRoomCamera ? kOwnerHeadArea : 0;
    if (SceneState().bInArcRoom || !pActor->m_bVisible) return 0;
    const int32_t nOwnerRegion = SceneState().nOwnerRegion;
    // An actor in the owner's region needs no sight test. For another region, the owner's number
    // must be a valid index into the room's regions before that region can be asked; a number of
    // -1 therefore gives 0.
    if (pActor->m_nRegion != nOwnerRegion) {
        CRoom* pRoom = pScene->Room();
        if (!pRoom || nOwnerRegion < 0 || size_t(nOwnerRegion) >= pRoom->m_pRegions.size() ||
            !pRoom->m_pRegions[size_t(nOwnerRegion)].SeesRegion(pActor->m_nRegion))
            return 0;
    }
    CBounds box;
    if (!pActor->GetPartBBox(box, 0)) return 0;
    // The minimum corner fills the first three floats and the maximum the last three, so the
    // plugin can be given a pointer to each half while the software renderer takes the whole
    // array.
    float afBox[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    if (const CRendererExports* pPlugin = RendererPlugin())
        return int32_t(pPlugin->BBoxClippedSize(&afBox[0], &afBox[3]));
    CSoftRenderer* pRenderer = TheSoftRenderer();
    // The area starts at 0, which is also the answer when there is neither a plugin nor a software
    // renderer.
    int32_t nArea = 0;
    if (pRenderer) pRenderer->ProjectBoxArea(afBox, nArea);
    return nArea;
}

std::span<SysfuncRecord> VhActorRows() {
    // Short names for the argument types, which are bit masks: ActorGet joins two with | to accept
    // either kind.
    constexpr uint32_t P = kPolyPointer, N = kPolyNumber, B = kPolyBool, S = kPolyString,
                       SY = kPolySymbolString;
    // The table is static, so the span returned stays valid after the call. Where min is below the
    // number of args, the trailing ones are optional, and a handler finds NIL in place of one left
    // out; that is why UpdateArg and the flag handlers test for it.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorGet",
                     .handler = SfActorGet,
                     .args = {SY | kPolyInt},
                     .result = P,
                     .help = "(sName or ia) the visitor's actor by full name or IPv4 address"}),
        SysfuncMake({.name = "ActorGetName",
                     .handler = SfActorGetName,
                     .args = {P},
                     .result = S,
                     .help = "(pActor) the actor's full name"}),
        SysfuncMake({.name = "ActorGetOutName",
                     .handler = SfActorGetOutName,
                     .args = {P},
                     .result = S,
                     .help = "(pActor) the outfit name; empty for an actor made from a file"}),
        SysfuncMake({.name = "ActorNameToFull",
                     .handler = SfActorNameToFull,
                     .args = {S, S},
                     .result = S,
                     .min = 0,
                     .help = "([sNick, sHouse]) the full name; without both the connection "
                             "word"}),
        SysfuncMake({.name = "ActorNameFromFull",
                     .handler = SfActorNameFromFull,
                     .args = {S},
                     .result = kPolyArray,
                     .help = "(sFullname) {nick, house}"}),
        SysfuncMake({.name = "ActorSay",
                     .handler = SfActorSay,
                     .args = {P, S, B, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pActor, sText, [fUpdate, fAutoBreak]) the text in the actor's "
                             "balloon; empty removes it"}),
        SysfuncMake({.name = "ActorShout",
                     .handler = SfActorShout,
                     .args = {P, S, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pActor, sText, [fUpdate]) the text shouted"}),
        SysfuncMake({.name = "ActorMute",
                     .handler = SfActorMute,
                     .args = {P, B},
                     .result = B,
                     .min = 1,
                     .help = "(pActor, [fMute]) the mute flag; the previous state"}),
        SysfuncMake({.name = "ActorSetVis",
                     .handler = SfActorSetVis,
                     .args = {P, B, B},
                     .result = B,
                     .min = 2,
                     .help = "(pActor, fVisible, [fUpdate]) the actor's visibility; the previous "
                             "state"}),
        SysfuncMake({.name = "ActorSetChunkVis",
                     .handler = SfActorSetChunkVis,
                     .args = {P, B, B},
                     .result = B,
                     .min = 2,
                     .help = "(pActor, fVisible, [fUpdate]) shows or hides the actor's faces"}),
        SysfuncMake({.name = "ActorGetVis",
                     .handler = SfActorGetVis,
                     .args = {P},
                     .result = B,
                     .help = "(pActor) the actor's visibility"}),
        SysfuncMake({.name = "ActorSetOpa",
                     .handler = SfActorSetOpa,
                     .args = {P, N, B},
                     .result = B,
                     .min = 2,
                     .help = "(pActor, nOpa, [fUpdate]) the opacity in percent"}),
        SysfuncMake({.name = "ActorSetTalkColor",
                     .handler = SfActorSetTalkColor,
                     .args = {P, N, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pActor, nColIdx, [fUpdate]) the talk colour"}),
        SysfuncMake({.name = "ActorGetExpr",
                     .handler = SfActorGetExpr,
                     .args = {P},
                     .result = kPolyInt,
                     .help = "(pActor) the expression"}),
        SysfuncMake({.name = "ActorSetExpr",
                     .handler = SfActorSetExpr,
                     .args = {P, kPolyInt},
                     .result = B,
                     .help = "(pActor, nExpr) the expression ##NEUTRAL .. ##ASTONISHED"}),
        SysfuncMake({.name = "ActorSetBalRoot",
                     .handler = SfActorSetBalRoot,
                     .args = {P, SY},
                     .result = 0,
                     .help = "(pActor, atomSubpart) the part that carries the balloon"}),
        SysfuncMake({.name = "ActorRegion",
                     .handler = SfActorRegion,
                     .args = {P},
                     .result = kPolyInt,
                     .help = "(pActor) the region the actor stands in; -1"}),
        SysfuncMake({.name = "ActorSelect",
                     .handler = SfActorSelect,
                     .args = {P, B},
                     .result = B,
                     .help = "(pActor, fSelect) marks the actor selected (NULL: the owner); the "
                             "previous state"}),
        SysfuncMake({.name = "ActorHeadArea",
                     .handler = SfActorHeadArea,
                     .args = {P},
                     .result = kPolyInt,
                     .help = "(pActor) the head's area on screen"}),
        SysfuncMake({.name = "ActorSetSP",
                     .handler = SfActorSetSP,
                     .args = {P, SY, N, S, B},
                     .result = kPolyInt,
                     .min = 3,
                     .help = "(pActor, atomSubpart, nTexIdx, [sSurfName, fUpdate]) the part's "
                             "texture and surface; the previous texture or -1"}),
        SysfuncMake({.name = "GetClickedSP",
                     .handler = SfGetClickedSP,
                     .args = {P},
                     .result = kPolyInt,
                     .help = "(pActor) the clicked sub-part"}),
        SysfuncMake({.name = "ActorSetDir",
                     .handler = SfActorSetDir,
                     .args = {P, N, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pActor, dAngle, [fUpdate]) no effect"}),
        SysfuncMake({.name = "ActorSetPhase",
                     .handler = SfActorSetPhase,
                     .args = {P, N, kPolyMaskAny},
                     .result = 0,
                     .help = "(pActor, number, any) no effect"}),
    };
    return rows;
}
