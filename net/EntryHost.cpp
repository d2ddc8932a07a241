// The host's side of the entry handshake, on the porter's dispatch thread: the greeting, the
// password, the descriptions both ways, the space data, the entry position and the arrival
// posted to the main frame. Descriptions of the owner and the puppets are copied on the main
// thread, which changes the actors they are refreshed from.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/model/ActorFile.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/text/ResourceFormat.h"
#include "net/Entry.h"
#include "net/EntryBlocks.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "platform/threads/TaskQueue.h"
#include "rooms/Region.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"

namespace {

// Does nothing without a net log. The local shared pointer keeps the log alive for the duration of
// the write.
template <class... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// A description as it goes out: its record with the blob, its creation information, and who it
// stands for (the traces name the visitor's address).
struct CGroupOut {
    ActorDescRecord record;
    std::vector<uint8_t> creationInfo;
    std::string strWho;  // empty for the owner
};

// The copies of the descriptions sent to a newcomer, made on the main thread.
struct CGroupsOut {
    // Unset when no owner was copied; then no owner group is sent and the user count leaves the
    // owner out.
    std::optional<CGroupOut> owner;
    std::vector<CGroupOut> visitors;
};

// Takes an extra reference that the deleter gives back, so the shared pointer keeps the
// description alive independently of the CActorDescRef it came from. A null reference gives a null
// pointer.
std::shared_ptr<CActorDesc> Shared(CActorDescRef pDesc) {
    CActorDesc* p = pDesc.get();
    if (!p) return nullptr;
    p->AddRef();
    return std::shared_ptr<CActorDesc>(p, [](CActorDesc* d) { d->Release(); });
}

// Carries one entry attempt from the first reply to its end. Greet fills in the space, its flags
// and the reservation; ReceiveNewcomer fills in the description and what the visitor can exchange;
// the sending steps rely on both. A successful attempt ends in Announce, which hands the
// connection over, and any other in End, which undoes what was acquired so far. The object blocks
// its thread on each transfer and visits the main thread for work on actors.
class CEntryHost {
public:
    CEntryHost(CPorterConnection& conn, uint32_t dwPeer, const PorterRequest& request)
        : m_conn(conn),
          m_dwPeer(dwPeer),
          m_strPeer(platform::AddressToDotted(dwPeer)),
          m_block(ReadEntryBlock(request)),
          m_nTimeOut(UserSettings().m_nTimeOut) {}

    void Run() {
        try {
            // True means the arrival now owns the socket, so End must not run. A refusal, a failed
            // transfer or a standard exception falls through to End instead.
            if (Admit()) return;
        } catch (const std::exception&) {
            DebugLogText("C CBVisComingIn\n");
        }
        End();
    }

private:
    bool Send(const void* pData, size_t nLength) {
        uint32_t nError = 0;
        // Any result other than 1 counts as failure, which the callers take as the end of the
        // entry.
        return TimedSend(m_conn.Socket(), pData, nLength, m_nTimeOut, &nError) == 1;
    }
    bool Receive(void* pBuf, size_t nLength) {
        return TimedReceiveThd(m_conn.Socket(), pBuf, nLength, m_nTimeOut) == 1;
    }
    void LogEntry(uint32_t nString) {
        ShellPort()->LogViewSendEntry(FormatResourceTexts(nString, "%s", {m_block.strNickName}), 0,
                                      kEntryLogKind, 0);
    }

    // Steps 1 to 14; false ends as a refusal or a failure.
    bool Admit() {
        std::shared_ptr<IShellPort> pShell = ShellPort();
        if (PorterEntryBeep())
            for (int i = 0; i < 3; ++i) pShell->MessageBeep(kDefaultBeep);
        pShell->VisitorEntryStarts();
        // Send waits for the main thread to finish the call, which is why capturing this is sound
        // here and below.
        platform::MainQueue().Send([this] { RefreshOwnerIA(&m_conn.Socket()); });

        PorterReply reply{};
        // A visitor offering less than 4097, such as 4096, gets 'R' before any space is looked up.
        if (m_block.nProtocol < kEntryProtocol) {
            reply = MakeLetterReply('R');
        } else {
            try {
                if (!Greet(reply)) return false;
            } catch (const std::exception&) {
                // An exception in the greeting ends the entry without any reply being sent.
                DebugLogText("C CBVisComingIn 0\n");
                return false;
            }
        }
        // Refusals are sent as well, so the visitor learns the reason before End closes the
        // connection. Only 'P' and 'Q' go on.
        const bool bSent = Send(reply.data(), reply.size());
        NetTrace("VCI: Snd to %s: greet/refusal 0x%x\n", m_strPeer.c_str(), unsigned(reply[0]));
        if (!bSent || (reply[0] != 'P' && reply[0] != 'Q')) return false;
        if (reply[0] == 'Q' && !Password()) return false;
        // Has to come before the copies are made: the newcomer's state word sets m_bCreationInfo,
        // which CopyDescriptions and SendGroup both consult.
        if (!ReceiveNewcomer()) return false;
        // The copies are made in one visit to the main thread and sent from this one, so a slow
        // visitor does not hold up the main thread.
        CGroupsOut groups = platform::MainQueue().Send([this] { return CopyDescriptions(); });
        if (!SendSpaceData(groups)) return false;
        if (groups.owner && !SendGroup(*groups.owner)) return false;
        if (!SendVisitors(groups)) return false;
        // One position serves the final acknowledgement, the message to the other visitors and the
        // arrival, so all agree on where the newcomer stands.
        const CVector where = platform::MainQueue().Send([] { return EntryPosition(); });
        const PorterReply last = MakeFinalAck(where.x, where.z);
        if (!Send(last.data(), last.size())) return false;
        NetTrace("VCI: Snd to %s: ack & start\n", m_strPeer.c_str());
        return Announce(where);
    }

    // Step 3: the first answer from the space record; false when nothing is sent.
    bool Greet(PorterReply& reply) {
        const std::optional<CSpaceKeyRecord> record = ReadSpaceKey(m_block.guid);
        // An unknown space gets the same 'S' as a closed one, but no log entry, and it leaves
        // m_pSpace null.
        if (!record) {
            reply = MakeLetterReply('S');
            return true;
        }
        m_nFlags = record->m_nFlags;
        // Cut to 63 characters, the most its field in the space data holds beside the NUL.
        m_strRoom = record->m_strBrom.substr(0, kSpaceRoomField - 1);
        if (m_nFlags & kSpaceClosed) {
            reply = MakeLetterReply('S');
            LogEntry(kStrEntryClosed);
            return true;
        }
        // Asked before the space is opened, so a refusal leaves nothing to undo. Answer 0 refuses
        // with 'S', 1 continues, and any other value sends the owner's text as 'U'.
        if (m_nFlags & kSpaceAskOwner) {
            const CEntryAnswer answer =
                ShellPort()->AskOwnerEntry(m_block.strNickName, m_block.guid);
            if (answer.nAnswer == 0) {
                reply = MakeLetterReply('S');
                LogEntry(kStrOwnerRefused);
                return true;
            }
            if (answer.nAnswer != 1) {
                reply = MakeOwnerTextReply(answer.strText);
                return true;
            }
        }
        CSpaceMan* pMan = TheSpaceMan();
        m_nSpaceAtom = Symbols.Add(record->m_strPath.c_str());
        // A missing space manager and a space that does not open end alike: a log line, no reply,
        // and the connection closed by End.
        m_pSpace = pMan ? pMan->OpenSpace(m_nSpaceAtom, false) : nullptr;
        if (!m_pSpace) {
            DebugLogF("F open spc %s\n", record->m_strPath.c_str());
            return false;
        }
        bool bOwnerPresent = false;
        int32_t nReservations = 0;
        const int32_t nOthers =
            pMan->GetNrVisitorI(m_pSpace, bOwnerPresent, nReservations, m_dwPeer, true);
        // Set before the limit is tested, so that the 'V' path also gives the reservation back
        // through End.
        m_bReserved = true;
        // A negative visitor count is taken as 0. With 3 others and 2 reservations this is 3 + 2 -
        // 1 = 4, so a limit of 4 refuses and a limit of 5 admits.
        const int32_t nOccupied = std::max(0, nOthers) + nReservations - 1;
        // The stricter of the space's own limit and the general setting applies.
        const int32_t nLimit = std::min(SpaceMaxVisitors(m_nFlags), MaxNumVisitor());
        if (nLimit <= nOccupied) {
            reply = MakeLetterReply('V');
            LogEntry(kStrSpaceFull);
            return true;
        }
        // 'Q' asks for a password and 'P' lets the visitor go straight on to its description; both
        // carry the protocol number and the marker.
        reply = MakeFirstAck((m_nFlags & kSpacePassword) ? 'Q' : 'P');
        return true;
    }

    // Step 6: true after the right password.
    bool Password() {
        // atoi yields 0 for a text that is no number; the loop is then skipped and the final
        // refusal goes out without a password being read.
        const int32_t nTries = std::atoi(RegGetString("Settings", "NrPasswordRetry", "3").c_str());
        for (int32_t nWrong = 0; nWrong < nTries;) {
            PasswordBlock block{};
            if (!Receive(block.data(), block.size())) return false;
            NetTrace("VCI: Rcv from %s: pw <hidden>\n", m_strPeer.c_str());
            // Tested on the raw block, since a cancel block is not scrambled. A cancelled entry
            // gets no further reply.
            if (IsCancelBlock(block)) return false;
            std::string strText = ReadPasswordBlock(block);
            const bool bRight = CheckSpacePassword(m_block.guid, strText);
            std::fill(strText.begin(), strText.end(), '\0');
            if (bRight) {
                const PorterReply ack = MakeLetterReply('P');
                if (!Send(ack.data(), ack.size())) return false;
                NetTrace("VCI: Snd to %s: pw ack\n", m_strPeer.c_str());
                return true;
            }
            ++nWrong;
            // Every wrong password is answered with 'Q', the last one included. With 3 tries the
            // visitor is sent three 'Q' replies, and the 'S' below follows the third as a reply of
            // its own.
            const PorterReply again = MakeLetterReply('Q');
            if (!Send(again.data(), again.size())) return false;
            NetTrace("VCI: Snd to %s: pw refuse\n", m_strPeer.c_str());
        }
        const PorterReply refuse = MakeLetterReply('S');
        Send(refuse.data(), refuse.size());
        NetTrace("VCI: Snd to %s: pw final refuse\n", m_strPeer.c_str());
        LogEntry(kStrWrongPassword);
        return false;
    }

    // Step 7: the newcomer's description group.
    bool ReceiveNewcomer() {
        CDescriptionGroup group;
        const char* pszPeer = m_strPeer.c_str();
        // For the newcomer, the size of the creation information follows whenever the record has
        // the file-based bit; the bit for exchanging creation information plays no part in this.
        // The stage callback only traces.
        const EGroupError error = ReadDescriptionGroup(
            [this](uint8_t* p, size_t n) { return Receive(p, n); },
            [](const ActorDescRecord& r) { return (r.Flags() & kGroupFileBased) != 0; },
            [pszPeer](EGroupStage stage, int32_t n) {
                switch (stage) {
                    case EGroupStage::Record:
                        NetTrace("VCI: Rcv from %s: desc\n", pszPeer);
                        break;
                    case EGroupStage::Blob:
                        NetTrace("VCI: Rcv from %s: tpl info\n", pszPeer);
                        break;
                    case EGroupStage::CreationSize:
                        NetTrace("VCI: Rcv from %s: cr info size %d\n", pszPeer, int(n));
                        break;
                    case EGroupStage::CreationInfo:
                        NetTrace("VCI: Rcv from %s: cr info\n", pszPeer);
                        break;
                }
            },
            group);
        // A broken transfer ends here without a further trace. A size error goes on with a null
        // description and is reported below as a bad one.
        if (error == EGroupError::Read) return false;
        const uint32_t nWord = group.record.Flags();
        // Decides whether this visitor is sent creation information in the groups that go the
        // other way.
        m_bCreationInfo = (nWord & kGroupCreationInfo) != 0;
        m_nTransferPort = TransferPortOf(nWord);
        CActorDesc* pDesc =
            error == EGroupError::None ? NewActorDescFromRecord(group.record) : nullptr;
        // Handed to the member before the validity check, so the reference has an owner on the
        // rejecting path too.
        m_pDesc = CActorDescRef::Adopt(pDesc);
        if (!pDesc || !IsValidActorDesc(pDesc)) {
            NetTrace("VCI: Bad desc from %s\n", pszPeer);
            return false;
        }
        if (!group.blob.empty()) pDesc->SetBlob(uint32_t(group.blob.size()), group.blob.data());
        // The address is taken from the connection, not from the record the visitor sent.
        pDesc->m_dwIPAddr = m_dwPeer;
        pDesc->m_creationInfo = std::move(group.creationInfo);
        // Kept beside m_pDesc because Announce sends a record, not a description, to the other
        // visitors.
        m_record = group.record;
        if (!group.blob.empty()) m_record.SetBlob(int32_t(group.blob.size()), group.blob.data());
        return true;
    }

    // Steps 9 and 10's copies (main thread): the owner's when present, and one per other visitor
    // whose connection holds a description, each refreshed from its living actor.
    CGroupsOut CopyDescriptions() {
        CGroupsOut out;
        const bool bClear = !m_bCreationInfo;
        if (m_pSpace && IsValidSpace(m_pSpace) && m_pSpace->m_bOwnerPresent) {
            // Both the actor and its description are needed; if either is missing the owner is
            // left out.
            std::shared_ptr<CActor> pOwner = OwnerActorShared();
            CActorDescRef pOwnerDesc = OwnerDescForPeer();
            if (pOwner && pOwnerDesc) {
                CActorDesc copy;
                try {
                    // Held while the shared owner description is copied and refreshed. The copy is
                    // local, so the later steps work without the lock and leave the owner's own
                    // description alone.
                    std::lock_guard lock(PorterCriticalSection());
                    copy.CopyFrom(*pOwnerDesc);
                    copy.SetStateBlob(pOwner.get());
                    copy.m_dwIPAddr = kNoAddress;
                } catch (const std::exception&) {
                    DebugLogText("C VCI CrSec1\n");
                }
                // A damaged actor file costs the owner's block, not the entry.
                try {
                    // AD::ERCI is reached only for a file-based copy that has no creation
                    // information yet. Its failure is traced, and the group goes out all the same.
                    if ((copy.m_dwFlags & kActorDescFileBased) && copy.m_creationInfo.empty() &&
                        !AD::ERCI(copy, pOwner.get()))
                        DebugLogText("F VCI owner's actor file refused\n");
                } catch (const std::exception&) {
                    DebugLogText("C VCI ERCI\n");
                }
                // The empty name is what marks the group as the owner's in SendGroup.
                out.owner = MakeGroup(copy, bClear, {});
            }
        }
        if (!m_pSpace || !IsValidSpace(m_pSpace)) return out;
        for (const std::shared_ptr<CVisSockBase>& pBase : m_pSpace->VisitorSnapshot()) {
            // Compares addresses alone, so every connection from the newcomer's address is left
            // out.
            if (!pBase || pBase->m_dwIPAddr == m_dwPeer) continue;
            CVisSock* pSock = pBase->AsVisSock();
            CActorDesc* pDesc = pSock ? pSock->Desc() : nullptr;
            if (!pDesc) continue;
            CActorDesc copy;
            copy.CopyFrom(*pDesc);
            copy.m_dwIPAddr = pBase->m_dwIPAddr;
            // A visitor without a puppet or actor keeps the state blob that came with its
            // description.
            if (PuppetEntry* pEntry = PuppetEntryAt(pBase->m_nPuppet); pEntry && pEntry->actor)
                copy.SetStateBlob(pEntry->actor.get());
            // Falls back on the creation information held by the connection when the description
            // has none.
            if (copy.m_creationInfo.empty() && pBase->m_creationInfo)
                copy.m_creationInfo = *pBase->m_creationInfo;
            out.visitors.push_back(
                MakeGroup(copy, bClear, platform::AddressToDotted(pBase->m_dwIPAddr)));
        }
        return out;
    }
    static CGroupOut MakeGroup(const CActorDesc& copy, bool bClear, std::string strWho) {
        CGroupOut group;
        group.record.CopyFrom(copy, bClear);
        // Tests the flags of the finished record, not those of the description, because the record
        // is what the receiver goes by.
        if (group.record.Flags() & kGroupFileBased) group.creationInfo = copy.m_creationInfo;
        group.strWho = std::move(strWho);
        return group;
    }

    // Step 8.
    bool SendSpaceData(const CGroupsOut& groups) {
        CActorDescRef pOwner = OwnerDescForPeer();
        CEntrySpaceData data;
        data.strHouse = pOwner ? std::string(pOwner->m_szHouse) : std::string();
        data.strHostId = RegGetString("Settings", "HostID");
        data.strRoom = m_strRoom;
        data.nRights = m_nFlags;
        // Counted from the same copies that are sent afterwards, so it equals the number of groups
        // that follow: an owner and two visitors make 3.
        data.nUsers = uint32_t((groups.owner ? 1 : 0) + groups.visitors.size());
        const auto bytes = WriteSpaceData(data);
        const char* pszPeer = m_strPeer.c_str();
        size_t nAt = 0;
        // Sends the next stretch of the block and moves on. The five parts, 64 + 39 + 64 + 4 + 4,
        // add up to the 175 bytes of kSpaceDataSize; they go separately so that each gets its own
        // trace.
        const auto Part = [&](size_t nSize) {
            const bool bSent = Send(bytes.data() + nAt, nSize);
            nAt += nSize;
            return bSent;
        };
        if (!Part(kSpaceHouseField)) return false;
        NetTrace("VCI: Snd to %s: house name %s\n", pszPeer,
                 FieldText({bytes.data(), kSpaceHouseField}).c_str());
        if (!Part(kSpaceHostIdField)) return false;
        NetTrace("VCI: Snd to %s: host id %s\n", pszPeer, data.strHostId.c_str());
        if (!Part(kSpaceRoomField)) return false;
        NetTrace("VCI: Snd to %s: rom %s\n", pszPeer, m_strRoom.c_str());
        if (!Part(4)) return false;
        NetTrace("VCI: Snd to %s: spc rights %d\n", pszPeer, int(data.nRights));
        if (!Part(4)) return false;
        NetTrace("VCI: Snd to %s: nr user %d\n", pszPeer, int(data.nUsers));
        return true;
    }

    // Steps 9 and 10: one group with its traces.
    bool SendGroup(const CGroupOut& group) {
        const char* pszPeer = m_strPeer.c_str();
        const char* pszWho = group.strWho.c_str();
        const bool bOwner = group.strWho.empty();
        const ActorDescRecord& record = group.record;
        // Record, blob, size and bytes have to go in this order, the one in which
        // ReadDescriptionGroup takes a group apart.
        if (!Send(record.Bytes().data(), record.Bytes().size())) return false;
        if (bOwner)
            NetTrace("VCI: Snd to %s: owner desc\n", pszPeer);
        else
            NetTrace("VCI: Snd to %s: owner desc of %s\n", pszPeer, pszWho);
        if (record.BlobLength() > 0) {
            if (!Send(record.Blob().data(), record.Blob().size())) return false;
            if (bOwner)
                NetTrace("VCI: Snd to %s: owner tpl info\n", pszPeer);
            else
                NetTrace("VCI: Snd to %s: tpl info of %s\n", pszPeer, pszWho);
        }
        // A size follows only if the visitor exchanges creation information and the record is
        // file-based. Sending it otherwise would shift everything the visitor reads next.
        if (!m_bCreationInfo || !(record.Flags() & kGroupFileBased)) return true;
        const uint32_t nSize = uint32_t(group.creationInfo.size());
        // Lowest byte first, as Get32 expects: 300 goes out as 2C 01 00 00.
        uint8_t size[4] = {uint8_t(nSize), uint8_t(nSize >> 8), uint8_t(nSize >> 16),
                           uint8_t(nSize >> 24)};
        if (!Send(size, sizeof size)) return false;
        if (bOwner)
            NetTrace("VCI: Snd to %s: owner cr info size %d\n", pszPeer, int(nSize));
        else
            NetTrace("VCI: Snd to %s: cr info %s size %d\n", pszPeer, pszWho, int(nSize));
        // The zero itself has been sent, so the visitor knows that no bytes follow.
        if (nSize == 0) return true;
        if (!Send(group.creationInfo.data(), nSize)) return false;
        if (bOwner)
            NetTrace("VCI: Snd to %s: owner cr info\n", pszPeer);
        else
            NetTrace("VCI: Snd to %s: owner cr info %s\n", pszPeer, pszWho);
        return true;
    }

    // Step 10 under the space's sending mark.
    bool SendVisitors(const CGroupsOut& groups) {
        if (!m_pSpace || !IsValidSpace(m_pSpace)) {
            DebugLogText("VCI: Bad Space 1\n");
            return false;
        }
        try {
            // Stays in scope for the whole loop and ends on every way out, including a failed
            // send. What is sent are the copies, not the live list.
            CVisitorListWalk walk(*m_pSpace);
            for (const CGroupOut& group : groups.visitors)
                if (!SendGroup(group)) return false;
        } catch (const std::exception&) {
            // An exception is only traced and the entry goes on, while a failed send ends it.
            DebugLogText("C VCI VM\n");
        }
        return true;
    }

    // Step 11 (main thread): x and z of the region of the first puppet standing in one.
    static CVector EntryPosition() {
        CVector where{};
        try {
            std::lock_guard lock(PorterCriticalSection());
            CScene* pScene = TheScene();
            CRoom* pRoom = pScene ? pScene->Room() : nullptr;
            for (int32_t nSlot = 0; pRoom && nSlot < PuppetTableSize(); ++nSlot) {
                const PuppetEntry* pEntry = PuppetEntryAt(nSlot);
                if (!pEntry || !pEntry->actor) continue;
                const int32_t nRegion = pEntry->actor->m_nRegion;
                // A puppet standing in no region is passed over and the search goes on with the
                // next slot.
                if (nRegion < 0) continue;
                if (size_t(nRegion) < pRoom->m_pRegions.size()) {
                    where.x = pRoom->m_pRegions[size_t(nRegion)].m_fCenterX;
                    where.z = pRoom->m_pRegions[size_t(nRegion)].m_fCenterZ;
                }
                // The first puppet with a region number ends the search even if the room has no
                // such region; where then keeps its initial value.
                break;
            }
        } catch (const std::exception&) {
            DebugLogText("C VCI CrSec2\n");
        }
        return where;
    }

    // Steps 13 and 14: the others hear of the newcomer, the main frame gets the arrival.
    bool Announce(const CVector& where) {
        CActorDesc* pDesc = m_pDesc.get();
        // A file-based look whose creation information came with size 0 is replaced by the default
        // one, on the main thread. The raw pointer holds because m_pDesc keeps its reference
        // during the wait.
        if ((pDesc->m_dwFlags & kActorDescFileBased) && pDesc->m_creationInfo.empty()) {
            DebugLogF("F %s set to mark\n", m_strPeer.c_str());
            platform::MainQueue().Send([pDesc] { pDesc->SetDefaults(); });
            // The others hear of the default look: no creation information follows.
            const uint32_t nWord = m_record.Flags();
            // CopyFrom replaces the whole record, so the state word is saved first and put back
            // without the file-based bit: 7 becomes 5, and the transfer port in the high half
            // survives.
            m_record.CopyFrom(*pDesc, false);
            m_record.SetFlags(nWord & ~kGroupFileBased);
        }
        CSpaceMan* pMan = TheSpaceMan();
        bool bOwnerPresent = false;
        // Without anyone but the newcomer in the space, no message is built at all.
        if (pMan && m_pSpace->CountVisitorsExcept(m_dwPeer, bOwnerPresent) > 0) {
            std::vector<uint8_t> buf(wire::kMaxAcceptedLength);
            // Goes ahead of the enter message, so that the pieces are already under way when the
            // newcomer is announced. Both use buf, one message after the other.
            if ((pDesc->m_dwFlags & kActorDescFileBased) && !pDesc->m_creationInfo.empty())
                SendCreationInfo(*pMan, pDesc->m_creationInfo, buf);
            // Overwrites the position the visitor sent with the one chosen here.
            m_record.PutFloat(ActorDescRecord::kPosX, where.x);
            m_record.PutFloat(ActorDescRecord::kPosX + 4, 0.0f);
            m_record.PutFloat(ActorDescRecord::kPosX + 8, where.z);
            const int nLength =
                CreateMGBuf(buf, wire::MG_RACTORENTER,
                            wire::CRActorEnter{m_record.Bytes(), m_dwPeer, m_record.Blob()});
            if (nLength <= 0) return false;
            pMan->SendToSpaceVisitors(buf.data(), size_t(nLength), nullptr, m_pSpace);
        }
        CActorDescPose pose = pDesc->Pose();
        pose.m_pos = {where.x, 0.0f, where.z};
        pDesc->SetPose(pose);
        CVisitorArrival arrival;
        // From here the arrival holds the socket, and Run skips End once this method returns true.
        arrival.sock = m_conn.Release();
        arrival.dwPeer = m_dwPeer;
        // Adds a reference of its own, so clearing m_pDesc below leaves the posted description
        // alive.
        arrival.pDesc = Shared(m_pDesc);
        arrival.nSpaceAtom = m_nSpaceAtom;
        arrival.guid = m_block.guid;
        arrival.strNickName = std::string(pDesc->m_szNickname).substr(0, 64);
        arrival.pSpace = m_pSpace;
        arrival.strHouse = std::string(pDesc->m_szHouse).substr(0, 32);
        arrival.nTransferPort = m_nTransferPort;
        // The space is neither closed nor its reservation given back here; both go on with the
        // admitted visit.
        ShellPort()->PostVisitorArrival(std::move(arrival));
        m_pDesc = {};
        return true;
    }

    void SendCreationInfo(CSpaceMan& man, const std::vector<uint8_t>& info,
                          std::vector<uint8_t>& buf) {
        const uint32_t nTotal = uint32_t(info.size());
        // Rounds up, so a remainder gets its own piece: were the piece size 1000, 2500 bytes would
        // make 3 pieces, the last of 500.
        const uint32_t nPieces =
            (nTotal + uint32_t(wire::kMaxCIPiece) - 1) / uint32_t(wire::kMaxCIPiece);
        int nLength = CreateMGBuf(buf, wire::MG_BEGIN_CI, wire::CBeginCI{nTotal, nPieces});
        if (nLength <= 0) return;
        man.SendToSpaceVisitors(buf.data(), size_t(nLength), nullptr, m_pSpace);
        // Pieces are numbered from 0 without gaps, the order AddCI insists on.
        for (uint32_t nPiece = 0; nPiece < nPieces; ++nPiece) {
            const size_t nAt = size_t(nPiece) * wire::kMaxCIPiece;
            const size_t nSize = std::min(wire::kMaxCIPiece, info.size() - nAt);
            nLength = CreateMGBuf(buf, wire::MG_CI,
                                  wire::CCI{nPiece, std::span(info).subspan(nAt, nSize)});
            if (nLength <= 0) return;
            man.SendToSpaceVisitors(buf.data(), size_t(nLength), nullptr, m_pSpace);
        }
    }

    // Step 15.
    void End() {
        m_pDesc = {};
        // Null when the entry ended before a space was opened; then only the connection is left to
        // close.
        if (m_pSpace) {
            CSpaceMan* pMan = TheSpaceMan();
            // The reservation is returned before the close is posted, while the space record is
            // still held open.
            if (m_bReserved && pMan) pMan->SpUnRes(m_pSpace);
            DebugLogF("Porter: Cls spc %d...\n", int(m_pSpace->Handle()));
            ShellPort()->PostCloseSpace(m_pSpace);
            DebugLogF("Porter: ...done (%d)\n", int(m_nSpaceAtom));
        }
        m_conn.Close();
    }

    static int32_t MaxNumVisitor() {
        // Read anew for each entry, so a changed setting applies from the next visitor on.
        return std::atoi(RegGetString("Settings", "MaxNumVisitor", "64").c_str());
    }

    CPorterConnection& m_conn;
    const uint32_t m_dwPeer;
    const std::string m_strPeer;
    const CEntryBlock m_block;
    // Taken once at the start, so every transfer of an entry has the same limit.
    const int m_nTimeOut;
    uint32_t m_nFlags = 0;
    std::string m_strRoom;
    uint32_t m_nSpaceAtom = 0;
    // Set by Greet; a non-null value obliges End to post the space's closing.
    CSpaceRecord* m_pSpace = nullptr;
    bool m_bReserved = false;
    bool m_bCreationInfo = false;
    int32_t m_nTransferPort = -1;
    CActorDescRef m_pDesc;
    ActorDescRecord m_record;
};

}  // namespace

// The host object lives for this one call, so it may keep conn by reference.
void CBVisComingIn(CPorterConnection& conn, uint32_t dwPeer, const PorterRequest& request) {
    CEntryHost(conn, dwPeer, request).Run();
}
