// Servants, scene sprites, textures and room lights of the house-and-visitor module: the
// family's handlers and its rows in table order.
#include <cstdint>
#include <optional>
#include <string>

#include "actors/world/Actor.h"
#include "actors/world/Servant.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "spaces/Agency.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhSceneArgs.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

namespace {

// Script calls for servants, scene sprites, textures and the lights of the current room, with the
// table that publishes them. A handler reads its arguments from pArgs by position, turns them into
// a live object or a checked index, and answers with a neutral value when that fails. Sprite
// setters go through SpriteArg and then MarkSprite, which has the change drawn; light setters go
// through LightRoom and then Relight. Textures are counted, so a script that borrows one with
// SfTexGet gives it back with SfTexRelease. The texture and light rows are wrapped to run on the
// main thread, while the servant and sprite rows name their handlers directly.
constexpr double kDegToRad = 0.017453292519943295;
// The two style numbers are handed to CActor::Say unchanged, so they must agree with the values it
// tells apart.
constexpr int32_t kStyleSay = 1;
constexpr int32_t kStyleShout = 2;
constexpr float kSpriteSize = 100.0f;
// The set SfSpriteAdd falls back on when the one a script names can't be loaded.
constexpr char kEmptySpriteSet[] = "__Empty";

// A null that still carries the actor class, so a script gets the same kind of pointer whether or
// not a servant was found.
CPoly NullActor() { return CPoly::Pointer(0, kAtomActor); }

// ---- servants ----

CPoly SfServantAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // An exception while the servant is made ends here: it is logged and the script gets the null
    // actor instead of the exception passing into the runtime.
    try {
        const std::string strName = VhText(pArgs[0]).value_or("");
        const std::string strTemplate = VhText(pArgs[1]).value_or("");
        const std::string strOutfit = VhText(pArgs[2]).value_or("");
        // Kept optional, unlike the three texts above: a soul left out reaches CreateServant as a
        // null pointer, while an empty string given by the script reaches it as an empty string.
        const std::optional<std::string> soul = VhText(pArgs[3]);
        // The c_str pointers belong to the local strings and end with this block, so they are good
        // for the length of the call only.
        CActor* pActor = CreateServant(strName.c_str(), strTemplate.c_str(), strOutfit.c_str(),
                                       soul ? soul->c_str() : nullptr);
        return pActor ? pActor->SelfValue() : NullActor();
    } catch (...) {
        DebugLogText("C VH_SysAddServant\n");
        return NullActor();
    }
}

// Looks the servant up by the atom of its name. Atom 0 stands for no usable name and is answered
// with the null actor without a search.
CPoly SfServantGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    CActor* pActor = nAtom ? FindServantByAtom(nAtom) : nullptr;
    return pActor ? pActor->SelfValue() : NullActor();
}

CPoly SfServantRemove(RuntimeThread&, CPoly* pArgs, uint32_t) {
    try {
        CActor* pActor = VhServantArg(pArgs[0]);
        // The order of the test matters: RemoveServant is reached only with a live servant, so a
        // null, a stale pointer or an actor that is no servant answers FALSE.
        return VhBool(pActor && RemoveServant(pActor) != 0);
    } catch (...) {
        DebugLogText("C VH_SysRemoveServant\n");
        return VhBool(false);
    }
}

// A walk in progress ends; the servant stands on the ground at (x, z).
CPoly SfServantPutAtPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = VhServantArg(pArgs[0]);
    if (!pActor) return {};
    {
        // The walk's target is changed under the actor's write lock, and the inner block releases
        // the lock before PlaceOnGround is called. Keep it that short, so that the lock isn't held
        // across the placing.
        CWriteGuard guard(pActor->m_lock);
        // kNoTarget in x alone marks that there is nowhere to walk to; y and z are just filled.
        // Without this the servant would still have its old target after being placed.
        pActor->m_vTarget = CVector{kNoTarget, 0.0f, 0.0f};
    }
    // Coordinates left out count as 0, so a call with only the servant puts it at (0, 0) without
    // rotation.
    const float x = float(VhNumber(pArgs[1]));
    const float z = float(VhNumber(pArgs[2]));
    // Scripts give degrees and the actor takes radians: 90 becomes about 1.5708. The product is
    // formed in double and narrowed to float last.
    const float fRotX = float(VhNumber(pArgs[3]) * kDegToRad);
    const float fRotY = float(VhNumber(pArgs[4]) * kDegToRad);
    pActor->PlaceOnGround(x, z, fRotX, fRotY, true);
    return {};
}

// The way to CActor::Say that speaking and shouting share. The text is taken by value because Say
// gets a pointer to it, which then points at this call's own copy and not at the caller's string.
// Empty text is passed as a null pointer.
void ServantSpeaks(CActor& actor, std::string strText, int32_t nStyle, bool bUpdate,
                   bool bAutoBreak) {
    actor.Say(strText.empty() ? nullptr : &strText, nStyle, bUpdate, bAutoBreak);
}

// Makes the servant speak first and then leaves the line in the log window. The log step depends
// on the thread, because the window is written directly only from the main one.
CPoly SfServantSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = VhServantArg(pArgs[0]);
    if (!pActor) return {};
    const std::string strText = VhText(pArgs[1]).value_or("");
    ServantSpeaks(*pActor, strText, kStyleSay, VhUpdate(pArgs[2]), VhOptBool(pArgs[3]));
    // Holding the shared pointer keeps the port alive over both the test for a window and the
    // write to it.
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // On the main thread the lines are added at once, and only if a log window is open. Any other
    // thread must not touch the window and posts a record instead. Both ways carry the same text,
    // speaker, kind and talk colour.
    if (platform::IsMainThread()) {
        if (pShell->LogViewWindow())
            pShell->LogViewAddSpeakerLines(strText, pActor->m_atomName, kVhLogKindServant,
                                           pActor->m_nTalkColor);
    } else {
        VhPostLogLine(strText, pActor->m_atomName, kVhLogKindServant, pActor->m_nTalkColor);
    }
    return {};
}

// Differs from SfServantSay in three ways: the style, an automatic break that is always off, and a
// log line that is posted from any thread and with colour 0 instead of the servant's talk colour.
CPoly SfServantShout(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = VhServantArg(pArgs[0]);
    if (!pActor) return {};
    const std::string strText = VhText(pArgs[1]).value_or("");
    ServantSpeaks(*pActor, strText, kStyleShout, VhUpdate(pArgs[2]), false);
    VhPostLogLine(strText, pActor->m_atomName, kVhLogKindServant, 0);
    return {};
}

CPoly SfServantSetName(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = VhServantArg(pArgs[0]);
    if (!pActor) return {};
    const std::string strName = VhText(pArgs[1]).value_or("");
    // The name is turned into an atom first, since servants are looked up by atom, as SfServantGet
    // does.
    RenameServant(pActor, Symbols.Add(strName.c_str()));
    return {};
}

// ---- sprites ----

// The sprite an index names; null outside the scene's table or for a free record, so that no
// setter reaches past the table.
CSceneSprite* SpriteArg(const CPoly& value) {
    CScene* pScene = TheScene();
    const int32_t n = VhInt(value);
    // The range test must come before the table is read: with 10 sprites the indices 0 to 9 pass,
    // while -1 and 10 give null.
    if (!pScene || n < 0 || n >= pScene->SpriteCount()) return nullptr;
    CSceneSprite* pSprite = pScene->Sprite(n);
    // A record inside the table may still be free, for instance after SfSpriteRemove, so a script
    // holding an old index gets null here. An index whose record has been taken again names the
    // new sprite.
    return pSprite && pSprite->InUse() ? pSprite : nullptr;
}

// The next tick draws the sprite again.
void MarkSprite(const CSceneSprite& sprite) {
    CScene* pScene = TheScene();
    if (SceneClient* pClient = pScene->Client(sprite.m_nClient)) pClient->dirty = 1;
    pScene->m_bSpritesChanged = true;
}

// Loads the sprite set through the agency, adds a sprite at the origin under the given name and
// hides it. The script places it and then shows it with SpriteSetVis. The answer is the index that
// the other sprite calls take.
CPoly SfSpriteAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    CAgency* pAgency = TheAgency();
    if (!pScene || !pAgency) return CPoly::Int(-1);
    const std::string strName = VhText(pArgs[0]).value_or("");
    const std::string strSet = VhText(pArgs[1]).value_or("");
    std::shared_ptr<CSpriteSet> pSet = pAgency->LoadSprite(strSet);
    // A missing set is reported to the user but doesn't fail the call: the empty set stands in, so
    // the script still gets a usable index. Only when that can't be loaded either is the answer
    // -1.
    if (!pSet) {
        ProblemDlg(kStrSpriteMissing, strSet.c_str());
        pSet = pAgency->LoadSprite(kEmptySpriteSet);
        if (!pSet) return CPoly::Int(-1);
    }
    const int32_t nFlags = VhOptBool(pArgs[2]) ? kSpriteFixed : 0;
    const int32_t n = pScene->AddNamedSprite(strName, pSet, CVector{0, 0, 0}, kSpriteSize, 0,
                                             nullptr, 0.0f, nFlags);
    // A negative result of the scene is handed on as it is, so scripts should test for a value
    // below 0 and not just for -1.
    if (n < 0) return CPoly::Int(n);
    if (CSceneSprite* pSprite = pScene->Sprite(n)) {
        // Hidden before it is marked, so the redraw that the mark asks for already finds the
        // sprite switched off.
        pSprite->m_nShown = 0;
        MarkSprite(*pSprite);
    }
    return CPoly::Int(n);
}

CPoly SfSpriteGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    // With no scene or no usable name the answer is -1, which SpriteArg in turn refuses, so
    // passing the result straight on to a setter does no harm.
    return CPoly::Int(pScene && nAtom ? pScene->FindNamedSprite(nAtom) : -1);
}

CPoly SfSpriteRemove(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    if (!pScene) return VhBool(false);
    const CPoly& arg = pArgs[0];
    // A string or symbol is looked up as a name and anything else is read as an index. The text
    // "3" therefore means a sprite named 3, not the sprite at index 3.
    const int32_t n = arg.Tag() == kPolyString || arg.Tag() == kPolySymbol
                          ? pScene->FindNamedSprite(VhRoutineAtom(arg))
                          : VhInt(arg);
    // Catches both a name that wasn't found and a negative index before the scene is asked to
    // delete.
    if (n < 0) return VhBool(false);
    return VhBool(pScene->DeleteNamedSprite(n) != 0);
}

// SpriteSetHeight and SpriteSetFacing set the same value.
CPoly SfSpriteSetHeight(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    // -1.0 reports that there is no such sprite, but a script can also set a height of -1, so the
    // answer alone doesn't prove a failure.
    if (!pSprite) return CPoly::Real(-1.0);
    const double dPrevious = pSprite->m_fHeight;
    pSprite->m_fHeight = float(VhNumber(pArgs[1]));
    // This setter has no fUpdate argument and marks the sprite every time, unlike the phase,
    // visibility, position and region setters.
    MarkSprite(*pSprite);
    return CPoly::Real(dPrevious);
}

CPoly SfSpriteSetPhase(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    if (!pSprite) return CPoly::Int(-1);
    const int32_t nPrevious = pSprite->m_nPhase;
    pSprite->m_nPhase = VhInt(pArgs[1]);
    // With fUpdate FALSE the value is stored but no redraw is asked for. A script can change
    // several properties this way and let the last call mark the sprite once.
    if (VhUpdate(pArgs[2])) MarkSprite(*pSprite);
    return CPoly::Int(nPrevious);
}

CPoly SfSpriteSetVis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    if (!pSprite) return VhBool(false);
    const bool bPrevious = pSprite->m_nShown != 0;
    // Only a BOOL that is TRUE shows the sprite; a value of another type hides it.
    pSprite->m_nShown = pArgs[1].Tag() == kPolyBool && pArgs[1].Word() != 0 ? 1 : 0;
    if (VhUpdate(pArgs[2])) MarkSprite(*pSprite);
    return VhBool(bPrevious);
}

CPoly SfSpriteSetPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    if (!pSprite) return {};
    // Two call forms share the handler. A vector in the second place supplies all three
    // coordinates, and the third and fourth arguments are then ignored. Otherwise the three are
    // read as separate numbers, where one left out counts as 0 and doesn't keep its old value.
    if (pArgs[1].Tag() == kPolyVector) {
        const float* p = pArgs[1].VectorData();
        pSprite->m_vPosition = CVector{p[0], p[1], p[2]};
    } else {
        pSprite->m_vPosition = CVector{float(VhNumber(pArgs[1])), float(VhNumber(pArgs[2])),
                                       float(VhNumber(pArgs[3]))};
    }
    // fUpdate is the fifth argument in both forms, so the vector form must leave the two places
    // before it empty.
    if (VhUpdate(pArgs[4])) MarkSprite(*pSprite);
    return {};
}

CPoly SfSpriteSetRgn(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    if (!pSprite) return {};
    pSprite->m_nRegion = VhInt(pArgs[1]);
    if (VhUpdate(pArgs[2])) MarkSprite(*pSprite);
    return {};
}

// One handler serves the three coordinates: the rows instantiate it with 0 for x and 1 for y, and
// any other axis number reads z.
template <int kAxis>
CPoly SfSpriteGetAxis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSceneSprite* pSprite = SpriteArg(pArgs[0]);
    // A missing sprite answers 0.0, which can't be told from a sprite that really stands at 0.
    if (!pSprite) return CPoly::Real(0.0);
    const CVector& p = pSprite->m_vPosition;
    return CPoly::Real(double(kAxis == 0 ? p.x : kAxis == 1 ? p.y : p.z));
}

// ---- textures ----

CPoly SfTexGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CTexMan* pTexMan = TheTexMan();
    if (!pTexMan) return CPoly::Int(-1);
    const int32_t n = pTexMan->AccessTex16(VhText(pArgs[0]).value_or(""));
    if (n < 0) return CPoly::Int(-1);
    // The reference taken here is what makes the slot borrowed: it counts as used until
    // SfTexRelease gives it back. Each successful call adds one, so two calls for the same name
    // need two releases.
    pTexMan->AddRefTex(n);
    return CPoly::Int(n);
}

CPoly SfTexPut(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CTexMan* pTexMan = TheTexMan();
    const int32_t n = VhInt(pArgs[0]);
    // The slot is tested before StoreTex sees it, so a number outside the valid slots answers
    // FALSE.
    return VhBool(pTexMan && pTexMan->Valid(n) && pTexMan->StoreTex(n) != 0);
}

// Answers the slot's count afterwards (-1 for no slot).
CPoly SfTexRelease(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CTexMan* pTexMan = TheTexMan();
    const int32_t n = VhInt(pArgs[0]);
    if (!pTexMan || n < 0) return CPoly::Int(-1);
    pTexMan->ReleaseTex(n);
    // The purge comes after the release, so a texture whose last reference was just given back can
    // go in the same call. It isn't limited to this slot: it covers every unused texture.
    if (VhOptBool(pArgs[1])) pTexMan->FreeUnusedTex();
    // Validity is asked again because the purge may have changed the slot, and the count is read
    // only if the slot still stands.
    return CPoly::Int(pTexMan->Valid(n) ? pTexMan->RefCount(n) : -1);
}

CPoly SfTexReplace(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CTexMan* pTexMan = TheTexMan();
    const int32_t n = VhInt(pArgs[0]);
    const std::string strName = VhText(pArgs[1]).value_or("");
    // Only a slot that already holds something can be reloaded, and the new name must not be
    // empty. The slot number stays the same, so scripts that hold it need no new one.
    if (!pTexMan || !pTexMan->Occupied(n) || strName.empty()) return VhBool(false);
    return VhBool(pTexMan->ReloadTex(n, strName) != 0);
}

// ---- lights of the current room ----

CRoom* LightRoom(int32_t nLight) {
    if (nLight < 0 || nLight >= kRoomMaxLights) return nullptr;
    return g_pCurrentRoom;
}

// Actors are relit before the picture is rendered, so the new frame already shows them under the
// changed light. Without a scene the room keeps the new value and nothing is drawn.
void Relight() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    pScene->RelightAllActors();
    pScene->Render(0);
}

CPoly SfLightSetPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nLight = VhInt(pArgs[0]);
    CRoom* pRoom = LightRoom(nLight);
    if (!pRoom) return {};
    pRoom->m_avLight[nLight] =
        CVector{float(VhNumber(pArgs[1])), float(VhNumber(pArgs[2])), float(VhNumber(pArgs[3]))};
    Relight();
    return {};
}

CPoly SfLightSetLux(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nLight = VhInt(pArgs[0]);
    CRoom* pRoom = LightRoom(nLight);
    if (!pRoom) return CPoly::Real(0.0);
    // Read before the next line overwrites it, so a script can restore the old intensity later.
    // The 0.0 given for a bad light number looks the same as a light that was off.
    const double dPrevious = pRoom->m_afLux[nLight];
    pRoom->m_afLux[nLight] = float(VhNumber(pArgs[1]));
    Relight();
    return CPoly::Real(dPrevious);
}

// Short names for the type masks of the rows below. Masks combine with |: SY | N lets SpriteRemove
// take either a name or a number.
constexpr uint32_t P = kPolyPointer, N = kPolyNumber, B = kPolyBool, S = kPolyString, I = kPolyInt,
                   SY = kPolySymbolString, ANY = kPolyMaskAny;

}  // namespace

// Each row ties a script name to its handler, argument masks and result type. Where min is given,
// arguments after that many may be left out: TexRelease has two and min 1, so fPurge is optional.
// A handler reads pArgs by position, so a change to a row's args must be matched in its handler.
// OnMainThread wraps the handlers that have to run on the main thread.
std::span<SysfuncRecord> VhServantRows() {
    // Static because the returned span only points at the rows; a local array would be gone when
    // the caller reads it.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "TexGet",
                     .handler = OnMainThread<SfTexGet>,
                     .args = {S},
                     .result = kPolyInt,
                     .help = "(sTexName) borrows the texture: its slot, -1 when it is missing"}),
        SysfuncMake({.name = "TexPut",
                     .handler = OnMainThread<SfTexPut>,
                     .args = {N},
                     .result = kPolyBool,
                     .help = "(nIdx) stores the slot's picture under its name"}),
        SysfuncMake({.name = "TexRelease",
                     .handler = OnMainThread<SfTexRelease>,
                     .args = {N, B},
                     .result = kPolyInt,
                     .min = 1,
                     .help = "(nIdx, [fPurge]) gives a borrowed texture back; fPurge unloads "
                             "what nobody uses"}),
        SysfuncMake({.name = "TexReplace",
                     .handler = OnMainThread<SfTexReplace>,
                     .args = {I, S},
                     .result = kPolyBool,
                     .help = "(nIdx, sName) loads another picture into the slot"}),
        SysfuncMake({.name = "ServantAdd",
                     .handler = SfServantAdd,
                     .args = {S, S, S, S},
                     .result = kPolyPointer,
                     .min = 3,
                     .help = "(sName, sTemplate, sOutfit, [sSoul]) a new servant; NULL when "
                             "none could be made"}),
        SysfuncMake({.name = "ServantGet",
                     .handler = SfServantGet,
                     .args = {SY},
                     .result = kPolyPointer,
                     .help = "(sName) the servant of that name; NULL for none"}),
        SysfuncMake({.name = "ServantRemove",
                     .handler = SfServantRemove,
                     .args = {P},
                     .result = kPolyBool,
                     .help = "(pServant) removes and deletes the servant"}),
        SysfuncMake({.name = "ServantPutAtPos",
                     .handler = SfServantPutAtPos,
                     .args = {P, N, N, N, N},
                     .result = 0,
                     .min = 1,
                     .help = "(pServant, [dX, dZ, dXRot, dYRot]) puts the servant on the ground "
                             "there, turned by the degrees"}),
        SysfuncMake({.name = "ServantSay",
                     .handler = SfServantSay,
                     .args = {P, S, B, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pServant, sText, [fUpdate, fAutoBreak]) the servant speaks; the "
                             "line goes to the log window too"}),
        SysfuncMake({.name = "ServantShout",
                     .handler = SfServantShout,
                     .args = {P, S, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pServant, sText, [fUpdate]) the servant shouts; the line goes to "
                             "the log window too"}),
        SysfuncMake({.name = "ServantSetName",
                     .handler = SfServantSetName,
                     .args = {P, S},
                     .result = 0,
                     .help = "(pServant, sName) renames the servant"}),
        SysfuncMake({.name = "SpriteAdd",
                     .handler = SfSpriteAdd,
                     .args = {S, S, B},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "(sName, sSprite, [fFixed]) adds a hidden sprite to the scene: its "
                             "index, negative on failure"}),
        SysfuncMake({.name = "SpriteGet",
                     .handler = SfSpriteGet,
                     .args = {S},
                     .result = kPolyInt,
                     .help = "(sName) the index of the sprite added under the name; -1 for none"}),
        SysfuncMake({.name = "SpriteRemove",
                     .handler = SfSpriteRemove,
                     .args = {SY | N},
                     .result = kPolyBool,
                     .help = "(sName or nSprIdx) removes the sprite"}),
        SysfuncMake({.name = "SpriteSetHeight",
                     .handler = SfSpriteSetHeight,
                     .args = {I, N},
                     .result = kPolyReal,
                     .help = "(nSprIdx, dHeight) the sprite's height; the previous one"}),
        SysfuncMake({.name = "SpriteSetFacing",
                     .handler = SfSpriteSetHeight,
                     .args = {I, N},
                     .result = kPolyReal,
                     .help = "(nSprIdx, nFacing) the sprite's height value; the previous one"}),
        SysfuncMake({.name = "SpriteSetPhase",
                     .handler = SfSpriteSetPhase,
                     .args = {N, I, B},
                     .result = kPolyInt,
                     .min = 2,
                     .help = "(nSprIdx, nPhase, [fUpdate]) the sprite's phase; the previous "
                             "one"}),
        SysfuncMake({.name = "SpriteSetVis",
                     .handler = SfSpriteSetVis,
                     .args = {I, B, B},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(nSprIdx, fOn, [fUpdate]) shows or hides the sprite; whether it "
                             "was shown"}),
        SysfuncMake({.name = "SpriteSetPos",
                     .handler = SfSpriteSetPos,
                     .args = {N, kPolyVector | N, ANY, ANY, B},
                     .result = 0,
                     .min = 2,
                     .help = "(nSprIdx, dX, dY, dZ, [fUpdate]) or (nSprIdx, vec, , , [fUpdate]) "
                             "places the sprite"}),
        SysfuncMake({.name = "SpriteSetRgn",
                     .handler = SfSpriteSetRgn,
                     .args = {N, I, B},
                     .result = 0,
                     .min = 2,
                     .help = "(nSprIdx, nRgn, [fUpdate]) the region the sprite belongs to"}),
        SysfuncMake({.name = "SpriteGetX",
                     .handler = SfSpriteGetAxis<0>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nSprIdx) x of the sprite's position"}),
        SysfuncMake({.name = "SpriteGetY",
                     .handler = SfSpriteGetAxis<1>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nSprIdx) y of the sprite's position"}),
        SysfuncMake({.name = "SpriteGetZ",
                     .handler = SfSpriteGetAxis<2>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nSprIdx) z of the sprite's position"}),
        SysfuncMake({.name = "LightSetPos",
                     .handler = OnMainThread<SfLightSetPos>,
                     .args = {I, N, N, N},
                     .result = 0,
                     .help = "(nLight, dX, dY, dZ) moves the light of the current room"}),
        SysfuncMake({.name = "LightSetLux",
                     .handler = OnMainThread<SfLightSetLux>,
                     .args = {I, N},
                     .result = kPolyReal,
                     .help = "(nLight, dLux) the light's intensity; the previous one"}),
    };
    return rows;
}
