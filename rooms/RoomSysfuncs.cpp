/*
 * Gives scripts the functions that describe a room piece by piece and then store it. RoomStart
 * empties one shared CRoomBuild, the adders append vertices, materials, sections, regions,
 * openings and triggers to its lists, and most of them return an index that later calls use to
 * name the piece. So vertices must exist before the walls and regions built on them, and walls
 * before their doors and pictures. RoomEnd lends the lists to the room, has SpacesPort() store it
 * and empties the build again. A smaller set of functions changes the running scene through
 * ScenePort(). RD_SysCallLibInit registers the whole table with the script runtime, and
 * RD_SysCallLibExit gives the memory back.
 */
#include "rooms/RoomSysfuncs.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/image/ImageConv.h"
#include "base/errors/LogFile.h"
#include "base/world/SceneTools.h"
#include "base/math/Numeric.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "base/ports/ScenePort.h"
#include "geometry/Matrix.h"
#include "platform/threads/Thread.h"
#include "rooms/Props.h"
#include "rooms/Regionalize.h"
#include "rooms/RoomDescProcessor.h"
#include "rooms/RoomGroupSysfuncs.h"
#include "rooms/RoomSysfuncArgs.h"
#include "rooms/RoomsPortImpl.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "base/ports/RoomsPort.h"
#include "base/ports/SpacesPort.h"

namespace {

using namespace rdargs;

constexpr uint32_t kNum = kPolyNumber;
constexpr uint32_t kAny = kPolyMaskAny;
constexpr uint32_t kIntOrColor = kPolyInt | kPolyColor;
// The distance of a room camera's target from its eye.
constexpr double kCameraTargetDistance = 6.0;
// One less than the buffer, which keeps a place for the terminating zero that SetTrigRoutine
// copies along with the name.
constexpr int kTrigNameMax = CTriggerArea::kNameSize - 1;

// Holds this default until RD_SysCallLibInit replaces it with the MaxSWVertices setting. Other
// code reads it through RoomMaxSWVertices().
int32_t g_nMaxSWVertices = 50000;

// The stores are reserved on first use; a build that never adds keeps no memory.
template <class T>
void ReserveStore(std::vector<T>& store, size_t nCapacity) {
    // After the first add this returns at once, also in later builds, because clearing a vector
    // keeps its capacity. EmptyDescriptionRoom is what gives the memory back, and the next add
    // then reserves anew.
    if (store.capacity() >= nCapacity) return;
    try {
        store.reserve(nCapacity);
    } catch (const std::bad_alloc&) {
        AppErrorStr(__FILE__, __LINE__, "VirtualAlloc(): out of memory");
        RaiseAppCppException(__FILE__, __LINE__);
    }
}

// The store's capacity is its limit: growing would move the elements the room points at.
template <class T>
int32_t AddToStore(std::vector<T>& store, size_t nCapacity, T value, const char* pszTrace) {
    ReserveStore(store, nCapacity);
    // The test uses nCapacity and not store.capacity(), since a vector may reserve more than it
    // was asked for. At the limit the value is dropped and the caller gets -1 in place of an
    // index.
    if (store.size() >= nCapacity) {
        AppErrorStr(__FILE__, __LINE__, "OUT OF MEMORY");
        DebugLogText(pszTrace);
        return -1;
    }
    store.push_back(std::move(value));
    // The index is taken after the push, so the first element gets 0.
    return int32_t(store.size() - 1);
}

// Reduces a script colour to a palette index. A plain integer is taken as an index already; a
// packed colour is split from its low byte upwards, so 0x204080 is looked up as 0x80, 0x40, 0x20.
int32_t PaletteIndexOf(const CPoly& v) {
    if (v.Tag() != kPolyColor) return v.IntValue();
    uint32_t c = v.ColorValue();
    return NearestPaletteIndex(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

// Short name for the one shared build. RoomSysfuncTable() hides it with a local constant of the
// same name.
CRoomBuild& B() { return RoomBuild(); }

int32_t VertexCount() { return int32_t(B().m_vertices.size()); }
int32_t RegionCount() { return int32_t(B().m_regions.size()); }

// Callers index the vertex store straight after this check, so they rely on Fail not returning.
void CheckVertex(int32_t n) {
    if (n < 0 || n >= VertexCount()) Fail("Bad vertex");
}
// Visibility and camera sets hold regions 0..255 only.
void CheckRegion(int32_t n, int32_t nLimit = kRoomMaxRegions) {
    // The default limit serves regions that end up as a bit in a set. Callers that keep the plain
    // number pass INT32_MAX, which leaves the count of regions added so far as the real bound.
    if (n < 0 || n >= RegionCount() || n >= nLimit) Fail("Illegal region");
}

// The elements of an ARRAY argument as integers.
std::vector<int32_t> IntsOf(const CPoly& v) {
    // Copies the elements out, so the result no longer depends on the script's array. The argument
    // must already be known to be an array, because its head is read without a look at the tag. An
    // empty array gives an empty list.
    std::vector<int32_t> out;
    ArrayHead* pHead = v.Head();
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) out.push_back(pHead->m_pElements[i].AsInt());
    return out;
}

// Borrowed pointers in list order; the list keeps ownership. They hold as long as the objects do,
// even if the list itself grows, since the objects sit on the heap.
template <class T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(p.get());
    return out;
}
// Serves both lists of smart pointers and lists of plain values. For plain values the result
// points into the vector's own buffer, so adding to that vector afterwards would leave the
// pointers dangling.
template <class T, class L>
std::vector<const T*> ConstPointers(const L& list) {
    std::vector<const T*> out;
    out.reserve(list.size());
    for (const auto& e : list) {
        // Chosen at compile time by whether the element has a get(): a unique_ptr gives the object
        // it owns, a value such as RoomBarrier gives its own address.
        if constexpr (requires { e.get(); })
            out.push_back(e.get());
        else
            out.push_back(&e);
    }
    return out;
}

// ---- materials ----

int32_t PlaceMaterial(std::unique_ptr<CMaterial> pMaterial, int32_t nCurrentMode) {
    CRoomBuild& b = B();
    // The order of the tests decides the owner. An open group takes the material even during a
    // room build, and the index then counts within the group's list. Next comes the room being
    // built, then the running room. With none of them the material is destroyed and the script
    // gets -1.
    if (b.m_bInGroup) {
        b.m_groupMaterials.push_back(std::move(pMaterial));
        return int32_t(b.m_groupMaterials.size() - 1);
    }
    if (b.m_bBuilding) return b.m_room.AddMaterial(std::move(pMaterial), 0, 1);
    // Only this branch passes nCurrentMode on; a material for the build or for a group ignores it.
    if (g_pCurrentRoom) return g_pCurrentRoom->AddMaterial(std::move(pMaterial), 1, nCurrentMode);
    return -1;
}

// Reflection level in bits 11-12, and the mark of a material made by a script.
void SetReflection(CMaterial& material, const CPoly& v) {
    // Keeps the low two bits, so levels outside 0..3 wrap: 5 becomes 1 and -1 becomes 3. A missing
    // argument gives level 0.
    uint32_t nLevel = uint32_t(IntOr(v, 0)) & 3u;
    material.m_nFlags |= nLevel << kMaterialReflectionShift | kMaterialMadeAtRunTime;
}

// A colour value is kept as RGB, while a number is kept as a palette index without any conversion.
CPoly SfRoomAddColMat(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    auto pMaterial = std::make_unique<CMaterial>();
    if (pArgs[0].Tag() == kPolyColor)
        pMaterial->SetRGB(int32_t(pArgs[0].ColorValue()));
    else
        pMaterial->SetPaletteIndex(pArgs[0].IntValue());
    SetReflection(*pMaterial, pArgs[1]);
    return CPoly::Int(PlaceMaterial(std::move(pMaterial), 0));
}

// One body for RoomAddTexMat and RoomAddTexMatStretch. They differ in the material setter they
// call and in how they treat long names.
template <bool bStretch>
CPoly SfRoomAddTexMat(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    std::string strName = Text(pArgs[0]);
    // The tiled form cuts the name to 80 bytes before it becomes an atom, so two names that differ
    // only after the 80th byte give the same texture atom. The stretched form uses the whole name.
    if constexpr (!bStretch)
        if (strName.size() > 80) strName.resize(80);
    uint32_t nAtom = Symbols.Add(strName.c_str());
    auto pMaterial = std::make_unique<CMaterial>();
    // Arguments left out mean no shortening, no shading and a scale of 1.0 both ways.
    int32_t bShorten = Flag(pArgs[1], 0), bShade = Flag(pArgs[2], 0);
    double dW = NumberOr(pArgs[3], 1.0), dH = NumberOr(pArgs[4], 1.0);
    if constexpr (bStretch)
        pMaterial->SetTextureStretch(nAtom, bShorten, bShade, dW, dH);
    else
        pMaterial->SetTexture(nAtom, bShorten, bShade, dW, dH);
    SetReflection(*pMaterial, pArgs[5]);
    return CPoly::Int(PlaceMaterial(std::move(pMaterial), 0));
}

CPoly SfRoomAddCheckerMat(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    auto pMaterial = std::make_unique<CMaterial>();
    // Both colours are reduced to palette indices first, unlike in RoomAddColMat, which keeps RGB.
    // The tile sizes default to 64.
    pMaterial->SetChecker(2, 2, NumberOr(pArgs[2], 64.0), NumberOr(pArgs[3], 64.0),
                          PaletteIndexOf(pArgs[0]), PaletteIndexOf(pArgs[1]));
    // Passes mode 1 where the other material adders pass 0. It matters only when the material goes
    // into the running room.
    return CPoly::Int(PlaceMaterial(std::move(pMaterial), 1));
}

// ---- room values ----

CPoly SfRoomStart(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoomBuild& b = B();
    b.m_bBuilding = 1;
    // A group left open by an earlier script is abandoned here, so that the new room's materials
    // are not sent to it.
    b.m_bInGroup = 0;
    // Init must come before the name, the ambient light and the other room values are set, because
    // they live in the room object itself.
    b.m_room.Init();
    b.m_room.m_strName = Text(pArgs[0]);
    // Drops the lists of a build that was never ended. It leaves the name and the build flag
    // alone, so it can follow the lines that set them.
    RD_FreeDescription();
    return CPoly::Bool(1);
}

CPoly SfRoomSetInitExitFunc(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoom& room = B().m_room;
    // Anything but a symbol stores 0, so calling the function without arguments clears both
    // routines.
    room.m_atomInitFunc = pArgs[0].Tag() == kPolySymbol ? pArgs[0].Atom() : 0;
    room.m_atomExitFunc = pArgs[1].Tag() == kPolySymbol ? pArgs[1].Atom() : 0;
    return CPoly::Nil();
}

CPoly SfRoomSetAmbient(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    B().m_room.m_fAmbient = float(NumberOr(pArgs[0], 0.0));
    return CPoly::Nil();
}

CPoly SfRoomAddLight(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    // Position 0 is the vector read further down. When the arguments do not fit, the call ends
    // here with the neutral result, before the room has been touched. The other handlers that read
    // vectors or arrays begin the same way, with their own positions in the list.
    if (!SysfuncArgsFit(SfRoomAddLight, pArgs, nArgs, {0})) return SysfuncNeutralResult(thread, SfRoomAddLight);
    CRoom& room = B().m_room;
    // The positions and strengths are stored in arrays indexed by the light number, so a light
    // past the limit is refused with -1 and the count stays as it is.
    if (room.m_nLights >= kRoomMaxLights) {
        RD_Error("Too many lights");
        return CPoly::Int(-1);
    }
    // The index returned is the count before the increment: the first light is 0.
    int32_t n = room.m_nLights++;
    room.m_avLight[n] = VectorOf(pArgs[0]);
    room.m_afLux[n] = float(NumberOr(pArgs[1], 0.0));
    return CPoly::Int(n);
}

CPoly SfRoomSetStart(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomSetStart, pArgs, nArgs, {0})) return SysfuncNeutralResult(thread, SfRoomSetStart);
    CRoom& room = B().m_room;
    room.m_vStart = VectorOf(pArgs[0]);
    // Scripts give the direction in degrees and the room keeps radians, so 90 is stored as about
    // 1.571.
    room.m_fStartDir = float(NumberOr(pArgs[1], 0.0) * kDegToRad);
    return CPoly::Nil();
}

CPoly SfRoomSetPanorama(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoom& room = B().m_room;
    // The old panorama is switched off before the argument is looked at. A value of an unsupported
    // type therefore returns false and leaves the room without a panorama.
    room.m_bPanorama = 0;
    room.m_nPanColor = -1;
    room.m_strPanTexture.clear();
    switch (pArgs[0].Tag()) {
    case kPolyInt:
    case kPolyColor: room.m_nPanColor = PaletteIndexOf(pArgs[0]); break;
    case kPolyString:
        room.m_strPanTexture = Text(pArgs[0]);
        // The height belongs to a texture. A colour panorama leaves the stored height as it was.
        room.m_nPanHeight = IntOr(pArgs[1], 0);
        break;
    default: return Bool(false);
    }
    room.m_bPanorama = 1;
    return Bool(true);
}

CPoly SfRoomSetPanRegSee(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomSetPanRegSee, pArgs, nArgs, {0})) return SysfuncNeutralResult(thread, SfRoomSetPanRegSee);
    std::vector<int32_t> regions = IntsOf(pArgs[0]);
    // The room has five slots. Further entries are ignored, and a shorter list leaves the
    // remaining slots unchanged: [2, 7] writes slots 0 and 1 and does not touch 2 to 4.
    for (size_t i = 0; i < regions.size() && i < 5; ++i) B().m_room.m_anPanRegions[i] = regions[i];
    return CPoly::Nil();
}

// ---- vertices ----

CPoly SfRoomAddVertex(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomAddVertex, pArgs, nArgs, {0})) return SysfuncNeutralResult(thread, SfRoomAddVertex);
    CRoomBuild& b = B();
    CVector v = VectorOf(pArgs[0]);
    // Only a group opened outside a room build has its own vertex list. During a build the group's
    // vertices go into the room's store, with the room's numbering. PlaceMaterial decides
    // differently and favours the group in both cases.
    if (!b.m_bBuilding && b.m_bInGroup) {
        b.m_groupVertices.push_back(v);
        return CPoly::Int(int32_t(b.m_groupVertices.size() - 1));
    }
    // Gives -1 when the vertex store is full.
    return CPoly::Int(RD_SysAddVertex(v));
}

// Shared by the RoomGetVertex functions. It looks only in the room's store and not in a group's
// own list, and it fails once RoomEnd has emptied that store. The reference points into the store,
// so it must not be kept past the call.
const CVector& VertexArg(CPoly v) {
    int32_t n = v.AsInt();
    if (n < 0 || n >= VertexCount()) Fail("Invalid vertex id");
    return B().m_vertices[size_t(n)];
}

CPoly SfRoomGetVertex(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    Guard();
    const CVector& v = VertexArg(pArgs[0]);
    return CPoly::Vector(sim::NewVector(thread, v.x, v.y, v.z));
}

// The form of RoomGetVertex with a second argument. It writes into the vector the script passes
// in, where the one-argument form makes a new vector on each call. RoomSysfuncTable() chains the
// two under one name.
CPoly SfRoomGetVertexInto(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomGetVertexInto, pArgs, nArgs, {1}))
        return SysfuncNeutralResult(thread, SfRoomGetVertexInto);
    const CVector& v = VertexArg(pArgs[0]);
    float* p = pArgs[1].VectorData();
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
    return CPoly::Nil();
}

// The axis is a template argument, so RoomGetVertexX, Y and Z are three handlers from one body: 0
// is x, 1 is y and anything else is z.
template <int nAxis>
CPoly SfRoomGetVertexAxis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    const CVector& v = VertexArg(pArgs[0]);
    return CPoly::Real(nAxis == 0 ? v.x : nAxis == 1 ? v.y : v.z);
}

// ---- sections ----

// The parts every section adder shares: vertex numbers, material, shadow map and diffusion.
bool SetupSection(CRoomSurface& s, int32_t nIndex, CPoly* pArgs, const CPoly& noSMap,
                  const CPoly& diff, const char* pszArrayError) {
    // A wrong first argument is reported and not raised. The caller then returns -1 and drops the
    // half-made section, so no index is used up.
    if (pArgs[0].Tag() != kPolyArray) {
        RD_Error(pszArrayError);
        return false;
    }
    s.m_pnVertex = IntsOf(pArgs[0]);
    // The numbers are checked now, while the script line that gave them is running. Later steps
    // such as RD_PlaceOnWall look the vertices up by these numbers.
    for (int32_t n : s.m_pnVertex) CheckVertex(n);
    s.m_nMaterial = pArgs[1].AsInt();
    // The argument says "no shadow map" and defaults to 1, so a section gets a map only when the
    // script passes false.
    if (Flag(noSMap, 1) == 0) {
        s.m_bPieceTex = 1;
        // Marks the name as derived from the room and the section's index. SetShadowMapName sets
        // this to 1 for a name chosen by the script.
        s.m_bSmapNamed = 0;
        // The name depends on nIndex, so that must be the position the section will really get in
        // its list.
        s.m_strSmap = s.ShadowMapName(&B().m_room, nIndex);
    } else {
        s.m_bPieceTex = 0;
    }
    s.m_dDiff = NumberOr(diff, 1.0);
    s.m_wSmapFlags = 0;
    return true;
}

CPoly SfRoomAddWall(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoomBuild& b = B();
    auto pWall = std::make_unique<CWall>();
    // Taken before the wall exists. It is right because nothing else is added to the list before
    // the push_back below.
    int32_t nIndex = int32_t(b.m_walls.size());
    if (!SetupSection(*pWall, nIndex, pArgs, pArgs[5], pArgs[8],
                      "AddWall, 1. arg must be an array of ints"))
        return CPoly::Int(-1);
    pWall->m_bZBuf = Flag(pArgs[2], 0);
    pWall->m_nCull = IntOr(pArgs[3], 0);
    pWall->m_bTransp = Flag(pArgs[4], 0);
    // A wall's tiles default to 64 wide and 128 high.
    pWall->m_nTileW = IntOr(pArgs[6], 64);
    pWall->m_nTileH = IntOr(pArgs[7], 128);
    // The script flag means "does not block", so it is turned round: unless true is passed, the
    // wall is a barrier. The barrier segments themselves are made when RoomWallToReg puts the wall
    // into a region.
    pWall->m_bBarrier = IsTrue(pArgs[9]) ? 0 : 1;
    pWall->m_pRoom = &b.m_room;
    b.m_walls.push_back(std::move(pWall));
    return CPoly::Int(nIndex);
}

// Floors and ceilings differ only in their class and their list. Their shadow map flag is argument
// 2 and their diffusion argument 5, where a wall has them at 5 and 8.
template <class Section>
CPoly AddOutlineSection(CPoly* pArgs, std::vector<std::unique_ptr<Section>>& list,
                        const char* pszArrayError) {
    auto pSection = std::make_unique<Section>();
    int32_t nIndex = int32_t(list.size());
    if (!SetupSection(*pSection, nIndex, pArgs, pArgs[2], pArgs[5], pszArrayError))
        return CPoly::Int(-1);
    // Scripts cannot choose these three for a floor or ceiling, so they are set to 0 here.
    pSection->m_bZBuf = pSection->m_nCull = pSection->m_bTransp = 0;
    list.push_back(std::move(pSection));
    return CPoly::Int(nIndex);
}

CPoly SfRoomAddFloor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return AddOutlineSection(pArgs, B().m_floors, "AddFloor, 1. arg must be an array of ints");
}

CPoly SfRoomAddCeiling(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return AddOutlineSection(pArgs, B().m_ceilings, "AddCeil, 1. arg must be an array of ints");
}

// Replaces a derived shadow map name with one from the script, and switches the map on even if the
// section was added without one. A bad index is reported with RD_Error and changes nothing.
template <class Section>
CPoly SetShadowMapName(CPoly* pArgs, std::vector<std::unique_ptr<Section>>& list,
                       const char* pszError) {
    int32_t n = pArgs[0].AsInt();
    if (n < 0 || n >= int32_t(list.size())) {
        RD_Error(pszError);
        return CPoly::Nil();
    }
    Section& s = *list[size_t(n)];
    s.m_bPieceTex = 1;
    s.m_bSmapNamed = 1;
    s.m_strSmap = Text(pArgs[1]);
    return CPoly::Nil();
}

CPoly SfRoomSetWallSM(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return SetShadowMapName(pArgs, B().m_walls, "RoomSetWallSM: invalid wall idx");
}
CPoly SfRoomSetFloorSM(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return SetShadowMapName(pArgs, B().m_floors, "RoomSetFloorSM: invalid floor idx");
}
CPoly SfRoomSetCeilingSM(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return SetShadowMapName(pArgs, B().m_ceilings, "RoomSetCeilingSM: invalid ceiling idx");
}

// ---- regions ----

CPoly SfRoomAddReg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    if (pArgs[0].Tag() != kPolyArray) {
        RD_Error("AddRegion, 1. arg must be an array of ints");
        return CPoly::Int(-1);
    }
    CRegion region;
    region.m_pnVertex = IntsOf(pArgs[0]);
    // Checked before the region is stored, so a bad vertex number leaves the region list
    // unchanged.
    for (int32_t n : region.m_pnVertex) CheckVertex(n);
    // The list is moved into the store; the result is the new region's index, or -1 when the store
    // is full.
    return CPoly::Int(RD_SysAddRegion(std::move(region)));
}

CPoly SfRoomSetRegSee(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomSetRegSee, pArgs, nArgs, {1})) return SysfuncNeutralResult(thread, SfRoomSetRegSee);
    int32_t n = pArgs[0].AsInt();
    // The region that looks needs only to exist. The regions it sees must also be below the size
    // of the visibility set, which is why they go through CheckRegion with its default limit.
    if (n < 0 || n >= RegionCount()) Fail("SetRegSee: Illegal region");
    std::vector<int32_t> seen = IntsOf(pArgs[1]);
    // All numbers are checked before the first is set, so one bad entry leaves the region's
    // visibility as it was. Sight is entered one way: region 1 seeing region 2 does not make 2 see
    // 1.
    for (int32_t r : seen) CheckRegion(r);
    for (int32_t r : seen) B().m_regions[size_t(n)].SetSees(r);
    return CPoly::Nil();
}

// 1 when the section lies in the region (now or before), 0 when its 5 slots hold others.
int32_t RD_AddSurfaceToRegion(CRoomSurface& section, int32_t nRegion) {
    CheckRegion(nRegion, INT32_MAX);
    // The slots fill from the front and -1 marks a free one, so the first -1 ends the search. With
    // {3, 7, -1, -1, -1}, adding 7 finds it in the second slot and adding 9 takes the third. When
    // no slot is free the section is left as it was.
    for (int32_t& slot : section.m_anRegion) {
        if (slot == nRegion) return 1;
        if (slot == -1) {
            slot = nRegion;
            return 1;
        }
    }
    return 0;
}

CPoly SfRoomWallToReg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoomBuild& b = B();
    int32_t n = pArgs[0].AsInt();
    if (n < 0 || n >= int32_t(b.m_walls.size())) Fail("Illegal wall");
    CWall& wall = *b.m_walls[size_t(n)];
    // A wall may be put into one region or into a list of them; floors and ceilings take a single
    // region for each call.
    if (IsNumber(pArgs[1]))
        RD_AddSurfaceToRegion(wall, pArgs[1].AsInt());
    else if (pArgs[1].Tag() == kPolyArray)
        for (int32_t r : IntsOf(pArgs[1])) RD_AddSurfaceToRegion(wall, r);
    else
        Fail("Illegal region");
    // Must follow the assignments above, so that the wall already carries its regions when its
    // barriers are made. It runs on each call for a blocking wall.
    if (wall.m_bBarrier) RD_MakeWallBarriers(wall, b.m_vertices, b.m_barriers);
    return CPoly::Bool(1);
}

template <class Section>
CPoly OutlineToRegion(CPoly* pArgs, std::vector<std::unique_ptr<Section>>& list,
                      const char* pszError) {
    int32_t n = pArgs[0].AsInt();
    if (n < 0 || n >= int32_t(list.size())) Fail(pszError);
    if (!IsNumber(pArgs[1])) Fail("Illegal region");
    // False tells the script that all five region slots of the section are taken by other regions.
    return Bool(RD_AddSurfaceToRegion(*list[size_t(n)], pArgs[1].AsInt()) != 0);
}

CPoly SfRoomFloorToReg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return OutlineToRegion(pArgs, B().m_floors, "Illegal Floor");
}

CPoly SfRoomCeilingToReg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    return OutlineToRegion(pArgs, B().m_ceilings, "Illegal Ceiling");
}

// RoomAddBarrier and RoomAddRegTrig share this body; nKind is what tells their records apart in
// the common barrier list.
template <int32_t nKind>
CPoly SfRoomAddSegment(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    int32_t n1 = pArgs[0].AsInt(), n2 = pArgs[1].AsInt(), nRegion = pArgs[2].AsInt();
    CheckVertex(n1);
    CheckVertex(n2);
    CheckRegion(nRegion, INT32_MAX);
    const CVector& a = B().m_vertices[size_t(n1)];
    const CVector& c = B().m_vertices[size_t(n2)];
    RoomBarrier barrier;
    // A segment made this way belongs to one region. The plain number is kept and not a bit, hence
    // the wide limit in the check above.
    barrier.m_anRegion[0] = nRegion;
    barrier.m_nKind = nKind;
    barrier.m_nReserved = -1;
    // The segment lies in the ground plane. Only x and z of the two vertices are used, so their
    // heights do not matter.
    barrier.m_nX1 = TruncFloat(a.x);
    barrier.m_nZ1 = TruncFloat(a.z);
    barrier.m_nX2 = TruncFloat(c.x);
    barrier.m_nZ2 = TruncFloat(c.z);
    B().m_barriers.push_back(barrier);
    return CPoly::Nil();
}

// ---- openings ----

CWall& OpeningWall(const CPoly& v, const char* pszError) {
    int32_t n = CPoly(v).AsInt();
    if (n < 0 || n >= int32_t(B().m_walls.size())) Fail(pszError);
    // The walls are held by pointer, so this reference stays good even if more walls are added. It
    // ends when the build is emptied.
    return *B().m_walls[size_t(n)];
}

// Centres a w x h opening on the wall: doors stand on the floor, pictures hang in the middle
// of the wall's height.
CPropRect RD_PlaceOnWall(const CWall& wall, double w, double h, bool bPicture) {
    const std::vector<CVector>& v = B().m_vertices;
    CPropRect rect;
    if (wall.m_pnVertex.empty()) Fail("Door/Pic too wide");
    for (int32_t n : {wall.m_pnVertex.front(), wall.m_pnVertex.back()}) CheckVertex(n);
    const CVector& a = v[size_t(wall.m_pnVertex.front())];
    const CVector& c = v[size_t(wall.m_pnVertex.back())];
    // The wall's length is the ground distance between its first and last vertex, so these two
    // must stand at opposite ends. From (0, 0) to (300, 400) it is 500.
    double len = std::hypot(double(c.x) - a.x, double(c.z) - a.z);
    // The space left on each side. With a length of 500 and a door 120 wide it is 190, which
    // becomes the left edge. An opening exactly as wide as the wall gives 0 and still fits.
    double t = (len - w) / 2.0;
    if (t < 0) Fail("Door/Pic too wide");
    rect.m_fLeft = float(int32_t(t));
    // The y of the first vertex serves as the wall's height, so that vertex has to be on the upper
    // edge. A picture 100 high on a wall of 300 gets its bottom at 100. A door starts at 1.
    rect.m_fBottom = bPicture ? float(int32_t((a.y - h) / 2.0)) : 1.0f;
    rect.m_fWidth = float(int32_t(w));
    // Fractions are cut off, and a door is made one unit higher than asked: 220 gives 221.
    rect.m_fHeight = float(int32_t(bPicture ? h : h + 1.0));
    return rect;
}

CPropRect DoorRect(const CWall& wall, CPoly* pArgs) {
    // Without a left edge the door is centred, and the arguments otherwise read as right and
    // bottom become its width and height, by default 120 by 220.
    if (pArgs[1].IsNil())
        return RD_PlaceOnWall(wall, NumberOr(pArgs[3], 120.0), NumberOr(pArgs[4], 220.0), false);
    int32_t nLeft = pArgs[1].AsInt(), nTop = pArgs[2].AsInt(), nRight = pArgs[3].AsInt(),
            nBottom = pArgs[4].AsInt();
    // The rectangle's order is not the order of the script's arguments: bottom comes second and
    // top last. A bottom of 0 is raised to 1, the same height at which a centred door starts.
    // Arguments 10, 220, 130, 0 become {10, 1, 130, 220}.
    return CPropRect{float(nLeft), float(nBottom == 0 ? 1 : nBottom), float(nRight),
                     float(nTop)};
}

int32_t AttachDoor(CWall& wall, const CRoomLink& link, const CPropRect& rect,
                   const CPoly& texture, const CPoly& routine) {
    CRoomBuild& b = B();
    std::string strTexture = texture.IsNil() ? "" : Text(texture);
    // A door without a routine gets 0; otherwise the routine may be given as a symbol or as an
    // integer.
    uint32_t nRoutine = routine.IsNil() ? 0 : CPoly(routine).AsSymbolOrInt();
    int32_t nDoor = b.m_nDoors;
    wall.AddProp(std::make_shared<CDoor>(nDoor, &link, 8, &rect, strTexture, nRoutine));
    // Counted up only after the door is on the wall, so a failure on the way does not use up a
    // number. RD_FreeDescription sets the count back to 0 for the next room.
    ++b.m_nDoors;
    return nDoor;
}

CPoly SfRoomAddRegDoor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CWall& wall = OpeningWall(pArgs[0], "RoomAddRegDoor: Illegal wall");
    CPropRect rect = DoorRect(wall, pArgs);
    // The region defaults to 0, so a script that names none needs at least one region in the
    // build, or the check below fails.
    int32_t nRegion = IntOr(pArgs[5], 0);
    CheckRegion(nRegion, INT32_MAX);
    CRoomLink link = PlaceLink(nRegion, pArgs[6], pArgs[7]);
    return CPoly::Int(AttachDoor(wall, link, rect, pArgs[8], pArgs[9]));
}

// Adds a door linked to the archive room instead of a region of this room. It returns nil, but the
// door still takes a number, so the next RoomAddRegDoor returns a number one higher.
CPoly SfRoomAddArcDoor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CWall& wall = OpeningWall(pArgs[0], "RoomAddArcDoor: Illegal wall");
    CPropRect rect = DoorRect(wall, pArgs);
    CRoomLink link;
    link.m_nKind = IsTrue(pArgs[5]) ? kLinkArcRoom : 1;
    AttachDoor(wall, link, rect, pArgs[6], pArgs[7]);
    return CPoly::Nil();
}

CPoly SfRoomAddPic(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CWall& wall = OpeningWall(pArgs[0], "RoomAddPic: Illegal wall");
    if (pArgs[1].Tag() != kPolyString) Fail("RoomAddPic: Unknown or missing picture");
    std::string strName = Text(pArgs[1]);
    CPropRect rect;
    // Without a left edge the picture is hung centred at its own pixel size. The texture has to be
    // opened for that, so a missing file fails here.
    if (pArgs[2].IsNil()) {
        CTexSlot slot;
        int32_t nSlot = ScenePort()->AccessTex8(strName);
        if (nSlot < 0 || !ScenePort()->TexSlot(nSlot, slot))
            Fail("RoomAddPic: Unknown or missing picture");
        rect = RD_PlaceOnWall(wall, slot.m_nWidth, slot.m_nHeight, true);
    } else {
        // With a left edge given, the rectangle comes from the script alone and the texture is not
        // opened. Values left out count as 0.
        rect = CPropRect{float(pArgs[2].AsInt()), float(IntOr(pArgs[3], 0)),
                         float(IntOr(pArgs[4], 0)), float(IntOr(pArgs[5], 0))};
    }
    wall.AddProp(std::make_shared<CPicture>(strName, 8, &rect));
    return CPoly::Nil();
}

CPoly SfRoomAddWindow(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CWall& wall = OpeningWall(pArgs[0], "RoomAddWindow: Illegal wall");
    // A window has no centred form; its four values are taken as given.
    CPropRect rect{float(pArgs[1].AsInt()), float(pArgs[2].AsInt()), float(pArgs[3].AsInt()),
                   float(pArgs[4].AsInt())};
    wall.AddProp(std::make_shared<CWindow>(rect));
    return CPoly::Nil();
}

// ---- trigger areas ----

CPoly SfRoomAddTpReg(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomAddTpReg, pArgs, nArgs, {0})) return SysfuncNeutralResult(thread, SfRoomAddTpReg);
    auto pArea = std::make_unique<CTriggerArea>();
    for (int32_t n : IntsOf(pArgs[0])) {
        CheckVertex(n);
        const CVector& v = B().m_vertices[size_t(n)];
        // The outline is kept as ground points, with the height of each vertex left out. The
        // points are copies, so the area no longer needs the vertex numbers.
        pArea->m_pPoints.push_back(CGroundPoint{double(v.x), double(v.z)});
    }
    pArea->m_nPoints = int32_t(pArea->m_pPoints.size());
    int32_t nRegion = pArgs[1].AsInt();
    // The area joins the list only after this check has passed, so a bad region leaves no
    // unfinished trigger behind.
    CheckRegion(nRegion, INT32_MAX);
    pArea->m_pLink = std::make_unique<CRoomLink>(PlaceLink(nRegion, pArgs[2], pArgs[3]));
    B().m_triggers.push_back(std::move(pArea));
    return CPoly::Nil();
}

// A routine name and its atom; false when the name is too long for the area.
bool SetTrigRoutine(const CPoly& v, char (&szName)[CTriggerArea::kNameSize], uint32_t& nAtom) {
    // No name leaves the area's text and atom as its constructor set them, and counts as success.
    if (v.IsNil()) return true;
    std::string strName = Text(v);
    if (strName.size() > size_t(kTrigNameMax)) return false;
    // The extra byte copies the terminating zero; the length test above made room for it.
    std::memcpy(szName, strName.c_str(), strName.size() + 1);
    // An empty name is stored as atom 0 and is not entered in the symbol table.
    nAtom = strName.empty() ? 0 : Symbols.Add(strName.c_str());
    return true;
}

CPoly SfRoomAddTrig(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomAddTrig, pArgs, nArgs, {0, 1, 2, 3})) return SysfuncNeutralResult(thread, SfRoomAddTrig);
    auto pArea = std::make_unique<CTriggerArea>();
    if (!SetTrigRoutine(pArgs[4], pArea->m_szOnFunc, pArea->m_atomOnFunc) ||
        !SetTrigRoutine(pArgs[5], pArea->m_szOffFunc, pArea->m_atomOffFunc)) {
        // The area is released before the message box and the exception, so giving it back does
        // not depend on how the raise leaves this function.
        pArea.reset();
        AppMessageBox(".func name too long", __FILE__, __LINE__);
        RaiseScriptException(__FILE__, __LINE__);
    }
    CVector corners[4] = {VectorOf(pArgs[0]), VectorOf(pArgs[1]), VectorOf(pArgs[2]),
                          VectorOf(pArgs[3])};
    // The area is built from the corners themselves and not from vertex numbers, so this trigger
    // needs no vertices in the store.
    pArea->SetQuad(corners);
    B().m_triggers.push_back(std::move(pArea));
    return CPoly::Nil();
}

// ---- cameras, sound sources ----

CPoly SfRoomAddCamera(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfRoomAddCamera, pArgs, nArgs, {0, 1})) return SysfuncNeutralResult(thread, SfRoomAddCamera);
    SceneView view;
    view.Init();
    // Clears whatever Init put into the region set, so that just the regions listed by the script
    // are on. With neither a number nor an array in argument 2 the set stays empty.
    std::fill(std::begin(view.m_abRegions), std::end(view.m_abRegions), uint8_t(0));
    std::vector<int32_t> regions;
    if (pArgs[2].Tag() == kPolyArray)
        regions = IntsOf(pArgs[2]);
    else if (IsNumber(pArgs[2]))
        regions.push_back(pArgs[2].AsInt());
    // Must run before the loop below, which uses the number as a position in the bit set: a number
    // outside the limit would write beyond it.
    for (int32_t r : regions) CheckRegion(r);
    // One bit for each region, eight to a byte. Region 10 is byte 1, bit 2, so it sets 0x04 there.
    for (int32_t r : regions) view.m_abRegions[r / 8] |= uint8_t(1u << (r % 8));
    view.m_vEye = VectorOf(pArgs[0]);
    view.m_vTarget = VectorOf(pArgs[1]);
    // Comes before LookAtMatrix, which takes the target and the up vector from the view after this
    // call has worked on them.
    CameraTargetAndUp(view.m_vEye, view.m_vTarget, view.m_vUp, kCameraTargetDistance);
    CMatrix matrix;
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, matrix);
    std::copy(std::begin(matrix.m), std::end(matrix.m), std::begin(view.m_afMatrix));
    // The near distance defaults to 10.
    view.m_dNear = NumberOr(pArgs[3], 10.0);
    B().m_cameras.push_back(view);
    return CPoly::Int(int32_t(B().m_cameras.size() - 1));
}

CPoly SfRoomAddSndSource(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    std::string strFile = Text(pArgs[0]);
    // Without a file name no source is made, and -1 takes the place of its index.
    if (strFile.empty()) return CPoly::Int(-1);
    auto pSound = std::make_unique<CSoundSource>();
    pSound->m_pszFile = strFile;
    // The position is optional; without a vector the source keeps the one its constructor gave it.
    if (pArgs[1].Tag() == kPolyVector) pSound->m_vPos = VectorOf(pArgs[1]);
    pSound->m_fVolume = float(NumberOr(pArgs[2], 1.0));
    B().m_sounds.push_back(std::move(pSound));
    return CPoly::Int(int32_t(B().m_sounds.size() - 1));
}

// Accepts the call and changes nothing. The table still registers the name, so scripts that use it
// run on.
CPoly SfRoomSetFormula(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

// ---- the end of a build ----

CPoly SfRoomEnd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    CRoomBuild& b = B();
    CRoom& room = b.m_room;
    int32_t bAutoReg = IntOr(pArgs[0], 0);
    // The room reads the stores in place; swapping keeps their buffers where they are.
    std::swap(room.m_pVertices, b.m_vertices);
    std::swap(room.m_pRegions, b.m_regions);
    // The count is stored apart from the list and must be set after the swap, before the room is
    // regionalised or stored.
    room.m_nRegions = int32_t(room.m_pRegions.size());
    std::vector<CWall*> walls = Pointers(b.m_walls);
    std::vector<CFloor*> floors = Pointers(b.m_floors);
    std::vector<CCeiling*> ceilings = Pointers(b.m_ceilings);
    int nStored = 0;
    try {
        // Runs only when the script asks for it. A failure is reported, and the room is stored all
        // the same with the regions it has.
        if (bAutoReg && !RD_Regionalize(room, walls, floors, ceilings))
            RD_Error("Regionalization failed");
        // Regionalisation puts its barriers into the room; the item takes the build's list.
        b.m_barriers.insert(b.m_barriers.end(), room.m_pBarriers.begin(), room.m_pBarriers.end());
        // The barriers have just been copied to the build's list, so the room's own list is
        // emptied and each of them is handed over once.
        room.m_pBarriers.clear();
        room.m_nBarriers = 0;
        // A room whose script added no light gets one of strength 1 at height 200 above the
        // origin.
        if (room.m_nLights == 0) {
            room.m_nLights = 1;
            room.m_avLight[0] = CVector{0.0f, 200.0f, 0.0f};
            room.m_afLux[0] = 1.0f;
        }
        // These lists are built only now because several of them point straight into vectors. Made
        // before the insert into m_barriers above, the barrier pointers could be left dangling
        // when that vector grows.
        auto cWalls = ConstPointers<CWall>(b.m_walls);
        auto cFloors = ConstPointers<CFloor>(b.m_floors);
        auto cCeilings = ConstPointers<CCeiling>(b.m_ceilings);
        auto cBarriers = ConstPointers<RoomBarrier>(b.m_barriers);
        auto cDescs = ConstPointers<CPRGroupDesc>(b.m_groupDescs);
        auto cCameras = ConstPointers<SceneView>(b.m_cameras);
        auto cTriggers = ConstPointers<CTriggerArea>(b.m_triggers);
        auto cSounds = ConstPointers<CSoundSource>(b.m_sounds);
        CRoomFileLists lists{&cWalls,  &cFloors,  &cCeilings, &cBarriers,
                             &cDescs,  &cCameras, &cTriggers, &cSounds};
        // The lists lend pointers to objects the build still owns, so the call has to come before
        // RD_FreeDescription destroys them.
        nStored = SpacesPort()->StoreRoom(room.m_strName, room, lists);
        int32_t nType = 0;
        std::string strMap = room.MapName();
        // Removes an existing item under the room's map name, but only when its type is 1; an item
        // of another type stays.
        if (SpacesPort()->GetTextureType(strMap, nType) && nType == 1) SpacesPort()->RemoveItem(strMap, true);
    } catch (...) {
        // On a failure the stores go back to the build before the exception travels on. The build
        // stays open, since m_bBuilding is not cleared on this way out.
        std::swap(room.m_pVertices, b.m_vertices);
        std::swap(room.m_pRegions, b.m_regions);
        throw;
    }
    // Must come before RD_FreeDescription, which clears the build's vectors. Without the swap the
    // vertices and regions would stay in the room.
    std::swap(room.m_pVertices, b.m_vertices);
    std::swap(room.m_pRegions, b.m_regions);
    room.m_nRegions = 0;
    RD_FreeDescription();
    b.m_bBuilding = 0;
    // The build is closed whether or not the room could be stored; the result tells the script
    // which it was.
    return Bool(nStored != 0);
}

// ---- the current scene ----

CPoly SfSceneSetPanorama(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    // Each accepted type sets both the colour index and the texture, so nothing of the previous
    // background remains. A texture sets the index to -1. Other types change nothing and return
    // false.
    switch (pArgs[0].Tag()) {
    case kPolyInt:
    case kPolyColor:
        ScenePort()->SetBackgroundIndex(PaletteIndexOf(pArgs[0]));
        ScenePort()->SetBackground("", 0.0);
        return Bool(true);
    case kPolyString:
        ScenePort()->SetBackgroundIndex(-1);
        ScenePort()->SetBackground(Text(pArgs[0]), NumberOr(pArgs[1], 0.0));
        return Bool(true);
    default: return Bool(false);
    }
}

CPoly SfSceneSetPanFix(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    // Read before the change, so the script gets the previous state and can restore it later.
    // Without a boolean argument the call is a plain query.
    bool bOld = ScenePort()->PanoramaFixed();
    if (pArgs[0].Tag() == kPolyBool) ScenePort()->SetPanoramaFixed(IsTrue(pArgs[0]));
    return Bool(bOld);
}

CPoly SfSceneBackPoly(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    // The port keeps the opposite sense, "no back polygons", so the value is turned round both
    // when read and when set. Scripts see true for polygons that are drawn.
    bool bOld = !ScenePort()->NoBackPolygons();
    if (pArgs[0].Tag() == kPolyBool) ScenePort()->SetNoBackPolygons(!IsTrue(pArgs[0]));
    return Bool(bOld);
}

CPoly SfSceneAddForePoly(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Guard();
    if (!SysfuncArgsFit(SfSceneAddForePoly, pArgs, nArgs, {0, 1, 2, 3})) return SysfuncNeutralResult(thread, SfSceneAddForePoly);
    CScenePolygon poly;
    poly.m_nVertices = 4;
    for (size_t i = 0; i < 4; ++i) poly.m_points[i] = VectorOf(pArgs[i]);
    if (IsTrue(pArgs[4])) poly.m_nFlags |= kPolyFShorten;
    if (IsTrue(pArgs[5])) poly.m_nFlags |= kPolyTransp;
    if (IsTrue(pArgs[6])) poly.m_nFlags |= kPolyTextured;
    // The last argument is a texture index or a colour, depending on the textured flag set just
    // above.
    poly.m_nTexOrColor = pArgs[7].IntValue();
    // Brightness and opacity are fixed here; the script has no argument for them.
    poly.m_nBrightness = 31;
    poly.m_nOpacity = 100;
    return CPoly::Int(ScenePort()->AddPolygon(ESceneBuffer::Fore, poly));
}

CPoly SfProcessRDE(RuntimeThread&, CPoly* pArgs, uint32_t) {
    Guard();
    // A script names the file: it must stay inside the program folder.
    std::string strFile = CheckPathAccess(Text(pArgs[0]).c_str()).string();
    std::string strPath = Text(pArgs[1]);
    // By default the shadows are recalculated and the current room is not rebuilt.
    bool bRecalc = Flag(pArgs[2], 1) != 0, bRebuild = Flag(pArgs[3], 0) != 0;
    // Until the rooms' port is installed the processor here runs.
    if (RoomsPort()->ProcessRoomDescription(strFile, strPath, bRecalc, bRebuild) < 0)
        ProcessRoomDescriptionFile(strFile, strPath, bRecalc, bRebuild);
    return CPoly::Bool(1);
}

}  // namespace

// The build is made on the first call and lives until the program ends. All functions here work on
// this one object, so two rooms cannot be built side by side.
CRoomBuild& RoomBuild() {
    static CRoomBuild build;
    return build;
}

// Adds to the room's store without regard to an open group; SfRoomAddVertex makes that choice
// before calling. Returns the index, or -1 when the store is full.
int32_t RD_SysAddVertex(const CVector& v) {
    return AddToStore(B().m_vertices, kRoomVertexStore, v, "RD_Exception in RD_SysAddVertex\n");
}

// Takes the region by value, so a caller can move its vertex list in without a copy.
int32_t RD_SysAddRegion(CRegion region) {
    return AddToStore(B().m_regions, kRoomRegionStore, std::move(region),
                      "RD_Exception in RD_SysAddRegion\n");
}

// Empties the build's lists but leaves the room's name, lights and other values, which Init resets
// in SfRoomStart. It is also safe to repeat on an empty build.
void RD_FreeDescription() {
    CRoomBuild& b = B();
    // A current group that is not the build's own description is forgotten before m_groupDescs is
    // cleared, so that the pointer cannot outlive its object. The build's own description stays.
    if (b.m_pGroupDesc != b.m_pOwnGroupDesc.get()) b.m_pGroupDesc = nullptr;
    // Free is called on each region while it still exists; the clear below then destroys them.
    for (CRegion& region : b.m_regions) region.Free();
    // Clearing keeps the reserved memory, so the next build fills the same buffer without a new
    // reservation.
    b.m_vertices.clear();
    b.m_regions.clear();
    b.m_nDoors = 0;
    b.m_room.m_Materials.clear();
    b.m_walls.clear();
    b.m_floors.clear();
    b.m_ceilings.clear();
    b.m_barriers.clear();
    b.m_cameras.clear();
    b.m_triggers.clear();
    b.m_sounds.clear();
    b.m_groupVertices.clear();
    b.m_groupPolygons.clear();
    b.m_groupSprites.clear();
    b.m_groupMaterials.clear();
    b.m_groupDescs.clear();
}

int32_t RoomMaxSWVertices() { return g_nMaxSWVertices; }

std::span<SysfuncRecord> RoomSysfuncTable() {
    // One-letter masks keep the table readable. X takes any type, so handlers whose argument may
    // have several types, or may be nil in the middle of a call, test the tag themselves.
    constexpr uint32_t B = kPolyBool, I = kPolyInt, S = kPolyString, V = kPolyVector,
                       A = kPolyArray, N = kNum, X = kAny, IC = kIntOrColor;
    // The access class given to RoomEnd, which stores the finished room.
    constexpr uint8_t kFiles = CAP_READ | CAP_WRITE;
    // A record holds ten argument masks: arguments after them, up to .max, take any type.
    static SysfuncRecord getVertexInto =
        SysfuncMake({.handler = SfRoomGetVertexInto, .args = {I, V}, .result = kPolyNil});
    // Each record ties a script name to its handler, argument masks, result type and help text.
    // .min is the number of arguments a call must have; those after it are optional and get their
    // defaults in the handler. Changing the order of arguments in a handler means changing .args,
    // .min and .help here as well.
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "RoomStart",
                     .handler = SfRoomStart,
                     .args = {S},
                     .result = B,
                     .help = "(sRoomName),\nstarts a room build"}),
        SysfuncMake(
            {.name = "RoomEnd",
             .handler = SfRoomEnd,
             .args = {B, B},
             .result = B,
             .cls = kFiles,
             .min = 0,
             .help = "([fAutoReg, fCalcSM]),\nfinishes the room build and stores the room"}),
        SysfuncMake(
            {.name = "RoomSetInitExitFunc",
             .handler = SfRoomSetInitExitFunc,
             .args = {X, X},
             .result = kPolyNil,
             .min = 0,
             .help = "([atomInitFunc, atomExitFunc]),\nsets the room's init and exit functions"}),
        SysfuncMake({.name = "RoomSetAmbient",
                     .handler = SfRoomSetAmbient,
                     .args = {N},
                     .result = kPolyNil,
                     .help = "(dLux),\nsets the room's ambient light"}),
        SysfuncMake({.name = "RoomAddLight",
                     .handler = SfRoomAddLight,
                     .args = {V, N},
                     .result = I,
                     .help = "(vecPos, dLux),\nadds a light (at most 8), returns its index"}),
        SysfuncMake(
            {.name = "RoomAddColMat",
             .handler = SfRoomAddColMat,
             .args = {IC, I},
             .result = I,
             .min = 1,
             .help = "(color [, nReflection]),\nadds a single-colour material, returns its index"}),
        SysfuncMake(
            {.name = "RoomAddTexMat",
             .handler = SfRoomAddTexMat<false>,
             .args = {S, B, B, N, N, I},
             .result = I,
             .min = 1,
             .help =
                 "(sTexName [, fShorten, fShade, dWidthScale, dHeightScale, nReflection]),\nadds a "
                 "tiled texture material, returns its index"}),
        SysfuncMake(
            {.name = "RoomAddTexMatStretch",
             .handler = SfRoomAddTexMat<true>,
             .args = {S, B, B, N, N, I},
             .result = I,
             .min = 1,
             .help =
                 "(sTexName [, fShorten, fShade, dWidthScale, dHeightScale, nReflection]),\nadds a "
                 "stretched texture material, returns its index"}),
        SysfuncMake({.name = "RoomAddCheckerMat",
                     .handler = SfRoomAddCheckerMat,
                     .args = {IC, IC, N, N},
                     .result = I,
                     .min = 2,
                     .help = "(color1, color2 [, dTileU, dTileV]),\nadds a checker material, "
                             "returns its index"}),
        SysfuncMake(
            {.name = "RoomAddWall",
             .handler = SfRoomAddWall,
             .args = {A, I, B, I, B, B, N, N, N, X},
             .result = I,
             .min = 2,
             .help =
                 "(arrVertIdx, nMatIdx [, fZBuf, nCull, fTransp, fNoSMap, nTileXZ, nTileY, dDiff, "
                 "fNoBlock]),\nadds a wall, returns its index"}),
        SysfuncMake(
            {.name = "RoomAddFloor",
             .handler = SfRoomAddFloor,
             .args = {A, I, B, N, N, N},
             .result = I,
             .min = 2,
             .help =
                 "(arrVertIdx, nMatIdx [, fNoSMap, dTileX, dTileZ, dDiff]),\nadds a floor, returns "
                 "its index"}),
        SysfuncMake({.name = "RoomAddCeiling",
                     .handler = SfRoomAddCeiling,
                     .args = {A, I, B, N, N, N},
                     .result = I,
                     .min = 2,
                     .help = "(arrVertIdx, nMatIdx [, fNoSMap, dTileX, dTileZ, dDiff]),\nadds a "
                             "ceiling, returns "
                             "its index"}),
        SysfuncMake({.name = "RoomSetWallSM",
                     .handler = SfRoomSetWallSM,
                     .args = {I, S},
                     .result = kPolyNil,
                     .help = "(nWallIdx, sSMFile),\nsets the shadow map of a wall"}),
        SysfuncMake({.name = "RoomSetFloorSM",
                     .handler = SfRoomSetFloorSM,
                     .args = {I, S},
                     .result = kPolyNil,
                     .help = "(nFloorIdx, sSMFile),\nsets the shadow map of a floor"}),
        SysfuncMake({.name = "RoomSetCeilingSM",
                     .handler = SfRoomSetCeilingSM,
                     .args = {I, S},
                     .result = kPolyNil,
                     .help = "(nCeilIdx, sSMFile),\nsets the shadow map of a ceiling"}),
        SysfuncMake({.name = "RoomAddVertex",
                     .handler = SfRoomAddVertex,
                     .args = {V},
                     .result = I,
                     .help = "(vector),\nadds a vertex, returns its index"}),
        SysfuncMake({.name = "RoomGetVertex",
                     .handler = SfRoomGetVertex,
                     .args = {I},
                     .result = V,
                     .help = "(nIdx [, vec]),\nreturns the vertex, or copies it into vec"}),
        SysfuncMake({.name = "RoomGetVertexX",
                     .handler = SfRoomGetVertexAxis<0>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nIdx),\nreturns x of the vertex"}),
        SysfuncMake({.name = "RoomGetVertexY",
                     .handler = SfRoomGetVertexAxis<1>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nIdx),\nreturns y of the vertex"}),
        SysfuncMake({.name = "RoomGetVertexZ",
                     .handler = SfRoomGetVertexAxis<2>,
                     .args = {I},
                     .result = kPolyReal,
                     .help = "(nIdx),\nreturns z of the vertex"}),
        SysfuncMake(
            {.name = "RoomSetPanorama",
             .handler = SfRoomSetPanorama,
             .args = {X, N},
             .result = B,
             .min = 1,
             .help = "(sTexName or nPalIdx or rgb [, nHeight]),\nsets the room's panorama"}),
        SysfuncMake({.name = "RoomAddReg",
                     .handler = SfRoomAddReg,
                     .args = {A},
                     .result = I,
                     .help = "(arrVertIdx),\nadds a region, returns its index"}),
        SysfuncMake({.name = "RoomSetRegSee",
                     .handler = SfRoomSetRegSee,
                     .args = {I, A},
                     .result = kPolyNil,
                     .help = "(nRegIdx, arrRegIdx),\nthe region sees the listed regions"}),
        SysfuncMake({.name = "RoomWallToReg",
                     .handler = SfRoomWallToReg,
                     .args = {I, X},
                     .result = B,
                     .help = "(nWallIdx, nRegIdx or arrIdx),\nputs a wall into regions"}),
        SysfuncMake({.name = "RoomFloorToReg",
                     .handler = SfRoomFloorToReg,
                     .args = {I, X},
                     .result = B,
                     .help = "(nFloorIdx, nRegIdx),\nputs a floor into a region"}),
        SysfuncMake({.name = "RoomCeilingToReg",
                     .handler = SfRoomCeilingToReg,
                     .args = {I, X},
                     .result = B,
                     .help = "(nCeilIdx, nRegIdx),\nputs a ceiling into a region"}),
        SysfuncMake({.name = "RoomSetPanRegSee",
                     .handler = SfRoomSetPanRegSee,
                     .args = {A},
                     .result = kPolyNil,
                     .help = "(arrRegIdx),\nthe regions that see the panorama (at most 5)"}),
        SysfuncMake({.name = "RoomAddBarrier",
                     .handler = SfRoomAddSegment<RoomBarrier::kBarrier>,
                     .args = {I, I, I},
                     .result = kPolyNil,
                     .help = "(nVertIdx1, nVertIdx2, nRegIdx),\nadds a barrier to a region"}),
        SysfuncMake(
            {.name = "RoomAddRegTrig",
             .handler = SfRoomAddSegment<RoomBarrier::kRegionTrigger>,
             .args = {I, I, I},
             .result = kPolyNil,
             .help = "(nVertIdx1, nVertIdx2, nRegIdx),\nadds a region trigger to a region"}),
        SysfuncMake({.name = "RoomAddTrig",
                     .handler = SfRoomAddTrig,
                     .args = {V, V, V, V, X, X},
                     .result = kPolyNil,
                     .min = 4,
                     .help = "(vec0, vec1, vec2, vec3 [, funcOn, funcOff]),\nadds a trigger area"}),
        SysfuncMake({.name = "RoomAddRegDoor",
                     .handler = SfRoomAddRegDoor,
                     .args = {I, X, X, X, X, X, X, X, X, X},
                     .result = I,
                     .min = 5,
                     .help =
                         "(nWallIdx, nLeft, nTop, nRight, nBottom [, nReg, vecPos, nDir, sTexName, "
                         "atomFunc]),\nadds a door to a region of this room, returns its number"}),
        SysfuncMake({.name = "RoomAddArcDoor",
                     .handler = SfRoomAddArcDoor,
                     .args = {I, X, X, X, X, B, X, X},
                     .result = kPolyNil,
                     .min = 5,
                     .help = "(nWallIdx, nLeft, nTop, nRight, nBottom [, fToArcRoom, sTexName, "
                             "atomFunc]),\nadds "
                             "a door to or from the archive room"}),
        SysfuncMake({.name = "RoomAddPic",
                     .handler = SfRoomAddPic,
                     .args = {I, S, N, N, N, N},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "(nWallIdx, sPicName [, nLeft, nTop, nWidth, nHeight]),\nadds a "
                             "picture to a wall"}),
        SysfuncMake({.name = "RoomAddWindow",
                     .handler = SfRoomAddWindow,
                     .args = {I, N, N, N, N},
                     .result = kPolyNil,
                     .help = "(nWallIdx, nLeft, nTop, nWidth, nHeight),\nadds a window to a wall"}),
        SysfuncMake(
            {.name = "RoomAddTpReg",
             .handler = SfRoomAddTpReg,
             .args = {A, N, V, N},
             .result = kPolyNil,
             .min = 2,
             .help = "(arrVertIdx, nReg [, vecPos, nDir]),\nadds a teleporter area to a region"}),
        SysfuncMake({.name = "RoomSetStart",
                     .handler = SfRoomSetStart,
                     .args = {V, N},
                     .result = kPolyNil,
                     .min = 1,
                     .help = "(vecStart [, nDir]),\nsets the room's start point and direction"}),
        SysfuncMake(
            {.name = "RoomGroupStart",
             .handler = RD_SysStartGroup,
             .args = {S, X, X, X, X, X, B, X, B, B},
             .result = B,
             .min = 1,
             .max = 13,
             .help =
                 "(sName [, nLightIdx, vecPos, nXRot, nYRot, nZRot, fNoClimb, nGroupType, fNoDrag, "
                 "fNoShadow, fNoStack, fHWOptimized, nShader]),\nopens a group"}),
        SysfuncMake({.name = "RoomGroupEnd",
                     .handler = RD_SysEndGroup,
                     .args = {B, S},
                     .result = B,
                     .min = 0,
                     .help = "([fDynCreated [,sPositionDependentName]]), ends current group\nIf "
                             "fDynCreated, even "
                             "build-time entities can be turned into furnitures"}),
        SysfuncMake(
            {.name = "RoomGroupTpReg",
             .handler = RD_SysGroupTpReg,
             .args = {N, V, N},
             .result = B,
             .min = 1,
             .help = "(nReg [, vecPos, nDir]),\nthe open group becomes a teleporter to a region"}),
        SysfuncMake(
            {.name = "RoomGroupAddPoly",
             .handler = RD_SysGroupAddPoly,
             .args = {I, I, I, I, I, B, kPolyColor, A},
             .result = I,
             .min = 4,
             .help = "(nMatIdx, nVertIdx0, nVertIdx1, nVertIdx2 [, nVertIdx3, fNoCull, coTransp, "
                     "aTexPos]),\nadds a polygon to the open group, returns its index"}),
        SysfuncMake({.name = "RoomGroupAddSurface",
                     .handler = RD_SysGroupAddSurface,
                     .args = {I, S, N, N, N, X, X, X},
                     .result = B,
                     .min = 2,
                     .help = "(nMatIdx, sSurfName [, dScaleX, dScaleY, dScaleZ, fTransp, nVertIdx, "
                             "valvecDisplace]),\nadds a stored surface to the open group"}),
        SysfuncMake({.name = "RoomGroupAddSprite",
                     .handler = RD_SysGroupAddSprite,
                     .args = {S, V, N, N, A, N},
                     .result = B,
                     .min = 2,
                     .help = "(sSpriteName, vecPos [, dSize, dDir, arrPhase, dTime]),\nadds a "
                             "sprite to the open "
                             "group"}),
        SysfuncMake(
            {.name = "RoomGroupRemove",
             .handler = RD_SysRemoveGroup,
             .args = {kPolySymbol | S},
             .result = B,
             .help = "(sName),\n removes group from current room\n(not during build time!)"}),
        SysfuncMake(
            {.name = "RoomAddShelves",
             .handler = RD_SysAddShelves,
             .args = {S},
             .result = B,
             .min = 14,
             .max = 15,
             .help =
                 "(sName, nLightIdx, vecPos, nRotY, nFlags, nWidth, nHeight, nDepth, nCabThick, "
                 "nShelfThick, nNrShelf, nCabMat, nShelfMat, nBackMat [, "
                 "sPositionDependentName]),\n"
                 "adds a generated shelf unit as a group"}),
        SysfuncMake({.name = "RoomAddStaircase",
                     .handler = RD_SysAddStaircase,
                     .args = {S, N, N, N, N, V, V, V, V, I},
                     .result = B,
                     .min = 12,
                     .max = 13,
                     .help =
                         "(sName, nLightIdx, nStairHeight, nStairDepth, nFlags, vecLeftBottom, "
                         "vecRightBottom, vecLeftTop, vecRightTop, nSideMat, nHorMat, nVerMat [, "
                         "sPositionDependentName]),\nadds a generated staircase as a group"}),
        SysfuncMake(
            {.name = "RoomAddCamera",
             .handler = SfRoomAddCamera,
             .args = {V, V, X, N},
             .result = I,
             .min = 3,
             .help = "(vecFrom, vecTo, arrReg [, dNear]),\nadds a camera, returns its index"}),
        SysfuncMake({.name = "RoomSetFormula",
                     .handler = SfRoomSetFormula,
                     .args = {I},
                     .result = kPolyNil,
                     .help = "(nVal),\nnot used"}),
        SysfuncMake(
            {.name = "RoomAddSndSource",
             .handler = SfRoomAddSndSource,
             .args = {S, V, N},
             .result = I,
             .min = 1,
             .help = "(sFileName [, vecPos, dVolume]),\nadds a sound source, returns its index"}),
        SysfuncMake({.name = "SceneSetPanorama",
                     .handler = SfSceneSetPanorama,
                     .args = {X, N},
                     .result = B,
                     .min = 1,
                     .help = "(sTexName or nPalIdx or rgb [, nHeight]),\nsets the panorama of the "
                             "current scene"}),
        SysfuncMake({.name = "SceneSetPanFix",
                     .handler = SfSceneSetPanFix,
                     .args = {B},
                     .result = B,
                     .min = 0,
                     .help = "([fFix]),\nreturns the fixed-panorama switch, sets it when given"}),
        SysfuncMake(
            {.name = "SceneBackPoly",
             .handler = SfSceneBackPoly,
             .args = {B},
             .result = B,
             .min = 0,
             .help = "([fOn]),\nreturns whether back polygons are drawn, sets it when given"}),
        SysfuncMake(
            {.name = "SceneAddForePoly",
             .handler = SfSceneAddForePoly,
             .args = {V, V, V, V, B, B, B, I},
             .result = I,
             .help = "(vec0, vec1, vec2, vec3, fForeshorten, fTransp, fTex, nTexIdx),\nadds a fore "
                     "polygon to the current scene, returns its index"}),
        SysfuncMake(
            {.name = "ProcessRDE",
             .handler = SfProcessRDE,
             .args = {S, S, B, B},
             .result = B,
             .min = 1,
             .help =
                 "(sRDEFileName [, sPath, fRecalcShadows, fRebuildCurrent]),\nreads and compiles a "
                 "room-description file"}),
    };
    static bool bChained = false;
    if (!bChained) {
        // The record is found by its handler and not by its position, so entries can be added or
        // moved freely. The flag makes sure the link is set once, however often the table is asked
        // for.
        for (SysfuncRecord& record : table)
            if (record.m_pHandler == SfRoomGetVertex) record.m_pNext = &getVertexInto;
        bChained = true;
    }
    return table;
}

std::span<FixedSymbolRecord> RoomConstants() {
    // The include file is a list of ROOM_CONSTANT lines, and the macro turns each into a record
    // with the constant's name as text and its value. A new constant is therefore added in that
    // file alone.
    static FixedSymbolRecord constants[] = {
#define ROOM_CONSTANT(name, value) {#name, value, ""},
#include "rooms/RoomConstants.inc"
#undef ROOM_CONSTANT
    };
    return constants;
}

namespace {

// The room of the description functions, emptied at the module's exit and again among the
// program's exit steps.
void EmptyDescriptionRoom() {
    // Runs while the program is shutting down, so an exception is logged and goes no further.
    try {
        RD_FreeDescription();
        CRoomBuild& b = B();
        // RD_FreeDescription keeps this pointer when it refers to the build's own description, so
        // it is cleared before that object is destroyed on the next line.
        b.m_pGroupDesc = nullptr;
        b.m_pOwnGroupDesc.reset();
        // Swapping with an empty temporary really returns the memory, which clear() alone would
        // keep reserved.
        std::vector<CVector>().swap(b.m_vertices);
        std::vector<CRegion>().swap(b.m_regions);
    } catch (...) {
        DebugLogText("C RD_SysCallLibExit\n");
    }
}

}  // namespace

int RD_SysCallLibInit() {
    InstallRoomsOwnPort();
    // The same cleanup also runs from RD_SysCallLibExit. Running it twice does no harm, because
    // the second pass finds empty lists.
    RegisterExitStep(EExitStep::Room, EmptyDescriptionRoom);
    SysfuncRegisterTable(RoomSysfuncTable());
    for (FixedSymbolRecord& constant : RoomConstants()) RegisterFixedSymbol(constant);
    std::string strMax = RegGetProductString("Settings", "MaxSWVertices", "50000");
    // Reads the leading decimal digits: "60000" gives 60000, and a text that does not begin with a
    // number gives 0. A missing setting yields the default passed above.
    g_nMaxSWVertices = int32_t(std::strtol(strMax.c_str(), nullptr, 10));
    return 1;
}

int RD_SysCallLibExit() {
    // The port is removed first, and the build is emptied after that.
    RemoveRoomsPort();
    EmptyDescriptionRoom();
    return 1;
}
