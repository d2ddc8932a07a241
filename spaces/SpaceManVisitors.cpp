// The visitors of the spaces as the manager keeps them: adding and removing them (registered in
// the manager's visitor map), finding, counting, sending them away, sending to them, and the
// health check of a space's visitors.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "net/wire/VisitPayloads.h"
#include "platform/crypto/Guid.h"
#include "platform/net/Socket.h"
#include "platform/text/Text1252.h"
#include "scene/SceneEnter.h"
#include "script/runtime/Poly.h"
#include "spaces/HouseWnd.h"
#include "spaces/OwnFrames.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/User.h"
#include "spaces/VisSockBase.h"

namespace {

// MG_DISMISS is built in a buffer of this size.
constexpr size_t kDismissBuffer = 1024;
// The longest nickname of a peer's description.
constexpr size_t kNickNameMax = 64;
// The active user's right to the cooperation layer.
constexpr uint32_t kUserRightCoop = 0x2;
// The log window's plain lines.
constexpr int32_t kLogKindPlain = 1;

bool IsZeroGuid(const platform::GUID& guid) { return guid == platform::GUID{}; }

// The nickname of the peer's description; the one given at entry while the description has none.
std::string DescNickName(const CVisSockBase& sock) {
    const auto& bytes = sock.m_desc.Bytes();
    const auto* pFirst = bytes.data() + ActorDescRecord::kNickname;
    const auto* pEnd = std::find(pFirst, pFirst + kNickNameMax, uint8_t(0));
    std::string strName(pFirst, pEnd);
    return strName.empty() ? sock.m_strNickName : strName;
}

// The frame of MG_DISMISS for the visitor; empty when it could not be written.
std::vector<uint8_t> DismissFrame(uint32_t dwVisitor, const CDismissReason& reason) {
    wire::CDismiss record;
    record.dwVisitor = dwVisitor;
    if (const int32_t* pCode = std::get_if<int32_t>(&reason); pCode && *pCode < kDismissCodeLimit)
        record.nCode = *pCode;
    else if (const std::string* pText = std::get_if<std::string>(&reason))
        record.strText = *pText;
    return OwnFrame(kDismissBuffer, record);
}

// The puppet of the address leaves as one dismissed; the scene drawn again in full when it did.
void DismissPuppetOf(uint32_t dwAddr) {
    if (!PuppetLeave(dwAddr, true, true)) return;
    std::shared_ptr<IScenePort> pScene = ScenePort();
    pScene->ClearPartialRedraw();
    pScene->Render(0);
}

void AddLogLine(const std::string& strLine) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LogViewWindow()) pShell->LogViewAddLines(strLine, kLogKindPlain);
}

// What the health check found of one visitor, taken before anything is acted on.
struct CHealthVerdict {
    std::shared_ptr<CVisSockBase> m_pSock;
    uint32_t m_dwAddr = 0;
    int32_t m_nPuppet = -1;
    bool m_bHealthy = false;
    int32_t m_nResponseMs = -1;
};

// The health hook's answer: false only when it returned the boolean false. Any other value but
// NIL or a boolean raises the script's type error; when that is let pass, the default stays.
bool HookKeepsDefault(uint32_t nHook, const CHealthVerdict& verdict) {
    const int32_t nTime = verdict.m_bHealthy ? verdict.m_nResponseMs : kHealthNoAnswer;
    CPoly args[2] = {CPoly::Int(int32_t(verdict.m_dwAddr)), CPoly::Int(nTime)};
    CPoly result;
    ScriptPort()->CallFunction(nHook, result, 2, args);
    if (result.m_nTag == kPolyBool) return result.m_nWord1 != 0;
    if (!result.IsNil()) result.TypeError(kPolyBool | kPolyMaskNil);
    return true;
}

// The frame to the whole space (the dismissed one included), the visitor removed by its
// address, the space closed once for it and the connection let go.
void SendAway(CSpaceMan& man, const std::shared_ptr<CVisSockBase>& pSock,
              const CDismissReason& reason) {
    CSpaceRecord* pSpace = pSock->m_pSpace;
    const std::vector<uint8_t> frame = DismissFrame(pSock->m_dwIPAddr, reason);
    if (!frame.empty()) man.SendToSpaceVisitors(frame.data(), frame.size(), nullptr, pSpace);
    man.RemoveVisitor(pSpace, pSock->m_dwIPAddr, -1);
    man.CloseSpace(pSpace, false);
    // Another connection of the same address may have been the one removed.
    if (man.FindVisitorBySocket(pSock->m_nSocket) == pSock) man.UnregisterVisitor(pSock->m_nSocket);
    // Whoever still holds the connection no longer finds the space through it.
    pSock->m_pSpace = nullptr;
}

}  // namespace

// ---- adding and removing ----

int32_t CSpaceMan::AddVisitor(CSpaceArg space, std::shared_ptr<CVisSockBase> pSock) {
    try {
        CSpaceManBusy busy(*this);
        CSpaceRecord* pSpace = space.m_pSpace;
        if (space.m_bRemote || !pSpace || !pSock || !IsValidSpace(pSpace)) return -1;
        const int32_t nIndex = pSpace->AddVisitor(pSock);
        if (nIndex < 0) return -1;
        // A connection the map cannot take is not left in the list either.
        if (!RegisterVisitor(pSock)) {
            pSpace->RemoveVisitor(nIndex);
            DebugLogText("C SM::AddVisitor");
            return -1;
        }
        ++m_nVisitorTotal;
        return nIndex;
    } catch (const std::exception&) {
        DebugLogText("C SM::AddVisitor");
        return -1;
    }
}

int CSpaceMan::RemoveVisitor(CSpaceArg space, uint32_t dwAddr, int32_t nIndex) {
    CSpaceRecord* pSpace = space.m_pSpace;
    if (space.m_bRemote || !pSpace) return 0;
    platform::GUID guid{};
    int nResult = 0;
    try {
        CSpaceManBusy busy(*this);
        if (!IsValidSpace(pSpace)) return 0;
        guid = pSpace->m_guid;
        const std::vector<std::shared_ptr<CVisSockBase>> visitors = pSpace->VisitorSnapshot();
        if (nIndex < 0) {
            auto it = std::find_if(visitors.begin(), visitors.end(), [dwAddr](const auto& p) {
                return p && p->m_dwIPAddr == dwAddr;
            });
            nIndex = it == visitors.end() ? -1 : int32_t(it - visitors.begin());
        }
        if (nIndex >= 0 && size_t(nIndex) < visitors.size()) {
            const std::shared_ptr<CVisSockBase>& pSock = visitors[size_t(nIndex)];
            if (pSock && FindVisitorBySocket(pSock->m_nSocket) == pSock)
                UnregisterVisitor(pSock->m_nSocket);
            nResult = pSpace->RemoveVisitor(nIndex);
            if (nResult) --m_nVisitorTotal;
        }
    } catch (const std::exception&) {
        DebugLogText("C SM::RemoveVisitor");
        nResult = 0;
    }
    if (!IsZeroGuid(guid) && RoomsFrameExists()) UpdateRoomsEntries(kRoomsVisitors, &guid);
    return nResult;
}

// ---- finding ----

std::shared_ptr<CVisSockBase> CSpaceMan::FindVisitor(uint32_t dwAddr) {
    try {
        CSpaceManBusy busy(*this);
        std::lock_guard lock(m_mapLock);
        for (const std::shared_ptr<CVisSockBase>& p : m_visitors)
            if (p->m_dwIPAddr == dwAddr) return p;
        return nullptr;
    } catch (const std::exception&) {
        DebugLogText("C SM::FindVisitor");
        return nullptr;
    }
}

std::shared_ptr<CVisSockBase> CSpaceMan::FindVisitorByName(const std::string& strName,
                                                            std::optional<uint32_t> dwAddr) {
    try {
        CSpaceManBusy busy(*this);
        std::vector<std::shared_ptr<CVisSockBase>> visitors;
        {
            std::lock_guard lock(m_mapLock);
            visitors = m_visitors;
        }
        for (const std::shared_ptr<CVisSockBase>& p : visitors) {
            if (dwAddr && p->m_dwIPAddr != *dwAddr) continue;
            // A visitor's later description does not rename it: the nickname it entered with.
            const std::string strOf = !p->m_pSpace              ? GetHostNickName().value_or("")
                                      : p->m_strNickName.empty() ? DescNickName(*p)
                                                                 : p->m_strNickName;
            if (platform::AnsiCompareNoCase(strOf, strName) == 0) return p;
        }
        return nullptr;
    } catch (const std::exception&) {
        DebugLogText("C SM::FindVisitor");
        return nullptr;
    }
}

// ---- sending away ----

int CSpaceMan::DismissVisitor(CActor* pActor, const CDismissReason& reason) {
    if (!pActor || !IsValidActorPtr(pActor)) return 0;
    // The actor may be gone once its puppet left: only its address is used from here.
    const uint32_t dwAddr = pActor->m_dwIPAddr;
    if (std::shared_ptr<CVisSockBase> pSock = FindVisitor(dwAddr)) SendAway(*this, pSock, reason);
    DismissPuppetOf(dwAddr);
    return 1;
}

int CSpaceMan::DismissVisitorSock(std::shared_ptr<CVisSockBase> pSock,
                                  const CDismissReason& reason) {
    if (!pSock) return 0;
    if (pSock->m_pSpace && pSock->m_pSpace == SceneLocation().pCurrentSpace)
        DismissPuppetOf(pSock->m_dwIPAddr);
    SendAway(*this, pSock, reason);
    return 1;
}

// ---- counting ----

namespace {

// A count of the space's visitors and its entry reservations, raised by one when the count is
// taken under the lock for an admission.
template <class Count>
int32_t CountWithReservation(CSpaceMan& man, CSpaceArg space, bool& bOwnerPresent,
                             int32_t& nReservations, bool bLock, const char* pszTrace,
                             Count&& count) {
    bool bLocked = false;
    try {
        if (bLock) {
            man.LockBusy();
            bLocked = true;
        }
        CSpaceRecord* pSpace = space.m_bRemote ? man.RemoteSpace() : space.m_pSpace;
        int32_t nResult = -1;
        if (!pSpace) {
            nReservations = 0;
        } else {
            nResult = count(*pSpace, bOwnerPresent);
            nReservations =
                bLock ? ++pSpace->m_nEntryReservations : pSpace->m_nEntryReservations.load();
        }
        if (bLocked) man.UnlockBusy();
        return nResult;
    } catch (const std::exception&) {
        DebugLogText(pszTrace);
        if (bLocked) man.UnlockBusy();
        return -1;
    }
}

}  // namespace

int32_t CSpaceMan::GetNrVisitor(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations,
                                bool bLock) {
    return CountWithReservation(*this, space, bOwnerPresent, nReservations, bLock,
                                "C SM::GetNrVisitor", [](CSpaceRecord& record, bool& bOwner) {
                                    bOwner = record.m_bOwnerPresent;
                                    return int32_t(record.VisitorSnapshot().size());
                                });
}

int32_t CSpaceMan::GetNrVisitorNM(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations) {
    try {
        CSpaceRecord* pSpace = space.m_bRemote ? RemoteSpace() : space.m_pSpace;
        if (!pSpace) {
            nReservations = 0;
            return -1;
        }
        bOwnerPresent = pSpace->m_bOwnerPresent;
        nReservations = pSpace->m_nEntryReservations.load();
        return int32_t(pSpace->VisitorSnapshot().size());
    } catch (const std::exception&) {
        DebugLogText("C CSpaceMan::GetNrVisitorNM");
        return -1;
    }
}

// -1 counts the remote record, as GetNrVisitor does.
int32_t CSpaceMan::GetNrVisitorI(CSpaceArg space, bool& bOwnerPresent, int32_t& nReservations,
                                 uint32_t dwExcept, bool bLock) {
    return CountWithReservation(*this, space, bOwnerPresent, nReservations, bLock,
                                "C SM::GetNrVisitorI",
                                [dwExcept](CSpaceRecord& record, bool& bOwner) {
                                    return record.CountVisitorsExcept(dwExcept, bOwner);
                                });
}

CSpaceArg CSpaceMan::SpUnRes(CSpaceArg space) {
    if (space.m_bRemote || !space.m_pSpace) return space;
    try {
        CSpaceManBusy busy(*this);
        --space.m_pSpace->m_nEntryReservations;
    } catch (const std::exception&) {
        DebugLogF("C SpUnRes %d\n", space.m_pSpace->m_nEntryReservations.load());
    }
    return space;
}

// ---- sending to visitors ----

int CSpaceMan::BCtoAll(const uint8_t* pFrame, size_t nLength) {
    try {
        CSpaceManBusy busy(*this);
        for (CSpaceRecord* pSpace : Spaces())
            if (IsValidSpace(pSpace)) pSpace->SendToVisitors(pFrame, nLength);
    } catch (const std::exception&) {
        DebugLogText("C BCtoAll");
    }
    return 1;
}

// The record's walker sends over a copy of the list, so a connection removed meanwhile is still
// alive for its send and one added meanwhile waits for the next frame.
int CSpaceMan::SendToSpaceVisitors(const uint8_t* pFrame, size_t nLength,
                                   const CVisSockBase* pExcept, CSpaceArg space) {
    if (space.m_bRemote) return 1;
    CSpaceRecord* pSpace = space.m_pSpace;
    if (!pSpace && pExcept) pSpace = pExcept->m_pSpace;
    if (!pSpace || !IsValidSpace(pSpace)) return 1;
    return pSpace->SendToVisitors(pFrame, nLength, pExcept);
}

// ---- the health check ----

int CSpaceMan::CheckAllVisitors(int32_t nKickOutMs) {
    int nResult = 1;
    // A check may close its own space or another: each is looked for again before its turn.
    for (CSpaceRecord* pSpace : Spaces()) {
        if (!Holds(pSpace) || !IsValidSpace(pSpace)) continue;
        if (pSpace->CheckVisitors(nKickOutMs) != 1) nResult = 0;
    }
    return nResult;
}

int CSpaceRecord::CheckVisitors(int32_t nKickOutMs) {
    std::vector<CHealthVerdict> verdicts;
    for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot()) {
        if (!pSock) continue;
        CHealthVerdict verdict;
        verdict.m_pSock = pSock;
        verdict.m_dwAddr = pSock->m_dwIPAddr;
        verdict.m_nPuppet = pSock->m_nPuppet;
        verdict.m_bHealthy = pSock->CheckHealthTimed(nKickOutMs, verdict.m_nResponseMs);
        verdicts.push_back(std::move(verdict));
    }
    // From here on this record may be closed by a dismissal: nothing of it is used.
    const uint32_t nHook = HealthHookRoutine();
    CSpaceMan* pMan = TheSpaceMan();
    int nResult = 1;
    for (const CHealthVerdict& verdict : verdicts) {
        if (!verdict.m_bHealthy) nResult = 0;
        if (nHook && !HookKeepsDefault(nHook, verdict)) continue;
        const std::string strAddr = platform::AddressToDotted(verdict.m_dwAddr);
        if (verdict.m_bHealthy) {
            AddLogLine(" resp time " + strAddr + " = " + std::to_string(verdict.m_nResponseMs) +
                       " msec");
            continue;
        }
        AddLogLine(" " + strAddr + " is not responding\n");
        const PuppetEntry* pEntry = PuppetEntryAt(verdict.m_nPuppet);
        // A hook may have dismissed the visitor already and the slot passed on meanwhile.
        if (pMan && pEntry && pEntry->actor && pEntry->address == verdict.m_dwAddr)
            pMan->DismissVisitor(pEntry->actor.get(), 0);
    }
    return nResult;
}

// ---- the cooperation layer ----

int NotifyCoopVisitorLeft(const std::string& strName, CVisSock* pSock) {
    if (ActiveUser().m_nFlags & kUserRightCoop) PeerPort()->NotifyCoopVisitorLeft(strName, pSock);
    return 1;
}

// ---- the spaces port ----

namespace {

// The record the port means: the given one, else the current space; the remote one counts.
CSpaceArg PortSpace(const CSpaceRecord* pSpace) {
    CSpaceRecord* pRecord = pSpace ? const_cast<CSpaceRecord*>(pSpace) : CurrentSpaceRecord();
    if (pRecord && pRecord->m_bRemote) return CSpaceArg::Remote();
    return CSpaceArg(IsValidSpace(pRecord) ? pRecord : nullptr);
}

}  // namespace

int32_t CSpacesPortImpl::GetNrVisitor(const CSpaceRecord* pSpace) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return 0;
    bool bOwnerPresent = false;
    int32_t nReservations = 0;
    return std::max(0, pMan->GetNrVisitor(PortSpace(pSpace), bOwnerPresent, nReservations, false));
}

int32_t CSpacesPortImpl::GetNrVisitorNM(const CSpaceRecord* pSpace) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return 0;
    bool bOwnerPresent = false;
    int32_t nReservations = 0;
    return std::max(0, pMan->GetNrVisitorNM(PortSpace(pSpace), bOwnerPresent, nReservations));
}

void CSpacesPortImpl::SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) {
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceArg space = PortSpace(nullptr);
    if (pMan && space.m_pSpace) pMan->SendToSpaceVisitors(pMessage, nLength, nullptr, space);
}

std::vector<CSpaceVisitor> CSpacesPortImpl::SpaceVisitors(CSpaceRecord* pSpace) {
    std::vector<CSpaceVisitor> visitors;
    CSpaceArg space = PortSpace(pSpace);
    CSpaceRecord* pRecord = space.m_bRemote ? nullptr : space.m_pSpace;
    if (!pRecord) return visitors;
    for (const std::shared_ptr<CVisSockBase>& pSock : pRecord->VisitorSnapshot()) {
        if (!pSock) continue;
        CSpaceVisitor visitor;
        visitor.m_strNickName = DescNickName(*pSock);
        visitor.m_nPuppetSlot = pSock->m_nPuppet;
        visitor.m_dwIPAddr = pSock->m_dwIPAddr;
        visitors.push_back(std::move(visitor));
    }
    return visitors;
}

void* CSpacesPortImpl::FindVisitor(uint32_t dwIPAddr) {
    CSpaceMan* pMan = TheSpaceMan();
    return pMan ? pMan->FindVisitor(dwIPAddr).get() : nullptr;
}

void CSpacesPortImpl::DismissVisitor(void* pVisitor, int32_t nReason) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan || !pVisitor) return;
    std::shared_ptr<CVisSockBase> pSock;
    pMan->ForEachVisitor([&](CVisSockBase& sock) {
        if (&sock != pVisitor) return true;
        pSock = pMan->FindVisitorBySocket(sock.m_nSocket);
        return false;
    });
    if (pSock) pMan->DismissVisitorSock(pSock, nReason);
}

void CSpacesPortImpl::SyncPuppets(CSpaceRecord* pSpace) {
    if (IsValidSpace(pSpace)) pSpace->SyncPuppets();
}
