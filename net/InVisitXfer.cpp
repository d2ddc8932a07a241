/*
 * Moves files, cached resources and thing visuals between two peers over a visit connection, in
 * both roles. The requester sends a request with a key; the owner answers with size and write time
 * and parks a send; the requester's go-ahead names an offset, and the owner then sends segments,
 * at most one per call of the step. Segments gather in memory or in an ".inxfer" file until the
 * announced size is reached, then go to the cache, the things or the final file. Answers and
 * go-aheads leave as posts through the shell port, while requests and segments are written to the
 * socket directly. All of it shares one state object, and InitXferCache must run first, since it
 * installs the handler that brings the frames in.
 */
#include "net/InVisitXfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>

#include "actors/model/ActorDesc.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/text/NumberFields.h"
#include "net/NetPort.h"
#include "net/OwnAddress.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/crypto/Guid.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "rooms/SurfacePaint.h"
#include "scene/ResCache.h"
#include "scene/SceneEnter.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSettingsSection[] = "Settings";

// A party to notify when the item is complete. Objects are checked against their live registry
// before any use; an actor description is held by a reference of its own.
struct CXferWaiter {
    // The kind decides which field counts: paints and things are reached through pObject, actor
    // descriptions through pDesc.
    int32_t nKind = 0;
    void* pObject = nullptr;
    CActorDescRef pDesc;
};

// One item this side asked for, alive from the request until it is complete or cancelled. Erasing
// the record also closes its file and drops its waiters, so pointers to it end there.
struct CRcvRecord {
    uint32_t nKey = 0;
    std::string strPeer;
    platform::File file;  // the ".inxfer" file of a plain file receipt
    std::vector<uint8_t> memFile;
    // A thing's id for visuals, otherwise an item type. Code that needs the type drops the sign,
    // so -5 and 5 mean the same type.
    int32_t nIndex = 0;
    std::string strName;
    // Counts data bytes stored in order, without the ".inxfer" header. It doubles as the only
    // offset the next segment may carry, and as the offset a go-ahead asks from.
    uint32_t nReceived = 0;
    uint64_t nFileTime = 0;
    // The unknown value marks a record that has no answer yet: segments are ignored while it
    // stands, and a second answer is recognised by its absence.
    uint32_t nSize = kXferSizeUnknown;
    // The low 16 bits hold the transfer mode, the bits above them flags such as progress. Compare
    // modes through BaseMode, or a flag makes the comparison fail.
    uint32_t nMode = 0;
    std::vector<CXferWaiter> waiters;
    // The agency type and paths of a plain file receipt.
    int32_t nItemType = -1;
    fs::path finalPath;
    fs::path inXferPath;
    // The received count a new go-ahead was asked from; a later segment asks once per count.
    std::optional<uint32_t> restartAt;

    uint32_t BaseMode() const { return nMode & 0xFFFF; }
};

// One item a peer asked for. It sits in the waiting list from the answer to the go-ahead, then in
// the active list until nothing is left to send.
struct CPendSnd {
    uint32_t nKey = 0;
    std::string strPeer;
    int32_t nIndex = 0;
    std::string strName;
    int32_t nSource = kXferSourceFile;
    fs::path path;
    uint32_t nSize = 0;  // as announced: nothing beyond it is sent
    // The file offset of the buffer's first byte, so the next byte to send lies at nBase + nSent
    // in the file. Cache sends hold the whole item in the buffer and leave this at 0.
    uint32_t nBase = 0;
    std::vector<uint8_t> buf;
    uint32_t nBuffered = 0;
    uint32_t nSent = 0;
    // Weak, so that a queued send does not keep a closed connection alive. It is set by the
    // go-ahead; until then only pSockId tells whose send this is.
    std::weak_ptr<CVisSockBase> pSock;
    const CVisSockBase* pSockId = nullptr;  // the requester's, compared only, never used
    uint32_t nFlags = 0;                    // bit 0 visuals, bit 1 resource

    // One segment: true while there is more to send.
    bool Tick();
};

struct CXferState {
    std::list<std::unique_ptr<CRcvRecord>> rcv;  // newest first
    std::list<std::unique_ptr<CPendSnd>> waiting;
    std::list<std::unique_ptr<CPendSnd>> active;
    // Points into the active list without owning. RemoveActive moves it on before it frees the
    // send; code that clears the list must reset it as well.
    CPendSnd* pCurrent = nullptr;
    // Request keys: a counter, so that two requests never share one.
    uint32_t nLastKey = 0;
    // Empty until InitXferCache has run; VisualsCachePath then builds the default root itself.
    std::string strCacheRoot;
    int32_t nCountdown = 100;
    int32_t nInterval = 100;
};

CXferState& State() {
    static CXferState state;
    return state;
}

// ---- connections ----

const std::string& PeerName(const CVisSockBase& sock) { return sock.m_strNickName; }

// A visit socket knows its side; any other connection counts as the host's when it has a space.
bool HostSideOf(CVisSockBase& sock) {
    if (CVisSock* pVis = sock.AsVisSock()) return pVis->HostSide();
    return sock.m_pSpace != nullptr;
}

// The space pointer is checked against the live spaces before it is read, and an all-zero GUID
// comes back when there is no house to name.
platform::GUID HouseGuid(CVisSockBase& sock) {
    if (CVisSock* pVis = sock.AsVisSock()) return pVis->m_guid;
    return sock.m_pSpace && IsValidSpace(sock.m_pSpace) ? sock.m_pSpace->m_guid
                                                         : platform::GUID{};
}

// A connection that is no visit socket has no socket to ask here, so it counts as connected as
// long as the object exists.
bool Connected(const std::shared_ptr<CVisSockBase>& pSock) {
    if (!pSock) return false;
    CVisSock* pVis = pSock->AsVisSock();
    return !pVis || pVis->Socket().IsValid();
}

// The frame is built in a fixed 1024-byte buffer. A record for which Write gives no positive
// length is not sent, and the caller sees false.
template <class Record>
bool SendFrame(CVisSockBase& sock, const Record& record) {
    std::array<uint8_t, 1024> buf{};
    const int nLength = wire::Write(buf, OwnAddress(), record);
    return nLength > 0 && sock.SendMsg(buf.data(), size_t(nLength));
}

// Queues an answer or go-ahead instead of sending it here; SendInVisitXferPost turns such a post
// into its frame.
void Post(const std::shared_ptr<CVisSockBase>& pSock, const CInVisitXferPost& post) {
    ShellPort()->PostInVisitXfer(pSock, post);
}

// ---- names and paths ----

// The item types this program itself asks peers for: textures, surfaces, sprites, rooms and
// outfits. Peers get nothing else.
bool TransferableType(int32_t nType) {
    return nType == kAgencyBMP || nType == kAgencySRF || nType == kAgencySPR ||
           nType == kAgencyROM || nType == kAgencyOUT || nType == kAgencyJPG;
}

// The name becomes part of a path, so separators, drive colons and every ".." are refused, even
// inside a name such as "a..b".
bool PlainName(const std::string& strName) {
    return IsAgencyItemName(strName) && strName.find("..") == std::string::npos &&
           strName.find('/') == std::string::npos && strName.find('\\') == std::string::npos &&
           strName.find(':') == std::string::npos && strName.size() < 260;
}

// JPEG names are used as they stand, the others get their type's extension. The type indexes the
// table unchecked, so callers must test it with TransferableType first.
std::string ItemFileName(const std::string& strName, int32_t nType) {
    if (nType == kAgencyJPG) return strName;
    return strName + std::string(kAgencyItemTypes[size_t(nType)].m_strExtension);
}

fs::path TypeFolder(int32_t nType, const std::string& strName) {
    CAgency* pAgency = TheAgency();
    if (!pAgency) return {};
    return platform::HostPath(pAgency->GetItemFolder(kAgencyUser, nType, strName));
}

// The owner's file of a peer's request: a plain name of a transferable type, resolved under the
// type's folder (JPEG pictures through the agency's search of its folders), never through a
// link out of it.
std::optional<fs::path> OwnItemPath(int32_t nType, const std::string& strName) {
    // The type test has to come first: the file name below is looked up by type in a table.
    if (!TransferableType(nType) || !PlainName(strName) || !TheAgency()) return std::nullopt;
    fs::path folder;
    std::string strFile = ItemFileName(strName, nType);
    if (nType == kAgencyJPG) {
        std::string strFound;
        // The search gives a whole path. Splitting it into folder and file name lets JPEG pictures
        // pass the same ResolveUnder check as the other types.
        if (!TheAgency()->FindItemFile(strFound, strName, nType)) return std::nullopt;
        fs::path found(strFound);
        folder = found.parent_path();
        strFile = found.filename().string();
    } else {
        folder = TypeFolder(nType, strName);
    }
    std::optional<fs::path> path = platform::ResolveUnder(folder, strFile);
    std::error_code error;
    // Folders and missing files are refused here; the error argument keeps a failed lookup from
    // throwing.
    if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
    return path;
}

// The requester's own place for a received file: the type's folder, made when missing.
std::optional<fs::path> ReceivedItemPath(int32_t nType, const std::string& strName) {
    if (!TransferableType(nType) || !PlainName(strName) || !TheAgency()) return std::nullopt;
    const fs::path folder = TypeFolder(nType, strName);
    std::error_code error;
    // The result is not looked at here: when the folder cannot be made, opening the file in it
    // fails later and cancels the receipt.
    fs::create_directories(folder, error);
    return platform::ResolveUnder(folder, ItemFileName(strName, nType));
}

// ---- records ----

CRcvRecord* FindRcv(uint32_t nKey) {
    for (auto& p : State().rcv)
        if (p->nKey == nKey) return p.get();
    return nullptr;
}

void EraseRcv(CRcvRecord* pRecord) {
    State().rcv.remove_if([&](const std::unique_ptr<CRcvRecord>& p) { return p.get() == pRecord; });
}

// Takes a send out of the active list and frees it. With A, B and C active and B current, removing
// B makes C current; removing C leaves none, and the next step starts at the front again. A send
// that is not in the list changes nothing.
void RemoveActive(CPendSnd* pSend) {
    CXferState& s = State();
    auto it = std::find_if(s.active.begin(), s.active.end(),
                           [&](const std::unique_ptr<CPendSnd>& p) { return p.get() == pSend; });
    if (it == s.active.end()) return;
    // The step goes on with the successor of a send that leaves.
    if (s.pCurrent == pSend) {
        // The successor must be taken before the erase, which invalidates the iterator.
        auto next = std::next(it);
        s.pCurrent = next == s.active.end() ? nullptr : next->get();
    }
    s.active.erase(it);
}

// Frees the record, so callers must return without touching it again. Neither the peer nor the
// waiters are told. If erasing throws, the chain is dumped to the log and all receipts are
// dropped.
void CancelReceive(CRcvRecord* pRecord) {
    try {
        EraseRcv(pRecord);
    } catch (...) {
        DebugLogF("C CancelReceive %p\n", static_cast<void*>(pRecord));
        DumpRcvChain();
        State().rcv.clear();
    }
}

// Works for a send in either list. After RemoveActive the pointer may already be dead, which is
// why the waiting list only compares it.
void CancelSend(CPendSnd* pSend) {
    try {
        RemoveActive(pSend);
        State().waiting.remove_if(
            [&](const std::unique_ptr<CPendSnd>& p) { return p.get() == pSend; });
    } catch (...) {
        DebugLogF("C CancelSend %p\n", static_cast<void*>(pSend));
        State().active.clear();
        State().pCurrent = nullptr;
    }
}

// Waiters may have died while the item was on its way, hence the registry checks. Things are not
// served here: their visuals carry data, which CompleteReceive posts to them.
void NotifyWaiters(CRcvRecord& record) {
    for (CXferWaiter& w : record.waiters) {
        if (w.nKind == kXferWaitPaint) {
            auto* pPaint = static_cast<CSurfacePaint*>(w.pObject);
            if (IsValidSurfacePaint(pPaint)) pPaint->Apply(nullptr);
        } else if (w.nKind == kXferWaitActor && w.pDesc) {
            if (IsValidActorDesc(w.pDesc.get())) w.pDesc->RequestArrived(record.strName);
        }
    }
}

CThing* LiveThing(const CXferWaiter& w) {
    if (w.nKind != kXferWaitThing || !IsValidThing(w.pObject)) return nullptr;
    // The pointer was stored as a CThingBase, so it must be cast back to that type before going to
    // CThing; a direct cast from void* could yield a wrong address.
    return static_cast<CThing*>(static_cast<CThingBase*>(w.pObject));
}

uint64_t ThingFileTime(const CThing& thing) {
    return thing.m_pFileEntry ? thing.m_pFileEntry->m_find.m_nWriteTime : 0;
}

std::string CacheHostId() { return VisitHouse().strHostId; }

std::string ThingCachePath(CThing& thing, const platform::GUID& house) {
    return VisualsCachePath(CacheHostId(), platform::GuidToText(house), thing.m_nResolutionStep,
                            thing.GetName());
}

// Stamps the cached copy with the thing's own file time, which RequestThingVisuals later compares
// to decide whether the copy still fits. An empty path means no caching.
void WriteVisualsCache(CThing& thing, const platform::GUID& house,
                       const std::vector<uint8_t>& data) {
    const std::string strPath = ThingCachePath(thing, house);
    if (strPath.empty()) return;
    std::error_code error;
    fs::create_directories(fs::path(strPath).parent_path(), error);
    platform::File file;
    if (!file.Open(strPath, platform::File::modeCreate | platform::File::modeWrite)) return;
    try {
        file.Write(data.data(), data.size());
        file.SetTimes(std::nullopt, ThingFileTime(thing));
    } catch (const platform::FileException&) {
        // A half-written copy must not stay, or a later request could take it for the thing's
        // visuals. It is closed first so that no open handle stands in the way of the removal.
        file.Close();
        fs::remove(strPath, error);
    }
}

// The last-write time of the ".inxfer" file's header and its data, then the final file made
// from exactly the announced size. False after the trace (the record is cancelled then).
bool FinishFile(CRcvRecord& record) {
    const std::string strFinal = record.finalPath.string();
    platform::File out;
    platform::FileException error;
    if (!out.Open(strFinal, platform::File::modeCreate | platform::File::modeWrite, &error)) {
        DebugLogF("FE %s %d FILESEG\n", strFinal.c_str(), int(error.OsError()));
        return false;
    }
    std::vector<uint8_t> block(kXferCopyBlock);
    // Counts down from the announced size rather than reading to the end of the file, so anything
    // the ".inxfer" file holds beyond that size stays out of the final file.
    uint32_t nLeft = record.nSize;
    try {
        // The file stands behind the last segment written; the item's data begins right after the
        // header.
        record.file.Seek(kInXferHeader, platform::File::begin);
    } catch (const platform::FileException& e) {
        DebugLogF("RE %s %d FILESEG\n", record.inXferPath.string().c_str(), int(e.OsError()));
        return false;
    }
    while (nLeft > 0) {
        size_t nRead = 0;
        try {
            nRead = record.file.Read(block.data(), std::min<size_t>(nLeft, block.size()));
        } catch (const platform::FileException& e) {
            DebugLogF("RE %s %d FILESEG\n", record.inXferPath.string().c_str(),
                      int(e.OsError()));
            return false;
        }
        // A read of nothing while bytes are still due means the file is shorter than announced.
        // Without this exit the loop would never end.
        if (nRead == 0) {
            DebugLogF("RE %s %d FILESEG\n", record.inXferPath.string().c_str(), 0);
            return false;
        }
        try {
            out.Write(block.data(), nRead);
        } catch (const platform::FileException& e) {
            DebugLogF("WE %s %d FILESEG\n", strFinal.c_str(), int(e.OsError()));
            return false;
        }
        nLeft -= uint32_t(nRead);
    }
    try {
        // A time that cannot be set is no reason to fail, as the data is complete by now.
        out.SetTimes(std::nullopt, record.nFileTime);
    } catch (const platform::FileException&) {
    }
    out.Close();
    // Closed before it is removed, as an open file may refuse deletion.
    record.file.Close();
    std::error_code ec;
    fs::remove(record.inXferPath, ec);
    return true;
}

void SendFileReady(const std::string& strName) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    std::array<uint8_t, 1024> buf{};
    const int nLength = wire::Write(buf, OwnAddress(), wire::CFileReady{strName});
    if (nLength > 0) pMan->BCtoAll(buf.data(), size_t(nLength));
}

// Delivers a full item by its mode, then erases the record, so the reference is dead on return.
// Resources go to the remote cache before the waiters hear of them, so that a waiter can find the
// item there. A failed final file cancels the receipt without a notice.
void CompleteReceive(const std::shared_ptr<CVisSockBase>& pSock, CRcvRecord& record) {
    const uint32_t nMode = record.BaseMode();
    if (nMode == kXferModeResource) {
        const int32_t nKind = record.nIndex < 0 ? -record.nIndex : record.nIndex;
        RemoteCacheAddMemFile(record.strName.c_str(), nKind, record.memFile);
        NotifyWaiters(record);
        // The host passes the news on, so its other visitors can learn that the resource is ready.
        if (HostSideOf(*pSock)) SendFileReady(record.strName);
    } else if (nMode == kXferModeVisuals) {
        const platform::GUID house = HouseGuid(*pSock);
        // Several things may wait on one record; each that still lives gets its own cache file and
        // its own post of the data.
        for (const CXferWaiter& w : record.waiters)
            if (CThing* pThing = LiveThing(w)) {
                WriteVisualsCache(*pThing, house, record.memFile);
                ShellPort()->PostThingVisuals(pThing->m_nId, record.memFile);
            }
    } else {
        if (!FinishFile(record)) {
            CancelReceive(&record);
            return;
        }
        NotifyWaiters(record);
    }
    EraseRcv(&record);
}

// ---- the owner's sends ----

bool CPendSnd::Tick() {
    // The lock keeps the connection alive for this segment. A closed one ends the send, as false
    // makes the step remove it.
    std::shared_ptr<CVisSockBase> pTarget = pSock.lock();
    if (!Connected(pTarget)) return false;
    uint32_t nOffset = 0;
    uint32_t nCount = 0;
    if (nSource == kXferSourceCache) {
        // A cache item is wholly in the buffer, so nothing is read here. With two and a half
        // segments buffered, three calls send one, one and a half segment, and the fourth returns
        // false.
        const uint32_t nEnd = std::min<uint32_t>(nBuffered, nSize);
        if (nSent >= nEnd) return false;
        nCount = std::min(kXferSegment, nEnd - nSent);
        nOffset = nSent;
    } else {
        if (nSent >= nBuffered) {
            // The block is used up, so the base moves past it. On the first call after a go-ahead
            // nBuffered is 0, which leaves the requested offset in place. For a file of one and a
            // half read blocks the base goes from 0 to one block, then to nSize, which ends the
            // send.
            nBase += nBuffered;
            nBuffered = 0;
            nSent = 0;
            if (nBase >= nSize) return false;
            // Opened anew for each block, so no handle stays open between steps.
            platform::File file;
            platform::FileException error;
            const std::string strPath = path.string();
            if (!file.Open(strPath, platform::File::modeRead | platform::File::shareDenyNone,
                           &error)) {
                DebugLogF("E CreateFile %s %d\n", strPath.c_str(), int(error.OsError()));
                return false;
            }
            buf.resize(kXferReadBlock);
            try {
                file.Seek(nBase, platform::File::begin);
                // The announced size caps the read, so a file that grew since the answer is not
                // sent beyond it.
                nBuffered = uint32_t(file.Read(buf.data(), std::min(kXferReadBlock, nSize - nBase)));
            } catch (const platform::FileException& e) {
                DebugLogF("E ReadFile %s %d\n", strPath.c_str(), int(e.OsError()));
                return false;
            }
            // A file that shrank gives no bytes at this base; the send ends instead of trying
            // forever.
            if (nBuffered == 0) return false;
        }
        nCount = std::min(kXferSegment, nBuffered - nSent);
        nOffset = nBase + nSent;
    }
    // Both sources keep the segment's bytes at the sent count of the buffer.
    wire::CFileSeg seg{nKey, nOffset, std::span<const uint8_t>(buf.data() + nSent, nCount)};
    SendFrame(*pTarget, seg);
    nSent += nCount;
    return true;
}

// The peer's name belongs to the lookup because each requester counts its own keys: two peers may
// both send key 1.
CPendSnd* FindSend(std::list<std::unique_ptr<CPendSnd>>& list, uint32_t nKey,
                   const std::string& strPeer) {
    for (auto& p : list)
        if (p->nKey == nKey && p->strPeer == strPeer) return p.get();
    return nullptr;
}

void StartSend(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    wire::CStartFileSend start;
    if (!wire::Read(frame, start)) return;
    CXferState& s = State();
    const std::string& strPeer = PeerName(*pSock);
    // Only the connection that asked may start a send.
    CPendSnd* pSend = FindSend(s.waiting, start.nKey, strPeer);
    if (pSend && pSend->pSockId != pSock.get()) return;
    if (pSend) {
        auto it = std::find_if(s.waiting.begin(), s.waiting.end(),
                               [&](const std::unique_ptr<CPendSnd>& p) { return p.get() == pSend; });
        // Splicing moves the list node itself, so pSend stays valid. The newest go-ahead goes to
        // the front, but a send that is already current keeps its turn.
        s.active.splice(s.active.begin(), s.waiting, it);
    } else {
        // A go-ahead for an active send asks again from the requester's received count.
        pSend = FindSend(s.active, start.nKey, strPeer);
        if (!pSend || pSend->pSockId != pSock.get()) return;
    }
    if (pSend->nSource == kXferSourceCache) {
        // An offset beyond the buffer is cut to its end, and the next step then finds nothing to
        // send and drops the item.
        pSend->nSent = std::min(start.nOffset, pSend->nBuffered);
    } else {
        // Zero buffered bytes force the next step to read a block at the new base: a go-ahead at
        // offset 5000 of a 20000-byte file reads from 5000 on.
        pSend->nBase = std::min(start.nOffset, pSend->nSize);
        pSend->nBuffered = 0;
        pSend->nSent = 0;
    }
    pSend->pSock = pSock;
    pSend->pSockId = pSock.get();
}

void AddWaitingSend(std::unique_ptr<CPendSnd> pSend) {
    State().waiting.push_front(std::move(pSend));
}

}  // namespace

// ---- transfer items ----

bool InitTransferItemFromCache(CTransferItem& item, const std::string& strId) {
    item = CTransferItem{};
    item.nKind = kXferSourceCache;
    const size_t nSize = RemoteCacheGetSize(strId.c_str());
    // An empty entry has nothing to send, and the unknown marker must never appear as a real size.
    if (nSize == 0 || nSize >= kXferSizeUnknown) return false;
    item.nSize = uint32_t(nSize);
    return true;
}

bool InitTransferItemFromFile(CTransferItem& item, const std::string& strPath, int32_t nKind) {
    // Resets the item first, so a failure leaves no size from an earlier use. An empty file
    // succeeds with size 0, so callers test the size too.
    item = CTransferItem{};
    item.nKind = nKind;
    platform::File file;
    if (!file.Open(strPath, platform::File::modeRead | platform::File::shareDenyNone)) return false;
    try {
        const uint64_t nLength = file.GetLength();
        if (nLength >= kXferSizeUnknown) return false;
        item.nSize = uint32_t(nLength);
        item.nWriteTime = file.GetLastWriteTime();
    } catch (const platform::FileException&) {
        item.nSize = 0;
        return false;
    }
    return true;
}

// ---- cache names ----

std::string DisguiseCacheName(const std::string& strName) {
    // Letters and digits move within their own class, other characters except the dot stay.
    // "Ab9.z" gives "Dk4_w": A is 0*7+3 = 3, D; b is 1*7+3 = 10, k; 9 is 9*3+7 = 34, 4; z is
    // 25*7+3 = 178, which leaves 22, w.
    std::string strOut = strName;
    for (char& c : strOut) {
        // Multipliers prime to the class sizes make the tables one-to-one.
        if (c >= 'a' && c <= 'z')
            c = char('a' + ((c - 'a') * 7 + 3) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = char('A' + ((c - 'A') * 7 + 3) % 26);
        else if (c >= '0' && c <= '9')
            c = char('0' + ((c - '0') * 3 + 7) % 10);
        else if (c == '.')
            c = '_';
    }
    return strOut;
}

std::string VisualsCachePath(const std::string& strHostId, const std::string& strHouseGuid,
                             int32_t nCacheNumber, const std::string& strName) {
    // The host's identifier comes from the peer: only a GUID text may name a folder.
    if (!platform::GuidFromText(strHostId) || !platform::GuidFromText(strHouseGuid) ||
        !PlainName(strName))
        return {};
    // The path runs root, host id, house GUID, then number and disguised name without a gap:
    // number 2 and name "Ab" end in "2Dk". The default root serves calls made before
    // InitXferCache.
    const std::string strRoot =
        State().strCacheRoot.empty() ? ProgramFolder() + "Cache\\" : State().strCacheRoot;
    return platform::HostPath(strRoot + strHostId + "\\" + strHouseGuid + "\\" +
                              std::to_string(nCacheNumber) + DisguiseCacheName(strName))
        .string();
}

// ---- requests ----

int RequestPeerFile(const std::shared_ptr<CVisSockBase>& pSock, int32_t nIndex,
                    const std::string& strName, int32_t nWaitKind, void* pWaiter, uint32_t nMode) {
    // The index travels negated for resources.
    if (!pSock || nIndex == INT32_MIN) return 0;
    // The result is 1 only when a new request went out. Joining a request already under way gives
    // 0, just as a failure does, so 0 does not mean that nothing will arrive.
    CXferState& s = State();
    CXferWaiter waiter{nWaitKind, pWaiter, {}};
    if (nWaitKind == kXferWaitActor) {
        auto* pDesc = static_cast<CActorDesc*>(pWaiter);
        if (!IsValidActorDesc(pDesc)) return 0;
        // The waiter adopts the reference added here, so the description outlives the transfer and
        // is released together with the waiter.
        pDesc->AddRef();
        waiter.pDesc = CActorDescRef::Adopt(pDesc);
    }
    // A second request for the same item joins the first one's waiters instead of loading it
    // twice. The whole mode word is compared, so requests with and without progress get records of
    // their own.
    for (auto& p : s.rcv)
        if (p->nIndex == nIndex && p->nMode == nMode &&
            platform::AnsiCompareNoCase(p->strName, strName) == 0) {
            p->waiters.push_back(std::move(waiter));
            return 0;
        }
    auto pRecord = std::make_unique<CRcvRecord>();
    // Counted up before use, so the first key is 1.
    pRecord->nKey = ++s.nLastKey;
    pRecord->strPeer = PeerName(*pSock);
    pRecord->nIndex = nIndex;
    pRecord->strName = strName;
    pRecord->nMode = nMode;
    pRecord->waiters.push_back(std::move(waiter));
    const uint32_t nKey = pRecord->nKey;
    CRcvRecord* pAdded = pRecord.get();
    // Listed before the request is sent, so that an answer finds its record. The raw pointer is
    // taken before the move, which empties pRecord.
    s.rcv.push_front(std::move(pRecord));
    // Visuals are asked for by thing id alone, the rest by type and name. A resource of type 5
    // travels as -5, which tells OnMGReqFile to try its cache before the file of type 5.
    const bool bSent =
        (nMode & 0xFFFF) == kXferModeVisuals
            ? SendFrame(*pSock, wire::CReqVisuals{nIndex, nKey})
            : SendFrame(*pSock, wire::CReqFile{(nMode & 0xFFFF) == kXferModeResource ? -nIndex
                                                                                   : nIndex,
                                               nKey, strName});
    if (!bSent) {
        CancelReceive(pAdded);
        return 0;
    }
    return 1;
}

// Works only during a visit. Bit 0 of the flags allows a cached copy to be used; without a fitting
// one the visuals are asked from the peer, over the scene's own connection when none is given.
void RequestThingVisuals(CThing* pThing, uint32_t nFlags, std::shared_ptr<CVisSockBase> pVisSock) {
    if (!pThing || !SceneLocation().bVisiting) return;
    if (!pVisSock) pVisSock = SceneLocation().pVisSock;
    if (!pVisSock) return;
    if (nFlags & 1) {
        const std::string strPath = ThingCachePath(*pThing, HouseGuid(*pVisSock));
        platform::File file;
        if (!strPath.empty() && file.Open(strPath, platform::File::modeRead)) {
            try {
                const uint64_t nTime = file.GetLastWriteTime();
                const uint64_t nThing = ThingFileTime(*pThing);
                // The times are unsigned, so the smaller is taken from the larger: 97 and 100
                // differ by 3 either way round, where a plain 97 - 100 would wrap to a huge
                // number.
                const uint64_t nDiff = nTime > nThing ? nTime - nThing : nThing - nTime;
                if (nDiff <= kVisualsCacheSlack && file.GetLength() < kXferSizeUnknown) {
                    std::vector<uint8_t> data(size_t(file.GetLength()));
                    // Cut to the bytes really read, so a short read leaves no zeros at the end.
                    data.resize(file.Read(data.data(), data.size()));
                    ShellPort()->PostThingVisuals(pThing->m_nId, std::move(data));
                    return;
                }
            } catch (const platform::FileException&) {
            }
        }
    }
    uint32_t nMode = kXferModeVisuals;
    // The same bit serves in the flags and in the mode word, where OnMGFileSeg looks for it before
    // it reports percentages.
    if (nFlags & kXferModeProgress) {
        pThing->SetDownloadProgress(0);
        nMode |= kXferModeProgress;
    }
    // The pointer is handed over as a CThingBase because LiveThing casts it back from that type.
    RequestPeerFile(pVisSock, pThing->m_nId, pThing->GetName(), kXferWaitThing,
                    static_cast<CThingBase*>(pThing), nMode);
}

// ---- the owner's side of a request ----

void OnMGReqVisuals(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    wire::CReqVisuals request;
    if (!pSock || !wire::Read(frame, request)) return;
    // Once the request is read, an answer goes out in any case; size and time are filled in only
    // when there is a copy to send.
    CInVisitXferPost post{kMsgReqVisualsAck, request.nKey};
    const platform::GUID house = HouseGuid(*pSock);
    std::string strPath;
    CSpaceMan* pMan = TheSpaceMan();
    CTransferItem item;
    if (!pMan || !pMan->GetThingXferName(house, request.nThingId, strPath)) {
        DebugLogF("NF Thb %s %d\n", platform::GuidToText(house).c_str(), int(request.nThingId));
    } else if (InitTransferItemFromFile(item, strPath, kXferSourceFile) && item.nSize > 0) {
        // The manager gives the host path of the thing's transfer copy in its space folder.
        post.nSize = item.nSize;
        post.nWriteTime = item.nWriteTime;
        auto pSend = std::make_unique<CPendSnd>();
        pSend->nKey = request.nKey;
        pSend->strPeer = PeerName(*pSock);
        pSend->nIndex = request.nThingId;
        pSend->pSockId = pSock.get();
        pSend->path = strPath;
        pSend->nSize = item.nSize;
        pSend->nFlags = 1;
        // The send is listed before the answer is posted, so the go-ahead that follows finds it.
        AddWaitingSend(std::move(pSend));
    }
    Post(pSock, post);
}

void OnMGReqFile(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    wire::CReqFile request;
    if (!pSock || !wire::Read(frame, request)) return;
    CInVisitXferPost post{kMsgReqFileAck, request.nKey};
    const std::string strName(request.strName);
    // INT_MIN has no absolute value and names no type.
    const int32_t nType = request.nItemType == INT32_MIN ? -1
                          : request.nItemType < 0       ? -request.nItemType
                                                        : request.nItemType;
    auto pSend = std::make_unique<CPendSnd>();
    CTransferItem item;
    // A negative type asks for a resource: the cache is tried first, and counts only if the bytes
    // fetched match the size it reported. Otherwise the file of that type is tried.
    if (request.nItemType < 0 && InitTransferItemFromCache(item, strName) &&
        RemoteCacheToBinArray(strName.c_str(), pSend->buf) == 0 &&
        pSend->buf.size() == item.nSize) {
        post.nSource = kXferSourceCache;
        pSend->nSource = kXferSourceCache;
        // The whole item is in the buffer from the start, which is what Tick expects of a cache
        // send.
        pSend->nBuffered = item.nSize;
        pSend->nFlags = 2;
    } else if (std::optional<fs::path> path = OwnItemPath(nType, strName);
               path && InitTransferItemFromFile(item, path->string(), kXferSourceFile)) {
        // A cache attempt that failed halfway may have left bytes in the buffer.
        pSend->buf.clear();
        pSend->path = *path;
    } else {
        // The cache attempt may have set a size before it failed. Zero tells the requester that
        // there is nothing to get, and keeps a send from being listed below.
        item.nSize = 0;
    }
    post.nSize = item.nSize;
    post.nWriteTime = item.nWriteTime;
    if (item.nSize > 0) {
        pSend->nKey = request.nKey;
        pSend->strPeer = PeerName(*pSock);
        pSend->nIndex = nType;
        pSend->pSockId = pSock.get();
        pSend->strName = strName;
        pSend->nSize = item.nSize;
        AddWaitingSend(std::move(pSend));
    }
    Post(pSock, post);
}

// ---- the requester's side of an answer ----

namespace {

// The ".inxfer" file of a plain file receipt, reused from its header's count when its header
// announces the same item; false after the trace.
bool OpenInXfer(CRcvRecord& record) {
    // On success the record's file is open for reading and writing behind a valid header, and
    // nReceived is set. The caller places the file position itself.
    const std::string strPath = record.inXferPath.string();
    std::error_code ec;
    if (fs::exists(record.inXferPath, ec)) {
        platform::FileException error;
        if (!record.file.Open(strPath, platform::File::modeReadWrite, &error)) {
            DebugLogF("E (rfa) CreateFile %s %d\n", strPath.c_str(), int(error.OsError()));
            return false;
        }
        std::array<uint8_t, kInXferHeader> header{};
        try {
            const size_t nRead = record.file.Read(header.data(), header.size());
            const uint64_t nLength = record.file.GetLength();
            auto u32 = [&](size_t n) {
                return uint32_t(header[n]) | uint32_t(header[n + 1]) << 8 |
                       uint32_t(header[n + 2]) << 16 | uint32_t(header[n + 3]) << 24;
            };
            // The header holds little-endian words: the write time's low half at 0 and high half
            // at 4, the size at 8, the count at 16. The bytes 10 27 00 00 (hex) read as 0x2710, or
            // 10000.
            const uint64_t nTime = uint64_t(u32(4)) << 32 | u32(0);
            const uint32_t nCount = u32(16);
            // Only data of the same item, and only as much as the file holds, is kept.
            if (nRead == header.size() && nTime == record.nFileTime && u32(8) == record.nSize &&
                nCount <= record.nSize && kInXferHeader + uint64_t(nCount) <= nLength)
                record.nReceived = nCount;
            else
                record.nReceived = 0;
        } catch (const platform::FileException& e) {
            DebugLogF("E ReadFile %s %d\n", strPath.c_str(), int(e.OsError()));
            return false;
        }
        if (record.nReceived > 0) return true;
        // With no data to keep, the same file object is opened again below to write a new header,
        // so it has to be closed first.
        record.file.Close();
    }
    platform::FileException error;
    if (!record.file.Open(strPath, platform::File::modeCreate | platform::File::modeReadWrite,
                          &error)) {
        DebugLogF("E (rfa) CreateFile %s %d\n", strPath.c_str(), int(error.OsError()));
        return false;
    }
    // The bytes not filled in below stay zero, among them the count at 16. A size of 10000 is
    // stored as 10 27 00 00 (hex).
    std::array<uint8_t, kInXferHeader> header{};
    auto put = [&](size_t n, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[n + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, uint32_t(record.nFileTime));
    put(4, uint32_t(record.nFileTime >> 32));
    put(8, record.nSize);
    try {
        record.file.Write(header.data(), header.size());
    } catch (const platform::FileException& e) {
        DebugLogF("E (rfa) WriteFile %s %d\n", strPath.c_str(), int(e.OsError()));
        return false;
    }
    record.nReceived = 0;
    return true;
}

// Serves both kinds of answer. Each mismatch cancels the receipt; only an answer that passes all
// checks leads to a go-ahead.
void OnAnswer(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame,
              uint16_t nKind) {
    wire::CReqFileAck answer;
    if (!pSock || !wire::Read(frame, answer) || answer.nKind != nKind) return;
    CRcvRecord* pRecord = FindRcv(answer.nKey);
    // Size 0 is the owner's refusal, so the record goes without a trace in the log.
    if (answer.nSize == 0) {
        if (pRecord) CancelReceive(pRecord);
        return;
    }
    if (!pRecord) {
        DebugLogF("NF %s %d REGFILEACK\n", PeerName(*pSock).c_str(), int(answer.nKey));
        return;
    }
    // A record is answered once; an answer too large to tell apart from "unanswered", or too
    // large to keep in memory, is refused.
    const bool bInMemory = nKind == wire::MG_REQVISUALSACK || answer.nSource == kXferSourceCache;
    if (pRecord->nSize != kXferSizeUnknown || answer.nSize >= kXferSizeUnknown ||
        (bInMemory && answer.nSize > kXferMemoryMax)) {
        CancelReceive(pRecord);
        return;
    }
    pRecord->nFileTime = answer.nWriteTime;
    pRecord->nSize = answer.nSize;
    pRecord->nReceived = 0;
    pRecord->memFile.clear();
    const bool bVisuals = nKind == wire::MG_REQVISUALSACK;
    // A visuals answer fits only a visuals request and a file answer only the others; otherwise
    // the data would be delivered by the wrong branch of CompleteReceive.
    if (bVisuals != (pRecord->BaseMode() == kXferModeVisuals)) {
        CancelReceive(pRecord);
        return;
    }
    if (!bVisuals) {
        if (answer.nSource == kXferSourceCache) {
            // Cache data is gathered in memory and ends in the remote cache, which only resource
            // mode does. A plain file request has no place for it.
            if (pRecord->BaseMode() != kXferModeResource) {
                CancelReceive(pRecord);
                return;
            }
        } else {
            // A resource the owner has only as a file arrives as the file of its type.
            const int32_t nType = pRecord->nIndex < 0 ? -pRecord->nIndex : pRecord->nIndex;
            std::optional<fs::path> finalPath = ReceivedItemPath(nType, pRecord->strName);
            if (!finalPath) {
                CancelReceive(pRecord);
                return;
            }
            // Only the low half changes; the flags above it stay. From here on segments go to the
            // file, and completion runs through FinishFile instead of the cache.
            pRecord->nMode = (pRecord->nMode & ~0xFFFFu) | kXferModeFile;
            pRecord->nItemType = nType;
            pRecord->finalPath = *finalPath;
            // Appended to the full name, so "x.abc" is gathered in "x.abc.inxfer" beside its final
            // place.
            pRecord->inXferPath = finalPath->string() + ".inxfer";
            if (!OpenInXfer(*pRecord)) {
                CancelReceive(pRecord);
                return;
            }
            try {
                pRecord->file.Seek(int64_t(kInXferHeader) + pRecord->nReceived,
                                   platform::File::begin);
            } catch (const platform::FileException& e) {
                DebugLogF("E ReadFile %s %d\n", pRecord->inXferPath.string().c_str(),
                          int(e.OsError()));
                CancelReceive(pRecord);
                return;
            }
        }
    }
    // Posted last, when size, mode and file are all set, as the segments it calls for rely on
    // them. The received count goes along as the starting offset.
    Post(pSock, {bVisuals ? kMsgStartVisuals : kMsgStartFileSend, answer.nKey, 0, 0, 0,
                 pRecord->nReceived});
}

}  // namespace

void OnMGReqFileAck(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    OnAnswer(pSock, frame, wire::MG_REQFILEACK);
}

void OnMGReqVisualsAck(const std::shared_ptr<CVisSockBase>& pSock,
                       std::span<const uint8_t> frame) {
    OnAnswer(pSock, frame, wire::MG_REQVISUALSACK);
}

// Both go-ahead kinds take the same way: StartSend finds the send by key and peer, so the kind
// makes no difference here.
void OnMGStartFileSend(const std::shared_ptr<CVisSockBase>& pSock,
                       std::span<const uint8_t> frame) {
    if (pSock) StartSend(pSock, frame);
}

void OnMGStartVisuals(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    if (pSock) StartSend(pSock, frame);
}

void OnMGFileSeg(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame) {
    wire::CFileSeg seg;
    if (!pSock || !wire::Read(frame, seg)) return;
    CRcvRecord* pRecord = FindRcv(seg.nKey);
    if (!pRecord) {
        DebugLogF("NF %s %d FILESEG\n", PeerName(*pSock).c_str(), int(seg.nKey));
        return;
    }
    // Without an answer there is neither a size to measure against nor a place for the bytes.
    if (pRecord->nSize == kXferSizeUnknown) return;
    const uint32_t nMode = pRecord->BaseMode();
    if (seg.nOffset != pRecord->nReceived) {
        // A gap means a segment was lost: ask once from the count received; earlier ones are
        // repeats and dropped.
        if (seg.nOffset > pRecord->nReceived && pRecord->restartAt != pRecord->nReceived) {
            pRecord->restartAt = pRecord->nReceived;
            Post(pSock, {nMode == kXferModeVisuals ? kMsgStartVisuals : kMsgStartFileSend,
                         pRecord->nKey, 0, 0, 0, pRecord->nReceived});
        }
        return;
    }
    // Nothing grows beyond the announced size.
    const uint32_t nCount =
        std::min<uint32_t>(uint32_t(seg.bytes.size()), pRecord->nSize - pRecord->nReceived);
    std::span<const uint8_t> bytes = seg.bytes.first(nCount);
    if (nMode == kXferModeFile) {
        try {
            pRecord->file.Write(bytes.data(), bytes.size());
        } catch (const platform::FileException& e) {
            DebugLogF("E WriteFile %s %d\n", pRecord->inXferPath.string().c_str(),
                      int(e.OsError()));
            CancelReceive(pRecord);
            return;
        }
    } else {
        // Growing the buffer can run out of memory; that costs this receipt only.
        try {
            pRecord->memFile.insert(pRecord->memFile.end(), bytes.begin(), bytes.end());
        } catch (...) {
            if (nMode == kXferModeResource)
                DebugLogF("C FILESEG RC Write %d", int(nCount));
            else
                DebugLogF("C FILESEG Write %d %d", int(nCount), int(pRecord->nReceived));
            CancelReceive(pRecord);
            return;
        }
    }
    // Moved on only after the bytes are stored, so the count never claims data that is not there.
    pRecord->nReceived += nCount;
    if (nMode == kXferModeVisuals && (pRecord->nMode & kXferModeProgress) && pRecord->nSize > 0) {
        // Computed in floating point, so the product cannot overflow, and rounded to the nearest:
        // 1 of 3 bytes gives 33, 2 of 3 give 67.
        const int32_t nPercent =
            int32_t(std::lround(double(pRecord->nReceived) * 100.0 / double(pRecord->nSize)));
        for (const CXferWaiter& w : pRecord->waiters)
            if (CThing* pThing = LiveThing(w)) pThing->SetDownloadProgress(nPercent);
    }
    // Must stay the last step, because completing erases the record.
    if (pRecord->nReceived >= pRecord->nSize) CompleteReceive(pSock, *pRecord);
}

bool HandleInVisitXfer(const std::shared_ptr<CVisSockBase>& pSock,
                       std::span<const uint8_t> frame) {
    // The message kind is read at byte 8 of the frame. True means that the kind belongs to this
    // module, even when its handler then dropped the frame; false leaves the frame to others.
    const std::optional<uint16_t> kind = wire::GetU16(frame, 8);
    if (!kind) return false;
    switch (*kind) {
        case wire::MG_REQVISUALS: OnMGReqVisuals(pSock, frame); return true;
        case wire::MG_REQFILE: OnMGReqFile(pSock, frame); return true;
        case wire::MG_REQFILEACK: OnMGReqFileAck(pSock, frame); return true;
        case wire::MG_REQVISUALSACK: OnMGReqVisualsAck(pSock, frame); return true;
        case wire::MG_STARTFILESEND: OnMGStartFileSend(pSock, frame); return true;
        case wire::MG_STARTVISUALS: OnMGStartVisuals(pSock, frame); return true;
        case wire::MG_FILESEG: OnMGFileSeg(pSock, frame); return true;
        default: return false;
    }
}

bool SendInVisitXferPost(CVisSockBase& sock, const CInVisitXferPost& post) {
    std::array<uint8_t, 512> buf{};
    // Stays negative for a message that is none of the four, so nothing is sent and the result is
    // false.
    int nLength = -1;
    switch (post.nMessage) {
        case kMsgReqFileAck:
        case kMsgReqVisualsAck:
            nLength = wire::Write(
                buf, OwnAddress(),
                wire::CReqFileAck{post.nMessage == kMsgReqFileAck ? wire::MG_REQFILEACK
                                                                  : wire::MG_REQVISUALSACK,
                                  post.nKey, post.nSource, post.nSize, post.nWriteTime});
            break;
        case kMsgStartFileSend:
        case kMsgStartVisuals:
            nLength = wire::Write(
                buf, OwnAddress(),
                wire::CStartFileSend{post.nMessage == kMsgStartFileSend ? wire::MG_STARTFILESEND
                                                                        : wire::MG_STARTVISUALS,
                                     post.nKey, post.nOffset});
            break;
        default: break;
    }
    return nLength > 0 && sock.SendMsg(buf.data(), size_t(nLength));
}

// ---- the step ----

void MGXferTick() {
    CXferState& s = State();
    try {
        if (s.active.empty()) return;
        // The current send goes on until it has nothing left, then the next one gets its turn:
        // sends run one after another, not in alternation. A send of three segments takes four
        // calls, the last one finding it finished and removing it.
        CPendSnd* pSend = s.pCurrent ? s.pCurrent : s.active.front().get();
        bool bMore = false;
        try {
            // An exception leaves bMore false, so a send that throws is removed like a finished
            // one and the others go on.
            bMore = pSend->Tick();
        } catch (...) {
            DebugLogText("C PendSnd::Tick\n");
        }
        if (bMore) {
            s.pCurrent = pSend;
            return;
        }
        RemoveActive(pSend);
    } catch (...) {
        DebugLogText("C MGXT -> aborted transfers!\n");
        // Reached when the bookkeeping itself failed. The list and the pointer into it are dropped
        // together, so that the next step does not follow a dead pointer.
        s.active.clear();
        s.pCurrent = nullptr;
    }
}

bool CountDownXferTick(int32_t nElapsedMs) {
    CXferState& s = State();
    // With an interval of 100 and calls of 40 ms the count runs 60, 20, -20; the third call
    // returns true and starts again at 100, without carrying over the 20. An interval of 0 makes
    // every call due.
    s.nCountdown -= nElapsedMs;
    if (s.nCountdown > 0) return false;
    s.nCountdown = s.nInterval;
    return true;
}

// Drops all receipts at once, whatever their peer; their waiters are not told.
void DAPRcv() {
    try {
        State().rcv.clear();
    } catch (...) {
        DebugLogText("C DAPRcv\n");
    }
}

void DAPSnd(const CVisSockBase* pSock) {
    try {
        CXferState& s = State();
        // Gathered first and cancelled afterwards, since CancelSend erases from the very list the
        // loop walks. The socket is compared by address only and never read.
        std::vector<CPendSnd*> gone;
        for (auto& p : s.active)
            if (p->pSockId == pSock) gone.push_back(p.get());
        for (CPendSnd* p : gone) CancelSend(p);
    } catch (...) {
        DebugLogF("C DAPSnd %p\n", static_cast<const void*>(pSock));
    }
}

// Also called while CancelReceive handles an exception, so it lets none out itself.
void DumpRcvChain() {
    try {
        CXferState& s = State();
        if (s.rcv.empty()) {
            DebugLogText("Empty RcvCh\n");
            return;
        }
        int nPosition = 0;
        for (auto& p : s.rcv) {
            // The limit keeps a damaged or endless chain from flooding the log.
            if (nPosition >= kRcvChainDumpMax) {
                DebugLogText("RcvCh loops\n");
                return;
            }
            // A mode word this large belongs to no record that this module made.
            if (!p || p->nMode >= 0x1000000u) {
                DebugLogText(nPosition == 0 ? "Bad RcvCh root\n" : "Bad RcvCh node\n");
                return;
            }
            DebugLogF("RcvCh node %d: %s %s\n", nPosition, p->strPeer.c_str(),
                      p->strName.empty() ? "?" : p->strName.c_str());
            ++nPosition;
        }
    } catch (...) {
        DebugLogText("C DumpRcvChain\n");
    }
}

size_t RcvChainLength() { return State().rcv.size(); }

size_t PendingSendCount(bool bActive) {
    return bActive ? State().active.size() : State().waiting.size();
}

void AddEmptyReceiveRecords(size_t n) {
    // These records keep key 0, while requests count from 1, and go to the back of the list,
    // behind the real ones.
    for (size_t i = 0; i < n; ++i) State().rcv.push_back(std::make_unique<CRcvRecord>());
}

// ---- start and end ----

int InitXferCache() {
    CXferState& s = State();
    s.strCacheRoot = ProgramFolder() + "Cache\\";
    std::error_code ec;
    // A failure is passed over here, as WriteVisualsCache makes missing folders itself.
    fs::create_directories(platform::HostPath(s.strCacheRoot), ec);
    // The first value is the wait before the first step, the second the interval put in its place
    // each time it runs out.
    s.nCountdown = AtoiText(RegGetString(kSettingsSection, "XferTickTimer", "100"));
    s.nInterval = AtoiText(RegGetString(kSettingsSection, "XferTickIntv", "100"));
    SetVisSockTransferHandler([](CVisSock& sock, std::span<const uint8_t> frame) {
        // The lock gives the handlers a shared owner, so the connection lives until the frame is
        // dealt with. A socket already being destroyed gives null, and its frame is dropped.
        if (std::shared_ptr<CVisSock> pSock = sock.weak_from_this().lock())
            HandleInVisitXfer(pSock, frame);
    });
    NetPortJoin(ENetPortShare::InVisitXfer);
    return 1;
}

int ExitXferCache() {
    NetPortLeave(ENetPortShare::InVisitXfer);
    // The handler goes before the lists are cleared, so that no frame can add a record afterwards.
    SetVisSockTransferHandler({});
    CXferState& s = State();
    s.rcv.clear();
    s.waiting.clear();
    s.active.clear();
    // The send it pointed to was freed with the active list.
    s.pCurrent = nullptr;
    return 1;
}
