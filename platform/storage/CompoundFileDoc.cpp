/*
 * Reads and writes compound files: storages and streams packed into numbered sectors that FAT
 * tables chain together. Load checks a file and builds a tree of CNode from it; stream bytes stay
 * in the file until ReadStream or MutableData asks for them. Commit plans a whole new file in a
 * CPlan, in the order entries, trees, streams, directory, FAT. WritePlan then puts changed sectors
 * where the committed file uses none and rewrites the header last, and ApplyPlan makes the plan
 * the committed state. The m_v members describe the committed file, while the node tree holds the
 * edited one.
 */
#include "platform/storage/CompoundFileDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <new>

#include "platform/storage/CompoundFileTree.h"

namespace platform::cfb {

namespace {

// The distance from the start of file time, in 1601, to the Unix epoch, in units of 100 ns.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Turns an errno into a storage result. The fallback comes from the caller, so that an unlisted
// error shows up as a read fault or a write fault depending on the operation.
StgResult ErrnoResult(int nErr, StgResult fallback) {
    switch (nErr) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return STG_E_MEDIUMFULL;
        case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
        case EACCES:
        case EPERM: return STG_E_ACCESSDENIED;
        case EROFS: return STG_E_DISKISWRITEPROTECTED;
        default: return fallback;
    }
}

// Reads up to nLen bytes; *pnGot is short only at the end of the file.
StgResult ReadAt(int fd, uint64_t nOffset, void* pBuf, size_t nLen, size_t* pnGot) {
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. On an error *pnGot is left unset.
    size_t nDone = 0;
    while (nDone < nLen) {
        ssize_t n = pread(fd, static_cast<uint8_t*>(pBuf) + nDone, nLen - nDone,
                          off_t(nOffset + nDone));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoResult(errno, STG_E_READFAULT);
        if (n == 0) break;
        nDone += size_t(n);
    }
    *pnGot = nDone;
    return S_OK;
}

// Writes all nLen bytes or fails; an error part way leaves the earlier bytes written.
StgResult WriteAt(int fd, uint64_t nOffset, const void* pBuf, size_t nLen) {
    size_t nDone = 0;
    while (nDone < nLen) {
        ssize_t n = pwrite(fd, static_cast<const uint8_t*>(pBuf) + nDone, nLen - nDone,
                           off_t(nOffset + nDone));
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress without an error counts as a full medium, which also
        // keeps the loop from spinning.
        if (n <= 0) return ErrnoResult(n < 0 ? errno : ENOSPC, STG_E_WRITEFAULT);
        nDone += size_t(n);
    }
    return S_OK;
}

StgResult SyncData(int fd) {
    while (fdatasync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL) return S_OK;  // a file that cannot be synced (a pipe, a memory file)
        return ErrnoResult(errno, STG_E_WRITEFAULT);
    }
    return S_OK;
}

// Division rounded up, without the overflow that a + b - 1 could have. CeilDiv(1025, 512) is 2
// plus 1 for the remainder, so 3.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// Copies everything of a node but its children. The stream data is shared, not duplicated;
// MutableData separates it when one of the holders is about to change it.
std::shared_ptr<CNode> CopyShallow(const CNode& source) {
    auto p = std::make_shared<CNode>();
    p->strName = source.strName;
    p->nType = source.nType;
    p->clsid = source.clsid;
    p->nStateBits = source.nStateBits;
    p->ftCreated = source.ftCreated;
    p->ftModified = source.ftModified;
    p->nEntryId = source.nEntryId;
    // Only the pointer is copied, so copying a tree costs nothing per stream byte.
    p->pData = source.pData;
    return p;
}

}  // namespace

// Deep trees from hostile files must not recurse through the destructors.
CNode::~CNode() {
    // The descendants are moved into a flat list and released one by one, so that each node dies
    // with no children left and the stack depth stays constant.
    std::vector<std::shared_ptr<CNode>> pending;
    for (auto& [name, pChild] : children) pending.push_back(std::move(pChild));
    children.clear();
    while (!pending.empty()) {
        std::shared_ptr<CNode> p = std::move(pending.back());
        pending.pop_back();
        // Someone else still holds this node, so its subtree must stay intact; dropping our
        // reference is enough.
        if (p.use_count() != 1) continue;
        for (auto& [name, pChild] : p->children) pending.push_back(std::move(pChild));
        p->children.clear();
    }
}

uint64_t FileTimeNow() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // The clock counts nanoseconds and file time counts 100 ns ticks, hence the division.
    return kFileTimeUnixEpoch + uint64_t(ns / 100);
}

std::shared_ptr<CNode> NewStorageNode(std::u16string strName, uint64_t ftNow) {
    auto p = std::make_shared<CNode>();
    p->strName = std::move(strName);
    p->nType = kTypeStorage;
    // A new storage starts with equal creation and modification times; NewStreamNode below takes
    // no time at all.
    p->ftCreated = p->ftModified = ftNow;
    return p;
}

std::shared_ptr<CNode> NewStreamNode(std::u16string strName) {
    auto p = std::make_shared<CNode>();
    p->strName = std::move(strName);
    p->nType = kTypeStream;
    p->pData = std::make_shared<CStreamData>();
    return p;
}

// Copies a whole tree with an explicit stack, so depth is no limit here either. The copies keep
// the entry ids of their sources; PlanEntries sorts out ids that then occur twice.
std::shared_ptr<CNode> CopyTree(const CNode& source) {
    std::shared_ptr<CNode> pRoot = CopyShallow(source);
    // The raw pointers stay valid because each copy is owned by its parent's map from the moment
    // it is pushed.
    std::vector<std::pair<const CNode*, CNode*>> stack{{&source, pRoot.get()}};
    while (!stack.empty()) {
        auto [pFrom, pTo] = stack.back();
        stack.pop_back();
        for (const auto& [name, pChild] : pFrom->children) {
            std::shared_ptr<CNode> pCopy = CopyShallow(*pChild);
            // The source map is walked in order, so each new child belongs at the end and the hint
            // saves the search.
            pTo->children.emplace_hint(pTo->children.end(), name, pCopy);
            stack.push_back({pChild.get(), pCopy.get()});
        }
    }
    return pRoot;
}

// Gives target the content of source, but target keeps its own name, type and entry id.
void AssignTree(CNode& target, const CNode& source) {
    // The copy is finished before target changes, so target is untouched if memory runs out, and
    // source may lie inside target's own tree.
    std::shared_ptr<CNode> pCopy = CopyTree(source);
    target.clsid = pCopy->clsid;
    target.nStateBits = pCopy->nStateBits;
    target.ftCreated = pCopy->ftCreated;
    target.ftModified = pCopy->ftModified;
    target.pData = pCopy->pData;
    // The former children of target move into pCopy and are released with it on return.
    target.children.swap(pCopy->children);
}

// The document takes over the descriptor; Close closes it.
CDocument::CDocument(int fd, bool bWritable) : m_fd(fd), m_bWritable(bWritable) {}

// A read-only document over bytes that the caller owns. Only the span is kept, so the bytes must
// outlive the reads.
CDocument::CDocument(std::span<const uint8_t> memory)
    : m_fd(-1), m_bWritable(false), m_memory(memory), m_bMemoryOpen(true) {}

CDocument::~CDocument() { Close(); }

// May be called more than once, as the destructor does after an explicit call: the descriptor is
// closed only while it is not negative.
void CDocument::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_bMemoryOpen = false;
}

StgResult CDocument::ReadBytes(uint64_t nOffset, void* pBuf, size_t nLen, size_t* pnGot) const {
    // A closed document also takes this path, with a descriptor of -1, and so gets a read fault
    // instead of touching the caller's memory.
    if (m_fd >= 0 || !m_bMemoryOpen) return ReadAt(m_fd, nOffset, pBuf, nLen, pnGot);
    // An offset at or past the end gives zero bytes, as reading a file would, and the test keeps
    // the subtraction from wrapping.
    const size_t nGot =
        nOffset < m_memory.size() ? std::min(nLen, size_t(m_memory.size() - nOffset)) : 0;
    if (nGot) std::memcpy(pBuf, m_memory.data() + nOffset, nGot);
    *pnGot = nGot;
    return S_OK;
}

uint64_t CDocument::MaxStreamSize() const { return kMaxStreamSizeV3; }

// Reads nLen bytes starting nWithin bytes into a sector. The range may run on over following
// sectors, so callers use one call for sectors that lie next to each other in the file.
StgResult CDocument::ReadSectorRun(uint32_t nSector, uint32_t nWithin, void* pBuf, size_t nLen) {
    size_t nGot = 0;
    StgResult r = ReadBytes(SectorOffset(nSector) + nWithin, pBuf, nLen, &nGot);
    if (r != S_OK) return r;
    // The last sector of a file may be cut short; what it lacks reads as zeros. A file that
    // has become shorter than it was when we read it is a fault.
    if (nGot < nLen && SectorOffset(nSector) + nWithin + nGot < m_nFileSize) return STG_E_READFAULT;
    std::fill(static_cast<uint8_t*>(pBuf) + nGot, static_cast<uint8_t*>(pBuf) + nLen, 0);
    return S_OK;
}

// Collects the sectors of one chain and marks them in used, which callers share between chains. A
// chain longer than nMinLength is accepted, a shorter one is not. After a failure the marks
// already set remain.
StgResult CDocument::WalkChain(uint32_t nStart, uint64_t nMinLength, std::vector<uint8_t>& used,
                               std::vector<uint32_t>* pChain) const {
    pChain->clear();
    // Every step claims a sector that no chain has claimed yet, so cycles and chains that run
    // into each other stop here, after at most one step per sector of the file.
    for (uint32_t s = nStart; s != kEndOfChain; s = m_vFat[s]) {
        // The checks come before the loop step reads m_vFat[s]. Both bounds are needed, since the
        // FAT can hold fewer or more entries than the file has sectors.
        if (s >= m_nSectors || s >= m_vFat.size() || used[s]) return STG_E_INVALIDHEADER;
        used[s] = 1;
        pChain->push_back(s);
    }
    return pChain->size() < nMinLength ? STG_E_INVALIDHEADER : S_OK;
}

// Reads the structures in the order in which each one locates the next: header, DIFAT, FAT,
// directory, mini FAT, mini stream, element tree. The same m_vUsed serves them all, so no sector
// can belong to two of them.
StgResult CDocument::Load() {
    uint64_t nFileSize = m_memory.size();
    if (!m_bMemoryOpen) {
        struct stat st;
        if (fstat(m_fd, &st) != 0) return STG_E_READFAULT;
        nFileSize = uint64_t(st.st_size);
    }
    m_nFileSize = nFileSize;
    if (nFileSize < kHeaderSize) return STG_E_INVALIDHEADER;
    m_vHeaderBytes.assign(kHeaderSize, 0);
    size_t nGot = 0;
    if (StgResult r = ReadBytes(0, m_vHeaderBytes.data(), kHeaderSize, &nGot); r != S_OK) return r;
    if (nGot != kHeaderSize) return STG_E_READFAULT;
    if (StgResult r = CHeader::Parse(m_vHeaderBytes.data(), &m_header); r != S_OK) return r;
    // nPer is the count of 4-byte sector numbers in one sector, 128 for sectors of 512 bytes.
    const uint32_t ss = SectorSize(), nPer = ss / 4;
    if (nFileSize < ss) return STG_E_INVALIDHEADER;
    // The header fills the first sector and has no number. With 512-byte sectors a file of 2000
    // bytes has 1488 bytes left, which makes 3 sectors, the last cut short.
    uint64_t nSectors = CeilDiv(nFileSize - ss, ss);
    // Numbers above kMaxRegSect are reserved marks such as kEndOfChain, so a file with more
    // sectors could not be addressed.
    if (nSectors > kMaxRegSect) return STG_E_INVALIDHEADER;
    m_nSectors = uint32_t(nSectors);
    m_vUsed.assign(m_nSectors, 0);

    // Where the FAT lies: the header's first 109 places, then the DIFAT chain, which stops at
    // a sector it has seen, so that it yields at most 127 places per sector of the file.
    std::vector<uint8_t> sector(ss);
    m_vFatLocs.clear();
    m_vDifatLocs.clear();
    for (uint32_t i = 0; i < std::min(m_header.nFatSectors, kHeaderDifatCount); ++i)
        m_vFatLocs.push_back(m_header.difat[i]);
    for (uint32_t s = m_header.nDifatStart; m_vFatLocs.size() < m_header.nFatSectors;) {
        // This also catches a DIFAT chain that ends before it has given all the FAT places the
        // header promises, because the end mark is no sector number of the file.
        if (s >= m_nSectors || m_vUsed[s]) return STG_E_INVALIDHEADER;
        m_vUsed[s] = 1;
        m_vDifatLocs.push_back(s);
        if (StgResult r = ReadSectorRun(s, 0, sector.data(), ss); r != S_OK) return r;
        for (uint32_t j = 0; j + 1 < nPer && m_vFatLocs.size() < m_header.nFatSectors; ++j)
            m_vFatLocs.push_back(Get32(&sector[4 * j]));
        // The last number in a DIFAT sector is no FAT place but the number of the next DIFAT
        // sector.
        s = Get32(&sector[4 * (nPer - 1)]);
    }
    // The FAT sectors are claimed before any chain is walked, so a chain that runs into one of
    // them is refused.
    for (uint32_t s : m_vFatLocs) {
        if (s >= m_nSectors || m_vUsed[s]) return STG_E_INVALIDHEADER;
        m_vUsed[s] = 1;
    }
    m_vFat.assign(size_t(m_vFatLocs.size()) * nPer, kFreeSect);
    for (size_t i = 0; i < m_vFatLocs.size(); ++i) {
        uint32_t s = m_vFatLocs[i];
        if (StgResult r = ReadSectorRun(s, 0, sector.data(), ss); r != S_OK) return r;
        // FAT sector i describes the sectors from i * nPer on. With 128 numbers per sector, sector
        // 300 is entry 44 of FAT sector 2.
        for (uint32_t j = 0; j < nPer; ++j) m_vFat[i * nPer + j] = Get32(&sector[4 * j]);
    }

    // The directory.
    if (StgResult r = WalkChain(m_header.nDirStart, 1, m_vUsed, &m_vDirChain); r != S_OK) return r;
    m_vDirBytes.assign(m_vDirChain.size() * size_t(ss), 0);
    for (size_t i = 0; i < m_vDirChain.size(); ++i)
        if (StgResult r = ReadSectorRun(m_vDirChain[i], 0, &m_vDirBytes[i * ss], ss); r != S_OK)
            return r;
    std::vector<CDirEntry> entries;
    entries.reserve(m_vDirBytes.size() / kDirEntrySize);
    for (size_t off = 0; off < m_vDirBytes.size(); off += kDirEntrySize)
        entries.push_back(CDirEntry::Parse(&m_vDirBytes[off], m_header.nMajorVersion == 4));
    if (entries[0].nType != kTypeRoot) return STG_E_INVALIDHEADER;

    // The mini FAT and the mini stream, which the root entry holds.
    if (m_header.nMiniFatStart != kEndOfChain) {
        // A minimum of 0 means that the chain's own length decides; the count given in the header
        // is not compared.
        StgResult r = WalkChain(m_header.nMiniFatStart, 0, m_vUsed, &m_vMiniFatChain);
        if (r != S_OK) return r;
    }
    m_vMiniFat.assign(m_vMiniFatChain.size() * size_t(nPer), kFreeSect);
    for (size_t i = 0; i < m_vMiniFatChain.size(); ++i) {
        if (StgResult r = ReadSectorRun(m_vMiniFatChain[i], 0, sector.data(), ss); r != S_OK)
            return r;
        for (uint32_t j = 0; j < nPer; ++j) m_vMiniFat[i * nPer + j] = Get32(&sector[4 * j]);
    }
    // The root entry's size and start describe the mini stream. When the size is 0 the start is
    // not looked at. The bytes themselves are read later, by EnsureMiniStream.
    m_nMiniSize = entries[0].nSize;
    if (m_nMiniSize > 0) {
        StgResult r = WalkChain(entries[0].nStart, CeilDiv(m_nMiniSize, ss), m_vUsed, &m_vMiniChain);
        if (r != S_OK) return r;
    }
    // The entries are kept as the committed directory. PlanEntries and PlanTrees compare against
    // them to change as few directory sectors as possible.
    m_vDir = entries;
    return LoadTree(entries);
}

// Builds the node tree from the directory entries. Each storage points at the root of a binary
// tree of its children, so the outer loop takes storages and the inner one walks the sibling tree
// of one storage. Both use explicit stacks.
StgResult CDocument::LoadTree(const std::vector<CDirEntry>& entries) {
    const uint32_t ss = SectorSize();
    const size_t nEntries = entries.size();
    const uint64_t nMiniSectors = CeilDiv(m_nMiniSize, kMiniSectorSize);
    // Load has checked that the mini stream's chain covers its size, so this allocation is bounded
    // by the size of the file.
    std::vector<uint8_t> visited(nEntries, 0), miniUsed(size_t(nMiniSectors), 0);
    // kNoStream marks an entry that no storage reaches. PlanTrees relies on it to ignore the links
    // of such entries.
    m_vDirParent.assign(nEntries, kNoStream);
    // Marking the root first makes any link back to entry 0 an error.
    visited[0] = 1;

    const CDirEntry& rootEntry = entries[0];
    m_pRoot = std::make_shared<CNode>();
    m_pRoot->strName = rootEntry.strName;
    m_pRoot->nType = kTypeRoot;
    m_pRoot->clsid = rootEntry.clsid;
    m_pRoot->nStateBits = rootEntry.nStateBits;
    m_pRoot->ftCreated = rootEntry.ftCreated;
    m_pRoot->ftModified = rootEntry.ftModified;
    m_pRoot->nEntryId = 0;

    std::vector<std::pair<uint32_t, CNode*>> storages{{0, m_pRoot.get()}};
    std::vector<uint32_t> siblings;
    while (!storages.empty()) {
        auto [nStorage, pStorage] = storages.back();
        storages.pop_back();
        siblings.assign(1, entries[nStorage].nChild);
        while (!siblings.empty()) {
            uint32_t id = siblings.back();
            siblings.pop_back();
            if (id == kNoStream) continue;
            // An entry reached twice means a loop or a shared subtree.
            if (id >= nEntries || visited[id]) return STG_E_INVALIDHEADER;
            visited[id] = 1;
            m_vDirParent[id] = nStorage;
            const CDirEntry& e = entries[id];
            // A root type is allowed for entry 0 alone, and an unused entry must not hang in a
            // tree.
            if (e.nType != kTypeStorage && e.nType != kTypeStream) return STG_E_INVALIDHEADER;
            auto pNode = std::make_shared<CNode>();
            pNode->strName = e.strName;
            pNode->nType = e.nType;
            pNode->clsid = e.clsid;
            pNode->nStateBits = e.nStateBits;
            pNode->ftCreated = e.ftCreated;
            pNode->ftModified = e.ftModified;
            pNode->nEntryId = id;
            if (e.nType == kTypeStream) {
                auto pData = std::make_shared<CStreamData>();
                pData->bInMemory = false;
                pData->nSize = e.nSize;
                // The size alone decides where the bytes lie: below the cutoff in the mini stream,
                // otherwise in ordinary sectors. An empty stream counts as mini, has an empty
                // chain, and its start is ignored.
                pData->bMini = e.nSize < kMiniStreamCutoff;
                if (pData->bMini && e.nSize > 0) {
                    uint64_t nNeed = CeilDiv(e.nSize, kMiniSectorSize);
                    // The same walk as in WalkChain, but over the mini FAT and with its own
                    // claims, since mini sectors are numbered separately.
                    for (uint32_t m = e.nStart; m != kEndOfChain; m = m_vMiniFat[m]) {
                        if (m >= nMiniSectors || m >= m_vMiniFat.size() || miniUsed[m])
                            return STG_E_INVALIDHEADER;
                        miniUsed[m] = 1;
                        pData->vChain.push_back(m);
                    }
                    if (pData->vChain.size() < nNeed) return STG_E_INVALIDHEADER;
                } else if (!pData->bMini) {
                    StgResult r = WalkChain(e.nStart, CeilDiv(e.nSize, ss), m_vUsed, &pData->vChain);
                    if (r != S_OK) return r;
                }
                pNode->pData = std::move(pData);
            }
            // Two siblings whose names the map treats as equal could not both be found, so the
            // file is refused.
            if (!pStorage->children.emplace(e.strName, pNode).second) return STG_E_INVALIDHEADER;
            // The links of an entry lead to its siblings, so they stay in this storage; only a
            // storage's own children wait for the outer loop.
            siblings.push_back(e.nLeft);
            siblings.push_back(e.nRight);
            if (e.nType == kTypeStorage) storages.push_back({id, pNode.get()});
        }
    }
    return S_OK;
}

// Makes the file an empty compound file and commits it at once. Existing content is lost. A shift
// of 12 gives version 4 with 4096-byte sectors, other shifts give version 3.
StgResult CDocument::InitEmpty(uint16_t nSectorShift) {
    m_header = CHeader();
    m_header.nSectorShift = nSectorShift;
    m_header.nMajorVersion = nSectorShift == 12 ? 4 : 3;
    m_vHeaderBytes.assign(kHeaderSize, 0);
    m_nSectors = 0;
    m_vUsed.clear();
    m_vFat.clear();
    m_vFatLocs.clear();
    m_vDifatLocs.clear();
    m_vDirChain.clear();
    m_vDirBytes.clear();
    // An empty m_vDir means that nothing is committed yet: Commit then skips the comparison with
    // the header on disk, and PlanFat starts the transaction count at 0.
    m_vDir.clear();
    m_vDirParent.clear();
    m_vMiniFatChain.clear();
    m_vMiniFat.clear();
    m_vMiniChain.clear();
    m_nMiniSize = 0;
    m_vMini.clear();
    // The mini stream is empty, so there is nothing to read later.
    m_bMiniLoaded = true;
    m_pRoot = std::make_shared<CNode>();
    m_pRoot->strName = u"Root Entry";
    m_pRoot->nType = kTypeRoot;
    m_pRoot->nEntryId = 0;
    while (ftruncate(m_fd, 0) != 0)
        if (errno != EINTR) return ErrnoResult(errno, STG_E_WRITEFAULT);
    // The header sector exists before the first commit writes the header into it.
    std::vector<uint8_t> zeros(SectorSize(), 0);
    if (StgResult r = WriteAt(m_fd, 0, zeros.data(), zeros.size()); r != S_OK) return r;
    // Without this Commit would find nothing to do and leave the header zeroed.
    m_bDirty = true;
    return Commit(false);
}

// Reads the whole mini stream into m_vMini on first need. The result is stored only after every
// read has succeeded, so a later call can try again after a failure.
StgResult CDocument::EnsureMiniStream() {
    if (m_bMiniLoaded) return S_OK;
    const uint32_t ss = SectorSize();
    std::vector<uint8_t> mini(m_vMiniChain.size() * size_t(ss));
    // Sectors that follow one another in the file are read in one call: a chain of 4, 5, 6, 9
    // takes two reads, of three sectors and of one.
    for (size_t i = 0; i < m_vMiniChain.size();) {
        size_t n = 1;
        while (i + n < m_vMiniChain.size() && m_vMiniChain[i + n] == m_vMiniChain[i] + n) ++n;
        if (StgResult r = ReadSectorRun(m_vMiniChain[i], 0, &mini[i * ss], n * ss); r != S_OK)
            return r;
        i += n;
    }
    m_vMini = std::move(mini);
    m_bMiniLoaded = true;
    return S_OK;
}

// Reads up to nCount bytes at nPos. Reading at or past the end succeeds with *pnRead of 0, and a
// range across the end is cut. On a failure *pnRead stays 0 although part of the buffer may have
// been filled.
StgResult CDocument::ReadStream(const CStreamData& data, uint64_t nPos, void* pBuf,
                                uint32_t nCount, uint32_t* pnRead) {
    *pnRead = 0;
    uint64_t nSize = data.Size();
    if (nPos >= nSize || nCount == 0) return S_OK;
    uint32_t nWant = uint32_t(std::min<uint64_t>(nCount, nSize - nPos));
    uint8_t* pOut = static_cast<uint8_t*>(pBuf);
    if (data.bInMemory) {
        std::copy_n(data.vBytes.data() + nPos, nWant, pOut);
        *pnRead = nWant;
        return S_OK;
    }
    // Bytes held in memory remain readable after Close; those still in the file do not.
    if (IsClosed()) return STG_E_REVERTED;
    uint32_t nDone = 0;
    if (data.bMini) {
        if (StgResult r = EnsureMiniStream(); r != S_OK) return r;
        while (nDone < nWant) {
            uint64_t nAt = nPos + nDone;
            // Maps the stream position to a position in the mini stream. With 64-byte mini
            // sectors, position 130 is byte 2 of the chain's third mini sector, and at most 62
            // bytes can be copied before the next one must be looked up.
            uint64_t nFrom = uint64_t(data.vChain[nAt / kMiniSectorSize]) * kMiniSectorSize +
                             nAt % kMiniSectorSize;
            uint32_t n = uint32_t(std::min<uint64_t>(nWant - nDone,
                                                     kMiniSectorSize - nAt % kMiniSectorSize));
            if (nFrom + n > m_vMini.size()) return STG_E_READFAULT;
            std::copy_n(m_vMini.data() + nFrom, n, pOut + nDone);
            nDone += n;
        }
    } else {
        const uint32_t ss = SectorSize(), nShift = m_header.nSectorShift;
        while (nDone < nWant) {
            uint64_t nAt = nPos + nDone;
            size_t i = size_t(nAt >> nShift);
            // The sector size is a power of two, so the mask gives the remainder.
            uint32_t nWithin = uint32_t(nAt & (ss - 1));
            size_t nRun = 1;  // contiguous sectors are read at once
            // The run grows while the next sector is adjacent in the file and the bytes so far do
            // not suffice. With 512-byte sectors, 1000 bytes at position 700 start 188 bytes into
            // sector 1 of the chain; 1188 bytes are needed, so the run stops at 3 sectors.
            while (i + nRun < data.vChain.size() && data.vChain[i + nRun] == data.vChain[i] + nRun &&
                   uint64_t(nRun) * ss < uint64_t(nWant - nDone) + nWithin)
                ++nRun;
            uint32_t n = uint32_t(std::min<uint64_t>(nWant - nDone, uint64_t(nRun) * ss - nWithin));
            if (StgResult r = ReadSectorRun(data.vChain[i], nWithin, pOut + nDone, n); r != S_OK)
                return r;
            nDone += n;
        }
    }
    *pnRead = nDone;
    return S_OK;
}

// Gives the caller stream bytes in memory that no other node shares. ApplyPlan replaces the block
// of a written stream, so the pointer must not be kept across a commit. The node must be a stream
// with data.
StgResult CDocument::MutableData(CNode& node, CStreamData** ppData) {
    std::shared_ptr<CStreamData>& p = node.pData;
    if (!p->bInMemory) {
        auto pNew = std::make_shared<CStreamData>();
        pNew->vBytes.resize(size_t(p->nSize));
        // ReadStream counts in 32 bits, so large streams are read in pieces of at most 1 GiB: 2.5
        // GiB takes three reads.
        for (uint64_t nPos = 0; nPos < p->nSize;) {
            uint32_t nChunk = uint32_t(std::min<uint64_t>(p->nSize - nPos, 1u << 30)), nRead = 0;
            StgResult r = ReadStream(*p, nPos, pNew->vBytes.data() + nPos, nChunk, &nRead);
            if (r != S_OK) return r;
            if (nRead != nChunk) return STG_E_READFAULT;
            nPos += nRead;
        }
        // The node switches to the new block only after everything is read; a failure leaves it
        // still backed by the file.
        p = std::move(pNew);
    } else if (p.use_count() > 1) {
        // Another node, such as one from CopyTree, holds the same block, so this one gets its own
        // copy before the write.
        p = std::make_shared<CStreamData>(*p);
    }
    *ppData = p.get();
    return S_OK;
}

// The new file being planned: its FAT, which sectors it uses, what to write where, and the
// new directory. New sectors never land on a sector that the committed file uses, so the old
// file stays whole until the header switches to the new one.
struct CDocument::CPlan {
    uint32_t ss = 0;
    uint32_t nPer = 0;  // sector numbers per sector
    // Points at the document's m_vUsed, which must stay unchanged until the plan has been written.
    const std::vector<uint8_t>* pOldUsed = nullptr;
    std::vector<uint32_t> fat;
    // The sectors that the new file uses, as opposed to pOldUsed. Grow keeps it the same length as
    // fat or longer work would index past one of them.
    std::vector<uint8_t> used;
    // One more than the highest sector number considered so far; the planned file has this many
    // sectors before trimming.
    uint32_t nExtent = 0;
    // Moves forward only. A sector that PlanFat gives up behind the cursor belongs to the old
    // file, so it could not be handed out in this plan anyway.
    uint32_t nCursor = 0;
    bool bFull = false;
    // Sector number and the ss bytes to put there. The bytes are borrowed from stream data,
    // miniDirty, dirBytes or owned, and those must not change or go away before WritePlan is done.
    std::vector<std::pair<uint32_t, const uint8_t*>> writes;
    // Growing a deque at its end does not move its elements, so the pointers that Own has returned
    // stay valid.
    std::deque<std::vector<uint8_t>> owned;

    // Every element, parents before children; the children of each storage lie together.
    struct CItem {
        CNode* pNode;
        // An index into items, not a directory id; the root has kNoStream.
        uint32_t nParent;
        uint32_t nId = kNoStream;
        size_t nFirstChild = 0;
        size_t nChildren = 0;
    };
    std::vector<CItem> items;
    size_t nEntries = 0;
    std::vector<CTreeLinks> links;
    // The index in links that stands for no node. It lies behind all real ids, and PlanDirectory
    // turns it into kNoStream.
    uint32_t nil = 0;
    std::vector<uint32_t> treeRoot;  // per item: the root of a storage's sibling tree

    // Where each stream written since the last commit goes.
    struct CPlaced {
        // False for a stream that keeps its place; its chain then still comes from the node's own
        // data.
        bool bNew = false;
        bool bMini = false;
        uint64_t nSize = 0;
        std::vector<uint32_t> chain;
    };
    std::vector<CPlaced> placed;

    std::vector<uint32_t> miniFat;
    // Covers the new file only. Old mini sectors need no protection, as PlanStreams explains at
    // its cursor.
    std::vector<uint8_t> miniUsed;
    std::map<uint32_t, std::vector<uint8_t>> miniDirty;  // mini stream sector index -> bytes
    std::vector<uint32_t> miniChain;
    uint64_t nMiniSize = 0;
    std::vector<uint32_t> miniFatChain;

    std::vector<CDirEntry> dir;
    std::vector<uint8_t> dirBytes;
    std::vector<uint32_t> dirChain;

    std::vector<uint32_t> fatLocs;
    std::vector<uint32_t> difatLocs;
    std::vector<uint32_t> newFat;
    CHeader header;
    std::vector<uint8_t> headerBytes;

    bool OldUsed(uint32_t s) const { return s < pOldUsed->size() && (*pOldUsed)[s]; }
    void Grow(uint32_t nCount) {
        if (used.size() < nCount) used.resize(nCount, 0);
        if (fat.size() < nCount) fat.resize(nCount, kFreeSect);
        nExtent = std::max(nExtent, nCount);
    }
    // The lowest sector free in both files; bFull when the file cannot grow any more.
    uint32_t Allocate() {
        while (nCursor < nExtent && (used[nCursor] || OldUsed(nCursor))) ++nCursor;
        // The numbers from here on are not handed out, so the result is no sector and callers must
        // look at bFull.
        if (nCursor >= kMaxRegSect) {
            bFull = true;
            return kEndOfChain;
        }
        Grow(nCursor + 1);
        used[nCursor] = 1;
        // The sector is taken, but its FAT entry stays free until Link or Set fills it in.
        return nCursor++;
    }
    void Set(uint32_t s, uint32_t nValue) {
        Grow(s + 1);
        fat[s] = nValue;
        used[s] = 1;
    }
    // Writes a chain into the FAT: 5, 9, 10 gives fat[5] = 9, fat[9] = 10 and the end mark in
    // fat[10]. An empty chain changes nothing.
    void Link(const std::vector<uint32_t>& chain) {
        for (size_t i = 0; i < chain.size(); ++i)
            Set(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);
    }
    const uint8_t* Own(std::vector<uint8_t> bytes) {
        owned.push_back(std::move(bytes));
        return owned.back().data();
    }
    // Sectors of a chain whose bytes equal what the committed file holds at the same place
    // stay; the others move to new sectors. pOld(j) gives the old bytes, or null.
    template <class F>
    std::vector<uint32_t> PlaceChain(const uint8_t* pNew, size_t nSectors,
                                     const std::vector<uint32_t>& oldChain, F pOld) {
        std::vector<uint32_t> chain;
        for (size_t j = 0; j < nSectors && !bFull; ++j) {
            const uint8_t* pBytes = pNew + j * ss;
            const uint8_t* pWas = j < oldChain.size() ? pOld(j) : nullptr;
            // Only content is compared here. A kept sector may still get a different successor,
            // which changes the FAT and not the sector.
            if (pWas && std::equal(pBytes, pBytes + ss, pWas)) {
                chain.push_back(oldChain[j]);
                continue;
            }
            uint32_t s = Allocate();
            chain.push_back(s);
            // Only the pointer is stored, so pNew must live as long as the plan's writes.
            writes.push_back({s, pBytes});
        }
        Link(chain);
        return chain;
    }
    void LinkMini(const std::vector<uint32_t>& chain) {
        for (size_t k = 0; k < chain.size(); ++k) {
            uint32_t m = chain[k];
            // The mini FAT and the use marks grow together, so that an index valid in one is valid
            // in the other.
            if (miniFat.size() <= m) {
                miniFat.resize(m + 1, kFreeSect);
                miniUsed.resize(m + 1, 0);
            }
            miniFat[m] = k + 1 < chain.size() ? chain[k + 1] : kEndOfChain;
            miniUsed[m] = 1;
        }
    }
};

void CDocument::PlanEntries(CPlan& plan) const {
    auto& items = plan.items;
    // The list starts with the root and grows while it is walked, breadth first. That puts parents
    // before children and keeps the children of one storage together, in the order of its map.
    items.assign(1, {m_pRoot.get(), kNoStream});
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].nFirstChild = items.size();
        items[i].nChildren = items[i].pNode->children.size();
        for (const auto& [name, pChild] : items[i].pNode->children)
            items.push_back({pChild.get(), uint32_t(i)});
    }
    // Entries keep their ids where they can, so that few directory sectors change.
    const size_t nOld = m_vDir.size();
    std::vector<uint8_t> claimed(std::max<size_t>(nOld, 1), 0);
    claimed[0] = 1;
    items[0].nId = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        // Copied nodes can carry the same id. The first one in the list keeps it and the others
        // are numbered anew. Id 0 belongs to the root.
        uint32_t id = items[i].pNode->nEntryId;
        if (id != kNoStream && id != 0 && id < nOld && !claimed[id]) {
            claimed[id] = 1;
            items[i].nId = id;
        }
    }
    // New ids are given out in a second pass, after every element has had the chance to keep its
    // own. With 0, 1 and 3 kept, new elements get 2 and then 4.
    size_t nNextId = 1;
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].nId != kNoStream) continue;
        while (nNextId < claimed.size() && claimed[nNextId]) ++nNextId;
        if (nNextId == claimed.size()) claimed.push_back(0);
        claimed[nNextId] = 1;
        items[i].nId = uint32_t(nNextId);
    }
    // Unused entries at the end are dropped, then the count is rounded up to whole sectors: with 4
    // entries per sector, 5 entries become 8.
    size_t nEntries = claimed.size();
    while (nEntries > 1 && !claimed[nEntries - 1]) --nEntries;
    const size_t nEntriesPer = plan.ss / kDirEntrySize;
    plan.nEntries = CeilDiv(nEntries, nEntriesPer) * nEntriesPer;
}

// Each storage's sibling tree is kept when its children stay, edited by erases and inserts
// when the old one is a sound red-black tree, and built anew otherwise. All erases come before
// all inserts, since an id that leaves one tree may join another.
void CDocument::PlanTrees(CPlan& plan) const {
    const auto& items = plan.items;
    const size_t nOld = m_vDir.size();
    // The array must hold old and new ids at once, since the old trees are edited in place, plus
    // one slot for nil.
    const size_t nLinks = std::max(plan.nEntries, nOld) + 1;
    const uint32_t nil = plan.nil = uint32_t(nLinks - 1);
    auto& links = plan.links;
    links.assign(nLinks, CTreeLinks{nil, nil, nil, false});
    // Maps kNoStream and any number beyond the old directory to nil, so that the tree code meets
    // valid indexes only.
    auto fromOld = [&](uint32_t v) { return v < nOld ? v : nil; };
    for (size_t id = 0; id < nOld; ++id)
        links[id] = {fromOld(m_vDir[id].nLeft), fromOld(m_vDir[id].nRight), nil,
                     m_vDir[id].nColor == kRed};
    // For each id the name and the storage it has in the new tree; null or kNoStream where the id
    // is not in use.
    std::vector<const std::u16string*> newName(nLinks, nullptr);
    std::vector<uint32_t> newParent(nLinks, kNoStream);
    for (const CPlan::CItem& item : items) {
        newName[item.nId] = &item.pNode->strName;
        if (item.nParent != kNoStream) newParent[item.nId] = items[item.nParent].nId;
    }
    // The old trees are ordered by the old names. After the erases the remaining members have
    // equal old and new names, so the inserts below can go by the new names.
    auto lessOld = [&](uint32_t a, uint32_t b) {
        return CompareNames(m_vDir[a].strName, m_vDir[b].strName) < 0;
    };
    auto lessNew = [&](uint32_t a, uint32_t b) {
        return CompareNames(*newName[a], *newName[b]) < 0;
    };
    enum class Kind { Keep, Edit, Build };
    struct CJob {
        size_t nItem;
        Kind kind;
        uint32_t nRoot;
        std::vector<uint32_t> insert;
    };
    std::vector<CJob> jobs;
    std::vector<uint32_t> oldIds, memberIds, gone;
    std::vector<uint8_t> isOld(nLinks, 0);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].pNode->IsStream()) continue;
        const uint32_t sid = items[i].nId;
        // The ids that this storage's children have in the new tree.
        memberIds.clear();
        for (size_t c = 0; c < items[i].nChildren; ++c)
            memberIds.push_back(items[items[i].nFirstChild + c].nId);
        // Only the trees of storages that the committed file reached are trees at all.
        bool bHad = sid < nOld && (sid == 0 || m_vDirParent[sid] != kNoStream) &&
                    m_vDir[sid].nType != kTypeStream;
        CSiblingTree oldTree(links, lessOld, bHad ? fromOld(m_vDir[sid].nChild) : nil);
        bool bOk = oldTree.InOrder(&oldIds, nOld);
        gone.clear();
        for (uint32_t m : oldIds) {
            // An entry stays if it has the same storage and a name that compares equal. A renamed
            // or moved one leaves its tree and is inserted again where it now belongs.
            bool bStays = newParent[m] == sid && newName[m] &&
                          CompareNames(m_vDir[m].strName, *newName[m]) == 0;
            if (bStays)
                isOld[m] = 1;
            else
                gone.push_back(m);
        }
        // Nothing left and the counts agree, so nothing was added either and the links can stay
        // exactly as they were.
        if (bOk && gone.empty() && oldIds.size() == memberIds.size()) {
            jobs.push_back({i, Kind::Keep, oldTree.Root(), {}});
        } else if (bOk && oldTree.IsValid(nOld)) {
            // The directory stores no parent links, so they are filled in before the erases.
            oldTree.LinkParents();
            for (uint32_t m : gone) oldTree.Erase(m);
            CJob job{i, Kind::Edit, oldTree.Root(), {}};
            for (uint32_t m : memberIds)
                if (!isOld[m]) job.insert.push_back(m);
            jobs.push_back(std::move(job));
        } else {
            jobs.push_back({i, Kind::Build, nil, memberIds});
        }
        // Only the marks that were set are cleared, which keeps the cost in step with the tree and
        // not with the directory.
        for (uint32_t m : oldIds) isOld[m] = 0;
    }
    plan.treeRoot.assign(items.size(), nil);
    // This second pass starts after all the erases above are done, because the trees share one
    // links array and each id has a single slot in it.
    for (CJob& job : jobs) {
        CSiblingTree tree(links, lessNew, job.nRoot);
        if (job.kind == Kind::Edit) {
            for (uint32_t m : job.insert) tree.Insert(m);
        } else if (job.kind == Kind::Build) {
            tree.Build(job.insert);
        }
        plan.treeRoot[job.nItem] = tree.Root();
    }
}

// Unchanged streams stay where they are; written ones go to free sectors, or to free mini
// sectors when short, and the mini stream's sectors that change move.
StgResult CDocument::PlanStreams(CPlan& plan) {
    const uint32_t ss = plan.ss;
    plan.placed.assign(plan.items.size(), {});
    std::vector<size_t> newSmall, newLarge;
    // Streams that stay claim their sectors first. New small streams choose by miniUsed alone, so
    // a mini sector not yet claimed here would be overwritten.
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const CNode& node = *plan.items[i].pNode;
        if (!node.IsStream()) continue;
        const CStreamData& data = *node.pData;
        // Data in memory counts as written, even if its bytes equal those in the file. An empty
        // stream goes with the small ones and gets an empty chain.
        if (data.bInMemory) {
            (data.vBytes.size() < kMiniStreamCutoff ? newSmall : newLarge).push_back(i);
        } else if (data.bMini) {
            plan.LinkMini(data.vChain);
        } else {
            // A stream left in place may name only sectors of the committed file; otherwise the
            // commit ends here, before anything is written.
            for (uint32_t s : data.vChain)
                if (!plan.OldUsed(s)) return STG_E_UNKNOWN;
            plan.Link(data.vChain);
        }
    }
    for (size_t i : newLarge) {
        const std::vector<uint8_t>& bytes = plan.items[i].pNode->pData->vBytes;
        CPlan::CPlaced& p = plan.placed[i];
        p = {true, false, bytes.size(), {}};
        for (size_t off = 0; off < bytes.size(); off += ss) {
            uint32_t s = plan.Allocate();
            if (plan.bFull) return STG_E_MEDIUMFULL;
            p.chain.push_back(s);
            // Full sectors are written straight from the stream's bytes; the rest goes into a
            // zero-filled copy. With 512-byte sectors, 5000 bytes give nine direct sectors and a
            // tenth with 392 bytes and zeros.
            if (bytes.size() - off >= ss) {
                plan.writes.push_back({s, bytes.data() + off});
                continue;
            }
            std::vector<uint8_t> last(ss, 0);
            std::copy(bytes.begin() + ptrdiff_t(off), bytes.end(), last.begin());
            plan.writes.push_back({s, plan.Own(std::move(last))});
        }
        plan.Link(p.chain);
    }

    if (!newSmall.empty()) {
        // A changed mini stream sector also carries the mini sectors of other streams, so the old
        // bytes must be at hand.
        if (StgResult r = EnsureMiniStream(); r != S_OK) return r;
    }
    // Mini sectors freed since the last commit can be reused at once, unlike ordinary sectors: the
    // change is made in a copy that goes to a new sector, and the old mini stream stays as it is.
    size_t nMiniCursor = 0;
    for (size_t i : newSmall) {
        const std::vector<uint8_t>& bytes = plan.items[i].pNode->pData->vBytes;
        CPlan::CPlaced& p = plan.placed[i];
        p = {true, true, bytes.size(), {}};
        for (size_t off = 0; off < bytes.size(); off += kMiniSectorSize) {
            while (nMiniCursor < plan.miniUsed.size() && plan.miniUsed[nMiniCursor]) ++nMiniCursor;
            uint32_t m = uint32_t(nMiniCursor);
            if (plan.miniUsed.size() <= m) {
                plan.miniUsed.resize(m + 1, 0);
                plan.miniFat.resize(m + 1, kFreeSect);
            }
            plan.miniUsed[m] = 1;
            p.chain.push_back(m);
            // The mini sector's bytes go into a copy of the mini stream sector holding it.
            uint64_t nAt = uint64_t(m) * kMiniSectorSize;
            // With 64-byte mini sectors and 512-byte sectors, mini sector 20 starts at byte 1280,
            // which is byte 256 of mini stream sector 2.
            uint32_t nIdx = uint32_t(nAt / ss);
            auto [it, bNew] = plan.miniDirty.try_emplace(nIdx);
            // Only the first touch loads the old content; later mini sectors in the same sector
            // add to the copy. Beyond the old mini stream the copy starts as zeros.
            if (bNew) {
                it->second.assign(ss, 0);
                size_t nFrom = size_t(nIdx) * ss;
                if (nFrom < m_vMini.size())
                    std::copy_n(m_vMini.begin() + ptrdiff_t(nFrom),
                                std::min<size_t>(ss, m_vMini.size() - nFrom), it->second.begin());
            }
            size_t n = std::min<size_t>(kMiniSectorSize, bytes.size() - off);
            uint8_t* pTo = it->second.data() + nAt % ss;
            std::copy_n(bytes.data() + off, n, pTo);
            // Clears what an earlier stream may have left behind the new bytes in this mini
            // sector.
            std::fill(pTo + n, pTo + kMiniSectorSize, 0);
        }
        plan.LinkMini(p.chain);
    }
    // The mini stream ends with its last mini sector in use, so it shrinks when the streams at its
    // end go.
    size_t nMiniSectors = plan.miniUsed.size();
    while (nMiniSectors > 0 && !plan.miniUsed[nMiniSectors - 1]) --nMiniSectors;
    plan.nMiniSize = uint64_t(nMiniSectors) * kMiniSectorSize;
    for (size_t i = 0; i < CeilDiv(plan.nMiniSize, ss); ++i) {
        auto it = plan.miniDirty.find(uint32_t(i));
        // An untouched sector of the mini stream keeps its place; a changed one gets a new sector,
        // as the old one still belongs to the committed file.
        if (it == plan.miniDirty.end() && i < m_vMiniChain.size()) {
            plan.miniChain.push_back(m_vMiniChain[i]);
            continue;
        }
        uint32_t s = plan.Allocate();
        if (plan.bFull) return STG_E_MEDIUMFULL;
        plan.miniChain.push_back(s);
        plan.writes.push_back({s, it != plan.miniDirty.end() ? it->second.data()
                                                             : plan.Own(std::vector<uint8_t>(ss, 0))});
    }
    plan.Link(plan.miniChain);

    // The mini FAT: always at least one sector, so that readers find one.
    const size_t nMiniFatSectors = std::max<size_t>(1, CeilDiv(nMiniSectors, plan.nPer));
    plan.miniFat.resize(nMiniFatSectors * plan.nPer, kFreeSect);
    // Entries beyond the last mini sector in use are set free again, so the padding of the last
    // sector is well defined.
    std::fill(plan.miniFat.begin() + ptrdiff_t(nMiniSectors), plan.miniFat.end(), kFreeSect);
    std::vector<uint8_t> miniFatBytes(nMiniFatSectors * ss);
    for (size_t k = 0; k < plan.miniFat.size(); ++k) Put32(&miniFatBytes[4 * k], plan.miniFat[k]);
    std::vector<uint8_t> oldBytes(ss);
    const uint8_t* pNew = plan.Own(std::move(miniFatBytes));
    // The comparison rebuilds each old mini FAT sector in one shared buffer. That works because
    // PlaceChain is done with one sector before it asks for the next.
    plan.miniFatChain = plan.PlaceChain(pNew, nMiniFatSectors, m_vMiniFatChain, [&](size_t j) {
        for (uint32_t k = 0; k < plan.nPer; ++k) Put32(&oldBytes[4 * k], m_vMiniFat[j * plan.nPer + k]);
        return oldBytes.data();
    });
    return plan.bFull ? STG_E_MEDIUMFULL : S_OK;
}

StgResult CDocument::PlanDirectory(CPlan& plan) const {
    const uint32_t nil = plan.nil;
    // Runs after PlanTrees and PlanStreams, whose links and chain starts it copies into the
    // entries.
    plan.dir.assign(plan.nEntries, CDirEntry());
    for (CDirEntry& e : plan.dir) {
        e.nStart = 0;
        e.nColor = kRed;  // free entries are zeros but for their links
    }
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const CNode& node = *plan.items[i].pNode;
        CDirEntry& e = plan.dir[plan.items[i].nId];
        const CTreeLinks& l = plan.links[plan.items[i].nId];
        e.strName = node.strName;
        e.nType = node.nType;
        // The root has no siblings, so it gets no side links and is black.
        e.nColor = i == 0 || !l.bRed ? kBlack : kRed;
        e.nLeft = i == 0 || l.nLeft == nil ? kNoStream : l.nLeft;
        e.nRight = i == 0 || l.nRight == nil ? kNoStream : l.nRight;
        e.clsid = node.clsid;
        e.nStateBits = node.nStateBits;
        e.ftCreated = node.ftCreated;
        e.ftModified = node.ftModified;
        if (node.IsStream()) {
            const CPlan::CPlaced& p = plan.placed[i];
            const std::vector<uint32_t>& chain = p.bNew ? p.chain : node.pData->vChain;
            e.nSize = p.bNew ? p.nSize : node.pData->nSize;
            e.nStart = chain.empty() ? kEndOfChain : chain[0];
        } else {
            // A storage has no bytes of its own; it points at the root of its children's tree.
            e.nChild = plan.treeRoot[i] == nil ? kNoStream : plan.treeRoot[i];
        }
    }
    // The root entry doubles as the description of the mini stream.
    plan.dir[0].nStart = plan.miniChain.empty() ? kEndOfChain : plan.miniChain[0];
    plan.dir[0].nSize = plan.nMiniSize;
    plan.dirBytes.assign(plan.nEntries * kDirEntrySize, 0);
    for (size_t id = 0; id < plan.nEntries; ++id)
        plan.dir[id].Serialize(&plan.dirBytes[id * kDirEntrySize]);
    // Only directory sectors whose bytes changed move to new places; keeping ids and trees stable
    // above pays off here.
    plan.dirChain = plan.PlaceChain(plan.dirBytes.data(), plan.dirBytes.size() / plan.ss, m_vDirChain,
                                    [&](size_t j) { return &m_vDirBytes[j * plan.ss]; });
    return plan.bFull ? STG_E_MEDIUMFULL : S_OK;
}

// The FAT and the DIFAT describe every sector, themselves included: their places settle once
// nothing moves any more. A FAT or DIFAT sector whose content changes moves like any other.
StgResult CDocument::PlanFat(CPlan& plan) const {
    const uint32_t ss = plan.ss, nPer = plan.nPer, nDifatPer = nPer - 1;
    // The FAT must reach up to the extent, which itself grows as FAT sectors are added.
    auto needFat = [&] { return std::max<size_t>(1, CeilDiv(plan.nExtent, nPer)); };
    auto needDifat = [&](size_t nFat) {
        // The header has room for 109 FAT places. With 127 more per DIFAT sector, 236 FAT sectors
        // need one DIFAT sector and 237 need two.
        return nFat > kHeaderDifatCount ? CeilDiv(nFat - kHeaderDifatCount, nDifatPer) : 0;
    };
    // Entries past the end read as free, so FATs of different length can be compared.
    auto fatAt = [](const std::vector<uint32_t>& fat, size_t n) {
        return n < fat.size() ? fat[n] : kFreeSect;
    };
    auto difatEntry = [&](const std::vector<uint32_t>& fl, const std::vector<uint32_t>& dl,
                          size_t j, uint32_t k) {
        // The last slot links to the next DIFAT sector; the others hold FAT places, continuing
        // after those in the header.
        if (k == nDifatPer) return j + 1 < dl.size() ? dl[j + 1] : kEndOfChain;
        size_t n = kHeaderDifatCount + j * nDifatPer + k;
        return n < fl.size() ? fl[n] : kFreeSect;
    };
    auto& fatLocs = plan.fatLocs;
    auto& difatLocs = plan.difatLocs;
    fatLocs = m_vFatLocs;
    difatLocs = m_vDifatLocs;
    if (fatLocs.size() > needFat()) fatLocs.resize(needFat());
    if (difatLocs.size() > needDifat(fatLocs.size())) difatLocs.resize(needDifat(fatLocs.size()));
    // The old places are entered first, so that the content comparison below sees the FAT as it
    // would be if nothing moved.
    for (uint32_t s : fatLocs) plan.Set(s, kFatSect);
    for (uint32_t s : difatLocs) plan.Set(s, kDifSect);
    // Gives up the old place and takes a new one. Both changes alter the FAT and may make further
    // FAT sectors differ.
    auto move = [&](uint32_t& nLoc, uint32_t nMark) {
        plan.fat[nLoc] = kFreeSect;
        plan.used[nLoc] = 0;
        nLoc = plan.Allocate();
        if (!plan.bFull) plan.Set(nLoc, nMark);
    };
    // Repeats until a round changes nothing. Marking a moved sector can change another FAT sector,
    // which then has to move too. It comes to an end because a sector that has left its old place
    // is not looked at again.
    for (bool bChanged = true; bChanged && !plan.bFull;) {
        bChanged = false;
        while (fatLocs.size() < needFat() && !plan.bFull) {
            fatLocs.push_back(plan.Allocate());
            if (!plan.bFull) plan.Set(fatLocs.back(), kFatSect);
            bChanged = true;
        }
        while (difatLocs.size() < needDifat(fatLocs.size()) && !plan.bFull) {
            difatLocs.push_back(plan.Allocate());
            if (!plan.bFull) plan.Set(difatLocs.back(), kDifSect);
            bChanged = true;
        }
        for (size_t i = 0; i < fatLocs.size() && !plan.bFull; ++i) {
            // New and already moved sectors are written anyway, so only those still at their old
            // place need the comparison.
            if (i >= m_vFatLocs.size() || fatLocs[i] != m_vFatLocs[i]) continue;
            bool bSame = true;
            for (uint32_t k = 0; k < nPer && bSame; ++k)
                bSame = fatAt(plan.fat, i * nPer + k) == fatAt(m_vFat, i * nPer + k);
            if (bSame) continue;
            move(fatLocs[i], kFatSect);
            bChanged = true;
        }
        for (size_t j = 0; j < difatLocs.size() && !plan.bFull; ++j) {
            if (j >= m_vDifatLocs.size() || difatLocs[j] != m_vDifatLocs[j]) continue;
            bool bSame = true;
            for (uint32_t k = 0; k <= nDifatPer && bSame; ++k)
                bSame = difatEntry(fatLocs, difatLocs, j, k) ==
                        difatEntry(m_vFatLocs, m_vDifatLocs, j, k);
            if (bSame) continue;
            move(difatLocs[j], kDifSect);
            bChanged = true;
        }
    }
    if (plan.bFull) return STG_E_MEDIUMFULL;
    plan.newFat.assign(fatLocs.size() * nPer, kFreeSect);
    std::copy_n(plan.fat.begin(), std::min(plan.fat.size(), plan.newFat.size()), plan.newFat.begin());
    for (size_t i = 0; i < fatLocs.size(); ++i) {
        // A FAT sector still at its old place was found equal to the old content, so it needs no
        // write.
        if (i < m_vFatLocs.size() && fatLocs[i] == m_vFatLocs[i]) continue;
        std::vector<uint8_t> bytes(ss);
        for (uint32_t k = 0; k < nPer; ++k) Put32(&bytes[4 * k], plan.newFat[i * nPer + k]);
        plan.writes.push_back({fatLocs[i], plan.Own(std::move(bytes))});
    }
    for (size_t j = 0; j < difatLocs.size(); ++j) {
        if (j < m_vDifatLocs.size() && difatLocs[j] == m_vDifatLocs[j]) continue;
        std::vector<uint8_t> bytes(ss);
        for (uint32_t k = 0; k <= nDifatPer; ++k)
            Put32(&bytes[4 * k], difatEntry(fatLocs, difatLocs, j, k));
        plan.writes.push_back({difatLocs[j], plan.Own(std::move(bytes))});
    }

    CHeader& h = plan.header;
    // Starts from the committed header, so that fields not set here carry over.
    h = m_header;
    h.nFatSectors = uint32_t(fatLocs.size());
    h.difat.fill(kFreeSect);
    std::copy_n(fatLocs.begin(), std::min<size_t>(fatLocs.size(), kHeaderDifatCount), h.difat.begin());
    h.nDifatStart = difatLocs.empty() ? kEndOfChain : difatLocs[0];
    h.nDifatSectors = uint32_t(difatLocs.size());
    // The directory has at least the root's sector, so the chain is not empty.
    h.nDirStart = plan.dirChain[0];
    // Version 3 files keep this field at zero.
    h.nDirSectors = h.nMajorVersion == 4 ? uint32_t(plan.dirChain.size()) : 0;
    h.nMiniFatStart = plan.miniFatChain[0];
    h.nMiniFatSectors = uint32_t(plan.miniFatChain.size());
    // The count goes up with each commit, so the header bytes differ even when nothing else in
    // them does. Commit relies on that to notice another writer.
    h.nTransaction = m_vDir.empty() ? 0 : m_header.nTransaction + 1;
    plan.headerBytes.assign(kHeaderSize, 0);
    h.Serialize(plan.headerBytes.data());
    return S_OK;
}

// The file now holds the planned tree: remember it as the committed one.
void CDocument::ApplyPlan(CPlan& plan) {
    const uint32_t ss = plan.ss;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        CNode& node = *plan.items[i].pNode;
        node.nEntryId = plan.items[i].nId;
        CPlan::CPlaced& p = plan.placed[i];
        // A written stream now points at its sectors and lets go of the bytes in memory. The
        // plan's writes refer to those bytes, so this must come after WritePlan.
        if (!p.bNew) continue;
        auto pData = std::make_shared<CStreamData>();
        pData->bInMemory = false;
        pData->bMini = p.bMini;
        pData->nSize = p.nSize;
        pData->vChain = std::move(p.chain);
        node.pData = std::move(pData);
    }
    m_vDirParent.assign(plan.nEntries, kNoStream);
    for (const CPlan::CItem& item : plan.items)
        if (item.nParent != kNoStream) m_vDirParent[item.nId] = plan.items[item.nParent].nId;
    m_vDir = std::move(plan.dir);
    m_vDirBytes = std::move(plan.dirBytes);
    m_vDirChain = std::move(plan.dirChain);
    m_vMiniFat = std::move(plan.miniFat);
    m_vMiniFatChain = std::move(plan.miniFatChain);
    // The cached mini stream gets the same changes as the file, to save reading it again. If it
    // was never loaded it stays so, and a later read follows the new chain.
    if (m_bMiniLoaded) {
        m_vMini.resize(plan.miniChain.size() * size_t(ss), 0);
        for (const auto& [nIdx, bytes] : plan.miniDirty)
            if (size_t(nIdx) * ss < m_vMini.size())
                std::copy(bytes.begin(), bytes.end(), m_vMini.begin() + ptrdiff_t(nIdx) * ss);
    }
    m_vMiniChain = std::move(plan.miniChain);
    m_nMiniSize = plan.nMiniSize;
    m_vFat = std::move(plan.newFat);
    m_vFatLocs = std::move(plan.fatLocs);
    m_vDifatLocs = std::move(plan.difatLocs);
    m_header = plan.header;
    m_vHeaderBytes = std::move(plan.headerBytes);
    m_bDirty = false;

    // Free sectors at the end go; a crash before this only leaves them in the file.
    uint32_t nLast = plan.nExtent;
    while (nLast > 0 && !plan.used[nLast - 1]) --nLast;
    // The extent holds if the file cannot be shortened; a failure to do so is no error, because
    // the commit is already complete.
    m_nSectors = plan.nExtent;
    if (nLast < plan.nExtent) {
        int rc;
        while ((rc = ftruncate(m_fd, off_t(SectorOffset(nLast)))) != 0 && errno == EINTR) {
        }
        if (rc == 0) m_nSectors = nLast;
    }
    // From here on the sectors that only the old file used count as free for the next commit.
    m_vUsed = std::move(plan.used);
    m_vUsed.resize(m_nSectors, 0);
    struct stat st;
    m_nFileSize = fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : SectorOffset(m_nSectors);
}

// Writes the tree to the file. With bOnlyIfCurrent it first checks that the header on disk is
// still the one this document last read or wrote, and returns STG_E_NOTCURRENT if not.
StgResult CDocument::Commit(bool bOnlyIfCurrent) {
    if (IsClosed()) return STG_E_REVERTED;
    if (!m_bWritable) return STG_E_ACCESSDENIED;
    if (bOnlyIfCurrent && !m_vDir.empty()) {
        std::vector<uint8_t> onDisk(kHeaderSize);
        size_t nGot = 0;
        if (StgResult r = ReadAt(m_fd, 0, onDisk.data(), kHeaderSize, &nGot); r != S_OK) return r;
        if (onDisk != m_vHeaderBytes) return STG_E_NOTCURRENT;
    }
    // Comes after the check above, so that a document without changes still reports that the file
    // has changed.
    if (!m_bDirty) return S_OK;
    try {
        CPlan plan;
        plan.ss = SectorSize();
        plan.nPer = plan.ss / 4;
        plan.pOldUsed = &m_vUsed;
        // All old sectors start out free in the plan, and each planning step claims back those it
        // keeps.
        plan.Grow(m_nSectors);
        // Each step needs the results of the one before: trees use ids, the directory uses links
        // and chain starts, and the FAT uses all chains. Nothing is written before WritePlan, so a
        // failure in planning leaves the file as it was.
        PlanEntries(plan);
        PlanTrees(plan);
        if (StgResult r = PlanStreams(plan); r != S_OK) return r;
        if (StgResult r = PlanDirectory(plan); r != S_OK) return r;
        if (StgResult r = PlanFat(plan); r != S_OK) return r;
        if (StgResult r = WritePlan(plan, plan.headerBytes); r != S_OK) return r;
        ApplyPlan(plan);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Writes the planned sectors, then the header that makes them count. On a failure the committed
// header is put back where needed and the file is cut to its former size.
StgResult CDocument::WritePlan(CPlan& plan, const std::vector<uint8_t>& header) {
    struct stat st;
    // If the size cannot be found out, -1 makes undo leave the length alone.
    off_t nOldSize = fstat(m_fd, &st) == 0 ? st.st_size : -1;
    // Removes what was appended. Sectors written inside the old size can stay, as no committed
    // chain leads to them.
    auto undo = [&](StgResult r) {
        if (nOldSize >= 0) {
            while (ftruncate(m_fd, nOldSize) != 0 && errno == EINTR) {
            }
        }
        return r;
    };
    const uint32_t ss = plan.ss;
    // Sorting brings neighbouring sectors together, so that writes to 7, 8, 9 and 12 take two
    // calls. The data sectors do not depend on each other's order.
    std::sort(plan.writes.begin(), plan.writes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<iovec> iov;
    for (size_t i = 0; i < plan.writes.size();) {
        size_t n = 1;
        while (i + n < plan.writes.size() && n < IOV_MAX &&
               plan.writes[i + n].first == plan.writes[i].first + n)
            ++n;
        iov.clear();
        for (size_t k = 0; k < n; ++k)
            iov.push_back({const_cast<uint8_t*>(plan.writes[i + k].second), ss});
        uint64_t nOffset = SectorOffset(plan.writes[i].first);
        size_t nTotal = n * size_t(ss), nDone = 0;
        while (nDone < nTotal) {
            // Skip what a short write already wrote.
            size_t nSkip = nDone;
            // If 700 bytes of two 512-byte buffers were written, the first buffer is skipped and
            // the second starts at byte 188 with 324 bytes left.
            std::vector<iovec> rest;
            for (const iovec& v : iov) {
                if (nSkip >= v.iov_len) {
                    nSkip -= v.iov_len;
                    continue;
                }
                rest.push_back({static_cast<uint8_t*>(v.iov_base) + nSkip, v.iov_len - nSkip});
                nSkip = 0;
            }
            ssize_t w = pwritev(m_fd, rest.data(), int(rest.size()), off_t(nOffset + nDone));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return undo(ErrnoResult(w < 0 ? errno : ENOSPC, STG_E_WRITEFAULT));
            nDone += size_t(w);
        }
        i += n;
    }
    // The sectors must reach the disk before the header that refers to them, or a crash could
    // leave a header pointing at unwritten sectors. Without m_bSync the system chooses the order.
    if (StgResult r = m_bSync ? SyncData(m_fd) : S_OK; r != S_OK) return undo(r);
    if (StgResult r = WriteAt(m_fd, 0, header.data(), header.size()); r != S_OK) {
        // The old header goes back before undo cuts the file, since a partly written new one might
        // name sectors that are about to vanish.
        WriteAt(m_fd, 0, m_vHeaderBytes.data(), m_vHeaderBytes.size());
        return undo(r);
    }
    // The new header must be on disk before ApplyPlan shortens the file and frees the old sectors,
    // which the old header would still need.
    if (StgResult r = m_bSync ? SyncData(m_fd) : S_OK; r != S_OK) {
        WriteAt(m_fd, 0, m_vHeaderBytes.data(), m_vHeaderBytes.size());
        return undo(r);
    }
    return S_OK;
}

}  // namespace platform::cfb
