/*
 * Script functions through which a house talks to its peers and changes its furniture menus. Each
 * handler decodes its CPoly arguments first, then acts and answers a BOOL. The sending ones build
 * one frame and pick the way by connection state: a visitor sends to the host, while a host sends
 * to the visitors of the current space. Menus live in the current space record, where SfFurnMenu
 * writes them and VhFurnMenu reads them back, also through the spaces port.
 */
#include "spaces/vhcall/VhHouse.h"

#include <memory>
#include <optional>
#include <string>

#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "platform/process/HandleTable.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/VisSockBase.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"

namespace {

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// At home with at least one visitor in the current space.
bool OthersPresent() {
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    // With no space manager or no current space the answer is false, so callers treat the house as
    // empty and skip sending.
    if (!pMan || !pSpace) return false;
    bool bOwnerPresent = false;
    int32_t nReservations = 0;
    // Only the returned count matters here; the other two values are needed for the call and then
    // dropped.
    return pMan->GetNrVisitor(pSpace, bOwnerPresent, nReservations, false) > 0;
}

// 1 when every visitor of the current space got the frame.
bool SendToVisitors(const uint8_t* pFrame, size_t nLength) {
    CSpaceMan* pMan = TheSpaceMan();
    return pMan && pMan->SendToSpaceVisitors(pFrame, nLength, nullptr, CurrentSpaceRecord()) != 0;
}

// The record's frame on the connection; false when it cannot be built or sent.
template <class Record>
bool SendToPeer(CVisSockBase& sock, const Record& record) {
    uint8_t* pFrame = nullptr;
    // A length of 0 means no frame was built. The test before SendMsg keeps a null frame off the
    // socket.
    const size_t nLength = VhBuildFrame(record, pFrame);
    return nLength > 0 && sock.SendMsg(pFrame, nLength);
}

// Row numbers come straight from scripts, so they pass through here before they reach the handler
// table. Valid ones run from 0 to kHouseHandlerRows - 1.
bool ValidRow(int32_t nRow) { return nRow >= 0 && nRow < kHouseHandlerRows; }

// A VECTOR argument's three floats; another type is the runtime's type error.
std::optional<CVector> VectorArg(const CPoly& value) {
    if (value.Tag() != kPolyVector) {
        // The argument is const, so the type error is raised on a copy.
        CPoly copy = value;
        copy.TypeError(kPolyVector);
        return std::nullopt;
    }
    const float* p = value.VectorData();
    // The floats are copied out, so the result does not depend on the script's vector staying in
    // place.
    return CVector{p[0], p[1], p[2]};
}

}  // namespace

// ---- house signals and house event handlers ----

// A visitor's signal goes to the host only, which relays it; a host's goes to its visitors
// unless fServerOnly keeps it home. fSelf delivers it to the own handlers as well.
CPoly SfHouseSignal(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const std::optional<std::string> signal = VhText(pArgs[0]);
    if (!signal || signal->empty()) return Bool(false);
    const bool bSelf = VhOptBool(pArgs[1]);
    const bool bServerOnly = VhOptBool(pArgs[2]);
    try {
        std::shared_ptr<IPeerPort> pPeer = PeerPort();
        const bool bVisiting = pPeer->Visiting();
        // Alone at home no frame is built at all, but the own handlers below can still run.
        if (bVisiting || OthersPresent()) {
            uint8_t* pFrame = nullptr;
            const size_t nLength = VhBuildFrame(wire::CRoomSig{*signal}, pFrame);
            // The visiting case is tested first, so fServerOnly changes nothing for a visitor: its
            // signal goes to the host either way.
            if (nLength > 0 && bVisiting)
                pPeer->VisSockSendMsg(pFrame, nLength);
            else if (nLength > 0 && !bServerOnly)
                SendToVisitors(pFrame, nLength);
        }
        // Without a registered handler the script string is not even allocated.
        if (bSelf && !HouseHandlerAtoms(HH_ROOM_SIG).empty()) {
            // The new string is held in a CPolyRoot, not as a bare CPoly, while the owner value is
            // fetched and the handlers run.
            CPolyRoot text(thread, sim::NewStringCopy(thread, signal->data(),
                                                      uint32_t(signal->size())));
            CallHouseHandlers(HH_ROOM_SIG, {VhOwnActorValue(), text.Value()});
        }
        // True means the signal was taken up. The results of the sends above are not passed on to
        // the script.
        return Bool(true);
    } catch (...) {
        // Exceptions from the handlers end here too, so false does not prove that nothing was
        // sent: the frame goes out before the handlers run.
        DebugLogText("C VH_SysRoomSignal\n");
        return Bool(false);
    }
}

CPoly SfHoSigHandAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    // Atom 0 stands for no routine and is refused. The row is fixed to HH_ROOM_SIG, the list that
    // SfHouseSignal calls.
    return Bool(nAtom && AddHouseHandler(HH_ROOM_SIG, nAtom));
}

CPoly SfHoSigHandDel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    return Bool(nAtom && DelHouseHandler(HH_ROOM_SIG, nAtom));
}

CPoly SfHouseHandAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nRow = VhInt(pArgs[0]);
    const uint32_t nAtom = VhRoutineAtom(pArgs[1]);
    // The general form of SfHoSigHandAdd: with HH_ROOM_SIG as row it changes the same list. The
    // row test comes first, so a bad row never reaches AddHouseHandler.
    return Bool(ValidRow(nRow) && nAtom && AddHouseHandler(nRow, nAtom));
}

CPoly SfHouseHandDel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nRow = VhInt(pArgs[0]);
    const uint32_t nAtom = VhRoutineAtom(pArgs[1]);
    return Bool(ValidRow(nRow) && nAtom && DelHouseHandler(nRow, nAtom));
}

// ---- messages to one peer ----

CPoly SfVisCall(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(pArgs[0]);
    if (!pSock) return Bool(false);
    // Missing text is sent as an empty string, not refused as in SfHouseSignal.
    const std::string strCall = VhText(pArgs[1]).value_or("");
    return Bool(SendToPeer(*pSock, wire::CCallFunc{pSock->m_dwIPAddr, strCall}));
}

CPoly SfVisRoomSig(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CVisSockBase> pSock = VhPeerArg(pArgs[0]);
    if (!pSock) return Bool(false);
    // Sends the same record as SfHouseSignal, but down one connection and without running the own
    // handlers.
    return Bool(SendToPeer(*pSock, wire::CRoomSig{VhText(pArgs[1]).value_or("")}));
}

// To the peer named, else the host while visiting, else the visitors of the current space; alone
// at home nothing needs sending.
CPoly SfShotDescSend(RuntimeThread&, CPoly* pArgs, uint32_t) {
    try {
        std::shared_ptr<CVisSockBase> pSock;
        if (!pArgs[0].IsNil()) {
            pSock = VhPeerArg(pArgs[0]);
            // A peer that was named but cannot be found ends the call. Falling through would send
            // the shot to the host or to all visitors instead.
            if (!pSock) return Bool(false);
        }
        CShotDescription desc;
        desc.nId = uint32_t(VhInt(pArgs[1]));
        const std::optional<CVector> from = VectorArg(pArgs[2]);
        // The second vector is read only when the first was good, so two bad arguments raise one
        // type error, not two.
        const std::optional<CVector> to = from ? VectorArg(pArgs[3]) : std::nullopt;
        if (!from || !to) return Bool(false);
        desc.vFrom = *from;
        desc.vTo = *to;
        desc.nTargetType = VhInt(pArgs[4]);
        const CPoly& target = pArgs[5];
        // A POINTER is required whatever the target type says, even when neither branch below uses
        // it.
        if (target.Tag() != kPolyPointer) {
            CPoly copy = target;
            copy.TypeError(kPolyPointer);
            return Bool(false);
        }
        if (desc.nTargetType == wire::CT_ACTOR) {
            std::shared_ptr<CActor> pActor =
                platform::HandleTable().Get<CActor>(target.PtrValue(), kAtomActor);
            // For an actor that is gone, desc.pActor is left as it was and the description is
            // still sent.
            if (pActor && IsValidActorPtr(pActor.get())) desc.pActor = pActor.get();
        } else if (desc.nTargetType == wire::CT_GROUP) {
            desc.pGroup = ArgPolyGroup(target);
        }
        desc.nTargetData = VhInt(pArgs[6]);
        // A number or a symbol's atom.
        CPoly flags = pArgs[7];
        desc.nFlags = int32_t(flags.AsSymbolOrInt());

        std::shared_ptr<IPeerPort> pPeer = PeerPort();
        uint8_t* pFrame = nullptr;
        const size_t nLength = pPeer->BuildShotDesc(desc, pFrame);
        if (nLength == 0 || !pFrame) return Bool(false);
        // A named peer takes precedence over the visiting state, so this test has to come before
        // the two general ways.
        if (pSock) return Bool(pSock->SendMsg(pFrame, nLength));
        if (pPeer->Visiting()) {
            pPeer->VisSockSendMsg(pFrame, nLength);
            return Bool(true);
        }
        if (OthersPresent()) return Bool(SendToVisitors(pFrame, nLength));
        return Bool(true);
    } catch (...) {
        DebugLogText("C VH_SysSendShotDesc\n");
        return Bool(false);
    }
}

// ---- furniture menus and flags ----

bool VhFurnMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) {
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!nAtom || !IsValidSpace(pSpace)) return false;
    // The key is the low 16 bits of the atom and must be cut exactly as in SfFurnMenu: atom
    // 0x12345 is stored and looked up as 0x2345.
    auto it = pSpace->m_furnMenus.find(uint16_t(nAtom & 0xFFFF));
    if (it == pSpace->m_furnMenus.end()) return false;
    // The caller gets a copy, which stays valid when a later SfFurnMenu replaces the entry. On
    // false the caller's vector is left alone.
    menu = it->second;
    return true;
}

bool CSpacesPortImpl::ScriptMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) {
    return VhFurnMenu(nAtom, menu);
}

// Replaces the menu of the furniture name in the current space; the old one goes first, so a
// call refused after that leaves the furniture with its default menu.
CPoly SfFurnMenu(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAtom = VhRoutineAtom(pArgs[0]);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!nAtom || !IsValidSpace(pSpace)) return Bool(false);
    const uint16_t nKey = uint16_t(nAtom & 0xFFFF);
    pSpace->m_furnMenus.erase(nKey);
    const CPoly& texts = pArgs[1];
    const CPoly& actions = pArgs[2];
    const CPoly& flags = pArgs[3];
    // NIL texts ask only for removal, which succeeds even when there was no menu.
    if (texts.IsNil()) return Bool(true);
    if (texts.Tag() != kPolyArray) return Bool(false);
    const uint32_t nCount = texts.Head()->m_nCount;
    const bool bActionArray = actions.Tag() == kPolyArray;
    uint32_t nSingleAction = 0;
    if (bActionArray) {
        // Texts and actions are paired by index, so three texts need exactly three actions. The
        // same holds for a flag array below.
        if (actions.Head()->m_nCount != nCount) return Bool(false);
    } else {
        if (actions.Tag() != kPolySymbol && actions.Tag() != kPolyString) return Bool(false);
        nSingleAction = VhRoutineAtom(actions);
        if (!nSingleAction) return Bool(false);
    }
    const bool bFlagArray = flags.Tag() == kPolyArray;
    if (bFlagArray && flags.Head()->m_nCount != nCount) return Bool(false);

    // The menu is filled here and moved into the record at the end, so a partly filled one is
    // never stored. An empty text array stores an empty menu, which VhFurnMenu still reports as
    // found.
    std::vector<CScriptMenuRecord> menu(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        CScriptMenuRecord& entry = menu[i];
        const CStringSpan text = texts.Head()->m_pElements[i].AsStringSpan();
        entry.m_strCaption.assign(text.m_pChars, text.m_nLength);
        entry.m_nFlags =
            bFlagArray ? uint32_t(VhInt(flags.Head()->m_pElements[i])) : kFurnMenuDefaultFlags;
        // One routine serves all entries, whatever their flags say.
        if (!bActionArray) {
            entry.m_nFunction = nSingleAction;
            continue;
        }
        const CPoly& action = actions.Head()->m_pElements[i];
        // The default flags contain DM_LOCAL_EXF, so here each element names a routine.
        if (!bFlagArray) {
            entry.m_nFunction = VhRoutineAtom(action);
            continue;
        }
        // The entry's kind decides whether the element names a routine or is its parameter.
        if (entry.m_nFlags & DM_LOCAL_EXF) entry.m_nFunction = VhRoutineAtom(action);
        // Tested apart from DM_LOCAL_EXF: an entry with both kinds of bit gets a routine and a
        // parameter, one with neither keeps its action unset.
        if (entry.m_nFlags & (DM_LOCAL_EXS | DM_REMOTE_S)) {
            const CStringSpan param = action.AsStringSpan();
            entry.m_strScript.assign(param.m_pChars, param.m_nLength);
        }
    }
    pSpace->m_furnMenus[nKey] = std::move(menu);
    return Bool(true);
}

CPoly SfFurnCheckFlag(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPolyGroup* pGroup = ArgPolyGroup(pArgs[0]);
    if (!pGroup || pGroup->m_nKind < GT_PR || pGroup->m_nKind > GT_TELEPORTER) return Bool(false);
    const CPRGroup* pFurniture = dynamic_cast<const CPRGroup*>(pGroup);
    if (!pFurniture || !pFurniture->m_pDesc) return Bool(false);
    // One shared bit is enough: flags 4 with mask 6 answer true. Mask 0 answers false for any
    // furniture.
    return Bool((pFurniture->m_pDesc->m_nFlags & uint32_t(VhInt(pArgs[1]))) != 0);
}

CPoly SfNoFurnAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::atomic<int32_t>& noFurnAdd = VhSwitches().m_nNoFurnAdd;
    // A BOOL sets the switch and answers its previous state in one atomic step. Any other type, a
    // number included, only reads it.
    if (pArgs[0].Tag() == kPolyBool) return Bool(noFurnAdd.exchange(pArgs[0].Word() != 0) != 0);
    return Bool(noFurnAdd.load() != 0);
}
