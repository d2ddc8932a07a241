/*
 * Builds, moves, turns, draws and releases one piece of furniture in a room, and handles its menu,
 * speech balloon, tool tip and text form. InitFromDesc comes first: it turns a descriptor into a
 * polygon chunk or a plugin object, places it and runs the script's start hook, and ReleaseVisual
 * later undoes this. MoveTo and RotateY are where moves and turns meet; menu commands, drags and
 * peer messages reach them with different kMove flags, which decide on renaming, sending to peers
 * and notifying. A set of live group pointers, filled by the constructor and emptied by the
 * destructor, lets IsValidPRGroup judge a pointer without reading through it.
 */
#include "rooms/PRGroup.h"

#include <algorithm>
#include <charconv>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextEncode.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "geometry/Material.h"
#include "net/wire/ThingPayloads.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Thread.h"
#include "rooms/GeneratedFurniture.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PRGroupSeams.h"
#include "rooms/Room.h"
#include "rooms/RoomLink.h"
#include "rooms/ScriptToolTip.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/SimSpecial.h"
#include "base/ports/SoundPort.h"
#include "base/ports/ToolkitPort.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "script/compiler/Diagnostics.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/UserSettings.h"

namespace {

// Groups alive; validity checks look here instead of probing memory.
std::unordered_set<const CPolyGroup*> g_liveGroups;
// Both atoms are zero until PRGroupInit fills them; BuildMenu compares them with the atoms of the
// furniture actions to decide what to grey.
uint32_t g_atomAFClimb = 0;
uint32_t g_atomAFUse = 0;

// Highest m_nKind that IsValidPRGroup accepts, the bound itself included.
inline constexpr int32_t kMaxValidKind = 107;
inline constexpr int32_t kSoundPlace = 1;
inline constexpr int32_t kPlaceSteps = 5;
inline constexpr int32_t kPluginSignalDropped = 4;
inline constexpr float kPluginMinYFloor = 5.0f;
inline constexpr float kBalloonLift = 20.0f;
// Smallest size of the fourth transformed component that PlaceBalloon still goes on to project.
inline constexpr double kBalloonMinW = 0.001;
inline constexpr double kBalloonMaxOffset = 1000.0;
inline constexpr int32_t kBalloonColors = 16;
inline constexpr double kDegToRad = 0.017453292519943295;
// The text form has 1 name, 9 numbers and 1 position name, so 11 fields; PositionText and
// ParsePositionText must agree on it.
inline constexpr int32_t kPositionFields = 11;

// Furniture-add kinds of the sub-menu items, in menu order.
struct AddItem {
    uint32_t m_nCommand;
    int32_t m_nKind;
};
// BuildMenu lists the items in this order, and OnMenuCommand maps the chosen command back to its
// kind: 1164 hands kind 2 to the script. The kinds do not follow the menu order, so command and
// kind must stay paired.
inline constexpr AddItem kAddItems[] = {{1163, 0}, {1164, 2}, {1165, 1}, {1174, 3}, {153, 5}};

// The routine prefixes whose remainder is the name users see.
inline constexpr const char* kRoutinePrefixes[] = {"__FN", "__DE", "__DO", "__CA"};

// A string shorter than the prefix compares unequal, so "__D" does not start with "__DE", and an
// empty string is simply no match.
bool StartsWith(const std::string& str, const char* pszPrefix) {
    return str.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

// The position-dependent name without its routine prefix, when it has one.
std::string ShownPosName(const std::string& strName) {
    for (const char* pszPrefix : kRoutinePrefixes)
        if (StartsWith(strName, pszPrefix)) {
            // A null suffix becomes an empty name, since a std::string must not be built from
            // null.
            const char* pszRest = SpecialRoutineSuffix(strName.c_str());
            return pszRest ? std::string(pszRest) : std::string();
        }
    return strName;
}

// Yields 0 unless the name is a known symbol that also has a script function behind it. Callers
// take 0 to mean that the script defines no such hook and skip the call.
uint32_t RoutineAtom(const char* pszName) {
    uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// Counts just a boolean with value zero; a result of another type, even a zero number, does not
// pass as false.
bool IsFalse(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() == 0; }

// A move or turn of furniture goes to the visited host while visiting, else to the visitors.
template <class Record>
void SendToPeers(const Record& record) {
    uint8_t* pBuf = PeerPort()->CreateMGBuf(Record::kKind);
    if (!pBuf) return;
    // The record goes out with the length Write reports; a length of zero or less means there is
    // nothing to send.
    const int nLength =
        wire::Write(std::span<uint8_t>(pBuf, kPeerSendBuffer), PeerPort()->OwnIPAddr(), record);
    if (nLength <= 0) return;
    if (PeerPort()->Visiting())
        PeerPort()->VisSockSendMsg(pBuf, size_t(nLength));
    else
        SpacesPort()->SendToSpaceVisitors(pBuf, size_t(nLength));
}

// The coordinates are widened to double before the arithmetic, so intermediate results are not
// rounded to float.
CVector Minus(const CVector& a, const CVector& b) {
    return MakeVector(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}

CVector Cross(const CVector& a, const CVector& b) {
    return MakeVector(double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
                      double(a.x) * b.y - double(a.y) * b.x);
}

// Keeps the direction and sets the length: (3, 0, 4) has length 5, so scaling to 10 gives (6, 0,
// 8). A zero vector has no direction and comes back as it is, which avoids a division by zero.
CVector ScaledTo(const CVector& v, double dLength) {
    double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (d == 0.0) return v;
    return MakeVector(v.x / d * dLength, v.y / d * dLength, v.z / d * dLength);
}

CVector Plus(const CVector& a, const CVector& b) {
    return MakeVector(double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z);
}

int DescribeFurniture(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<CPolyGroup> pBase = handle.PtrObject<CPolyGroup>(kAtomFurniture);
    // The live check has to come before the dynamic_cast, because a cast through a pointer to a
    // destroyed group is undefined. A value that fails either test is still described, only
    // without its names.
    CPRGroup* pGroup = pBase && IsValidPRGroup(pBase.get()) ? dynamic_cast<CPRGroup*>(pBase.get())
                                                             : nullptr;
    if (pGroup)
        BufPrintFL(pszBuf, nSize, "Furniture '%s' (%s)", pGroup->GetName().c_str(),
                   pGroup->m_szPosName.c_str());
    else
        BufPrintFL(pszBuf, nSize, "Furniture");
    return 1;
}

// Returns true, after telling the user, when the caller is not on the main thread; callers must
// then leave the group's scene state alone.
bool WrongThread(int nLine) {
    if (platform::IsMainThread()) return false;
    AppMessageBox(".Wrong Thread", "Prgroup", nLine);
    return true;
}

}  // namespace

// --- Descriptor access: the references of records into the descriptor's and the room's
// tables.
namespace {

// One index space covers two tables: below kPRRoomMaterialBase it counts in the descriptor, from
// there on in the room, so base + 3 is the room's material 3. A negative or out-of-range index, or
// a room index without a room, gives null. The pointer is borrowed from the table that holds the
// material.
CMaterial* ResolveMaterial(const CPRGroupDesc& desc, int32_t nIndex) {
    if (nIndex < 0) return nullptr;
    if (nIndex >= kPRRoomMaterialBase) {
        CRoom* pRoom = desc.m_pRoom;
        size_t n = size_t(nIndex - kPRRoomMaterialBase);
        if (!pRoom || n >= pRoom->m_Materials.size()) return nullptr;
        return pRoom->m_Materials[n].get();
    }
    if (size_t(nIndex) >= desc.m_pMaterials.size()) return nullptr;
    return desc.m_pMaterials[size_t(nIndex)].get();
}

// Splits the index between descriptor and room as ResolveMaterial does, with kPRRoomVertexBase as
// the border. On false, out is left untouched.
bool ResolveVertex(const CPRGroupDesc& desc, int32_t nIndex, CVector& out) {
    if (nIndex < 0) return false;
    if (nIndex >= kPRRoomVertexBase) {
        CRoom* pRoom = desc.m_pRoom;
        size_t n = size_t(nIndex - kPRRoomVertexBase);
        if (!pRoom || n >= pRoom->m_pVertices.size()) return false;
        out = pRoom->m_pVertices[n];
        return true;
    }
    if (size_t(nIndex) >= desc.m_pVertices.size()) return false;
    out = desc.m_pVertices[size_t(nIndex)];
    return true;
}

// Loads the material's texture, in the record's colour variant when asked.
void LoadRecordTexture(CMaterial& material, int32_t bVariant, uint32_t crColor) {
    // A material without a texture name has nothing to load. The colour counts only when bVariant
    // is set.
    if (material.m_strTexture.empty()) return;
    if (bVariant)
        material.LoadTextureEx(int32_t(crColor));
    else
        material.LoadTexture();
}

}  // namespace

CPRGroup::CPRGroup() {
    m_nKind = GT_PR;
    m_nLight = 0;
    m_bNoHeight = 0;
    m_bFixed = 1;
    // Registered under the CPolyGroup address, the pointer type that IsValidPRGroup looks up.
    g_liveGroups.insert(this);
}

CPRGroup::~CPRGroup() {
    // A destructor must not throw: off the main thread it only reports.
    if (WrongThread(__LINE__)) {
        g_liveGroups.erase(this);
        return;
    }
    // The group leaves the live set before ReleaseVisual runs, so during the exit hook
    // IsValidPRGroup already answers false for it.
    g_liveGroups.erase(this);
    ReleaseVisual();
    m_pBalloon.reset();
    // Gives back the reference that InitFromDesc took with AddTexRef; a negative index means none
    // was taken.
    if (m_nPluginTexture >= 0) ScenePort()->ReleaseTexRef(m_nPluginTexture);
    m_nPluginTexture = -1;
    if (m_hValue) platform::HandleTable().Free(m_hValue);
}

// Copies nothing and only logs. The plugin handle, sprite ids, texture reference and owned
// descriptor belong to one object, and a memberwise copy would have two groups releasing them.
CPRGroup& CPRGroup::operator=(const CPRGroup&) {
    DebugLogF("CPRGroup::operator= %s!!!\n", GetName().c_str());
    return *this;
}

std::shared_ptr<void> CPRGroup::MenuObject() {
    // The empty deleter makes this a borrowed pointer: it does not keep the group alive. The void
    // pointer holds the CPolyGroup address, so it must be cast back to that type and not straight
    // to CPRGroup.
    return std::shared_ptr<void>(static_cast<CPolyGroup*>(this), [](void*) {});
}

CPoly CPRGroup::FurnValue() { return ScriptValue(); }

CRoomLink* CPRGroup::GetLink() { return m_pDesc ? m_pDesc->m_pLink.get() : nullptr; }

void CPRGroup::SetPosName(const std::string& strName) {
    // Cut to kPosNameSize - 1 characters, which leaves room for the terminator in buffers of
    // kPosNameSize such as the one in UpdatePositionName.
    m_szPosName = strName.substr(0, kPosNameSize - 1);
}

// Takes ownership only of the descriptor that InitFromDesc has already stored, and only once. On
// false the caller's pointer is untouched and the caller still owns the descriptor.
bool CPRGroup::KeepDesc(std::unique_ptr<CPRGroupDesc>& pDesc) {
    if (!pDesc || pDesc.get() != m_pDesc || m_pOwnedDesc) return false;
    m_pOwnedDesc = std::move(pDesc);
    return true;
}

// Stores pDesc as a plain pointer, so the descriptor must outlive its use here unless KeepDesc
// hands it over. bPlaceFromDesc takes the position from the descriptor's matrix; otherwise the
// placement already in m_Placement is applied. Returns 0 for a null descriptor, when the plugin's
// texture or surface is not found, or when a creation step fails.
int CPRGroup::InitFromDesc(CPRGroupDesc* pDesc, int bPlaceFromDesc) {
    if (!pDesc) return 0;
    m_pDesc = pDesc;
    m_atomName = pDesc->m_atomName;
    m_nKind = pDesc->m_nKind;
    m_nLight = pDesc->m_nLight;
    m_nFlags = pDesc->m_nFlags;
    m_bCullChunk = pDesc->m_bCull;
    m_bNoHeight = pDesc->m_bNoClimb;
    m_bFixed = pDesc->m_bFixed;
    m_bNeedNormals = 0;
    if (!m_pRoom) m_pRoom = pDesc->m_pRoom;

    int nResult = 1;
    // The plugin draws the furniture itself only when a renderer is bound and both names are
    // given; otherwise the shape is built from polygons, lines and sprites.
    if (ScenePort()->RendererBound() && !pDesc->m_strPluginTexture.empty() &&
        !pDesc->m_strPluginSurface.empty()) {
        m_nFlags |= kFurnPluginOwn;
        m_nPluginTexture = ScenePort()->LoadPluginTex(pDesc->m_strPluginTexture);
        if (m_nPluginTexture < 0) return 0;
        ScenePort()->AddTexRef(m_nPluginTexture);
        std::string strSurface = SpacesPort()->FindItemPath(pDesc->m_strPluginSurface, kItemSRF);
        if (strSurface.empty()) return 0;
        CPluginFurnRecord record;
        record.m_pGroup = this;
        record.m_nTexture = m_nPluginTexture;
        record.m_strSurface = strSurface;
        // The upper 16 bits of the flags carry the shader number, and the complete flags travel
        // along in m_nFlags.
        record.m_nShader = m_nFlags >> 16;
        record.m_vScale = pDesc->m_vScale;
        record.m_vRotation = pDesc->m_vPluginRot;
        record.m_nFlags = m_nFlags;
        m_hPlugin = ScenePort()->PluginCreateFurn(record);
    } else {
        // The three results are gathered first and combined afterwards, so a failing step does not
        // keep the next from running, as && on the calls themselves would.
        int nPolys = CreateExpPoly();
        int nLines = CreateLines();
        int nSprites = CreateSprites();
        nResult = nPolys && nLines && nSprites;
        // Must follow the creation steps: they emit the polygons gathered here, and CreateExpPoly
        // and CreateLines may still clear m_bCullChunk. A negative chunk number means no chunk was
        // made, and m_nChunk is then not set.
        int32_t nChunk = ScenePort()->FPolygonsToChunk(static_cast<const CPolyGroup*>(this), m_bCullChunk != 0);
        if (nChunk >= 0) SetChunk(nChunk);
    }

    if (bPlaceFromDesc) {
        // Elements 9 to 11 of the matrix are the translation. They are zeroed in the copy so that
        // RotateChunk only turns the shape, and are then applied separately through MoveTo.
        CMatrix rotation = pDesc->m_Matrix;
        rotation.m[9] = rotation.m[10] = rotation.m[11] = 0.0f;
        if (m_nChunk >= 0) ScenePort()->RotateChunk(m_nChunk, rotation, CVector{});
        CVector position{pDesc->m_Matrix.m[9], pDesc->m_Matrix.m[10], pDesc->m_Matrix.m[11]};
        MoveTo(position, kMoveRedraw);
        SetPosName(GetName());
        m_Placement.m_mOrientation = pDesc->m_Matrix;
    } else {
        // A position name that was set earlier, for instance by ParsePositionText, is kept; only
        // an empty one falls back to the group's name.
        if (m_szPosName.empty()) SetPosName(GetName());
        GroupPlacement placement = m_Placement;
        SetPlacement(placement, 0);
    }
    if (m_nRegion < 0)
        DebugLogF("Gr %s non-reg (at %.2f %.2f %.2f)\n", GetName().c_str(),
                  double(m_Placement.m_vPosition.x), double(m_Placement.m_vPosition.y),
                  double(m_Placement.m_vPosition.z));
    // The hook runs once the group is built and placed, so the script can work with a finished
    // piece. Its result is not used.
    if (uint32_t nAtom = RoutineAtom("__FurnInit")) {
        CPoly args[1] = {FurnValue()};
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 1, args);
    }
    // BuildMenu answers this flag with the info page alone. It is set before SyncRenderer, which
    // passes m_nFlags to the renderer.
    if (m_nChunk >= 0 && ScenePort()->ChunkShowsTexture(m_nChunk, "PACK")) m_nFlags |= kFurnPackage;
    SyncRenderer();
    return nResult;
}

// Returns 1 even after an exception: the loop ends at the polygon that threw, the floating-point
// flags are cleared, and the group goes on with what was emitted before.
int CPRGroup::CreateExpPoly() {
    try {
        const CPRGroupDesc& desc = *m_pDesc;
        for (const CPRPolygon& poly : desc.m_pPolygons) {
            CMaterial* pMaterial = ResolveMaterial(desc, poly.m_nMaterial);
            CVector points[4];
            float uv[8];
            int32_t n = 0;
            // Stops at the first corner that does not resolve, so n is the number of usable
            // leading corners. Three make a triangle; with fewer the polygon is skipped.
            for (; n < 4; ++n) {
                if (!ResolveVertex(desc, poly.m_nVertex[size_t(n)], points[n])) break;
                uv[2 * n] = poly.m_uv[size_t(n)].u;
                uv[2 * n + 1] = poly.m_uv[size_t(n)].v;
            }
            if (n < 3) continue;
            // A polygon whose material does not resolve is still drawn, without texture
            // coordinates and at a fixed brightness and opacity, so the shape has no hole.
            if (!pMaterial) {
                CScenePolygon scenePoly;
                scenePoly.m_nVertices = n;
                for (int32_t i = 0; i < n; ++i) scenePoly.m_points[size_t(i)] = points[i];
                scenePoly.m_nTexOrColor = -1;
                scenePoly.m_nBrightness = 31;
                scenePoly.m_nOpacity = 100;
                ScenePort()->AddPolygon(ESceneBuffer::Fore, scenePoly);
                continue;
            }
            // A triangle may be stored as a quad with its last index repeated: 4, 7, 9, 9 becomes
            // the triangle 4, 7, 9.
            if (n == 4 && poly.m_nVertex[2] == poly.m_nVertex[3]) n = 3;
            // Culling is chosen for the chunk as a whole, so a single polygon with m_nCull of 0
            // switches it off for the rest too.
            if (poly.m_nCull == 0) m_bCullChunk = 0;
            // Either of the two flag bits, or a texture name that starts with "$", is enough.
            // SyncRenderer reads m_bNeedNormals when it creates the group in the renderer.
            if ((pMaterial->m_nFlags & 0x1800) || StartsWith(pMaterial->m_strTexture, "$"))
                m_bNeedNormals = 1;
            LoadRecordTexture(*pMaterial, poly.m_bTransparent, poly.m_crColor);
            CBrightnessSource* pRoom = desc.m_pRoom;
            pMaterial->EmitPolygon(n, points, poly.HasUV() ? uv : nullptr, pRoom,
                                   poly.m_bTransparent);
        }
    } catch (const std::exception&) {
        std::feclearexcept(FE_ALL_EXCEPT);
        DebugLogText("C CPRGroup::CreateExpPoly\n");
    }
    return 1;
}

// Draws a line as two flat strips that cross at right angles along it, so it keeps some width from
// different sides. Lines with a missing material or end point are skipped.
int CPRGroup::CreateLines() {
    const CPRGroupDesc& desc = *m_pDesc;
    // A culled strip would vanish when seen from behind, so one line is enough to turn culling off
    // for the chunk.
    if (!desc.m_pLines.empty()) m_bCullChunk = 0;
    for (const CPRLine& line : desc.m_pLines) {
        CMaterial* pMaterial = ResolveMaterial(desc, line.m_nMaterial);
        CVector a, b;
        if (!pMaterial || !ResolveVertex(desc, line.m_nFrom, a) ||
            !ResolveVertex(desc, line.m_nTo, b))
            continue;
        LoadRecordTexture(*pMaterial, line.m_bTransparent, line.m_crColor);
        // The cross product of the two end points, taken as vectors from the origin, is
        // perpendicular to both and so to the line. It is zero when the ends lie on one line
        // through the origin; (1, 1, 1) then serves instead.
        CVector w = Cross(a, b);
        if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f) w = CVector{1.0f, 1.0f, 1.0f};
        w = ScaledTo(w, 1.0);
        // Perpendicular to the line and to w. For a = (0, 0, 10), b = (10, 0, 10) and width 4, w
        // is (0, 1, 0) and f is (0, 0, 1); at half width they are (0, 2, 0) and (0, 0, 2), so one
        // strip spans y from -2 to 2 and the other z from 8 to 12.
        CVector f = ScaledTo(Cross(Minus(b, a), w), 1.0);
        double dHalf = double(line.m_fWidth) / 2.0;
        w = ScaledTo(w, dHalf);
        f = ScaledTo(f, dHalf);
        for (const CVector& d : {w, f}) {
            // The corners run round the edge of the strip; in another order the quad would cross
            // itself.
            CVector quad[4] = {Plus(a, d), Plus(b, d), Minus(b, d), Minus(a, d)};
            pMaterial->EmitPolygon(4, quad, nullptr, desc.m_pRoom, line.m_bTransparent);
        }
    }
    return 1;
}

int CPRGroup::CreateSprites() {
    const CPRGroupDesc& desc = *m_pDesc;
    // Runs parallel to the descriptor's sprites; -1 marks a sprite that has not been added, which
    // ReleaseSprites passes over.
    m_pSpriteIds.assign(desc.m_pSprites.size(), -1);
    CRoom* pRoom = desc.m_pRoom;
    for (size_t i = 0; i < desc.m_pSprites.size(); ++i) {
        const CPRSprite& sprite = desc.m_pSprites[i];
        const std::string& strName = sprite.m_strName;
        int32_t nSet = SpacesPort()->LoadSprite(strName);
        // A missing sprite is reported to the user and replaced by "__Empty". If that cannot be
        // loaded either, 0 is returned, and InitFromDesc passes the failure on.
        if (nSet < 0) {
            ProblemDlg(kStrSpriteMissing, strName.c_str());
            nSet = SpacesPort()->LoadSprite("__Empty");
            if (nSet < 0) return 0;
        }
        CSpriteRequest request;
        request.m_pOwner = this;
        request.m_nSet = nSet;
        request.m_vPosition = sprite.m_vPos;
        request.m_fSize = sprite.m_fSize;
        request.m_anPhases = sprite.m_anPhase;
        request.m_fPhaseTime = sprite.m_fPhaseTime;
        int32_t nSprite = ScenePort()->AddSprite(request);
        m_pSpriteIds[i] = nSprite;
        int32_t nRegion = -1;
        if (pRoom && pRoom->m_nRegions > 0) nRegion = pRoom->FindRegion(sprite.m_vPos, m_nRegion);
        if (nSprite >= 0) ScenePort()->SetSpriteRegion(nSprite, nRegion);
        // A group that has no region yet takes the one of its sprite, so a group without polygons
        // can still belong to a region.
        if (m_nRegion < 0) m_nRegion = nRegion;
    }
    return 1;
}

// Asks CallFurnRename for the name that fits the changed position; on 0 the old name stays.
// pCentre is filled before that call, so it is valid even when renaming fails, and RotateY relies
// on this. The space is marked as changed in both cases.
int CPRGroup::UpdatePositionName(const CVector& delta, int32_t a, int32_t nDegrees, int32_t b,
                                 CVector* pCentre) {
    CVector centre;
    GetCenter(centre, nullptr);
    if (pCentre) *pCentre = centre;
    SpacesPort()->SetSpaceChanged(SpacesPort()->CurrentSpace());
    char szName[kPosNameSize];
    // The shift is passed in whole units, cut towards zero: 12.9 becomes 12 and -0.7 becomes 0.
    int nResult = CallFurnRename(m_szPosName.c_str(), int32_t(delta.x), int32_t(delta.y),
                                 int32_t(delta.z), a, nDegrees, b, szName, sizeof szName, centre);
    if (!nResult) return 0;
    m_szPosName = szName;
    return 1;
}

// A change that is just being applied on behalf of a peer is not announced, or it would be echoed
// back. Otherwise there must be somebody to tell: a visited host, or at least one visitor.
bool CPRGroup::Announces() {
    if (ActorsPort()->PeerChangeApplied()) return false;
    return PeerPort()->Visiting() || SpacesPort()->GetNrVisitor(nullptr) > 0;
}

void CPRGroup::SendMove(const CVector& point) {
    // Furniture without kFurnDynamic is not announced when it moves.
    if (!(m_nFlags & kFurnDynamic) || !Announces()) return;
    const std::string strName = GetName();
    SendToPeers(wire::CPRGroupMove{.vPosition = point, .strName = strName});
}

void CPRGroup::PutOwnerDown() {
    if (!ActorsPort()->OwnerAttachedTo(this)) return;
    // The attachment ends before the place is read, so the posted position and heading are those
    // the owner has once put down.
    ActorsPort()->OwnerEndAttachment();
    COwnerPlace place;
    ActorsPort()->OwnerPlace(place);
    ShellPort()->PostUserMessage(kMsgOwnerPutDown, place.m_fX, place.m_fZ, place.m_fHeading);
}

void CPRGroup::AfterChange(uint32_t nFlags, bool bRotated) {
    // Speaks up only for a change that renames and is not quiet. Peer changes set both flags and
    // drag steps set neither, so neither leads to a message or an owner reaction here.
    if (!(nFlags & kMoveRename) || (nFlags & kMoveQuiet)) return;
    ShellPort()->PostUserMessage(kMsgFurnitureChanged, double(m_atomName), 0.0, 0.0);
    if (bRotated)
        ActorsPort()->OwnerNotifyRotated(this);
    else
        ActorsPort()->OwnerNotifyMoved(this);
}

// Moves the group and carries the change to the renderer, the peers, the owner and the script
// side, as far as nFlags allow. Without a chunk there is nothing to move, unless the plugin owns
// the shape.
void CPRGroup::MoveTo(const CVector& point, uint32_t nFlags) {
    bool bPlugin = (m_nFlags & kFurnPluginOwn) != 0;
    if (m_nChunk < 0 && !bPlugin) return;
    // Taken first, because the move below overwrites the old position. The rename also comes
    // before the move, so the centre it passes on is still the old one.
    CVector delta = Minus(point, m_Placement.m_vPosition);
    if (nFlags & kMoveRename) UpdatePositionName(delta, 0, 0, 0, nullptr);
    // The base class is told not to inform peers, since SendMove below does it, and a second
    // message would go out otherwise. During a drag the children keep their place.
    uint32_t nBaseFlags = kMoveNoPeers | ((nFlags & kMoveDrag) ? kMoveKeepChildren : 0);
    if (m_nChunk >= 0) {
        CPolyGroup::MoveTo(point, nBaseFlags);
    } else {
        m_Placement.m_vPosition = point;
        GetBBox();
    }
    if (ScenePort()->RendererBound()) {
        if (bPlugin) {
            CPluginFurnData data;
            data.m_nWhat = EFurnData::Position;
            data.m_vPosition = point;
            ScenePort()->PluginSetFurnData(m_hPlugin, data);
        } else {
            CPluginGroupData data;
            // A drag step only sends the offset from the drag's reference point and leaves the
            // renderer's copy as it is. Any other move rebuilds that copy first, since
            // SyncRenderer replaces m_hPlugin, which the call below uses.
            if (nFlags & kMoveDrag) {
                data.m_bDrag = true;
                data.m_vOffset = Minus(point, ShellPort()->DragReference());
            } else {
                SyncRenderer();
                // A lower edge just above the floor counts as standing on it: 4.9 is sent as 0,
                // while 5.0 stays 5.0.
                data.m_fMinY = m_vMin.y < kPluginMinYFloor ? 0.0f : m_vMin.y;
            }
            ScenePort()->PluginSetGroupData(m_hPlugin, data);
        }
        ScenePort()->RenderExternal();
    }
    if (!(nFlags & kMoveNoPeers)) SendMove(point);
    if (nFlags & kMoveRedraw) ScenePort()->SetDirty(true);
    PutOwnerDown();
    AfterChange(nFlags, false);
}

void CPRGroup::RotateY(int32_t nDegrees, uint32_t nFlags) {
    CVector centre;
    // The centre is fetched before the turn, either by the rename or directly, and serves as the
    // pivot for RotateWorld.
    if (nFlags & kMoveRename)
        UpdatePositionName(CVector{}, 0, nDegrees, 0, &centre);
    else
        GetCenter(centre, nullptr);
    RotateWorld(0, nDegrees, 0, &centre, 0);
    if (ScenePort()->RendererBound()) {
        if (m_nFlags & kFurnPluginOwn) {
            CPluginFurnData data;
            data.m_nWhat = EFurnData::Angle;
            // The plugin wants radians: 45 degrees become about 0.785.
            data.m_dAngle = nDegrees * kDegToRad;
            ScenePort()->PluginSetFurnData(m_hPlugin, data);
        } else {
            // The turn changed the chunk, so the renderer's copy is made anew.
            SyncRenderer();
        }
    }
    if (nFlags & kMoveRedraw) ScenePort()->SetDirty(true);
    PutOwnerDown();
    if (!(nFlags & kMoveNoPeers) && Announces()) {
        const std::string strName = GetName();
        SendToPeers(wire::CPRGroupRot{.nDegrees = nDegrees, .strName = strName});
    }
    AfterChange(nFlags, true);
}

// Peers reach these through the message dispatch; what they send is not trusted.
int CPRGroup::ApplyPeerMove(const CVector& point) {
    // The finite test comes first because a comparison with NaN is false, so the bound alone would
    // let NaN through. The bound applies to x and z; y only has to be finite.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) ||
        std::fabs(point.x) > kFurnPeerBound || std::fabs(point.z) > kFurnPeerBound) {
        DebugLogF("W peer move of %s refused\n", GetName().c_str());
        return 0;
    }
    // Applied with a new name and a redraw, but not sent on to peers, and quiet, so neither a
    // message nor an owner reaction follows.
    MoveTo(point, kMoveRedraw | kMoveNoPeers | kMoveRename | kMoveQuiet);
    return 1;
}

int CPRGroup::ApplyPeerRotate(double dDegrees) {
    // Whole degrees must be representable, so the turn is defined.
    if (!std::isfinite(dDegrees) || std::fabs(dDegrees) > double(INT32_MAX)) {
        DebugLogF("W peer rotation of %s refused\n", GetName().c_str());
        return 0;
    }
    // The cast drops the fraction, so 45.9 turns by 45 degrees.
    RotateY(int32_t(dDegrees), kMoveRedraw | kMoveNoPeers | kMoveRename | kMoveQuiet);
    return 1;
}

// Finds where the group would stand for a screen point: 1 with the point set, 0 for a place that
// cannot take it, such as the ceiling, and -1 when nothing was hit. TempDraggedTo lets -1 pass
// without moving, while DragDropTo refuses both.
int CPRGroup::PickTarget(int32_t x, int32_t y, CVector& point, CScenePick& pick) {
    pick = ScenePort()->PickPoint(x, y, this);
    switch (pick.m_nKind) {
    case EPickKind::None:
        return -1;
    case EPickKind::Ceiling:
        return 0;
    case EPickKind::Wall:
    case EPickKind::WallFeature:
        point = pick.m_point;
        // On a wall the group goes to the floor below the spot that was hit.
        point.y = 0.0f;
        break;
    case EPickKind::Floor:
        point = pick.m_point;
        // A floor point outside the regions of the current room, or with no current room, is
        // refused.
        if (!g_pCurrentRoom || g_pCurrentRoom->FindRegion(point, -1) < 0) return 0;
        break;
    case EPickKind::Group:
        point = pick.m_point;
        // Over another group, the height is that group's height at this spot, so the piece comes
        // to stand on it.
        if (pick.m_pGroup) point.y = pick.m_pGroup->GetHeightAtXZ(point.x, point.z);
        break;
    default:
        point = pick.m_point;
        break;
    }
    // Apart from shelves and links, the point is raised by half the group's height: bounds from 0
    // to 80 add 40. This puts the lower edge on the surface when the position lies at mid-height.
    if (m_nKind != GT_SHELVES && m_nKind != GT_LINK)
        point.y += std::fabs(m_vMax.y - m_vMin.y) / 2.0f;
    return 1;
}

int CPRGroup::TempDraggedTo(int32_t x, int32_t y) {
    try {
        CVector point;
        CScenePick pick;
        int nPick = PickTarget(x, y, point, pick);
        if (nPick < 0) return 1;
        if (nPick == 0) return 0;
        // A step within a drag: no rename and nothing to the peers. DragDropTo does both once the
        // piece is let go.
        MoveTo(point, kMoveRedraw | kMoveNoPeers | kMoveDrag);
        return 1;
    } catch (const std::exception&) {
        std::feclearexcept(FE_ALL_EXCEPT);
        DebugLogText("C CPolyGroup::TempDraggedTo\n");
        return 0;
    }
}

// Ends a drag. Without pStart the group is merely moved; with it the move is also named, reported
// and sent. The optional outputs describe what was hit, and pPoint receives the raw hit, not the
// adjusted position.
int CPRGroup::DragDropTo(int32_t x, int32_t y, const CVector* pStart, int32_t* pKind,
                         CVector* pPoint, void** pHit, int32_t* pIndex) {
    CVector point;
    CScenePick pick;
    if (PickTarget(x, y, point, pick) <= 0) return 0;
    if (pKind) *pKind = int32_t(pick.m_nKind);
    if (pPoint) *pPoint = pick.m_point;
    if (pHit) *pHit = pick.m_pGroup;
    if (pIndex) *pIndex = pick.m_nIndex;
    MoveTo(point, kMoveRedraw | kMoveNoPeers);
    if (!pStart) return 1;
    // The shift is measured from the start of the drag. MoveTo's own rename would see only the
    // last small step, as the earlier steps have already changed the position; hence kMoveRename
    // is not passed above.
    UpdatePositionName(Minus(point, *pStart), 0, 0, 0, nullptr);
    ShellPort()->PostUserMessage(kMsgFurnitureChanged, double(m_atomName), 0.0, 0.0);
    ActorsPort()->OwnerNotifyMoved(this);
    SendMove(point);
    if (m_nFlags & kFurnPluginOwn) ScenePort()->PluginSignal(m_hPlugin, kPluginSignalDropped);
    return 1;
}

// Puts pOther on top of this group. Refuses null, the group itself, and a piece that this group
// already rests on, since that would make a ring of supports.
int CPRGroup::PlaceOn(CPolyGroup* pOther, const CGridPoint* pScreen, int, int bAnimate) {
    if (!pOther || pOther == this || RestsOn(pOther)) return 0;
    CVector point;
    int32_t nFace = -1;
    bool bFound = false;
    // Shelves, stairs and the rest look for a point under the pointer in their own way and fall
    // back on the top point, which needs no screen position. nFace stays -1 unless the ray finds a
    // face.
    if (m_nKind == GT_SHELVES) {
        bFound = pScreen && FindSupportOnChunk(this, m_pDesc, pOther, pScreen, 0, point);
        if (!bFound) bFound = GetTopPointOf(this, pOther, point) != 0;
    } else if (m_nKind == GT_STAIRS) {
        bFound = pScreen && CanPlaceDefault(this, m_pDesc, pOther, pScreen, 0, point);
        // Without a point from the staircase the top point serves, never an unset one.
        if (!bFound) bFound = GetTopPointOf(this, pOther, point) != 0;
    } else {
        bFound = pScreen && m_nChunk >= 0 &&
                 ScenePort()->RayHitFPolyChunk(m_nChunk, pScreen->x, pScreen->z, point, nFace);
        if (!bFound) bFound = GetTopPointOf(this, pOther, point) != 0;
    }
    if (!bFound) return 0;
    SoundPort()->PlaySlotSound(kSoundPlace, false, nullptr);
    if (pOther->m_Placement.m_bOnWall) {
        pOther->TakeOffWall(point, 1, 0, 0);
    } else {
        bool bSteps = bAnimate && UserSettings().m_bAnimPhysics;
        // The steps only show the way there; the MoveTo after them sets the final position, with
        // or without animation.
        if (bSteps) pOther->MoveInSteps(pOther->m_Placement.m_vPosition, point, kPlaceSteps);
        if (CPRGroup* pFurniture = dynamic_cast<CPRGroup*>(pOther))
            pFurniture->MoveTo(point, bAnimate ? kMoveRedraw : 0);
        else
            pOther->MoveTo(point, bAnimate ? kMoveRedraw : 0);
    }
    AttachChild(pOther, nFace);
    // The old support is reachable only through m_pSupport, so it must let go of pOther before the
    // pointer is overwritten.
    if (pOther->m_pSupport) pOther->m_pSupport->DetachChild(pOther);
    pOther->m_pSupport = this;
    pOther->m_nSupportFace = nFace;
    return 1;
}

// Replaces the renderer's copy of the chunk by a new one, so m_hPlugin changes and must not be
// kept across this call. Furniture that the plugin owns is left alone, as its handle is of the
// other sort. Returns 0 when there is no chunk to show.
int CPRGroup::SyncRenderer() {
    if (!ScenePort()->RendererBound() || (m_nFlags & kFurnPluginOwn)) return 1;
    if (m_hPlugin) ScenePort()->PluginDelGroup(m_hPlugin);
    m_hPlugin = 0;
    if (m_nChunk < 0) return 0;
    if (m_bNeedNormals && !m_pNormals)
        m_pNormals =
            std::make_unique<std::vector<CVector>>(ScenePort()->CalcChunkNormals(m_nChunk));
    m_hPlugin = ScenePort()->PluginCreateGroup(m_nChunk, m_nFlags,
                                               m_pNormals ? *m_pNormals : std::vector<CVector>());
    return 1;
}

int CPRGroup::GetBBox() {
    // Plugin furniture gets its bounds from the renderer, which fills them into the same record
    // that carries the request. Everything else uses the base class.
    if (!(m_nFlags & kFurnPluginOwn) || !ScenePort()->RendererBound()) return CPolyGroup::GetBBox();
    CPluginFurnData data;
    data.m_nWhat = EFurnData::Bounds;
    ScenePort()->PluginSetFurnData(m_hPlugin, data);
    m_nHeightFace = -1;
    m_vMin = data.m_vMin;
    m_vMax = data.m_vMax;
    // The ground rectangle is min x, min z, max x, max z in whole units, cut towards zero: -3.7
    // becomes -3 and 12.9 becomes 12.
    m_rcGround[0] = int32_t(m_vMin.x);
    m_rcGround[1] = int32_t(m_vMin.z);
    m_rcGround[2] = int32_t(m_vMax.x);
    m_rcGround[3] = int32_t(m_vMax.z);
    UpdateRegion();
    return 1;
}

float CPRGroup::GetHeightAtXZ(float x, float z) {
    if (!(m_nFlags & kFurnPluginOwn) || !ScenePort()->RendererBound())
        return CPolyGroup::GetHeightAtXZ(x, z);
    CPluginFurnData data;
    data.m_nWhat = EFurnData::Height;
    data.m_vPosition = CVector{x, 0.0f, z};
    ScenePort()->PluginSetFurnData(m_hPlugin, data);
    // The answer returns in the y of the point that was sent, whose x and z name the spot.
    return data.m_vPosition.y;
}

// Null text takes the balloon away; any other text replaces what the balloon says and starts the
// message timer.
int CPRGroup::Say(const char* pszText, int32_t nStyle, int bRedraw) {
    if (!pszText) {
        ReleaseBalloon();
        ScenePort()->BalloonsChanged();
        if (bRedraw) ScenePort()->Render(0);
        return 1;
    }
    if (!m_pBalloon) m_pBalloon = std::make_unique<CBalloon>();
    auto scene = ScenePort();
    scene->SetBalloonCount(scene->BalloonCount() + 1);
    // One leading '~' is a mark and not part of the speech, so "~Hello" shows as "Hello". The
    // length limit applies to what follows.
    if (*pszText == '~') ++pszText;
    m_pBalloon->m_strText.assign(pszText, std::min(std::strlen(pszText), kBalloonTextMax));
    // The palette index wraps at 16, so colour 18 shows as 2, while m_nBalloonColor keeps the full
    // number.
    m_pBalloon->m_nColor = m_nBalloonColor % kBalloonColors;
    m_pBalloon->m_nStyle = nStyle;
    if (bRedraw) ScenePort()->BuildBalloon(*m_pBalloon);
    ShellPort()->StartMessageTimer();
    return 1;
}

void CPRGroup::SetBalloonColor(int32_t nColor, int bRedraw) {
    m_nBalloonColor = nColor;
    if (!m_pBalloon) return;
    m_pBalloon->m_nColor = nColor % kBalloonColors;
    if (bRedraw) ScenePort()->BuildBalloon(*m_pBalloon);
}

// Sets the balloon's screen position from a point 20 units above the group and shows it. Returns 0
// without showing it when there is no balloon or the point cannot be seen usefully.
int CPRGroup::PlaceBalloon(int32_t a, int32_t b) {
    if (!m_pBalloon) return 0;
    bool bPlugin = ScenePort()->RendererBound();
    CVector above = m_Placement.m_vPosition;
    above.y += kBalloonLift;
    auto scene = ScenePort();
    std::array<double, 4> eye = scene->TransformPoint(bPlugin, above);
    // Tested before projecting, because a perspective division by a value near zero would give
    // huge or infinite offsets.
    if (std::fabs(eye[3]) < kBalloonMinW) return 0;
    CProjectedPoint projected = scene->ProjectPoint(bPlugin, eye);
    // Besides hiding balloons far outside the view, the limit keeps the offsets small enough for
    // the casts to int32_t below.
    if (projected.m_bBehind || std::fabs(projected.m_dX) > kBalloonMaxOffset ||
        std::fabs(projected.m_dY) > kBalloonMaxOffset)
        return 0;
    CGridPoint centre{};
    scene->ViewCentre(centre);
    // The offsets count from the view's centre: with the centre at (400, 300) and offsets 50.7 and
    // -20.2, the balloon goes to (450, 280).
    m_pBalloon->m_ptScreen = {centre.x + int32_t(projected.m_dX),
                              centre.z + int32_t(projected.m_dY)};
    scene->ShowBalloon(*m_pBalloon, a, b);
    return 1;
}

void CPRGroup::ReleaseBalloon() { m_pBalloon.reset(); }

// Unlike ReleaseBalloon, this also lowers the scene's balloon count, which is kept from falling
// below zero.
void CPRGroup::RemoveBalloon() {
    ReleaseBalloon();
    auto scene = ScenePort();
    scene->SetBalloonCount(std::max(0, scene->BalloonCount() - 1));
}

std::string CPRGroup::GetToolTip() {
    // Links give no tool tip text here.
    if (GetLink()) return {};
    char szTip[kToolTipBuffer];
    if (!ThingToolTipText(m_nKind, m_szPosName.c_str(), szTip, sizeof szTip)) return {};
    return szTip;
}

void CPRGroup::ReleaseSprites() {
    for (int32_t nSprite : m_pSpriteIds)
        if (nSprite >= 0) ScenePort()->RemoveSprite(nSprite);
    // With the list emptied, a second call finds nothing to remove; ReleaseVisual and ReleaseAll
    // both come through here.
    m_pSpriteIds.clear();
}

// The delete call must match how the handle was made, PluginCreateFurn or PluginCreateGroup, and
// kFurnPluginOwn tells which. Without a bound renderer the handle is just forgotten.
void CPRGroup::ReleasePlugin() {
    if (!m_hPlugin) return;
    if (ScenePort()->RendererBound()) {
        if (m_nFlags & kFurnPluginOwn)
            ScenePort()->PluginDelFurn(m_hPlugin);
        else
            ScenePort()->PluginDelGroup(m_hPlugin);
    }
    m_hPlugin = 0;
}

int CPRGroup::ReleaseVisual() {
    // Off the main thread this raises a script exception, which is why the destructor makes its
    // own thread check first and does not come here.
    if (WrongThread(__LINE__)) RaiseScriptException("Prgroup", __LINE__);
    ReleaseBalloon();
    ReleaseSprites();
    // The exit hook runs while the descriptor, the plugin object and the chunk still exist; the
    // balloon and the sprites are already gone.
    if (uint32_t nAtom = RoutineAtom("__FurnExit")) {
        CPoly args[1] = {FurnValue()};
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 1, args);
    }
    if (m_pOwnedDesc) {
        // Cleared before the owned descriptor dies, so m_pDesc does not dangle. A descriptor owned
        // elsewhere stays set.
        if (m_pDesc == m_pOwnedDesc.get()) m_pDesc = nullptr;
        m_pOwnedDesc.reset();
    }
    ReleasePlugin();
    CPolyGroup::ReleaseVisual();
    return 1;
}

// The helpers do nothing when their part is already gone, so they may run again after the base
// class has done its release.
void CPRGroup::ReleaseAll() {
    CPolyGroup::ReleaseAll();
    ReleaseBalloon();
    ReleaseSprites();
    ReleasePlugin();
}

// Writes the eleven fields that ParsePositionText reads, parted by backslashes: name, position,
// lower bounds, upper bounds, position name. The last goes out without its routine prefix, so
// reading the text back does not restore the prefix.
std::string CPRGroup::PositionText() {
    // Plugin bounds that reach below zero are asked for again before they are written out.
    if ((m_nFlags & kFurnPluginOwn) && m_vMin.y < 0.0f) GetBBox();
    const CVector& p = m_Placement.m_vPosition;
    char szText[1024];
    BufPrintFL(szText, sizeof szText, "%s\\%.4f\\%.4f\\%.4f\\%.4f\\%.4f\\%.4f\\%.4f\\%.4f\\%.4f\\%s",
               GetName().c_str(), double(p.x), double(p.y), double(p.z), double(m_vMin.x),
               double(m_vMin.y), double(m_vMin.z), double(m_vMax.x), double(m_vMax.y),
               double(m_vMax.z), CreationText().c_str());
    return szText;
}

std::string CPRGroup::CreationText() const { return ShownPosName(m_szPosName); }

// Reads what PositionText writes. The numbers are checked before anything is stored, so text that
// is refused leaves the group as it was.
int CPRGroup::ParsePositionText(const std::string& strText) {
    std::vector<std::string> fields;
    size_t nStart = 0;
    while (fields.size() + 1 < kPositionFields) {
        size_t nEnd = strText.find('\\', nStart);
        if (nEnd == std::string::npos) return 0;
        fields.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    // The loop stops after ten fields, and the last one takes the rest, further backslashes
    // included.
    fields.push_back(strText.substr(nStart));
    float values[9];
    for (size_t i = 0; i < 9; ++i) {
        const std::string& field = fields[i + 1];
        // from_chars reads the C locale's notation whatever the program's locale is.
        auto [pEnd, ec] = std::from_chars(field.data(), field.data() + field.size(), values[i]);
        // A peer's text may carry any number: one that is not finite cannot place a group.
        if (ec != std::errc() || !std::isfinite(values[i])) return 0;
    }
    SetName(fields[0]);
    m_Placement.m_mOrientation.SetIdentity();
    m_Placement.m_vPosition = CVector{values[0], values[1], values[2]};
    m_vMin = CVector{values[3], values[4], values[5]};
    m_vMax = CVector{values[6], values[7], values[8]};
    SetPosName(fields[10]);
    // Replaces the earlier flags altogether: the group is dynamic and nothing else until
    // InitFromDesc sets the descriptor's flags.
    m_nFlags = kFurnDynamic;
    return 1;
}

std::string CPRGroup::InfoPageURL() {
    char szServer[1024];
    GetServerURL(szServer, sizeof szServer);
    std::string strUrl = szServer;
    strUrl += SettingsRead("Communication", "ASFurn", "/as.dll?ecfurn");
    auto encoded = [](const std::string& strText) {
        // Percent encoding turns one byte into at most three, so "a b" gets 3 * 3 + 1 = 10 bytes;
        // the string is then cut to the length actually written.
        std::string strOut(strText.size() * 3 + 1, '\0');
        strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
        return strOut;
    };
    // Each added part starts with '&', so the path from the settings has to bring the '?' itself,
    // as the default does.
    strUrl += "&ln=" + SpacesPort()->LanguageCode();
    strUrl += "&un=" + encoded(SpacesPort()->UserName());
    strUrl += "&fn=" + encoded(ShownPosName(m_szPosName));
    std::string strLocal;
    if (ActorsPort()->LocalAddrText(strLocal) && !strLocal.empty()) strUrl += "&in=" + strLocal;
    strUrl += ActorsPort()->CacheBuster();
    return strUrl;
}

int CPRGroup::ShowContextMenu(int32_t x, int32_t y) {
    // The script sees the click first. Only a result of boolean false stops the menu; other
    // results let it open.
    if (uint32_t nAtom = RoutineAtom("__FurnRButtonDown")) {
        CPoly args[3] = {FurnValue(), CPoly::Int(x), CPoly::Int(y)};
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 3, args);
        if (IsFalse(result)) return 0;
    }
    if (!ToolkitPort()->PopupMenuBegin(this, 2)) return 0;
    // Kept in window coordinates for OnMenuCommand, which passes them to the add routine. The menu
    // itself needs screen coordinates, so copies are converted.
    m_ptMenu = {x, y};
    int32_t sx = x, sy = y;
    ShellPort()->ClientToScreen(sx, sy);
    // A menu that the script has defined for this group's atom takes the place of the built-in
    // one.
    if (std::vector<CScriptMenuRecord> records; SpacesPort()->ScriptMenu(m_atomName, records)) {
        ToolkitPort()->PopupMenuTrackList(records, sx, sy);
        return 1;
    }
    BuildMenu();
    ToolkitPort()->PopupMenuTrack(sx, sy);
    return 1;
}

// A link starts with its follow item, a package gets the info page and nothing more, and other
// furniture gets the add menu and its actions. Turning and removing follow for dynamic groups.
int CPRGroup::BuildMenu() {
    bool bVisiting = PeerPort()->Visiting();
    if (GetLink()) {
        ToolkitPort()->PopupMenuAddItemRes(kMenuFollowLink, kMenuFollowLink, false, false);
    } else if (m_nFlags & kFurnPackage) {
        ToolkitPort()->PopupMenuAddItemRes(kMenuInfoPage, kMenuInfoPage, false, false);
        return 1;
    } else {
        std::string strAdd = SettingsRead("Settings", "FurnAddFunc", "__FurnitureAdd");
        if (RoutineAtom(strAdd.c_str())) {
            // Adding is greyed in an arc room, while visiting, while visitors are here, and on
            // furniture marked with m_bNoHeight.
            bool bGrey = ScenePort()->InArcRoom() || bVisiting || m_bNoHeight ||
                         SpacesPort()->GetNrVisitor(nullptr) > 0;
            if (bGrey) {
                ToolkitPort()->PopupMenuAddItemRes(kMenuAddSub, kMenuAddSub, true, false);
            } else {
                ToolkitPort()->PopupMenuBeginSubMenu();
                for (const AddItem& item : kAddItems)
                    ToolkitPort()->PopupMenuAddItemRes(item.m_nCommand, item.m_nCommand, false, false);
                ToolkitPort()->PopupMenuEndSubMenu(kMenuAddSub);
            }
            ToolkitPort()->PopupMenuAddSeparator();
        }
        for (const CFurnAction& action : ActorsPort()->FurnActions()) {
            // "__CA" furniture greys the whole list of actions, "__DE" only the use action, and
            // m_bNoHeight only climbing.
            bool bGrey = (action.m_nAtom == g_atomAFClimb && m_bNoHeight) ||
                         (action.m_nAtom == g_atomAFUse && StartsWith(m_szPosName, "__DE")) ||
                         StartsWith(m_szPosName, "__CA");
            ToolkitPort()->PopupMenuAddItem(action.m_strText, action.m_nAtom, bGrey, false);
        }
    }
    if (m_nFlags & kFurnDynamic) {
        ToolkitPort()->PopupMenuAddSeparator();
        // Fixed furniture cannot be turned, and a visitor also needs the host's right to do so.
        // Removing is closed to visitors altogether.
        bool bGrey = m_bFixed || (bVisiting && !(PeerPort()->HostRights() & kRightRotateFurniture));
        if (bGrey) {
            ToolkitPort()->PopupMenuAddItemRes(kMenuRotateSub, kMenuRotateSub, true, false);
        } else {
            ToolkitPort()->PopupMenuBeginSubMenu();
            for (uint32_t nItem : {kMenuRotateLeft, kMenuRotateRight, kMenuRotateHalf})
                ToolkitPort()->PopupMenuAddItemRes(nItem, nItem, false, false);
            ToolkitPort()->PopupMenuEndSubMenu(kMenuRotateSub);
        }
        ToolkitPort()->PopupMenuAddItemRes(kMenuRemove, kMenuRemove, bVisiting, false);
    }
    return 1;
}

int CPRGroup::OnMenuCommand(uint32_t nCommand) {
    if (GetLink()) return nCommand == kMenuFollowLink ? FireLink() : 1;
    for (const AddItem& item : kAddItems)
        if (item.m_nCommand == nCommand) {
            std::string strAdd = SettingsRead("Settings", "FurnAddFunc", "__FurnitureAdd");
            // The routine's existence is not tested again here; BuildMenu offers these items only
            // when it was found.
            uint32_t nAtom = Symbols.Add(strAdd.c_str(), uint32_t(strAdd.size()));
            CPoly args[4] = {CPoly::Int(item.m_nKind), CPoly::Int(m_ptMenu.x),
                             CPoly::Int(m_ptMenu.z), CPoly::Bool(1)};
            CPoly result;
            ScriptPort()->CallFunction(nAtom, result, 4, args);
            return 1;
        }
    switch (nCommand) {
    case kMenuRemove:
        if (!m_pDesc) break;
        // Nothing of this group is used after RemoveGroup, and it should stay so, because the
        // removal may end the object.
        if (ToolkitPort()->Question(kStrRemoveQuestion) && g_pCurrentRoom)
            g_pCurrentRoom->RemoveGroup(m_pDesc->m_atomName);
        return 1;
    case kMenuRotateLeft:
        // kMoveNoPeers is not set, so a turn from the menu gets a new name and is also sent to
        // peers. Left is the positive direction.
        RotateY(45, kMoveRedraw | kMoveRename);
        return 1;
    case kMenuRotateRight:
        RotateY(-45, kMoveRedraw | kMoveRename);
        return 1;
    case kMenuRotateHalf:
        RotateY(180, kMoveRedraw | kMoveRename);
        return 1;
    case kMenuInfoPage:
        NavigateMainView(InfoPageURL().c_str(), 1);
        return 1;
    default:
        break;
    }
    // The remaining commands are the atoms of furniture actions, which BuildMenu used as item
    // numbers; the owner carries them out.
    ActorsPort()->OwnerRunFurnInteraction(nCommand, this);
    return 1;
}

bool IsValidPRGroup(const CPolyGroup* pGroup) {
    // The address is looked up before m_nKind is read, so a pointer to a destroyed group is turned
    // down without being followed. Kinds from 0 to 107 pass.
    if (!pGroup || !g_liveGroups.count(pGroup)) return false;
    return pGroup->m_nKind >= 0 && pGroup->m_nKind <= kMaxValidKind;
}

uint32_t AtomAFClimb() { return g_atomAFClimb; }
uint32_t AtomAFUse() { return g_atomAFUse; }

// Must run before menus are built: until then both action atoms are zero and BuildMenu cannot
// recognise climbing or using.
int PRGroupInit() {
    RegisterPtrDescriber({DescribeFurniture, uint16_t(kAtomFurniture)});
    g_atomAFClimb = Symbols.Add("AF_Climb");
    g_atomAFUse = Symbols.Add("AF_Use");
    return 1;
}

int PRGroupExit() { return 1; }
