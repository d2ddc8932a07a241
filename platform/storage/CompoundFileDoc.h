#pragma once

// The open compound file: its element tree in memory, what the file on disk holds, and the
// commit that moves the one to the other. Used by the compound-file layer and its tests only.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/CompoundFileFormat.h"

namespace platform::cfb {

struct CInstance;

// A stream's bytes: in memory once written, otherwise where the committed file keeps them.
// Shared between copies of a tree (transacted storages) and copied before it is changed.
struct CStreamData {
    bool bInMemory = true;
    std::vector<uint8_t> vBytes;
    uint64_t nSize = 0;
    bool bMini = false;
    std::vector<uint32_t> vChain;  // sectors, or mini sectors

    uint64_t Size() const { return bInMemory ? vBytes.size() : nSize; }
};

struct CNode {
    std::u16string strName;
    uint8_t nType = kTypeStream;
    Clsid clsid{};
    uint32_t nStateBits = 0;
    uint64_t ftCreated = 0;
    uint64_t ftModified = 0;
    uint32_t nEntryId = kNoStream;  // its entry in the committed directory, kept when possible
    std::map<std::u16string, std::shared_ptr<CNode>, CNameLess> children;
    std::shared_ptr<CStreamData> pData;  // streams only
    std::weak_ptr<CInstance> pOpenBy;    // the object that has this element open

    CNode() = default;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;
    ~CNode();
    bool IsStream() const { return nType == kTypeStream; }
};

std::shared_ptr<CNode> NewStorageNode(std::u16string strName, uint64_t ftNow);
std::shared_ptr<CNode> NewStreamNode(std::u16string strName);
// A copy of a whole tree that shares the stream bytes and has nothing open.
std::shared_ptr<CNode> CopyTree(const CNode& source);
// Gives target the content of source (children, class, state bits, times, bytes); target keeps
// its name, its entry and whoever has it open.
void AssignTree(CNode& target, const CNode& source);

// The file's time now, in 100-nanosecond units since 1601.
uint64_t FileTimeNow();

class CDocument {
public:
    CDocument(int fd, bool bWritable);
    // A read-only document over bytes in memory, which outlive it.
    explicit CDocument(std::span<const uint8_t> memory);
    ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Reads the whole structure and checks every chain and the directory tree.
    StgResult Load();
    // Writes an empty file with 512- or 4096-byte sectors (shift 9 or 12).
    StgResult InitEmpty(uint16_t nSectorShift);

    std::shared_ptr<CNode> Root() const { return m_pRoot; }
    bool IsWritable() const { return m_bWritable; }
    bool IsClosed() const { return m_fd < 0 && !m_bMemoryOpen; }
    void MarkDirty() { m_bDirty = true; }
    bool IsDirty() const { return m_bDirty; }
    // Without syncs a commit is still all or nothing for readers, but a crash of the machine may
    // lose it: only for files thrown away at exit.
    void SetSyncs(bool bSync) { m_bSync = bSync; }
    bool Syncs() const { return m_bSync; }

    StgResult ReadStream(const CStreamData& data, uint64_t nPos, void* pBuf, uint32_t nCount,
                         uint32_t* pnRead);
    // The node's bytes, in memory and its own, ready to be changed.
    StgResult MutableData(CNode& node, CStreamData** ppData);
    // Writes the tree to the file if it changed: new sectors first, then the one header write.
    StgResult Commit(bool bOnlyIfCurrent);
    // Closes the file (releasing its lock); later calls on the document fail.
    void Close();
    uint64_t MaxStreamSize() const;

    std::mutex m_mutex;  // one call at a time on the file and everything opened from it

private:
    struct CPlan;
    StgResult ReadSectorRun(uint32_t nSector, uint32_t nWithin, void* pBuf, size_t nLen);
    StgResult WalkChain(uint32_t nStart, uint64_t nMinLength, std::vector<uint8_t>& used,
                        std::vector<uint32_t>* pChain) const;
    StgResult LoadTree(const std::vector<CDirEntry>& entries);
    StgResult EnsureMiniStream();
    void PlanEntries(CPlan& plan) const;
    void PlanTrees(CPlan& plan) const;
    StgResult PlanStreams(CPlan& plan);
    StgResult PlanDirectory(CPlan& plan) const;
    StgResult PlanFat(CPlan& plan) const;
    StgResult WritePlan(CPlan& plan, const std::vector<uint8_t>& header);
    void ApplyPlan(CPlan& plan);
    uint32_t SectorSize() const { return 1u << m_header.nSectorShift; }
    uint64_t SectorOffset(uint32_t nSector) const {
        return (uint64_t(nSector) + 1) << m_header.nSectorShift;
    }

    // Reads up to nLen bytes from the file or the memory; *pnGot is short only at the end.
    StgResult ReadBytes(uint64_t nOffset, void* pBuf, size_t nLen, size_t* pnGot) const;

    int m_fd;
    bool m_bWritable;
    std::span<const uint8_t> m_memory;
    bool m_bMemoryOpen = false;
    bool m_bDirty = false;
    bool m_bSync = true;
    std::shared_ptr<CNode> m_pRoot;

    // What the file holds since the last load or commit.
    CHeader m_header;
    std::vector<uint8_t> m_vHeaderBytes;
    uint64_t m_nFileSize = 0;
    uint32_t m_nSectors = 0;           // sectors in the file after the header
    std::vector<uint8_t> m_vUsed;      // sectors that the file's structures use
    std::vector<uint32_t> m_vFat;
    std::vector<uint32_t> m_vFatLocs;  // where the FAT sectors lie
    std::vector<uint32_t> m_vDifatLocs;
    std::vector<uint32_t> m_vDirChain;
    std::vector<uint8_t> m_vDirBytes;
    std::vector<CDirEntry> m_vDir;
    std::vector<uint32_t> m_vDirParent;  // storage holding each entry, kNoStream if none
    std::vector<uint32_t> m_vMiniFatChain;
    std::vector<uint32_t> m_vMiniFat;
    std::vector<uint32_t> m_vMiniChain;  // the mini stream's sectors
    uint64_t m_nMiniSize = 0;            // the mini stream's size (the root entry's)
    bool m_bMiniLoaded = false;
    std::vector<uint8_t> m_vMini;  // the mini stream, read on first use
};

}  // namespace platform::cfb
