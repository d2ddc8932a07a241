// Entering spaces, rooms and other users' houses, and the lists of the current space. An entry
// a script asks for is posted to the main frame, each post with a record of its own, and done
// there after the script has returned; SpaceEnterSync and RoomEnter enter at once, on the main
// thread.
#include <algorithm>
#include <cfloat>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/Servant.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "platform/crypto/Guid.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/VisSockBase.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhSpace.h"

namespace {

// Script calls that enter spaces and rooms, store rooms, keep the spaces list and answer lists of
// visitors, servants and actors. An entry call checks its arguments on the script's thread, then
// either runs the entry on the main thread and waits for the result, or posts a copy of the
// request and answers at once. In the posted case TRUE means that the request was queued, not that
// the space was entered. SfSpaceEnter also keeps the last placement under g_entryLock, since a
// later call can build on it. The list calls gather symbols or actor pointers in a vector and turn
// it into a script array at the end.
CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CPoly Text(RuntimeThread& thread, const std::string& s) {
    return sim::NewStringCopy(thread, s.data(), uint32_t(s.size()));
}

// The values are no heap values (symbols, pointers): they need no rooting.
CPoly ArrayOf(RuntimeThread& thread, const std::vector<CPoly>& values) {
    // An empty vector may have a null data pointer, so the empty array is made without it.
    if (values.empty()) return NewArray(thread, 0);
    return ArrayBuildFrom(thread, values.data(), uint32_t(values.size()));
}

std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// A STRING that reads as a GUID ("{" first); otherwise the house's entry space.
platform::GUID GuidArgOrEntry(const CPoly& value) {
    if (value.Tag() == kPolyString) {
        const std::string strText = TextArg(value);
        // The brace decides first and the parse second. Text without a brace, a malformed GUID and
        // an argument that is no string all fall through to the entry space, so the caller gets no
        // sign that its text wasn't understood.
        if (!strText.empty() && strText[0] == '{')
            if (std::optional<platform::GUID> guid = platform::GuidFromText(strText)) return *guid;
    }
    return platform::GuidFromText(kDefaultEntryGuidText).value_or(platform::GUID{});
}

// The placement the last SpaceEnter gave: a position left out keeps y and z of the one before.
// Each post takes a copy, so a later call never changes a request that waits.
std::mutex g_entryLock;
// FLT_MAX in x means that no position is given. SfSpaceEnter sets x, the angle, m_nEnd and m_nZero
// anew on each call, so of the values set here only the kind outlasts the first one.
CSpaceEntryRecord g_lastEntry = [] {
    CSpaceEntryRecord entry;
    entry.m_nKind = 6;
    entry.m_nZero = 0;
    entry.m_fX = FLT_MAX;
    entry.m_fAngle = FLT_MAX;
    entry.m_nEnd = -1;
    return entry;
}();

constexpr double kDegreesToRadians = 0.017453292519943295;

// The standard init and exit routines of rooms; a room that uses only these is portable.
constexpr const char* kPortableInit[] = {"LevelRoom_AppartmentInit", "LevelRoom_OfficeInit",
                                         "LevelRoom_StorageInit", "LevelRoom_TriangleInit",
                                         "AutoRoomInit"};
constexpr const char* kPortableExit[] = {"LevelRoom_RoomExit", "AutoRoomExit"};

template <size_t N>
bool NoneOrOneOf(uint32_t nAtom, const char* const (&names)[N]) {
    // A room without a routine counts as standard. Since atom 0 is settled here, the search below
    // compares real atoms only.
    if (nAtom == 0) return true;
    return std::any_of(std::begin(names), std::end(names),
                       [nAtom](const char* psz) { return Symbols.Find(psz) == nAtom; });
}

// The visited house's name: what a visitor without a description is listed as.
std::string VisitedHouseName() {
    if (!SceneLocation().bVisiting) return {};
    std::optional<CVisitedHouse> house = PeerPort()->VisitedHouse();
    return house ? house->m_strName : std::string();
}

}  // namespace

// ---- entering ----

CPoly SfSpaceEnterSync(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPath = TextArg(pArgs[0]);
    // The path is checked before it becomes an atom and before anything is entered.
    VhGuardPath(strPath);
    const uint32_t nAtom = Symbols.Add(strPath.c_str());
    int nResult = 0;
    // The lambda writes nResult through a reference to this frame, which works only because the
    // call returns after the lambda has run. Posting it instead would leave the reference
    // dangling.
    UIFuncRunOnMain([&] {
        if (CScene* pScene = TheScene()) nResult = pScene->EnterSpace(nAtom, nullptr);
    });
    return Bool(nResult != 0);
}

CPoly SfSpaceEnter(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPath = TextArg(pArgs[0]);
    VhGuardPath(strPath);
    CSpaceEntryRecord entry;
    {
        // The lock covers both the update and the copy at the end of the block. Otherwise two
        // scripts entering at the same time could mix one's position with the other's angle.
        std::lock_guard lock(g_entryLock);
        if (pArgs[1].Tag() == kPolyVector) {
            const float* p = pArgs[1].VectorData();
            g_lastEntry.m_fX = p[0];
            g_lastEntry.m_fY = p[1];
            g_lastEntry.m_fZ = p[2];
        } else {
            // Only x is marked as missing. After a call with the vector (1, 2, 3), a call without
            // one carries x = FLT_MAX, y = 2 and z = 3.
            g_lastEntry.m_fX = FLT_MAX;
        }
        g_lastEntry.m_nEnd = pArgs[3].Tag() == kPolyInt ? pArgs[3].IntValue() : -1;
        // Degrees become radians, so 180 gives about 3.1416. An angle that is neither INT nor REAL
        // is 0, not the angle of the call before.
        switch (pArgs[2].Tag()) {
            case kPolyInt:
                g_lastEntry.m_fAngle = float(pArgs[2].IntValue() * kDegreesToRadians);
                break;
            case kPolyReal:
                g_lastEntry.m_fAngle = float(pArgs[2].RealValue() * kDegreesToRadians);
                break;
            default:
                g_lastEntry.m_fAngle = 0.0f;
        }
        g_lastEntry.m_nZero = 1;
        entry = g_lastEntry;
    }
    const uint32_t nAtom = Symbols.Add(strPath.c_str());
    // Atom and record are captured by value, because this call has returned by the time the main
    // queue runs the entry.
    platform::MainQueue().Post([nAtom, entry] { ShellPort()->EnterSpaceAt(nAtom, entry); },
                               kMsgEnterSpaceAt);
    return Bool(true);
}

CPoly SfSpaceEnterGUID(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const platform::GUID guid = GuidArgOrEntry(pArgs[0]);
    // Without a main rectangle nothing is posted, and the script learns of it through FALSE.
    if (!ShellPort()->MainRect()) return Bool(false);
    platform::MainQueue().Post([guid] { ShellPort()->EnterLinkedSpace(guid, nullptr); },
                               kMsgEnterSpaceGuid);
    return Bool(true);
}

CPoly SfSpaceEnterRemote(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

// Builds a request for a space on another user's machine, whose address comes either from an actor
// or directly as a number, and posts it. Answers FALSE when the client is offline or the actor is
// no longer valid.
CPoly SfSpaceEnterRemoteGUID(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (!ClientOnline()) return Bool(false);
    CSpaceRequest request;
    std::string strActorName;
    if (pArgs[0].Tag() == kPolyPointer) {
        // Another class is the runtime's class error; a stale handle no actor.
        CPoly value = pArgs[0];
        std::shared_ptr<CActor> pActor = value.PtrObject<CActor>(kAtomActor);
        if (!pActor || !IsValidActorPtr(pActor.get())) return Bool(false);
        // The shared pointer holds the actor while address and name are copied, so the posted
        // request no longer depends on it.
        request.m_dwAddress = pActor->m_dwIPAddr;
        strActorName = pActor->GetName();
    } else {
        request.m_dwAddress = uint32_t(VhInt(pArgs[0]));
    }
    request.m_guid = GuidArgOrEntry(pArgs[1]);
    // A user name given as a string wins over the actor's own. With a plain address and no string
    // the name stays empty.
    std::string strUser = pArgs[2].Tag() == kPolyString ? TextArg(pArgs[2]) : strActorName;
    // The length is cut here, in chars, so the request never carries a longer name than
    // kRemoteUserNameMax.
    if (strUser.size() > kRemoteUserNameMax) strUser.resize(kRemoteUserNameMax);
    request.m_strUserName = strUser;
    // A port left out keeps the value that CSpaceRequest starts with, and the same goes for the
    // next line.
    if (!pArgs[3].IsNil()) request.m_nPorterPort = VhInt(pArgs[3]);
    if (!pArgs[4].IsNil()) request.m_nTransferPort = VhInt(pArgs[4]);
    platform::MainQueue().Post([request] { ShellPort()->EnterHostSpace(request, 1); },
                               kMsgEnterRemoteGuid);
    return Bool(true);
}

CPoly SfRemoteContact(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The number after the message tells the receiver how to read the value: 1 for the atom of a
    // name, 0 for an address. A double holds each 32-bit value exactly. The cast to unsigned comes
    // first, so an address read as -1 travels as 4294967295 and not as a negative number.
    if (pArgs[0].Tag() == kPolyString || pArgs[0].Tag() == kPolySymbol) {
        const uint32_t nAtom = Symbols.Add(TextArg(pArgs[0]).c_str());
        ShellPort()->PostUserMessage(kMsgRemoteContact, 1, double(nAtom), 0);
    } else {
        ShellPort()->PostUserMessage(kMsgRemoteContact, 0, double(uint32_t(VhInt(pArgs[0]))), 0);
    }
    return Bool(true);
}

// ---- rooms ----

CPoly SfRoomEnter(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strName = TextArg(pArgs[0]);
    const bool bDescription = VhOptBool(pArgs[1]);
    // The description file is read as any file a script names: inside the program folder only.
    const std::string strFile = bDescription ? VhGuardPath(strName).string() : std::string();
    int nResult = 0;
    // A return inside the lambda leaves only the lambda. nResult is then still 0, so a description
    // that can't be loaded or stored answers FALSE.
    UIFuncRunOnMain([&] {
        if (bDescription) {
            auto pRoom = std::make_unique<CRoom>();
            std::string strRoom;
            if (!pRoom->LoadDescription(strFile, nullptr, 1, strRoom, size_t(kRoomMaxName),
                                        nullptr))
                return;
            CAgency* pAgency = TheAgency();
            // The room must be stored before it is entered, because EnterRoom gets only a name.
            // From here on strName is the name found in the description and no longer the file's.
            if (!pAgency || !pAgency->StoreRoom(strRoom, *pRoom, CRoomFileLists{})) return;
            strName = strRoom;
        }
        if (CScene* pScene = TheScene()) nResult = pScene->EnterRoom(strName.c_str(), nullptr);
    });
    return Bool(nResult != 0);
}

CPoly SfRoomReBuild(RuntimeThread&, CPoly*, uint32_t) {
    UIFuncRunOnMain([] {
        CScene* pScene = TheScene();
        if (!pScene) return;
        pScene->RebuildRoom();
        // Cleared between the rebuild and the drawing, so that Render doesn't count a background
        // saved from the room as it was before.
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    });
    return Bool(true);
}

// Both routines must pass: a room with a standard init but an exit routine of its own isn't
// portable. Without a current room the answer is FALSE.
CPoly SfRoomIsPortable(RuntimeThread&, CPoly*, uint32_t) {
    const CRoom* pRoom = g_pCurrentRoom;
    if (!pRoom) return Bool(false);
    return Bool(NoneOrOneOf(pRoom->m_atomInitFunc, kPortableInit) &&
                NoneOrOneOf(pRoom->m_atomExitFunc, kPortableExit));
}

CPoly SfRoomSave(RuntimeThread&, CPoly*, uint32_t) {
    CRoom* pRoom = g_pCurrentRoom;
    if (!pRoom) return Bool(false);
    const CSpaceRecord* pSpace = CurrentSpaceRecord();
    // The room is stored under the text associated with the current space. It stays empty when
    // there is no current space.
    std::string strGuid;
    if (pSpace) CSpaceMan::GetSpaceAssoc(pSpace->Name(), strGuid);
    CAgency* pAgency = TheAgency();
    return Bool(pAgency && pAgency->StoreRoom(strGuid, *pRoom, CRoomFileLists{}));
}

CPoly SfRoomDelete(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

// ---- the spaces list ----

CPoly SfSpaceSetAssoc(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strPath = TextArg(pArgs[0]);
    VhGuardPath(strPath);
    CSpaceMan::SetSpaceAssoc(strPath, TextArg(pArgs[1]));
    return Bool(false);
}

CPoly SfSpaceGetAssoc(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Starts empty, so a path for which the lookup writes nothing answers with an empty string.
    std::string strGuid;
    CSpaceMan::GetSpaceAssoc(TextArg(pArgs[0]), strGuid);
    return Text(thread, strGuid);
}

// This call and the next three have fixed answers and ignore their arguments: a null pointer for
// the first two, a count of 0 for the others.
CPoly SfConCreate(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Pointer(0, 0); }
CPoly SfConGet(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Pointer(0, 0); }
CPoly SfConCollect(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(0); }
CPoly SfConScanToCollect(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(0); }

CPoly SfOwnerGetSpaceIdx(RuntimeThread&, CPoly*, uint32_t) {
    const CSpaceRecord* pSpace = CurrentSpaceRecord();
    // 0 stands for no current space, and SfVisitorGetList reads the same number as no space and
    // answers an empty list.
    return CPoly::Int(pSpace ? pSpace->Handle() : 0);
}

CPoly SfCreateNewSpace(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Keeps a text left out apart from an empty one: NIL becomes nullopt, while "" stays a string.
    const auto optional = [](const CPoly& value) -> std::optional<std::string> {
        if (value.IsNil()) return std::nullopt;
        return VhText(value);
    };
    const platform::GUID guid = platform::NewGuid();
    std::string strPath;
    // strPath is filled by the call but not handed out. The script gets the new GUID as text and
    // can ask SfPathOfSpace for the path. A key that couldn't be written answers an empty string.
    if (!CSpaceMan::WriteSpaceKey(guid, TextArg(pArgs[0]), uint32_t(VhInt(pArgs[1])),
                                  TextArg(pArgs[2]), optional(pArgs[3]), optional(pArgs[4]),
                                  strPath))
        return Text(thread, "");
    return Text(thread, platform::GuidToText(guid));
}

CPoly SfPathOfSpace(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyString) return Text(thread, "");
    std::optional<platform::GUID> guid = platform::GuidFromText(TextArg(pArgs[0]));
    // The key's existence is tested before the path is asked for, so text that is no GUID and a
    // GUID without a key both answer an empty string.
    if (!guid || !CSpaceMan::SpaceKeyExists(*guid)) return Text(thread, "");
    std::string strPath = CSpaceMan::GetSpacePath(*guid).value_or("");
    if (strPath.size() > kVhPathMax) strPath.resize(kVhPathMax);
    return Text(thread, strPath);
}

// ---- lists ----

CPoly SfVisitorGetList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int32_t nHandle = 0;
    if (pArgs[0].Tag() == kPolyInt || pArgs[0].Tag() == kPolyReal) {
        nHandle = VhInt(pArgs[0]);
    } else if (const CSpaceRecord* pCurrent = CurrentSpaceRecord()) {
        nHandle = pCurrent->Handle();
    }
    // 0 and -1 are turned away whether they came from the script or from the current space.
    if (nHandle == 0 || nHandle == -1) return NewArray(thread, 0);
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceRecord* pSpace = SpaceOfHandle(nHandle);
    if (!pMan || !pSpace) return NewArray(thread, 0);
    try {
        bool bOwnerPresent = false;
        int32_t nReservations = 0;
        const int32_t nCount = pMan->GetNrVisitor(pSpace, bOwnerPresent, nReservations, false);
        if (nCount <= 0) return NewArray(thread, 0);
        const std::string strHouse = VisitedHouseName();
        std::vector<CPoly> names;
        {
            // The walk object lives for this block only, so it ends before the script array is
            // built.
            CVisitorListWalk walk(*pSpace);
            // The snapshot holds shared pointers, so a visitor who leaves during the loop stays
            // readable until it ends.
            for (const std::shared_ptr<CVisSockBase>& pSock : pSpace->VisitorSnapshot()) {
                // The count was taken before the snapshot, so the two may differ. With a count of
                // 2 and three sockets the list stops at two names. Null sockets are skipped
                // without using up the count, and the list may also come out shorter.
                if (names.size() >= size_t(nCount)) break;
                if (!pSock) continue;
                std::string strNick =
                    pSock->m_desc.GetText(ActorDescRecord::kNickname, kActorDescText - 1);
                // Visitors without a nickname are listed under the visited house's name, so
                // several entries can be the same symbol.
                if (strNick.empty()) strNick = strHouse;
                names.push_back(CPoly::Symbol(Symbols.Add(strNick.c_str())));
            }
        }
        return ArrayOf(thread, names);
    } catch (...) {
        DebugLogText("C VH_SysVisitorList\n");
        return NewArray(thread, 0);
    }
}

CPoly SfServantNameList(RuntimeThread& thread, CPoly*, uint32_t) {
    std::vector<CPoly> names;
    // Runs through the slots in ascending order and skips the empty ones, as SfServantList does.
    // The two lists therefore match entry by entry as long as no servant comes, goes or changes
    // its slot between the calls.
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (CActor* pServant = ServantSlot(n))
            names.push_back(CPoly::Symbol(Symbols.Add(pServant->GetName().c_str())));
    return ArrayOf(thread, names);
}

CPoly SfServantList(RuntimeThread& thread, CPoly*, uint32_t) {
    std::vector<CPoly> actors;
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (CActor* pServant = ServantSlot(n)) actors.push_back(pServant->SelfValue());
    return ArrayOf(thread, actors);
}

// Gathers the actors of the current space. Each of the three switches counts as TRUE when left
// out, so a call without arguments asks for visitors, servants and the owner.
CPoly SfActorGetList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const bool bVisitors = VhOptBool(pArgs[0], true);
    const bool bServants = VhOptBool(pArgs[1], true);
    const bool bOwner = VhOptBool(pArgs[2], true);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!pSpace) return NewArray(thread, 0);
    std::vector<CActor*> gathered;
    pSpace->GetActorList(gathered, bVisitors, bServants);
    // The owner isn't covered by GetActorList's two switches and is added here, after the others.
    if (bOwner)
        if (CActor* pOwner = OwnerActor()) gathered.push_back(pOwner);
    std::vector<CPoly> actors;
    // Null entries are dropped here, so the array can be shorter than what was gathered.
    for (CActor* pActor : gathered)
        if (pActor) actors.push_back(pActor->SelfValue());
    return ArrayOf(thread, actors);
}

// This list and the next are always empty arrays, so scripts that loop over them simply do
// nothing.
CPoly SfIntraGetHouseList(RuntimeThread& thread, CPoly*, uint32_t) { return NewArray(thread, 0); }
CPoly SfRemoteGetRoomList(RuntimeThread& thread, CPoly*, uint32_t) { return NewArray(thread, 0); }
