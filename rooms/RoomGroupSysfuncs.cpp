#include "rooms/RoomGroupSysfuncs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "rooms/GeneratedFurniture.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/RoomSysfuncArgs.h"
#include "rooms/RoomSysfuncs.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

using namespace rdargs;

// The hand-over names fill buffers of 260 bytes with their terminator.
constexpr size_t kHandOverNameMax = 259;
constexpr size_t kSpriteNameMax = 64;
// A texture-coordinate array fills at most the record's four pairs.
constexpr size_t kTexPairs = 4;
// The log view's kind for the program's internal lines.
constexpr int32_t kLogKindInternal = 4;

CRoomBuild& B() { return RoomBuild(); }

// The content functions fill the last group's scratch lists; before the first group there is
// nothing to fill.
CPRGroupDesc& CurrentGroup(Loc loc = Loc::Current()) {
    CPRGroupDesc* pDesc = B().m_pGroupDesc;
    if (!pDesc) {
        AppMessageBox(".Not in Group", loc.file_name(), int(loc.line()));
        RaiseScriptException(loc.file_name(), int(loc.line()));
    }
    return *pDesc;
}

// During a build a group's polygons refer to the room's materials and vertices, and the numbers
// carry the offsets that tell the descriptor's readers so; otherwise to the group's own lists.
int32_t MaterialCount() {
    const CRoomBuild& b = B();
    return int32_t(b.m_bBuilding ? b.m_room.m_Materials.size() : b.m_groupMaterials.size());
}
int32_t VertexCount() {
    const CRoomBuild& b = B();
    return int32_t(b.m_bBuilding ? b.m_vertices.size() : b.m_groupVertices.size());
}
int32_t Offset(int32_t n, int32_t nBase) { return n >= 0 && B().m_bBuilding ? n + nBase : n; }

// A material number of the group; -1 is none.
int32_t GroupMaterial(CPoly v) {
    int32_t n = v.AsInt();
    if (n != -1 && (n < 0 || n >= MaterialCount())) Fail("Illegal material");
    return Offset(n, kPRRoomMaterialBase);
}

int32_t GroupVertex(CPoly v) {
    int32_t n = v.AsInt();
    if (n < 0 || n >= VertexCount()) Fail("Bad vertex");
    return Offset(n, kPRRoomVertexBase);
}

// The room a group's link leads into: the one being built, else the current room.
int32_t LinkRegionCount() {
    if (B().m_bBuilding) return int32_t(B().m_regions.size());
    return g_pCurrentRoom ? g_pCurrentRoom->m_nRegions : 0;
}

// Lines of the program's own to the chat and log window, when it shows them.
void AddInternalLogLine(const std::string& strLine) {
    if (RegGetString("Settings", "ShowInternal", "0") != "1") return;
    auto view = ShellPort();
    if (view->LogViewWindow()) view->LogViewAddLines(strLine, kLogKindInternal);
}

// Makes the descriptor the current one: the build's list keeps it during a build, the module
// otherwise.
CPRGroupDesc& AdoptGroupDesc(std::unique_ptr<CPRGroupDesc> pDesc) {
    CRoomBuild& b = B();
    CPRGroupDesc* p = pDesc.get();
    if (b.m_bBuilding) {
        b.m_groupDescs.push_back(std::move(pDesc));
        b.m_pOwnGroupDesc.reset();
    } else {
        b.m_pOwnGroupDesc = std::move(pDesc);
    }
    b.m_pGroupDesc = p;
    return *p;
}

void CopyScratchInto(CPRGroupDesc& desc) {
    const CRoomBuild& b = B();
    desc.m_pMaterials.clear();
    for (const auto& pMaterial : b.m_groupMaterials) {
        auto pCopy = std::make_unique<CMaterial>();
        pCopy->Assign(*pMaterial);
        // The copy takes no reference on the texture slot, so it must not give one back.
        pCopy->m_nTexture = -1;
        desc.m_pMaterials.push_back(std::move(pCopy));
    }
    desc.m_pVertices = b.m_groupVertices;
    desc.m_pPolygons = b.m_groupPolygons;
    desc.m_pSprites = b.m_groupSprites;
}

// The end of every group: during a build (or without a room on screen) the descriptor stays
// where it is; at run time it becomes furniture of the current room, which then owns it. The
// module keeps the emptied descriptor as the current one, so that content functions called
// after the end write into nothing the furniture uses.
CPoly FinishGroup(CPRGroupDesc& desc, bool bDynCreated, const CPoly& posName) {
    if (B().m_bBuilding || !g_pCurrentRoom) {
        if (bDynCreated) desc.m_nFlags |= kFurnDynamic;
        return Bool(true);
    }
    desc.m_nFlags |= kFurnDynamic;
    auto pHanded = std::make_unique<CPRGroupDesc>(std::move(desc));
    std::string strPosName = Text(posName);
    uint32_t nName = pHanded->m_atomName;
    return Bool(g_pCurrentRoom->AddFurniture(nName, pHanded, 0, strPosName.c_str()) != nullptr);
}

// A generator's group: its name (a STRING or SYMBOL), light and an identity placement.
std::unique_ptr<CPRGroupDesc> NewGeneratedDesc(CPoly* pArgs, const char* pszArgError) {
    const CPoly& name = pArgs[0];
    if (name.Tag() != kPolyString && name.Tag() != kPolySymbol) Fail(pszArgError);
    auto pDesc = std::make_unique<CPRGroupDesc>();
    pDesc->m_atomName = name.Tag() == kPolySymbol ? name.Atom() : Symbols.Add(Text(name).c_str());
    pDesc->m_nLight = NumberIntOr(pArgs[1], -1);
    pDesc->m_Matrix.SetIdentity();
    return pDesc;
}

// A generator's material: one of the room's; -1 (or left out) is none. A number the room does
// not hold would make the stored room unreadable.
int32_t GeneratorMaterial(CPoly v, const char* pszArgError) {
    if (!IsNumber(v)) return -1;
    int32_t n = v.AsInt();
    if (n == -1) return -1;
    const CRoom* pRoom = B().m_bBuilding ? &B().m_room : g_pCurrentRoom;
    // Without a room any number goes, as far as the stored number can hold it.
    if (n < 0 || n > INT32_MAX - kPRRoomMaterialBase ||
        (pRoom && n >= int32_t(pRoom->m_Materials.size())))
        Fail(pszArgError);
    return n + kPRRoomMaterialBase;
}

// Gives the descriptor the generated tables; fnBuild fills them from the stored description.
template <size_t N, class Build>
void TakeGenerated(CPRGroupDesc& desc, int32_t nKind, int32_t bNoClimb,
                   const std::array<uint8_t, N>& description, int32_t nPolygons, int32_t nVertices,
                   Build fnBuild, const char* pszArgError) {
    if (nPolygons < 0) Fail(pszArgError);
    desc.m_nKind = nKind;
    desc.m_bFixed = 1;
    desc.m_bNoClimb = bNoClimb;
    desc.m_pGenDesc.assign(description.begin(), description.end());
    desc.m_nGenSize = int32_t(N);
    desc.Allocate(B().m_bBuilding ? &B().m_room : g_pCurrentRoom, nPolygons, 0, 0, 0, nVertices);
    if (!fnBuild(desc)) Fail(pszArgError);
}

}  // namespace

void RD_ResetGroupScratch() {
    CRoomBuild& b = B();
    b.m_groupVertices.clear();
    b.m_groupMaterials.clear();
    b.m_groupPolygons.clear();
    b.m_groupSprites.clear();
    b.m_bHWOptimized = 0;
    // Cleared whether or not a plug-in is bound now, so that no group inherits a surface.
    b.m_strHWTexture.clear();
    b.m_strHWSurface.clear();
}

CPoly RD_SysStartGroup(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    RD_ResetGroupScratch();
    CRoomBuild& b = B();
    auto pDesc = std::make_unique<CPRGroupDesc>();
    CPRGroupDesc& desc = *pDesc;
    if (pArgs[7].Tag() == kPolyInt) desc.m_nKind = pArgs[7].IntValue();
    desc.m_bNoClimb = Flag(pArgs[6], 0);
    desc.m_atomName = Symbols.Add(Text(pArgs[0]).c_str());
    desc.m_nLight = NumberIntOr(pArgs[1], -1);
    desc.m_Matrix.SetIdentity();
    b.m_vGroupPos = CVector{};
    if (pArgs[2].Tag() == kPolyVector) {
        b.m_vGroupPos = VectorOf(pArgs[2]);
        desc.m_Matrix.Translate(b.m_vGroupPos);
    }
    b.m_vGroupRot = CVector{};
    if (IsNumber(pArgs[3]) && IsNumber(pArgs[4]) && IsNumber(pArgs[5])) {
        double ax = NumberOr(pArgs[3], 0.0) * kDegToRad, ay = NumberOr(pArgs[4], 0.0) * kDegToRad,
               az = NumberOr(pArgs[5], 0.0) * kDegToRad;
        desc.m_Matrix.SetEulerRad(&b.m_vGroupPos, ax, ay, az);
        b.m_vGroupRot = CVector{float(ax), float(ay), float(az)};
    }
    desc.m_bFixed = Flag(pArgs[8], 1);
    uint32_t nFlags = IsTrue(pArgs[9]) ? 0 : kFurnCast;
    if (IsTrue(pArgs[10])) nFlags |= kFurnNoStack;
    if (IsTrue(pArgs[11])) {
        nFlags |= kFurnHardware;
        b.m_bHWOptimized = 1;
    }
    if (IsNumber(pArgs[12])) nFlags |= (uint32_t(pArgs[12].AsInt()) & 0xFFFFu) << kFurnShaderShift;
    desc.m_nFlags = nFlags;
    AdoptGroupDesc(std::move(pDesc));
    b.m_bInGroup = 1;
    return CPoly::Bool(1);
}

CPoly RD_SysEndGroup(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    constexpr const char* kFault = "C RD_SysEndGroup\n";
    CRoomBuild& b = B();
    b.m_bInGroup = 0;
    // Without a group there is nothing to end: reported as the caught fault.
    if (!b.m_pGroupDesc) {
        DebugLogText(kFault);
        return Bool(false);
    }
    try {
        CPRGroupDesc& desc = *b.m_pGroupDesc;
        if (ScenePort()->RendererBound() && b.m_bHWOptimized && !b.m_strHWTexture.empty() &&
            !b.m_strHWSurface.empty()) {
            desc.m_strPluginTexture = b.m_strHWTexture;
            desc.m_strPluginSurface = b.m_strHWSurface;
            desc.m_vScale = b.m_vHWScale;
            desc.m_vPluginRot = b.m_vGroupRot;
            desc.m_vPluginPos = b.m_vGroupPos;
        } else {
            CopyScratchInto(desc);
        }
        return FinishGroup(desc, IsTrue(pArgs[0]), pArgs[1]);
    } catch (...) {
        DebugLogText(kFault);
        return Bool(false);
    }
}

CPoly RD_SysGroupTpReg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CPRGroupDesc& desc = CurrentGroup();
    int32_t nRegion = pArgs[0].AsInt();
    if (nRegion < 0 || nRegion >= LinkRegionCount()) Fail("Illegal region");
    desc.m_pLink = std::make_unique<CRoomLink>(PlaceLink(nRegion, pArgs[1], pArgs[2]));
    return CPoly::Bool(1);
}

CPoly RD_SysGroupAddPoly(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CurrentGroup();
    CPRPolygon poly;
    poly.m_nMaterial = GroupMaterial(pArgs[0]);
    for (size_t k = 0; k < 3; ++k) poly.m_nVertex[k] = GroupVertex(pArgs[k + 1]);
    // The fourth may be left out or -1: a triangle.
    int32_t n3 = IntOr(pArgs[4], -1);
    poly.m_nVertex[3] = n3 == -1 ? -1 : GroupVertex(pArgs[4]);
    poly.m_nCull = Flag(pArgs[5], 0) ? 0 : 1;
    if (pArgs[6].Tag() == kPolyColor) {
        poly.m_bTransparent = 1;
        poly.m_crColor = pArgs[6].ColorValue() & 0xFFFFFFu;
    }
    for (CPRTexCoord& uv : poly.m_uv) uv = CPRTexCoord{kPRNoUV, 0.0f};
    if (pArgs[7].Tag() == kPolyArray) {
        // Complete pairs only, as many as the record holds.
        const ArrayHead& head = *pArgs[7].Head();
        size_t nPairs = std::min<size_t>(head.m_nCount / 2, kTexPairs);
        for (size_t k = 0; k < nPairs; ++k)
            poly.m_uv[k] = CPRTexCoord{float(NumberOr(head.m_pElements[2 * k], 0.0)),
                                       float(NumberOr(head.m_pElements[2 * k + 1], 0.0))};
    }
    std::vector<CPRPolygon>& polygons = B().m_groupPolygons;
    polygons.push_back(poly);
    return CPoly::Int(int32_t(polygons.size() - 1));
}

CPoly RD_SysGroupAddSurface(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CurrentGroup();
    CRoomBuild& b = B();
    std::string strSurface = Text(pArgs[1]);
    if (ScenePort()->RendererBound() && b.m_bHWOptimized) {
        int32_t nMaterial = pArgs[0].AsInt();
        if (nMaterial < 0 || nMaterial >= int32_t(b.m_groupMaterials.size()))
            Fail("Illegal material");
        const std::string& strTexture = b.m_groupMaterials[size_t(nMaterial)]->m_strTexture;
        if (!strTexture.empty()) {
            b.m_strHWTexture = strTexture.substr(0, kHandOverNameMax);
            b.m_strHWSurface = strSurface.substr(0, kHandOverNameMax);
            b.m_vHWScale = CVector{float(NumberOr(pArgs[2], 0.0)), float(NumberOr(pArgs[3], 0.0)),
                                   float(NumberOr(pArgs[4], 0.0))};
            return Bool(true);
        }
    }
    std::shared_ptr<CTriMesh> pMesh = SpacesPort()->LoadSurface(strSurface.c_str());
    if (!pMesh) return Bool(false);
    if (pMesh->Count() > RoomMaxSWVertices()) {
        AddInternalLogLine("SRF " + strSurface + " has " + std::to_string(pMesh->Count()) +
                           " vertices!");
        return Bool(false);
    }
    int32_t nMaterial = GroupMaterial(pArgs[0]);
    int32_t bTransparent = Flag(pArgs[5], 0);
    if (IsNumber(pArgs[2]) && IsNumber(pArgs[3]) && IsNumber(pArgs[4]))
        pMesh->Scale(NumberOr(pArgs[2], 0.0), NumberOr(pArgs[3], 0.0), NumberOr(pArgs[4], 0.0));
    if (IsNumber(pArgs[6])) {
        int32_t n = pArgs[6].AsInt();
        if (n < 0 || n >= int32_t(b.m_groupVertices.size())) Fail("Bad vertex");
        pMesh->Offset(b.m_groupVertices[size_t(n)]);
    }
    if (pArgs[7].Tag() == kPolyVector) pMesh->Offset(VectorOf(pArgs[7]));
    if (pMesh->Count() == 0) return Bool(false);

    // A surface brings its own vertices: plain numbers into the group's list.
    int32_t nBase = int32_t(b.m_groupVertices.size());
    b.m_groupVertices.insert(b.m_groupVertices.end(), pMesh->Vertices(),
                             pMesh->Vertices() + pMesh->Count());
    for (int32_t f = 0; f < pMesh->FaceCount(); ++f) {
        CPRPolygon poly;
        poly.m_nCull = 1;
        poly.m_nMaterial = nMaterial;
        for (int32_t k = 0; k < 4; ++k) poly.m_nVertex[size_t(k)] = pMesh->Corner(f, k) + nBase;
        CTexCoord t[4];
        pMesh->GetTexCoords(f, t);
        for (size_t k = 0; k < 4; ++k) poly.m_uv[k] = CPRTexCoord{t[k].u, t[k].v};
        poly.m_bTransparent = bTransparent;
        b.m_groupPolygons.push_back(poly);
    }
    return Bool(true);
}

CPoly RD_SysGroupAddSprite(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CurrentGroup();
    std::string strName = pArgs[0].Tag() == kPolyString ? Text(pArgs[0]) : std::string();
    if (strName.empty() || pArgs[1].Tag() != kPolyVector) return Bool(false);
    CPRSprite sprite;
    sprite.m_strName = strName.substr(0, kSpriteNameMax);
    sprite.m_fSize = float(NumberOr(pArgs[2], 100.0));
    sprite.m_vPos = VectorOf(pArgs[1]);
    sprite.m_fFace = float(NumberOr(pArgs[3], 0.0));
    sprite.m_anPhase = CPRSprite::MakeNoPhases();
    sprite.m_fPhaseTime = 0.0f;
    if (pArgs[4].Tag() == kPolyArray) {
        const ArrayHead& head = *pArgs[4].Head();
        size_t nPhases = std::min<size_t>(head.m_nCount, CPRSprite::kPhases);
        for (size_t i = 0; i < nPhases; ++i) {
            CPoly phase = head.m_pElements[i];
            sprite.m_anPhase[i] = int16_t(phase.AsWord());
        }
        sprite.m_fPhaseTime = float(NumberOr(pArgs[5], 0.0));
    }
    B().m_groupSprites.push_back(std::move(sprite));
    return Bool(true);
}

CPoly RD_SysRemoveGroup(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Removing changes the space on screen, which belongs to the main thread.
    Guard();
    if (!g_pCurrentRoom || B().m_bBuilding) return Bool(false);
    return Bool(g_pCurrentRoom->RemoveGroup(pArgs[0].AsSymbolOrInt()) != 0);
}

CPoly RD_SysAddShelves(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    constexpr const char* kArgError = "RD_SysAddShelves: arg err";
    std::unique_ptr<CPRGroupDesc> pDesc = NewGeneratedDesc(pArgs, kArgError);
    CVector position;
    if (pArgs[2].Tag() == kPolyVector) {
        position = VectorOf(pArgs[2]);
        pDesc->m_Matrix.Translate(position);
    }
    if (IsNumber(pArgs[3]))
        pDesc->m_Matrix.SetEulerRad(&position, 0.0, NumberOr(pArgs[3], 0.0) * kDegToRad, 0.0);
    CShelvesDesc shelves;
    InitShelvesDesc(shelves);
    shelves.m_nFlags = uint32_t(NumberIntOr(pArgs[4], 0));
    float* sizes[] = {&shelves.m_fWidth, &shelves.m_fHeight, &shelves.m_fDepth,
                      &shelves.m_fCabinetThickness, &shelves.m_fBoardThickness};
    for (size_t k = 0; k < std::size(sizes); ++k) *sizes[k] = float(NumberOr(pArgs[5 + k], 0.0));
    shelves.m_nCabinetMaterial = GeneratorMaterial(pArgs[11], kArgError);
    shelves.m_nBoardMaterial = GeneratorMaterial(pArgs[12], kArgError);
    shelves.m_nBackMaterial = GeneratorMaterial(pArgs[13], kArgError);
    // The description holds at most ten boards.
    if (!SetShelvesBoards(NumberIntOr(pArgs[10], 0), shelves)) Fail(kArgError);
    int32_t nVertices = 0;
    int32_t nPolygons = CountShelvesPolys(shelves, nVertices);
    TakeGenerated(
        *pDesc, GT_SHELVES, 1, ShelvesDescBytes(shelves), nPolygons, nVertices,
        [](CPRGroupDesc& desc) { return BuildShelves(desc) != 0; }, kArgError);
    return FinishGroup(AdoptGroupDesc(std::move(pDesc)), false, pArgs[14]);
}

CPoly RD_SysAddStaircase(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(RD_SysAddStaircase, pArgs, nArgs, {5, 6, 7, 8}))
        return SysfuncNeutralResult(thread, RD_SysAddStaircase);
    constexpr const char* kArgError = "RD_SysAddStaircase: arg err";
    std::unique_ptr<CPRGroupDesc> pDesc = NewGeneratedDesc(pArgs, kArgError);
    CStaircaseDesc stairs;
    InitStaircaseDesc(stairs);
    stairs.m_nFlags = uint32_t(NumberIntOr(pArgs[4], 0));
    stairs.m_fStepHeight = float(NumberOr(pArgs[2], 0.0));
    stairs.m_fStepDepth = float(NumberOr(pArgs[3], 0.0));
    stairs.m_vLeftBottom = VectorOf(pArgs[5]);
    stairs.m_vRightBottom = VectorOf(pArgs[6]);
    stairs.m_vLeftTop = VectorOf(pArgs[7]);
    stairs.m_vRightTop = VectorOf(pArgs[8]);
    // The script gives side, horizontal (treads) and vertical (risers).
    SetStaircaseMaterials(stairs, GeneratorMaterial(pArgs[9], kArgError),
                          GeneratorMaterial(pArgs[10], kArgError),
                          GeneratorMaterial(pArgs[11], kArgError));
    // Counting fits the step height; the descriptor keeps the description as given and the
    // build stores the fitted height back.
    CStaircaseDesc counted = stairs;
    int32_t nVertices = 0;
    int32_t nPolygons = CountStaircasePolys(counted, nVertices);
    TakeGenerated(
        *pDesc, GT_STAIRS, 0, StaircaseDescBytes(stairs), nPolygons, nVertices,
        [](CPRGroupDesc& desc) { return BuildStaircase(desc) != 0; }, kArgError);
    return FinishGroup(AdoptGroupDesc(std::move(pDesc)), false, pArgs[12]);
}
