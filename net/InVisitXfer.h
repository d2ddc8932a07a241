#pragma once

// Small files over the visit connection itself: a remote thing's visuals, a paint's missing
// texture and an actor's missing resource travel in MG_FILESEG messages of at most 512 bytes,
// one per transfer step. The requester keeps a receive record per item (the receive chain,
// newest first); the owner keeps a pending send per item, waiting until the requester's
// go-ahead, then active. Answers and go-aheads are posted to the main frame, which sends them.
// Main thread only; no lock is taken.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CThing;
struct CInVisitXferPost;
class CVisSockBase;

// Receive modes; the progress bit shows the download on a waiting thing.
inline constexpr uint32_t kXferModeFile = 0;
inline constexpr uint32_t kXferModeVisuals = 1;
inline constexpr uint32_t kXferModeResource = 2;
inline constexpr uint32_t kXferModeProgress = 0x10000;
// Waiter kinds: a thing (visuals), a paint (its texture), an actor description (a resource).
inline constexpr int32_t kXferWaitThing = 15;
inline constexpr int32_t kXferWaitPaint = 16;
inline constexpr int32_t kXferWaitActor = 17;
// Answer sources.
inline constexpr int32_t kXferSourceFile = 0;
inline constexpr int32_t kXferSourceCache = 3;
// Segments, the owner's read blocks, the requester's copy blocks and the ".inxfer" header.
inline constexpr uint32_t kXferSegment = 512;
inline constexpr uint32_t kXferReadBlock = 8192;
inline constexpr uint32_t kXferCopyBlock = 32001;
inline constexpr uint32_t kInXferHeader = 20;
// The size of a record whose answer has not come.
inline constexpr uint32_t kXferSizeUnknown = 0x7FFFFFFF;
// Visuals and resources are kept in memory until complete: larger ones are refused.
inline constexpr uint32_t kXferMemoryMax = 64u << 20;
// A visuals cache file is current when its time is this close to the thing's (100-ns units).
inline constexpr uint64_t kVisualsCacheSlack = 60000000;
// DumpRcvChain stops after this many records.
inline constexpr int kRcvChainDumpMax = 10000;

// What an item to send is: its size (0: not available), last-write time, kind (3 the cache) and
// the position reached.
struct CTransferItem {
    uint32_t nSize = 0;
    uint64_t nWriteTime = 0;
    int32_t nKind = 0;
    uint32_t nPosition = 0;
};
// From the remote-resource cache: false, size 0, when it does not hold the id.
bool InitTransferItemFromCache(CTransferItem& item, const std::string& strId);
// From a file (host path): false, size 0, when it cannot be opened or is too large to announce.
bool InitTransferItemFromFile(CTransferItem& item, const std::string& strPath, int32_t nKind);

// The visuals cache: "Cache\<host identifier>\<house GUID text>\<cache number><disguised name>"
// below the base folder. The name's letters and digits go through a fixed one-to-one table
// (same class and case) and "." becomes "_".
std::string DisguiseCacheName(const std::string& strName);
// The host path; empty when the host identifier is no GUID text or the name no plain file name.
std::string VisualsCachePath(const std::string& strHostId, const std::string& strHouseGuid,
                             int32_t nCacheNumber, const std::string& strName);

// The start-up's fatal code when the transfer cache cannot be set up.
inline constexpr int kXferCacheFatal = 9116;
// Sets the cache root and reads "XferTickTimer" and "XferTickIntv"; installs the transfer's
// members of the peer port and the visitor socket's transfer handler. 1.
int InitXferCache();
int ExitXferCache();
// The step's countdown: true when it ran out (and was reloaded with the interval).
bool CountDownXferTick(int32_t nElapsedMs);

// Asks the peer for an item, or joins the record that asks already for the same index, mode and
// name (case ignored). 1 when a request was sent, 0 when joined or nothing could be sent.
int RequestPeerFile(const std::shared_ptr<CVisSockBase>& pSock, int32_t nIndex,
                    const std::string& strName, int32_t nWaitKind, void* pWaiter, uint32_t nMode);
// Visitor side: the thing's visuals from the cache (bit 0) when current, else from the host
// (the visit connection unless another is given).
void RequestThingVisuals(CThing* pThing, uint32_t nFlags,
                         std::shared_ptr<CVisSockBase> pSock = nullptr);

// The seven transfer kinds as they arrive on a connection; a frame that does not read is
// dropped.
void OnMGReqVisuals(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGReqFile(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGReqFileAck(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGReqVisualsAck(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGStartFileSend(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGStartVisuals(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
void OnMGFileSeg(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);
// Routes a frame of any of the seven kinds; false for another kind.
bool HandleInVisitXfer(const std::shared_ptr<CVisSockBase>& pSock, std::span<const uint8_t> frame);

// The main frame's handling of a posted answer (1274, 1374) or go-ahead (1276, 1376): the frame
// built in a 512-byte buffer and sent on the connection. False when nothing was sent.
bool SendInVisitXferPost(CVisSockBase& sock, const CInVisitXferPost& post);

// One transfer step: one segment of the current active send.
void MGXferTick();
// Drops every reception; drops every active send of the connection.
void DAPRcv();
void DAPSnd(const CVisSockBase* pSock);
// Writes the receive chain to the trace log.
void DumpRcvChain();

// For tests and the fuzz target: how many records there are.
size_t RcvChainLength();
size_t PendingSendCount(bool bActive);
// Adds n empty records to the chain (the dump's limit is tested with them).
void AddEmptyReceiveRecords(size_t n);
