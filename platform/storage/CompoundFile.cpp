/*
 * Implements storage and stream handles as views on an in-memory tree of nodes that one document
 * object loads from and commits to a file. Each handle owns an instance that points to its node,
 * its parent's instance and the shared document. Calls on a handle lock the document's mutex,
 * check that no ancestor was released, destroyed or reverted, and then work on the node. Direct
 * changes mark the document dirty for its next commit, while a transacted storage edits a private
 * copy that its own commit hands to the tree above. Opening or creating a file must lock it before
 * loading or replacing its contents, and releasing the root ends the use of all handles below it.
 */
#include "platform/storage/CompoundFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>

#include "platform/storage/CompoundFileDoc.h"
#include "platform/files/ScratchFolder.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace cfb {

// One open storage or stream. Its node lies in the tree it works on: the file's own tree, or
// for a transacted storage (and what is opened through it) a private copy of its base node.
struct CInstance {
    std::shared_ptr<CDocument> pDoc;
    // Owning the parent keeps the whole chain of ancestors in memory after their handles are gone,
    // so CheckAlive can still read their flags and pTxn, a plain pointer into that chain, stays
    // valid.
    std::shared_ptr<CInstance> pParent;
    uint32_t nParentGen = 0;  // the parent's generation when this was opened
    uint32_t nGen = 0;        // a revert starts a new one and so invalidates the children
    std::shared_ptr<CNode> pNode;
    std::shared_ptr<CNode> pBase;  // transacted: the node in the parent's tree
    CInstance* pTxn = nullptr;     // the nearest transacted storage at or above, none: the file
    uint32_t nMode = 0;
    bool bRoot = false;
    bool bStream = false;
    bool bTransacted = false;
    bool bReleased = false;
    // Set when DestroyElement removes the element under an open handle. Revert does not set it; it
    // raises nGen, which leaves the reverted storage itself usable.
    bool bReverted = false;
    bool bDeleteOnRelease = false;
    // The seek pointer may lie beyond the end of the stream, after a Seek or after SetSize has
    // shortened the data.
    uint64_t nPos = 0;
    std::string strPath;
};

}  // namespace cfb

using cfb::CDocument;
using cfb::CInstance;
using cfb::CNode;

// CStorage has a private constructor and names this struct as its friend, which lets the free
// functions that open files make root handles.
struct CStorageFactory {
    static std::unique_ptr<CStorage> Make(std::shared_ptr<CInstance> pInst) {
        return std::unique_ptr<CStorage>(new CStorage(std::move(pInst)));
    }
};

namespace {

constexpr uint32_t kAccessMask = 0x3;
// The share mode is a number held in these bits, not a set of flags: 0x30 is one mode of its own,
// not 0x10 and 0x20 together. It has to be masked out and compared as a whole.
constexpr uint32_t kShareMask = 0x70;
constexpr uint32_t kKnownFlags = kAccessMask | kShareMask | STGM_TRANSACTED | STGM_SIMPLE |
                                 STGM_PRIORITY | STGM_DELETEONRELEASE | STGM_NOSCRATCH |
                                 STGM_CREATE | STGM_CONVERT | STGM_NOSNAPSHOT | STGM_DIRECT_SWMR;

// The access mode is a number too, and reading is 0, so it cannot be tested as a bit. Each test
// excludes the one value that forbids the access: 2 (read and write) passes both, 0 passes this
// one, 1 passes CanWrite.
bool CanRead(uint32_t nMode) { return (nMode & kAccessMask) != STGM_WRITE; }
bool CanWrite(uint32_t nMode) { return (nMode & kAccessMask) != STGM_READ; }

StgResult CheckModeBits(uint32_t nMode) {
    if (nMode & ~kKnownFlags) return STG_E_INVALIDFLAG;
    if ((nMode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
    // The share values run from 0 to 0x40 in steps of 0x10, so this refuses 0x50, 0x60 and 0x70,
    // which fit the mask but name no mode.
    if ((nMode & kShareMask) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
    if ((nMode & STGM_CREATE) && (nMode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
    return S_OK;
}

// Elements inside a file are opened exclusively, and streams are never transacted.
StgResult CheckElementMode(uint32_t nMode, bool bCreate, bool bStorage) {
    if (StgResult r = CheckModeBits(nMode); r != S_OK) return r;
    // Asking to create is a contradiction when an existing element is to be opened. For a new
    // element the flag means that one of the same name may be replaced.
    if (!bCreate && (nMode & STGM_CREATE)) return STG_E_INVALIDFLAG;
    if ((nMode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFUNCTION;
    if (nMode & (STGM_DELETEONRELEASE | STGM_CONVERT | STGM_PRIORITY | STGM_SIMPLE))
        return STG_E_INVALIDFUNCTION;
    if (!bStorage && (nMode & STGM_TRANSACTED)) return STG_E_INVALIDFUNCTION;
    return S_OK;
}

// Walks from the instance up to the root, so a handle dies with any of its ancestors and nobody
// has to keep a list of children. For example, a stream opened at generation 0 of its storage
// fails here once a Revert has raised that storage to 1.
StgResult CheckAlive(const CInstance& inst) {
    if (inst.pDoc->IsClosed()) return STG_E_REVERTED;
    for (const CInstance* p = &inst; p; p = p->pParent.get()) {
        if (p->bReleased || p->bReverted) return STG_E_REVERTED;
        if (p->pParent && p->nParentGen != p->pParent->nGen) return STG_E_REVERTED;
    }
    return S_OK;
}

// An instance that still exists but is no longer alive does not count as an opener. An element
// whose parent handle was released can therefore be opened again while the stale child handle is
// still held.
bool IsOpen(const CNode& node) {
    std::shared_ptr<CInstance> p = node.pOpenBy.lock();
    return p && CheckAlive(*p) == S_OK;
}

// Changes made outside any transacted storage belong to the file's next commit.
void MarkChanged(CInstance& inst) {
    // Below a transacted storage the change is in a private copy, so the file has nothing new to
    // write until that storage commits.
    if (!inst.pTxn) inst.pDoc->MarkDirty();
}

// The name is checked in its UTF-16 form, which is the form the tree is keyed by.
StgResult ToElementName(std::string_view strName, std::u16string* pName) {
    *pName = AnsiToUtf16(strName);
    return cfb::CheckElementName(*pName);
}

// Runs one call under the file's lock; the platform reports a lack of memory as a code.
template <class F>
StgResult Guarded(const std::shared_ptr<CInstance>& pInst, F&& f) {
    if (!pInst) return STG_E_INVALIDHANDLE;
    // This copy keeps the document, and the mutex in it, alive until the lock is dropped: locals
    // are destroyed in reverse order, the lock first.
    std::shared_ptr<CDocument> pDoc = pInst->pDoc;
    std::lock_guard<std::mutex> lock(pDoc->m_mutex);
    try {
        // The check has to follow the lock, because another thread may release or revert an
        // ancestor until then.
        if (StgResult r = CheckAlive(*pInst); r != S_OK) return r;
        return f(*pInst);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// The mode stays 0, as a listing needs it; the Stat methods fill it in from their instance
// afterwards.
CStatStg StatOf(const CNode& node) {
    CStatStg st;
    st.strName = Utf16ToAnsi(node.strName);
    st.nType = node.IsStream() ? STGTY_STREAM : STGTY_STORAGE;
    st.nSize = node.IsStream() ? node.pData->Size() : 0;
    st.ftCreated = node.ftCreated;
    st.ftModified = node.ftModified;
    st.clsid = node.clsid;
    st.nStateBits = node.nStateBits;
    return st;
}

// Commits whatever the instance's scope holds: the file when no transacted storage lies above.
StgResult CommitScope(CInstance& inst, uint32_t nFlags) {
    // Inside a transacted storage, a commit of a direct storage or stream succeeds without doing
    // anything. So does one on a document opened for reading.
    if (inst.pTxn || !inst.pDoc->IsWritable()) return S_OK;
    return inst.pDoc->Commit((nFlags & STGC_ONLYIFCURRENT) != 0);
}

// Ends the life of an instance; the caller must hold the document's mutex. A transacted storage
// that was not committed loses its changes here, since its private tree is simply dropped.
void Release(CInstance& inst) {
    // A dead instance must not touch the tree or commit: its node may have been destroyed or
    // belong to a tree that a revert replaced.
    if (CheckAlive(inst) == S_OK) {
        if (inst.bRoot && !inst.bTransacted && inst.pDoc->IsWritable())
            inst.pDoc->Commit(false);  // a direct-mode file keeps what was written to it
        // The open mark sits on the node in the parent's tree, where OpenChild put it. For a
        // transacted child that is the base node, not the private copy. A root carries no mark, so
        // the comparison below fails for it and nothing is cleared.
        CNode& marked = inst.bTransacted && !inst.bRoot ? *inst.pBase : *inst.pNode;
        if (marked.pOpenBy.lock().get() == &inst) marked.pOpenBy.reset();
    }
    inst.bReleased = true;
    if (inst.bRoot) {
        // Closing comes after the commit, which still needs the file, and before the file is
        // deleted. It also makes CheckAlive fail for handles that are still held on elements of
        // this file.
        inst.pDoc->Close();
        if (inst.bDeleteOnRelease) unlink(inst.strPath.c_str());
    }
}

StgResult OpenErrno(int nErr, const std::string& strPath) {
    switch (nErr) {
        // The system gives the same error for a missing file and a missing folder, so the folder
        // is looked up to tell them apart. For "a/b.dat" without a folder "a" the result is
        // STG_E_PATHNOTFOUND; for a bare "b.dat" the parent is empty and it is STG_E_FILENOTFOUND.
        case ENOENT: {
            std::error_code ec;
            std::filesystem::path parent = std::filesystem::path(strPath).parent_path();
            if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
                return STG_E_PATHNOTFOUND;
            return STG_E_FILENOTFOUND;
        }
        case ENOTDIR:
        case ENAMETOOLONG: return STG_E_PATHNOTFOUND;
        case EEXIST: return STG_E_FILEALREADYEXISTS;
        case EROFS: return STG_E_DISKISWRITEPROTECTED;
        case EMFILE:
        case ENFILE: return STG_E_TOOMANYOPENFILES;
        case ENOSPC:
        case EDQUOT: return STG_E_MEDIUMFULL;
        case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
        default: return STG_E_ACCESSDENIED;
    }
}

// The lock lives on the file itself, which commits never replace, and lasts while it is open.
// Writers and exclusive readers take it alone; readers that let others read share it.
StgResult LockFile(int fd, uint32_t nMode) {
    uint32_t nShare = nMode & kShareMask;
    // Reading with STGM_SHARE_DENY_WRITE, STGM_SHARE_DENY_NONE or no share mode at all takes the
    // shared lock. A writer locks alone whatever share mode it asks for.
    bool bAlone = CanWrite(nMode) || nShare == STGM_SHARE_EXCLUSIVE || nShare == STGM_SHARE_DENY_READ;
    // LOCK_NB makes a conflict return at once instead of waiting for the other user; only an
    // interrupted call is tried again.
    while (flock(fd, (bAlone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return STG_E_LOCKVIOLATION;
        return STG_E_SHAREREQUIRED;
    }
    return S_OK;
}

// Opening a folder for reading succeeds, and so may opening a device or a FIFO, so the type is
// checked on the descriptor before anything is read.
StgResult CheckRegularFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return STG_E_READFAULT;
    return S_ISREG(st.st_mode) ? S_OK : STG_E_ACCESSDENIED;
}

std::shared_ptr<CInstance> NewRootInstance(std::shared_ptr<CDocument> pDoc, uint32_t nMode,
                                           const std::string& strPath) {
    auto pInst = std::make_shared<CInstance>();
    pInst->pDoc = std::move(pDoc);
    pInst->bRoot = true;
    // The creation flags describe the opening call and not the handle, so Stat does not report
    // them.
    pInst->nMode = nMode & ~(STGM_CREATE | STGM_CONVERT);
    pInst->strPath = strPath;
    pInst->bTransacted = (nMode & STGM_TRANSACTED) != 0;
    pInst->bDeleteOnRelease = (nMode & STGM_DELETEONRELEASE) != 0;
    // A transacted root works on a copy from the start and keeps the document's own tree as its
    // base. Being its own pTxn stops its changes, and those of direct children, from marking the
    // file dirty before it commits.
    if (pInst->bTransacted) {
        pInst->pBase = pInst->pDoc->Root();
        pInst->pNode = cfb::CopyTree(*pInst->pBase);
        pInst->pTxn = pInst.get();
    } else {
        pInst->pNode = pInst->pDoc->Root();
    }
    return pInst;
}

// Makes a new file's folder entry durable, which syncing the file alone does not promise. It is a
// best effort: failures are not reported. A path without a folder part uses the current folder.
void SyncFolder(const std::string& strPath) {
    std::filesystem::path parent = std::filesystem::path(strPath).parent_path();
    int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Streams

CStream::CStream(std::shared_ptr<CInstance> pInst) : m_pInst(std::move(pInst)) {}

// Takes the lock itself, since Guarded would refuse a dead instance that still has to be released.
// The local pointer to the document keeps the mutex valid while the last reference to the instance
// goes.
CStream::~CStream() {
    std::shared_ptr<CDocument> pDoc = m_pInst->pDoc;
    std::lock_guard<std::mutex> lock(pDoc->m_mutex);
    Release(*m_pInst);
    m_pInst.reset();
}

StgResult CStream::Read(void* pBuf, uint32_t nCount, uint32_t* pnRead) {
    if (pnRead) *pnRead = 0;
    return Guarded(m_pInst, [&](CInstance& inst) {
        if (!CanRead(inst.nMode)) return STG_E_ACCESSDENIED;
        uint32_t nRead = 0;
        StgResult r = inst.pDoc->ReadStream(*inst.pNode->pData, inst.nPos, pBuf, nCount, &nRead);
        // The pointer moves by what was actually read, also when the read reports an error, so the
        // position and the reported count agree.
        inst.nPos += nRead;
        if (pnRead) *pnRead = nRead;
        return r;
    });
}

StgResult CStream::Write(const void* pBuf, uint32_t nCount, uint32_t* pnWritten) {
    if (pnWritten) *pnWritten = 0;
    return Guarded(m_pInst, [&](CInstance& inst) {
        if (!CanWrite(inst.nMode)) return STG_E_ACCESSDENIED;
        if (nCount == 0) return S_OK;
        // Checked before the data grows. Seek keeps the position within INT64_MAX, so adding a
        // 32-bit count cannot wrap around in 64 unsigned bits.
        if (inst.nPos + nCount > inst.pDoc->MaxStreamSize()) return STG_E_MEDIUMFULL;
        cfb::CStreamData* pData = nullptr;
        if (StgResult r = inst.pDoc->MutableData(*inst.pNode, &pData); r != S_OK) return r;
        uint64_t nEnd = inst.nPos + nCount;
        // Grows the data but never shortens it. With 10 bytes stored and the pointer at 15,
        // writing 4 bytes gives an end of 19: bytes 10 to 14 become zero and 15 to 18 take the new
        // data.
        if (pData->vBytes.size() < nEnd) pData->vBytes.resize(size_t(nEnd), 0);
        const uint8_t* pFrom = static_cast<const uint8_t*>(pBuf);
        std::copy(pFrom, pFrom + nCount, pData->vBytes.begin() + ptrdiff_t(inst.nPos));
        // Position and count change only after everything that can fail, so a failed write leaves
        // the pointer where it was and reports 0 bytes.
        inst.nPos = nEnd;
        MarkChanged(inst);
        if (pnWritten) *pnWritten = nCount;
        return S_OK;
    });
}

StgResult CStream::Seek(int64_t nMove, uint32_t nOrigin, uint64_t* pnNewPos) {
    return Guarded(m_pInst, [&](CInstance& inst) {
        int64_t nBase = 0;
        if (nOrigin == STREAM_SEEK_CUR)
            nBase = int64_t(inst.nPos);
        else if (nOrigin == STREAM_SEEK_END)
            nBase = int64_t(inst.pNode->pData->Size());
        else if (nOrigin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        // The second test subtracts instead of adding, because a signed sum beyond INT64_MAX would
        // be undefined. From position 10 a move of -10 gives 0, while -11 is refused and leaves
        // the pointer unchanged. There is no upper limit at the end of the stream.
        if ((nMove < 0 && nBase + nMove < 0) || (nMove > 0 && nBase > INT64_MAX - nMove))
            return STG_E_INVALIDFUNCTION;
        inst.nPos = uint64_t(nBase + nMove);
        if (pnNewPos) *pnNewPos = inst.nPos;
        return S_OK;
    });
}

// Bytes gained are zero. The seek pointer does not move, so after shortening it can lie beyond the
// end, and the next write then fills the gap. An unchanged size returns early and leaves the
// document's dirty state alone.
StgResult CStream::SetSize(uint64_t nSize) {
    return Guarded(m_pInst, [&](CInstance& inst) {
        if (!CanWrite(inst.nMode)) return STG_E_ACCESSDENIED;
        if (nSize > inst.pDoc->MaxStreamSize()) return STG_E_MEDIUMFULL;
        if (nSize == inst.pNode->pData->Size()) return S_OK;
        cfb::CStreamData* pData = nullptr;
        if (StgResult r = inst.pDoc->MutableData(*inst.pNode, &pData); r != S_OK) return r;
        pData->vBytes.resize(size_t(nSize), 0);
        MarkChanged(inst);
        return S_OK;
    });
}

StgResult CStream::Commit(uint32_t nFlags) {
    return Guarded(m_pInst, [&](CInstance& inst) { return CommitScope(inst, nFlags); });
}

// Streams are never transacted, so there is nothing of their own to undo; a dead handle still gets
// its error.
StgResult CStream::Revert() {
    return Guarded(m_pInst, [](CInstance&) { return S_OK; });
}

StgResult CStream::Stat(CStatStg* pStat) {
    return Guarded(m_pInst, [&](CInstance& inst) {
        *pStat = StatOf(*inst.pNode);
        pStat->nMode = inst.nMode;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Storages

CStorage::CStorage(std::shared_ptr<CInstance> pInst) : m_pInst(std::move(pInst)) {}

CStorage::~CStorage() {
    std::shared_ptr<CDocument> pDoc = m_pInst->pDoc;
    std::lock_guard<std::mutex> lock(pDoc->m_mutex);
    Release(*m_pInst);
    m_pInst.reset();
}

namespace {

// Opens or creates a child element of the storage inst and makes its instance.
StgResult OpenChild(const std::shared_ptr<CInstance>& pSelf, std::string_view strName,
                    uint32_t nMode, bool bStream, bool bCreate, std::shared_ptr<CInstance>* ppOut) {
    CInstance& self = *pSelf;
    if (StgResult r = CheckElementMode(nMode, bCreate, !bStream); r != S_OK) return r;
    std::u16string name;
    if (StgResult r = ToElementName(strName, &name); r != S_OK) return r;
    // Creating changes the parent's list of children, so it needs a writable parent even when the
    // new element is to be opened for reading.
    if ((bCreate || CanWrite(nMode)) && !CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
    // A child may not gain an access its parent lacks: under a parent opened with STGM_WRITE, a
    // child asked for with STGM_READWRITE is refused.
    if (CanRead(nMode) && !CanRead(self.nMode)) return STG_E_ACCESSDENIED;
    auto& children = self.pNode->children;
    auto it = children.find(name);
    std::shared_ptr<CNode> pNode;
    if (!bCreate) {
        // An element of the other kind counts as missing, so opening a storage as a stream gives
        // STG_E_FILENOTFOUND.
        if (it == children.end() || it->second->IsStream() != bStream) return STG_E_FILENOTFOUND;
        if (IsOpen(*it->second)) return STG_E_ACCESSDENIED;
        pNode = it->second;
    } else {
        if (it != children.end()) {
            if (!(nMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            // Tested before the old element is removed, so one in use stays in place. Replacing
            // does not look at the kind: a stream may take the place of a storage, which goes with
            // all it holds.
            if (IsOpen(*it->second)) return STG_E_ACCESSDENIED;
            children.erase(it);
        }
        uint64_t ftNow = cfb::FileTimeNow();
        pNode = bStream ? cfb::NewStreamNode(name) : cfb::NewStorageNode(name, ftNow);
        children.emplace(name, pNode);
        // The modification time is kept up for inner storages but left alone for the root; the
        // other methods that change the children do the same.
        if (!self.bRoot) self.pNode->ftModified = ftNow;
        MarkChanged(self);
    }
    auto pInst = std::make_shared<CInstance>();
    pInst->pDoc = self.pDoc;
    pInst->pParent = pSelf;
    pInst->nParentGen = self.nGen;
    pInst->nMode = nMode & ~STGM_CREATE;
    pInst->bStream = bStream;
    pInst->bTransacted = (nMode & STGM_TRANSACTED) != 0;
    // A transacted child gets its own copy and becomes the scope for whatever is opened through
    // it. A direct child works on the parent's node itself and inherits the parent's scope, which
    // is null when changes go straight to the file's tree.
    if (pInst->bTransacted) {
        pInst->pBase = pNode;
        pInst->pNode = cfb::CopyTree(*pNode);
        pInst->pTxn = pInst.get();
    } else {
        pInst->pNode = pNode;
        pInst->pTxn = self.pTxn;
    }
    // The mark goes on the node in the parent's tree, where the next OpenChild or RenameElement
    // looks for it. It is a weak pointer, so the node does not keep the instance alive.
    pNode->pOpenBy = pInst;
    *ppOut = std::move(pInst);
    return S_OK;
}

}  // namespace

StgResult CStorage::CreateStream(std::string_view strName, uint32_t nMode,
                                 std::unique_ptr<CStream>* ppStream) {
    // Must happen outside Guarded: a stream already held here locks its document in its
    // destructor, and if that is the same document, the mutex would be locked twice by one thread.
    // It also leaves the pointer null on failure.
    ppStream->reset();
    std::shared_ptr<CInstance> pChild;
    StgResult r = Guarded(m_pInst, [&](CInstance&) {
        return OpenChild(m_pInst, strName, nMode, true, true, &pChild);
    });
    if (r == S_OK) *ppStream = std::unique_ptr<CStream>(new CStream(std::move(pChild)));
    return r;
}

StgResult CStorage::OpenStream(std::string_view strName, uint32_t nMode,
                               std::unique_ptr<CStream>* ppStream) {
    ppStream->reset();
    std::shared_ptr<CInstance> pChild;
    StgResult r = Guarded(m_pInst, [&](CInstance&) {
        return OpenChild(m_pInst, strName, nMode, true, false, &pChild);
    });
    if (r == S_OK) *ppStream = std::unique_ptr<CStream>(new CStream(std::move(pChild)));
    return r;
}

StgResult CStorage::CreateStorage(std::string_view strName, uint32_t nMode,
                                  std::unique_ptr<CStorage>* ppStorage) {
    ppStorage->reset();
    std::shared_ptr<CInstance> pChild;
    StgResult r = Guarded(m_pInst, [&](CInstance&) {
        return OpenChild(m_pInst, strName, nMode, false, true, &pChild);
    });
    if (r == S_OK) *ppStorage = CStorageFactory::Make(std::move(pChild));
    return r;
}

StgResult CStorage::OpenStorage(std::string_view strName, uint32_t nMode,
                                std::unique_ptr<CStorage>* ppStorage) {
    // As in CreateStream, the old handle is released before the lock is taken.
    ppStorage->reset();
    std::shared_ptr<CInstance> pChild;
    StgResult r = Guarded(m_pInst, [&](CInstance&) {
        return OpenChild(m_pInst, strName, nMode, false, false, &pChild);
    });
    if (r == S_OK) *ppStorage = CStorageFactory::Make(std::move(pChild));
    return r;
}

StgResult CStorage::DestroyElement(std::string_view strName) {
    return Guarded(m_pInst, [&](CInstance& self) {
        std::u16string name;
        if (StgResult r = ToElementName(strName, &name); r != S_OK) return r;
        if (!CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
        auto it = self.pNode->children.find(name);
        if (it == self.pNode->children.end()) return STG_E_FILENOTFOUND;
        // Being open does not protect an element here, unlike in RenameElement. Marking its
        // instance is enough for everything opened below it too, since CheckAlive passes through
        // it on the way up.
        if (std::shared_ptr<CInstance> pOpen = it->second->pOpenBy.lock()) pOpen->bReverted = true;
        self.pNode->children.erase(it);
        if (!self.bRoot) self.pNode->ftModified = cfb::FileTimeNow();
        MarkChanged(self);
        return S_OK;
    });
}

StgResult CStorage::RenameElement(std::string_view strOld, std::string_view strNew) {
    return Guarded(m_pInst, [&](CInstance& self) {
        std::u16string oldName, newName;
        if (StgResult r = ToElementName(strOld, &oldName); r != S_OK) return r;
        if (StgResult r = ToElementName(strNew, &newName); r != S_OK) return r;
        if (!CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
        auto& children = self.pNode->children;
        auto it = children.find(oldName);
        if (it == children.end()) return STG_E_FILENOTFOUND;
        auto itNew = children.find(newName);
        // Both lookups can find the same element, for instance when the two names are equal; that
        // is no conflict.
        if (itNew != children.end() && itNew != it) return STG_E_FILEALREADYEXISTS;
        if (IsOpen(*it->second)) return STG_E_ACCESSDENIED;
        // The children are keyed by name, so the node has to be taken out and put in again. This
        // pointer keeps it, and all below it, alive in between.
        std::shared_ptr<CNode> pNode = it->second;
        children.erase(it);
        pNode->strName = newName;
        children.emplace(newName, pNode);
        if (!self.bRoot) self.pNode->ftModified = cfb::FileTimeNow();
        MarkChanged(self);
        return S_OK;
    });
}

StgResult CStorage::EnumElements(std::vector<CStatStg>* pElements) {
    pElements->clear();
    return Guarded(m_pInst, [&](CInstance& self) {
        for (const auto& [name, pChild] : self.pNode->children) pElements->push_back(StatOf(*pChild));
        return S_OK;
    });
}

StgResult CStorage::Stat(CStatStg* pStat) {
    return Guarded(m_pInst, [&](CInstance& self) {
        *pStat = StatOf(*self.pNode);
        if (self.bRoot) pStat->strName = Utf8ToAnsi(self.strPath);
        pStat->nMode = self.nMode;
        return S_OK;
    });
}

StgResult CStorage::Commit(uint32_t nFlags) {
    return Guarded(m_pInst, [&](CInstance& self) {
        // A direct storage has no tree of its own to hand up, so its commit is that of the file
        // or, inside a transaction, does nothing.
        if (!self.bTransacted) return CommitScope(self, nFlags);
        if (!CanWrite(self.nMode)) return S_OK;
        // A transacted storage hands its tree to its parent, which a direct parent then commits.
        cfb::AssignTree(*self.pBase, *self.pNode);
        // The root's base is the document's own tree, so the file is written right away.
        if (self.bRoot) {
            self.pDoc->MarkDirty();
            return self.pDoc->Commit((nFlags & STGC_ONLYIFCURRENT) != 0);
        }
        CInstance& parent = *self.pParent;
        // Both calls act on the parent's scope. If storage B is transacted inside transacted A,
        // committing B changes A's private tree and stops there; the file sees it when A commits.
        // With no transaction above, the file is committed now.
        MarkChanged(parent);
        return CommitScope(parent, nFlags);
    });
}

StgResult CStorage::Revert() {
    return Guarded(m_pInst, [&](CInstance& self) {
        if (!self.bTransacted) return S_OK;
        // Starts again from the base, which holds the state of the last commit or, without one, of
        // the opening. Handles opened through this storage still point into the discarded tree, so
        // the generation has to change with it.
        self.pNode = cfb::CopyTree(*self.pBase);
        ++self.nGen;
        return S_OK;
    });
}

StgResult CStorage::SetClass(const Clsid& clsid) {
    return Guarded(m_pInst, [&](CInstance& self) {
        if (!CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
        self.pNode->clsid = clsid;
        MarkChanged(self);
        return S_OK;
    });
}

StgResult CStorage::SetStateBits(uint32_t nBits, uint32_t nMask) {
    return Guarded(m_pInst, [&](CInstance& self) {
        if (!CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
        // Only bits set in the mask change. With a state of 0x0C, bits 0x03 and mask 0x05, 0x08 is
        // kept and 0x01 is set, which gives 0x09.
        self.pNode->nStateBits = (self.pNode->nStateBits & ~nMask) | (nBits & nMask);
        MarkChanged(self);
        return S_OK;
    });
}

StgResult CStorage::SetElementTimes(std::string_view strName, uint64_t ftCreated,
                                    uint64_t ftAccessed, uint64_t ftModified) {
    (void)ftAccessed;  // the file keeps no access time
    return Guarded(m_pInst, [&](CInstance& self) {
        if (!CanWrite(self.nMode)) return STG_E_ACCESSDENIED;
        CNode* pNode = self.pNode.get();
        // An empty name means the storage itself rather than one of its elements.
        if (!strName.empty()) {
            std::u16string name;
            if (StgResult r = ToElementName(strName, &name); r != S_OK) return r;
            auto it = self.pNode->children.find(name);
            if (it == self.pNode->children.end()) return STG_E_FILENOTFOUND;
            pNode = it->second.get();
        }
        if (ftCreated) pNode->ftCreated = ftCreated;
        if (ftModified) pNode->ftModified = ftModified;
        MarkChanged(self);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Files

namespace CompoundFile {

StgResult Open(const std::string& strPath, uint32_t nMode, std::unique_ptr<CStorage>* ppRoot) {
    ppRoot->reset();
    if (StgResult r = CheckModeBits(nMode); r != S_OK) return r;
    // These flags belong to Create. Refusing the last one means that a file opened here is never
    // deleted when its root is released.
    if (nMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) return STG_E_INVALIDFLAG;
    if (strPath.empty()) return STG_E_INVALIDNAME;
    bool bWrite = CanWrite(nMode);
    // Non-blocking, so that a FIFO in the file's place cannot stall us; files ignore it.
    int fd = open(strPath.c_str(), (bWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return OpenErrno(errno, strPath);
    try {
        auto pDoc = std::make_shared<CDocument>(fd, bWrite);
        pDoc->SetSyncs(!InScratchFolder(strPath));
        if (StgResult r = CheckRegularFile(fd); r != S_OK) return r;
        // Locked before loading, so that what is read cannot be changed by another user of the
        // lock halfway through. The early returns need no close, because the document owns the
        // descriptor.
        if (StgResult r = LockFile(fd, nMode); r != S_OK) return r;
        if (StgResult r = pDoc->Load(); r != S_OK) return r;
        *ppRoot = CStorageFactory::Make(NewRootInstance(std::move(pDoc), nMode, strPath));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

StgResult OpenMemory(std::span<const uint8_t> bytes, uint32_t nMode,
                     std::unique_ptr<CStorage>* ppRoot) {
    ppRoot->reset();
    if (StgResult r = CheckModeBits(nMode); r != S_OK) return r;
    if (CanWrite(nMode) || (nMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)))
        return STG_E_INVALIDFLAG;
    try {
        auto pDoc = std::make_shared<CDocument>(bytes);
        if (StgResult r = pDoc->Load(); r != S_OK) return r;
        *ppRoot = CStorageFactory::Make(NewRootInstance(std::move(pDoc), nMode, std::string()));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

StgResult Create(const std::string& strPath, uint32_t nMode, std::unique_ptr<CStorage>* ppRoot) {
    ppRoot->reset();
    if (StgResult r = CheckModeBits(nMode); r != S_OK) return r;
    if (!CanWrite(nMode)) return STG_E_INVALIDFLAG;
    if (strPath.empty()) return STG_E_INVALIDNAME;
    bool bReplace = (nMode & (STGM_CREATE | STGM_CONVERT)) != 0;
    bool bCreated = true;
    // O_EXCL tells for certain whether this call made the file, and the cleanup below depends on
    // that. An existing file is opened a second time without truncating it, since it may be in use
    // or its bytes may be wanted for the conversion.
    int fd = open(strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && errno == EEXIST && bReplace) {
        bCreated = false;
        fd = open(strPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) return OpenErrno(errno, strPath);
    // Removes the file only if this call created it; a file that was there before is never deleted
    // on failure. The conversion steps return directly because they run only for existing files.
    auto fail = [&](StgResult r) {
        if (bCreated) unlink(strPath.c_str());
        return r;
    };
    try {
        // The document owns the descriptor from here on, also on failure.
        auto pDoc = std::make_shared<CDocument>(fd, true);
        pDoc->SetSyncs(!InScratchFolder(strPath));
        if (StgResult r = CheckRegularFile(fd); r != S_OK) return fail(r);
        // Locked before anything is replaced, so that a file in use stays as it is.
        if (StgResult r = LockFile(fd, nMode); r != S_OK) return fail(r);
        std::vector<uint8_t> old;
        // With STGM_CONVERT and no existing file there is nothing to convert, so an ordinary empty
        // file is made and the result is S_OK.
        bool bConvert = !bCreated && (nMode & STGM_CONVERT);
        if (bConvert) {
            struct stat st;
            if (fstat(fd, &st) != 0) return STG_E_READFAULT;
            // Tested before the memory is taken, since the whole file has to fit into one stream.
            if (uint64_t(st.st_size) > cfb::kMaxStreamSizeV3) return STG_E_MEDIUMFULL;
            old.resize(size_t(st.st_size));
            for (size_t n = 0; n < old.size();) {
                ssize_t got = pread(fd, old.data() + n, old.size() - n, off_t(n));
                if (got < 0 && errno == EINTR) continue;
                // A read of 0 bytes before the expected size means that the file became shorter;
                // without this test the loop would not end.
                if (got <= 0) return STG_E_READFAULT;
                n += size_t(got);
            }
        }
        if (StgResult r = pDoc->InitEmpty(9); r != S_OK) return fail(r);
        // A replaced file already has its folder entry, so only a new one needs this.
        if (bCreated && pDoc->Syncs()) SyncFolder(strPath);
        if (bConvert) {
            std::shared_ptr<CNode> pContents = cfb::NewStreamNode(u"CONTENTS");
            pContents->pData->vBytes = std::move(old);
            pDoc->Root()->children.emplace(pContents->strName, pContents);
            pDoc->MarkDirty();
            // Committed at once, so the old contents are in the file as a stream before the caller
            // gets the root, even if a transacted root is never committed.
            if (StgResult r = pDoc->Commit(false); r != S_OK) return r;
        }
        *ppRoot = CStorageFactory::Make(NewRootInstance(std::move(pDoc), nMode, strPath));
        // STG_S_CONVERTED is a success code other than S_OK, so callers have to test with
        // StgSucceeded and not compare with S_OK.
        return bConvert ? STG_S_CONVERTED : S_OK;
    } catch (const std::bad_alloc&) {
        return fail(STG_E_INSUFFICIENTMEMORY);
    }
}

// Looks at the first 8 bytes alone, so S_OK does not promise that Open will accept the file. It
// takes no lock and thus also answers for a file that is open elsewhere.
StgResult IsCompoundFile(const std::string& strPath) {
    if (strPath.empty()) return STG_E_INVALIDNAME;
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return OpenErrno(errno, strPath);
    uint8_t sig[8] = {};
    ssize_t n;
    while ((n = pread(fd, sig, sizeof sig, 0)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (n < 0) return STG_E_READFAULT;
    // A file shorter than the signature gives S_FALSE and not an error, because the read itself
    // succeeded.
    return n == sizeof sig && std::equal(sig, sig + 8, cfb::kSignature.begin()) ? S_OK : S_FALSE;
}

}  // namespace CompoundFile

}  // namespace platform
