// Furniture groups, regions and balloon fonts of the house-and-visitor module: the family's
// handlers and its rows in table order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/world/SceneItems.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhSceneArgs.h"

namespace {

// Gives scripts a set of calls that find, read, move, show and voice groups of the current space,
// set balloon fonts, and read regions of the current room. VhGroupRows ties each handler to a
// script name and an argument pattern. A handler resolves its first argument to a group or region,
// gives a neutral answer when that fails, and otherwise reads fields or passes the work on to the
// group. The handlers ignore the argument count and read optional slots directly, so a row's
// argument list and its handler's slot numbers must change together.
constexpr int32_t kGsfxExplode = 0;
constexpr float kExplodeDistance = 5.0f;
constexpr int32_t kExplodeOutSteps = 12;
constexpr int32_t kExplodeFallSteps = 10;
constexpr int32_t kSayFontSlot = 1;
constexpr int32_t kShoutFontSlot = 2;

// Both ends of the range count as furniture. Callers use this as the cheap test before the
// dynamic_cast to CPRGroup, and they still check the cast's result.
bool IsFurnitureKind(int32_t nKind) {
    return nKind >= kGroupTypeFurnitureFirst && nKind <= kGroupTypeFurnitureLast;
}

// A null pointer that still carries the furniture atom, so a failed lookup gives the script a
// value of the pointer type that the GroupGet row declares.
CPoly NullFurniture() { return CPoly::Pointer(0, kAtomFurniture); }

CVector Position(const CPolyGroup& group) { return group.m_Placement.m_vPosition; }

// ---- finding and reading ----

CPoly SfGroupGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    // Atom 0 stands for no name. It skips the search below, as a missing space manager does, and
    // both end in the null furniture pointer.
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    CPRGroup* pGroup = pMan && nAtom ? pMan->FindGroup(CurrentSpaceRecord(), nAtom) : nullptr;
    return pGroup ? pGroup->ScriptValue() : NullFurniture();
}

// The names in the space's order; a failure on the way keeps what was found before it.
CPoly SfGroupGetList(RuntimeThread& thread, CPoly*, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    std::vector<CPoly> names;
    if (pMan && pSpace) {
        // The count is taken once and bounds the walk below. The test for a positive value matters
        // because a negative count cast to size_t would ask reserve for an enormous block.
        const int32_t nCount = pMan->GetNrGroup(pSpace);
        names.reserve(size_t(nCount > 0 ? nCount : 0));
        // Held for the whole walk and released at the end of this block, before the script array
        // is built. It sits outside the try, so it still covers the handler that logs a failure.
        CSpaceManBusy busy(*pMan);
        try {
            int32_t nPosition = 0;
            pMan->ToFirstGroup(pSpace, nPosition);
            // Two conditions end the walk: the count taken above is reached, or GetNextGroup gives
            // null. With a count of 5 and a null on the fourth call, the result has three names.
            while (int32_t(names.size()) < nCount) {
                CPRGroup* pGroup = pMan->GetNextGroup(pSpace, nPosition);
                if (!pGroup) break;
                names.push_back(CPoly::Symbol(pGroup->m_atomName));
            }
        } catch (...) {
            DebugLogText("C VH_SysGetGroupList\n");
        }
    }
    return ArrayBuildFrom(thread, names.data(), uint32_t(names.size()));
}

CPoly SfGroupGetPos(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    // A group that cannot be resolved answers 0, 0, 0, which a script cannot tell from a group
    // standing at the origin.
    if (!pGroup) return VhNewVector(thread, 0, 0, 0);
    CVector p = Position(*pGroup);
    // The descriptor's position is given only when the flag is set and the group is furniture with
    // a descriptor. In the other cases p keeps the placement position read above, so asking for
    // the descriptor position of another kind of object is no error.
    if (VhOptBool(pArgs[1]) && IsFurnitureKind(pGroup->m_nKind)) {
        const CPRGroup* pFurniture = dynamic_cast<const CPRGroup*>(pGroup);
        if (pFurniture && pFurniture->m_pDesc) {
            // Elements 9, 10 and 11 of the matrix are used as x, y and z. They come from the
            // descriptor and may differ from where the group stands now.
            const float* m = pFurniture->m_pDesc->m_Matrix.m;
            p = CVector{m[9], m[10], m[11]};
        }
    }
    return VhNewVector(thread, p.x, p.y, p.z);
}

// The axis is fixed at compile time, so the three rows share one body: 0 gives x, 1 gives y and
// any other value gives z. An unresolved group answers 0.0.
template <int kAxis>
CPoly SfGroupGetAxis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    if (!pGroup) return CPoly::Real(0.0);
    const CVector p = Position(*pGroup);
    return CPoly::Real(double(kAxis == 0 ? p.x : kAxis == 1 ? p.y : p.z));
}

CPoly SfGroupGetClipBox(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    // The row declares both vector arguments as ANY, so the type check has to happen here, before
    // VectorData is used on them. On false neither vector has been touched.
    if (!pGroup || pArgs[1].Tag() != kPolyVector || pArgs[2].Tag() != kPolyVector)
        return VhBool(false);
    // Called before m_vMin and m_vMax are read, and that order must stay. The box goes back
    // through the script's own two vectors, whose three floats are overwritten in place; the
    // return value only tells whether that happened.
    pGroup->GetBBox();
    float* pMin = pArgs[1].VectorData();
    float* pMax = pArgs[2].VectorData();
    pMin[0] = pGroup->m_vMin.x, pMin[1] = pGroup->m_vMin.y, pMin[2] = pGroup->m_vMin.z;
    pMax[0] = pGroup->m_vMax.x, pMax[1] = pGroup->m_vMax.y, pMax[2] = pGroup->m_vMax.z;
    return VhBool(true);
}

// Furniture answers its position-dependent name, other objects their own.
CPoly SfGroupGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    if (!pGroup) return VhNewString(thread, "");
    // Furniture with an empty m_szPosName, or a group of a furniture kind that is not a CPRGroup,
    // falls through to GetName like other objects.
    if (IsFurnitureKind(pGroup->m_nKind)) {
        const CPRGroup* pFurniture = dynamic_cast<const CPRGroup*>(pGroup);
        if (pFurniture && !pFurniture->m_szPosName.empty())
            return VhNewString(thread, pFurniture->m_szPosName);
    }
    return VhNewString(thread, pGroup->GetName());
}

CPoly SfGroupName(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    if (!pGroup) return CPoly::Symbol(0);
    // Takes the descriptor's atom where SfGroupGetName takes m_szPosName, so this answer does not
    // follow the position-dependent name. Without a descriptor the group's own name atom is used,
    // and symbol 0 means that no group was resolved.
    if (IsFurnitureKind(pGroup->m_nKind)) {
        const CPRGroup* pFurniture = dynamic_cast<const CPRGroup*>(pGroup);
        if (pFurniture && pFurniture->m_pDesc)
            return CPoly::Symbol(pFurniture->m_pDesc->m_atomName);
    }
    return CPoly::Symbol(pGroup->GetNameAtom());
}

CPoly SfGroupIsOnWall(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    // The kind is tested before the wall flag, so a group of a kind below kGroupThing answers
    // false whatever its placement holds.
    return VhBool(pGroup && pGroup->m_nKind >= kGroupThing && pGroup->m_Placement.m_bOnWall);
}

CPoly SfGroupIsFree(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    // Standing on something is enough to answer false, and so is an argument that resolves to no
    // group. False therefore does not prove that a group exists.
    if (!pGroup || pGroup->m_pSupport) return VhBool(false);
    // Cleared entries stay counted until the array is compacted.
    for (const CPolyGroup::ChildEntry& child : pGroup->m_pChildren)
        if (child.m_pChild) return VhBool(false);
    return VhBool(true);
}

CPoly SfGroupIsClimb(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    // Inverts m_bNoHeight, with the null test first so that an unresolved group answers false
    // instead of being read.
    return VhBool(pGroup && !pGroup->m_bNoHeight);
}

// The persistent state is the placement word that the space's records keep.
CPoly SfGroupState(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    if (!pGroup) return CPoly::Int(0);
    // Read before the write, because the call returns the old value even when it sets a new one.
    // With 3 stored, passing 7 returns 3 and stores 7; a later call without a value returns 7 and
    // changes nothing.
    const int32_t nPrevious = pGroup->m_Placement.m_nCarried1;
    if (!pArgs[1].IsNil()) pGroup->m_Placement.m_nCarried1 = VhInt(pArgs[1]);
    return CPoly::Int(nPrevious);
}

// ---- moving, turning and showing ----

CPoly SfGroupSetPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    if (!pGroup) return {};
    CVector point;
    const CPoly* pFlags = nullptr;
    // The type of the second argument selects the call form. With a vector the two flags sit in
    // slots 2 and 3; with three numbers the slots 1 to 3 are coordinates and the flags move to 4
    // and 5. That is why the row declares slots 2 and 3 as ANY. Both branches set pFlags before it
    // is used below.
    if (pArgs[1].Tag() == kPolyVector) {
        const float* p = pArgs[1].VectorData();
        point = CVector{p[0], p[1], p[2]};
        pFlags = &pArgs[2];
    } else {
        point = CVector{float(VhNumber(pArgs[1])), float(VhNumber(pArgs[2])),
                        float(VhNumber(pArgs[3]))};
        pFlags = &pArgs[4];
    }
    // The flags start at 0, so a move redraws only when the first flag asks for it. The second
    // flag works the other way round: setting it adds kMoveNoPeers.
    uint32_t nFlags = 0;
    if (VhOptBool(pFlags[0])) nFlags |= kMoveRedraw;
    if (VhOptBool(pFlags[1])) nFlags |= kMoveNoPeers;
    pGroup->MoveTo(point, nFlags);
    return {};
}

CPoly SfGroupMove(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    const int32_t nSteps = VhInt(pArgs[4]);
    // The check on nSteps also protects the division below: zero or a negative count makes the
    // call do nothing at all, not even jump to the target.
    if (!pGroup || nSteps <= 0) return {};
    const double target[3] = {VhNumber(pArgs[1]), VhNumber(pArgs[2]), VhNumber(pArgs[3])};
    const CVector start = Position(*pGroup);
    const double from[3] = {start.x, start.y, start.z};
    double step[3];
    // The distance is split in double precision and cast to float only for each point. From x = 0
    // to x = 10 in 4 steps the step is 2.5, and the loop visits 2.5, 5, 7.5 and 10.
    for (int a = 0; a < 3; ++a) step[a] = (target[a] - from[a]) / nSteps;
    // Counting starts at 1 because the group already stands at the start, and it includes nSteps
    // so that the last point is the target. All steps run inside this one call, and the loop adds
    // no delay of its own.
    for (int32_t i = 1; i <= nSteps; ++i) {
        // Each step from the start, so rounding does not add up over many steps.
        const CVector point{float(from[0] + step[0] * i), float(from[1] + step[1] * i),
                            float(from[2] + step[2] * i)};
        // Every intermediate point is a full MoveTo with a redraw and without kMoveNoPeers, so a
        // large step count costs that many complete moves.
        pGroup->MoveTo(point, kMoveRedraw);
    }
    return {};
}

CPoly SfGroupRotate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    if (!pGroup) return {};
    // Slots 1 to 3 are read as integers in the order x, y, z, and the optional fifth argument
    // decides the update.
    pGroup->Rotate(VhInt(pArgs[1]), VhInt(pArgs[2]), VhInt(pArgs[3]), VhUpdate(pArgs[4]));
    return {};
}

CPoly SfGroupRotateWorld(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    if (!pGroup) return {};
    // The point comes from slots 4 to 6, after the three angles. It is a local passed by address,
    // so the pointer is valid only until this handler returns.
    const CVector centre{float(VhNumber(pArgs[4])), float(VhNumber(pArgs[5])),
                         float(VhNumber(pArgs[6]))};
    pGroup->RotateWorld(VhInt(pArgs[1]), VhInt(pArgs[2]), VhInt(pArgs[3]), &centre,
                        VhUpdate(pArgs[7]));
    return {};
}

CPoly SfGroupSetVis(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = VhAnyGroup(pArgs[0]);
    if (!pGroup) return VhBool(false);
    // Uses VhAnyGroup and not VhFurnArg, so it is not tied to furniture like the opacity call
    // below. True reports that a group was found, not that its visibility changed.
    pGroup->SetVisible(VhOptBool(pArgs[1]) ? 1 : 0, VhUpdate(pArgs[2]) ? 1 : 0);
    return VhBool(true);
}

CPoly SfGroupSetOpa(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    if (!pGroup) return VhBool(false);
    // Both values go straight on to the group. As with visibility, true only means that the
    // argument resolved to a furniture group.
    pGroup->SetOpacity(VhInt(pArgs[1]), VhUpdate(pArgs[2]) ? 1 : 0);
    return VhBool(true);
}

CPoly SfGroupRecalcShading(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Passes the group's own m_nLight back in, so the shading is worked out again with the light
    // value it already holds.
    if (CPRGroup* pGroup = VhFurnArg(pArgs[0])) pGroup->RecalcShading(pGroup->m_nLight);
    return {};
}

// ---- speaking and effects ----

CPoly SfGroupSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    if (!pGroup) return {};
    // A missing text becomes an empty string, while the log name stays optional, because an absent
    // name means that nothing is logged.
    const std::string strText = VhText(pArgs[1]).value_or("");
    const std::optional<std::string> logName = VhText(pArgs[2]);
    // Say gets a null pointer instead of an empty string. The local balloon comes first, then the
    // log line, then the message to visitors, and the later two do not depend on each other.
    pGroup->Say(strText.empty() ? nullptr : strText.c_str(), 1, VhUpdate(pArgs[4]) ? 1 : 0);
    if (logName) VhPostLogLine(strText, Symbols.Add(logName->c_str()), kVhLogKindFurniture, 0);
    // Without a space index the speech stays local. The log line has already been posted by now,
    // so leaving here does not lose it.
    if (pArgs[3].IsNil()) return {};
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceRecord* pSpace = VhSpaceArg(pArgs[3]);
    if (!pMan || !pSpace) return {};
    // Kept in a named local so that the text outlives the message and the frame built from it
    // below.
    const std::string strName = pGroup->GetName();
    wire::CGroupSay say{.strGroup = strName, .strText = strText, .logName = std::nullopt};
    if (logName) say.logName = *logName;
    uint8_t* pFrame = nullptr;
    const size_t nLength = VhBuildFrame(say, pFrame);
    // A length of 0 means there is no frame to send. The handler returns the same empty value in
    // either case, so the script does not learn whether anything went out.
    if (nLength > 0) pMan->SendToSpaceVisitors(pFrame, nLength, nullptr, pSpace);
    return {};
}

CPoly SfGroupSfx(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPRGroup* pGroup = VhFurnArg(pArgs[0]);
    // Refuses a group whose m_nChunk is negative, and any effect code other than kGsfxExplode. All
    // of this is settled before the optional values are read.
    if (!pGroup || pGroup->m_nChunk < 0 || VhInt(pArgs[1]) != kGsfxExplode) return VhBool(false);
    // Each of the three values has its own default, applied when its argument is NIL. With code 0
    // and a distance of 8 as the only extra, the effect runs with 8, 12 steps out and 10 steps of
    // falling.
    const float fDistance = pArgs[2].IsNil() ? kExplodeDistance : float(VhNumber(pArgs[2]));
    const int32_t nOut = pArgs[3].IsNil() ? kExplodeOutSteps : VhInt(pArgs[3]);
    const int32_t nFall = pArgs[4].IsNil() ? kExplodeFallSteps : VhInt(pArgs[4]);
    return VhBool(ExplodeChunk(pGroup->m_nChunk, fDistance, nOut, nFall) != 0);
}

CPoly SfGroupSetTalkColor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // An argument that is not a furniture group is passed over without a sign, since this call has
    // no result.
    if (CPRGroup* pGroup = VhFurnArg(pArgs[0]))
        pGroup->SetBalloonColor(VhInt(pArgs[1]), VhUpdate(pArgs[2]) ? 1 : 0);
    return {};
}

// The slot is a template argument, so the say and shout rows share one body and each instantiation
// changes just its own font. A missing text is handed on as an empty string, and the script gets
// SetBalloonFont's result as a bool.
template <int32_t kSlot>
CPoly SfFontSet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return VhBool(SetBalloonFont(kSlot, VhText(pArgs[0]).value_or("")) != 0);
}

// ---- regions of the current room ----

const CRegion* RegionArg(const CPoly& value) {
    // Region numbers count from 0 within the current room: a room with 4 regions accepts 0 to 3.
    // The sign is tested before the cast to size_t. The pointer given back leads into the room's
    // own vector, so use it within the call and do not keep it.
    const CRoom* pRoom = g_pCurrentRoom;
    const int32_t n = VhInt(value);
    if (!pRoom || n < 0 || n >= int32_t(pRoom->m_pRegions.size())) return nullptr;
    return &pRoom->m_pRegions[size_t(n)];
}

CPoly SfRegionCenter(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CRegion* pRegion = RegionArg(pArgs[0]);
    if (!pRegion) return VhNewVector(thread, 0, 0, 0);
    // Regions are flat, with only X and Z, so the y of the vector is a fixed 0. An invalid region
    // number answers 0, 0, 0 as well.
    return VhNewVector(thread, pRegion->m_fCenterX, 0, pRegion->m_fCenterZ);
}

CPoly SfRegionBoundary(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CRegion* pRegion = RegionArg(pArgs[0]);
    std::vector<CPoly> values;
    // Two layouts share one result type. With the flag set there are exactly four values, minimum
    // X and Z and then maximum X and Z; without it there are two values per vertex, so a region of
    // 5 vertices gives 10.
    if (pRegion && VhOptBool(pArgs[1])) {
        for (float f : {pRegion->m_fMinX, pRegion->m_fMinZ, pRegion->m_fMaxX, pRegion->m_fMaxZ})
            values.push_back(CPoly::Real(f));
    } else if (pRegion) {
        // RegionArg gives a region only when the current room is set, which is what allows the
        // room to be used here without another null test.
        const std::vector<CVector>& vertices = g_pCurrentRoom->m_pVertices;
        for (int32_t nVertex : pRegion->m_pnVertex) {
            // A region naming a vertex the room lacks has no outline to give.
            if (nVertex < 0 || size_t(nVertex) >= vertices.size()) {
                // Drops the pairs collected so far, so a script gets either the complete outline
                // or an empty array, never a part of it.
                values.clear();
                break;
            }
            values.push_back(CPoly::Real(vertices[size_t(nVertex)].x));
            values.push_back(CPoly::Real(vertices[size_t(nVertex)].z));
        }
    }
    // An empty array covers both an invalid region number and an outline that had to be dropped.
    return ArrayBuildFrom(thread, values.data(), uint32_t(values.size()));
}

// Short names for the argument masks in the rows below. They are bits and can be joined: V | N
// accepts a vector or a number, as the second argument of GroupSetPos needs.
constexpr uint32_t P = kPolyPointer, N = kPolyNumber, B = kPolyBool, S = kPolyString,
                   V = kPolyVector, SY = kPolySymbolString, ANY = kPolyMaskAny;

}  // namespace

// The row is where a handler's slots get their meaning: .args lists the accepted types in slot
// order, and .min is given where trailing arguments may be left out. A handler that returns an
// empty value has .result = 0. When an argument is added, change the row, its help text and the
// handler's slot numbers in one go.
std::span<SysfuncRecord> VhGroupRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "GroupGetList",
                     .handler = SfGroupGetList,
                     .args = {},
                     .result = kPolyArray,
                     .help = "() the names of the furniture groups of the current space"}),
        SysfuncMake({.name = "GroupGet",
                     .handler = SfGroupGet,
                     .args = {SY},
                     .result = kPolyPointer,
                     .help = "(sName) the furniture group of the current space; NULL for none"}),
        SysfuncMake({.name = "GroupGetPos",
                     .handler = SfGroupGetPos,
                     .args = {P, B},
                     .result = kPolyVector,
                     .min = 1,
                     .help = "(pGroup, [fDescPos]) the group's position, or its descriptor's"}),
        SysfuncMake({.name = "GroupGetClipBox",
                     .handler = SfGroupGetClipBox,
                     .args = {P, ANY, ANY},
                     .result = kPolyBool,
                     .help = "(pGroup, vecMin, vecMax) the group's box into the two vectors"}),
        SysfuncMake({.name = "GroupSetPos",
                     .handler = SfGroupSetPos,
                     .args = {P, V | N, ANY, ANY, B, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pGroup, vec, [fUpdate, fNoXMit]) or (pGroup, x, y, z, [fUpdate, "
                             "fNoXMit]) moves the furniture"}),
        SysfuncMake({.name = "GroupSetVis",
                     .handler = SfGroupSetVis,
                     .args = {P, B, B},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(pGroup, fVisible, [fUpdate]) shows or hides the group"}),
        SysfuncMake({.name = "GroupSetOpa",
                     .handler = SfGroupSetOpa,
                     .args = {P, N, B},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(pGroup, nOpa, [fUpdate]) the group's opacity in percent"}),
        SysfuncMake({.name = "GroupGetX",
                     .handler = SfGroupGetAxis<0>,
                     .args = {P},
                     .result = kPolyReal,
                     .help = "(pGroup) x of the group's position"}),
        SysfuncMake({.name = "GroupGetY",
                     .handler = SfGroupGetAxis<1>,
                     .args = {P},
                     .result = kPolyReal,
                     .help = "(pGroup) y of the group's position"}),
        SysfuncMake({.name = "GroupGetZ",
                     .handler = SfGroupGetAxis<2>,
                     .args = {P},
                     .result = kPolyReal,
                     .help = "(pGroup) z of the group's position"}),
        SysfuncMake({.name = "GroupMove",
                     .handler = SfGroupMove,
                     .args = {P, N, N, N, N},
                     .result = 0,
                     .help = "(pGroup, x, y, z, nSteps) moves the furniture in equal steps"}),
        SysfuncMake({.name = "GroupRotate",
                     .handler = SfGroupRotate,
                     .args = {P, N, N, N, B},
                     .result = 0,
                     .min = 4,
                     .help = "(pGroup, nX, nY, nZ, [fUpdate]) turns the group about its origin"}),
        SysfuncMake({.name = "GroupRotateWorld",
                     .handler = SfGroupRotateWorld,
                     .args = {P, N, N, N, N, N, N, B},
                     .result = 0,
                     .min = 7,
                     .help = "(pGroup, nX, nY, nZ, dX, dY, dZ, [fUpdate]) turns the group and "
                             "what stands on it about the world point"}),
        SysfuncMake({.name = "GroupGetName",
                     .handler = SfGroupGetName,
                     .args = {P},
                     .result = kPolyString,
                     .help = "(pGroup) the group's current name"}),
        SysfuncMake({.name = "GroupName",
                     .handler = SfGroupName,
                     .args = {P},
                     .result = kPolySymbol,
                     .help = "(pGroup) the group's name symbol, whatever its position"}),
        SysfuncMake({.name = "GroupSay",
                     .handler = SfGroupSay,
                     .args = {P, S, S, kPolyInt, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pGroup, sText, [sLogName, nSpaceIdx, fUpdate]) the furniture "
                             "speaks; logged under sLogName, sent to the space's visitors"}),
        SysfuncMake({.name = "GroupSfx",
                     .handler = SfGroupSfx,
                     .args = {P, N, N, N, N},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(pGroup, nEffectCode, [nDist, nOutSteps, nFallSteps]) plays the "
                             "GSFX_ effect"}),
        SysfuncMake({.name = "GroupSetTalkColor",
                     .handler = SfGroupSetTalkColor,
                     .args = {P, N, B},
                     .result = 0,
                     .min = 2,
                     .help = "(pGroup, nColIdx, [fUpdate]) the colour of the furniture's "
                             "balloon"}),
        SysfuncMake({.name = "FontSetShout",
                     .handler = SfFontSet<kShoutFontSlot>,
                     .args = {S},
                     .result = kPolyBool,
                     .help = "(sFontString) the font of shout balloons, e.g. \"Arial,*12B\""}),
        SysfuncMake({.name = "FontSetSay",
                     .handler = SfFontSet<kSayFontSlot>,
                     .args = {S},
                     .result = kPolyBool,
                     .help = "(sFontString) the font of speech balloons, e.g. \"Arial,*12B\""}),
        SysfuncMake({.name = "GroupRecalcShading",
                     .handler = SfGroupRecalcShading,
                     .args = {P},
                     .result = 0,
                     .help = "(pGroup) shades the group again from its light"}),
        SysfuncMake({.name = "GroupIsOnWall",
                     .handler = SfGroupIsOnWall,
                     .args = {P},
                     .result = kPolyBool,
                     .help = "(pGroup) whether the thing hangs on a wall"}),
        SysfuncMake({.name = "GroupIsFree",
                     .handler = SfGroupIsFree,
                     .args = {P},
                     .result = kPolyBool,
                     .help = "(pGroup) whether the group stands on nothing and carries nothing"}),
        SysfuncMake({.name = "GroupIsClimb",
                     .handler = SfGroupIsClimb,
                     .args = {P},
                     .result = kPolyBool,
                     .help = "(pGroup) whether actors may climb on the group"}),
        SysfuncMake({.name = "GroupState",
                     .handler = SfGroupState,
                     .args = {P, N},
                     .result = kPolyInt,
                     .min = 1,
                     .help = "(pGroup, [nVal]) the group's kept state; nVal sets it"}),
        SysfuncMake({.name = "RegionCenter",
                     .handler = SfRegionCenter,
                     .args = {N},
                     .result = kPolyVector,
                     .help = "(nReg) the centre of the region of the current room"}),
        SysfuncMake({.name = "RegionBoundary",
                     .handler = SfRegionBoundary,
                     .args = {N, B},
                     .result = kPolyArray,
                     .min = 1,
                     .help = "(nReg, [fMinMax]) the region's outline as X, Z pairs, or Xmin, "
                             "Zmin, Xmax, Zmax"}),
    };
    // The span only views the table. The table has to be static for this, since a plain local
    // array would be gone once the function returns; every call hands out the same records.
    return rows;
}
