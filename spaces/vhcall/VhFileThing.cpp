// The things of the current space, the visit state, the names of the visited house, the
// current room and spaces, and the folders of received files and of the inventory.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/program/AppHooks.h"
#include "base/text/TextTools.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhSpace.h"

namespace {

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// The byte count travels with the pointer, so nothing here depends on a terminating zero; an empty
// string is passed with length 0.
CPoly Text(RuntimeThread& thread, const std::string& s) {
    return sim::NewStringCopy(thread, s.data(), uint32_t(s.size()));
}

// A value without text becomes "", so callers cannot tell a missing argument from an empty one.
std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// No thing is returned to the script as a null pointer still classed THING, which ThingArg takes
// back as null without raising an error.
CPoly ThingOrNull(CThing* pThing) {
    return pThing ? pThing->ThingValue() : CPoly::Pointer(0, kAtomThing);
}

// A POINTER that names a live thing (as THING, or as the FURNITURE value every group has); null
// for the null pointer and a stale handle. Another type or class is the runtime's error.
CThing* ThingArg(const CPoly& value) {
    // This test comes before the class check, so a null pointer of any class is quietly accepted
    // as no thing.
    if (value.Tag() == kPolyPointer && value.PtrValue() == 0) return nullptr;
    if (value.Tag() != kPolyPointer) {
        // The error call is made on a copy because the argument is const.
        CPoly copy = value;
        copy.TypeError(kPolyPointer);
        return nullptr;
    }
    const uint32_t nClass = value.PtrClass();
    if (nClass != kAtomThing && nClass != kAtomFurniture) {
        CPoly copy = value;
        copy.PtrClassError(kAtomThing);
        return nullptr;
    }
    // The handle is looked up under the class the value carries. A FURNITURE value may name a
    // group that is not a thing, so IsValidThing must pass before the downcast. The shared pointer
    // ends with this function: the raw pointer returned does not keep the thing alive and is meant
    // for use within the current call only.
    std::shared_ptr<CPolyGroup> pGroup =
        platform::HandleTable().Get<CPolyGroup>(value.PtrValue(), nClass);
    return pGroup && IsValidThing(pGroup.get()) ? static_cast<CThing*>(pGroup.get()) : nullptr;
}

std::optional<CVector> VectorOf(const CPoly& value) {
    if (value.Tag() != kPolyVector) return std::nullopt;
    const float* p = value.VectorData();
    return CVector{p[0], p[1], p[2]};
}

// The house the visit connection entered, while visiting.
std::optional<CVisitedHouse> VisitedHouse() {
    // Testing the flag first means the peer port is not asked at all while at home.
    if (!SceneLocation().bVisiting) return std::nullopt;
    return PeerPort()->VisitedHouse();
}

// The setting of "Directories", else the program folder and the default sub-folder.
std::string DirectorySetting(const char* pszName, uint32_t nDefault) {
    // A non-empty setting is returned exactly as stored, with no separator added; an empty or
    // absent one falls through to the default.
    std::string strFolder = SettingsRead("Directories", pszName, "");
    if (!strFolder.empty()) return strFolder;
    std::string strProgram = ProgramFolder();
    if (strProgram.size() > kVhPathMax) strProgram.resize(kVhPathMax);
    return strProgram + LoadResourceString(nDefault).value_or("");
}

// The saved-background flag is cleared before rendering, so Render does not start with a
// background marked as saved. Without a scene nothing happens.
void RenderFull() {
    if (CScene* pScene = TheScene()) {
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    }
}

}  // namespace

// ---- things ----

CPoly SfFileThingAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = TextArg(pArgs[0]);
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return ThingOrNull(nullptr);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    // A thing the space already holds under this name is reused, so a repeated call adds no second
    // one. The folder is searched only when none is found and the space is valid and not remote.
    CThing* pThing = pMan->FindThing(pSpace, strName);
    if (!pThing && IsValidSpace(pSpace) && !pSpace->m_bRemote) {
        std::optional<CThingFindData> find;
        {
            // The busy guard covers just the folder search; its block ends before AddThing changes
            // the space.
            CSpaceManBusy busy(*pMan);
            find = pSpace->FindFolderFile(strName);
        }
        if (find) {
            auto pNew = std::make_unique<CThing>(-1, *find, 1);
            // The raw pointer is taken before the move empties pNew, and is used only once
            // AddThing has reported success with an index of 0 or more.
            CThing* pAdded = pNew.get();
            if (pMan->AddThing(pSpace, std::move(pNew)) >= 0) {
                // A new arrival: onto furniture under the room's placement point, else dropped
                // on the floor there with its sound and fall.
                pAdded->DropIntoRoom(nullptr);
                pThing = pAdded;
            }
        }
    }
    // The optional point applies to a found thing as well as a new one, and for a new one it
    // overrides where the drop left it. The qualified call selects the base group's move, not the
    // CThing::MoveTo with a placement kind used further down.
    if (pThing)
        if (std::optional<CVector> point = VectorOf(pArgs[1]))
            pThing->CPolyGroup::MoveTo(*point, kMoveRedraw);
    return ThingOrNull(pThing);
}

CPoly SfFileThingFind(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    return ThingOrNull(pMan ? pMan->FindThing(CurrentSpaceRecord(), TextArg(pArgs[0])) : nullptr);
}

CPoly SfFileThingList(RuntimeThread& thread, CPoly*, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return NewArray(thread, 0);
    std::vector<CPoly> things;
    // An exception during the walk discards what was gathered and yields an empty array, never a
    // partial list. The script array is built after the block, once the busy guard is released.
    try {
        CSpaceManBusy busy(*pMan);
        CSpaceRecord* pSpace = CurrentSpaceRecord();
        // The clamp matters because a count of -1 cast to size_t would be a huge number and make
        // reserve throw. The count only sizes the buffer; the walk decides how many things are
        // listed.
        things.reserve(size_t(std::max(0, pMan->GetNrThing(pSpace))));
        int32_t nPosition = 0;
        pMan->ToFirstThing(pSpace, nPosition);
        while (CThing* pThing = pMan->GetNextThing(pSpace, nPosition))
            things.push_back(pThing->ThingValue());
    } catch (...) {
        DebugLogText("C VH_SysFileThingList\n");
        return NewArray(thread, 0);
    }
    if (things.empty()) return NewArray(thread, 0);
    return ArrayBuildFrom(thread, things.data(), uint32_t(things.size()));
}

CPoly SfFileThingMoveTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Without a room the call returns false before the arguments are looked at, so a wrongly typed
    // thing raises no error then.
    if (!g_pCurrentRoom) return Bool(false);
    CThing* pThing = ThingArg(pArgs[0]);
    std::optional<CVector> point = VectorOf(pArgs[1]);
    if (!pThing || !point) return Bool(false);
    return Bool(pThing->MoveTo(kPlaceOnFloor, *point, nullptr, 0, 0) != 0);
}

CPoly SfFileThingMoveToWall(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CRoom* pRoom = g_pCurrentRoom;
    if (!pRoom) return Bool(false);
    CThing* pThing = ThingArg(pArgs[0]);
    const int32_t nWall = VhInt(pArgs[1]);
    std::optional<CVector> point = VectorOf(pArgs[2]);
    // Walls count from 0: in a room with 4 walls, 0 to 3 are accepted, while -1 and 4 return
    // false.
    if (!pThing || nWall < 0 || nWall >= pRoom->m_nWalls || !point) return Bool(false);
    return Bool(pThing->MoveTo(kPlaceOnWall, *point, nullptr, nWall, 0) != 0);
}

CPoly SfFileThingDel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CThing* pThing = ThingArg(pArgs[0]);
    CSpaceMan* pMan = TheSpaceMan();
    if (!pThing || !pMan) return Bool(false);
    const int nRemoved = pMan->RemoveThing(CurrentSpaceRecord(), pThing);
    // The removal parks the thing; this one goes for good.
    if (nRemoved) TakeParkedThing(pThing).reset();
    // From here pThing may be destroyed and must not be used; the result comes from nRemoved
    // alone. The redraw happens even if nothing was removed.
    RenderFull();
    return Bool(nRemoved != 0);
}

CPoly SfFileThingMoveScr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CThing* pThing = ThingArg(pArgs[0]);
    if (!pThing) return Bool(false);
    pThing->DraggedTo(VhInt(pArgs[1]), VhInt(pArgs[2]));
    // True means the handle named a live thing, not that the drag changed its position.
    return Bool(true);
}

// ---- the visit state ----

CPoly SfOwnerOutOfHouse(RuntimeThread&, CPoly*, uint32_t) {
    return Bool(SceneLocation().bVisiting);
}

CPoly SfOwnerSolo(RuntimeThread&, CPoly*, uint32_t) { return Bool(NoVisitorsFlag()); }

CPoly SfOwnerInArcRoom(RuntimeThread&, CPoly*, uint32_t) { return Bool(SceneState().bInArcRoom); }

CPoly SfRemoteGetName(RuntimeThread& thread, CPoly*, uint32_t) {
    std::optional<CVisitedHouse> house = VisitedHouse();
    return Text(thread, house ? house->m_strName : std::string());
}

CPoly SfRemoteGetAddr(RuntimeThread&, CPoly*, uint32_t) {
    const CSceneLocation& loc = SceneLocation();
    // The address is returned as a signed 32-bit number, so one with the top bit set appears
    // negative: 0xFFFFFFFE gives -2. At home the result is 0.
    return CPoly::Int(loc.bVisiting ? int32_t(loc.dwHostAddress) : 0);
}

CPoly SfRemoteGetPort(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::optional<CVisitedHouse> house = VisitedHouse();
    if (!house) return CPoly::Int(0);
    // A true argument selects the transfer port, otherwise the porter port; 0 was already returned
    // if there is no visited house.
    return CPoly::Int(VhOptBool(pArgs[0]) ? house->m_nTransferPort : house->m_nPorterPort);
}

// ---- names and paths ----

CPoly SfRoomGetName(RuntimeThread& thread, CPoly*, uint32_t) {
    const CRoom* pRoom = g_pCurrentRoom;
    return Text(thread, pRoom ? pRoom->m_strName : std::string());
}

CPoly SfSpaceGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    uint32_t nAtom = 0;
    if (!pArgs[0].IsNil()) {
        // Only a live record of the space manager names a space; a freed or forged handle is
        // never read.
        const int32_t nHandle = VhInt(pArgs[0]);
        const CSpaceRecord* pSpace = nHandle != 0 ? SpaceOfHandle(nHandle) : nullptr;
        if (!pSpace) return Text(thread, "");
        nAtom = pSpace->m_nNameAtom;
    } else {
        const CSceneLocation& loc = SceneLocation();
        // Only the NIL form is blank during a visit; an explicit handle is still answered by the
        // branch above.
        if (loc.bVisiting) return Text(thread, "");
        nAtom = loc.nCurrentPathAtom;
    }
    if (nAtom == 0) return Text(thread, "");
    uint32_t nLength = 0;
    const char* psz = Symbols.TextAndLength(nAtom, nLength);
    std::string strName(psz, nLength);
    if (strName.size() >= 3 && strName[1] == ':' && strName.ends_with("\\\\")) strName.pop_back();
    return Text(thread, strName);
}

CPoly SfReceivedPath(RuntimeThread& thread, CPoly*, uint32_t) {
    return Text(thread, DirectorySetting("Received", kStrReceivedFolder));
}

CPoly SfInventoryPath(RuntimeThread& thread, CPoly*, uint32_t) {
    return Text(thread, DirectorySetting("Inventory", kStrInventorySubFolder));
}

CPoly SfSpaceFlush(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pArgs[0].IsNil()) {
        const std::string strPath = TextArg(pArgs[0]);
        VhGuardPath(strPath);
        // The path is guarded before it is looked up. A path with no symbol gives 0, which skips
        // FindSpace and returns false.
        const uint32_t nNumber = Symbols.Find(strPath.c_str());
        CSpaceRecord* pSpace = pMan && nNumber ? pMan->FindSpace(nNumber, false) : nullptr;
        return Bool(pSpace && pMan->FS(pSpace) != 0);
    }
    // With NIL the current space is meant, and that is refused during a visit.
    if (SceneLocation().bVisiting || !pMan) return Bool(false);
    return Bool(pMan->FS(CurrentSpaceRecord()) != 0);
}

CPoly SfSpaceChanged(RuntimeThread&, CPoly*, uint32_t) {
    MarkCurrentSpaceChanged();
    return Bool(true);
}

CPoly SfSpacePath(RuntimeThread& thread, CPoly*, uint32_t) { return Text(thread, ""); }

CPoly SfRoomCalcThumbName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Without this check a non-string would produce the bare prefix instead of an empty name.
    if (pArgs[0].Tag() != kPolyString) return Text(thread, "");
    std::string strName = kThumbPrefix + TextArg(pArgs[0]);
    // The cast to uint8_t keeps accented letters in range: where char is signed, byte 0xE9 is -23
    // and must reach AnsiUpper as 233. The prefix is uppercased too.
    for (char& c : strName) c = char(platform::AnsiUpper(uint8_t(c)));
    return Text(thread, strName);
}
