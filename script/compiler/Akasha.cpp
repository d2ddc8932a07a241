// The source store: opening, retrieving, storing, deleting and listing entity texts.
#include "script/compiler/Akasha.h"

#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/text/StrMatch.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/ScriptClass.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* kModule = "Akasha.cpp";
// The stream inside a class's storage that holds the class text itself. Every other element of
// that storage is taken for a method, so listing and copying have to skip this name.
constexpr const char* kClassStream = "__CLASS";
// List capacities in the order FUNCTION, POSTURE, TEMPLATE, CLASS, used when the registry has no
// acceptable sizes. Close() writes the "OldSizes" counts in the same order, so the two must change
// together.
constexpr std::array<uint32_t, 4> kDefaultSizes = {256, 256, 64, 64};
constexpr uint32_t kMaxOldSize = 0x4000;
constexpr uint32_t kProbeOffset = 60;

std::mutex g_akashaLock;  // guards g_pAkasha
// Null before AkashaInit() has succeeded and again after AkashaExit().
std::shared_ptr<CAkasha> g_pAkasha;

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// An absent element is an ordinary answer: callers return quietly or create it, while other
// failures go to an error box.
bool IsMissing(StgResult r) { return r == STG_E_FILENOTFOUND || r == STG_E_PATHNOTFOUND; }

// The names of the four storages directly under the root. Create() opens them by these names, so a
// changed name makes existing store files fail to open. kSourceOn gets "" because methods lie
// inside the storage of their class.
const char* StorageName(uint32_t nKind) {
    switch (nKind) {
        case kSourceFunction:
            return "FUNCTIONS";
        case kSourcePosture:
            return "POSTURES";
        case kSourceTemplate:
            return "TEMPLATES";
        case kSourceClass:
            return "CLASSES";
        default:
            return "";
    }
}

// The kinds that have an atom list and a storage of their own. kSourceOn is not among them: a
// method is looked up in its class's storage each time.
bool IsListKind(uint32_t nKind) {
    return nKind == kSourceFunction || nKind == kSourceClass || nKind == kSourcePosture ||
           nKind == kSourceTemplate;
}

// The 32-bit value at offset 60 of the header: the first sector of the mini FAT. Empty when the
// file is too short to hold it.
std::optional<int32_t> ProbeMiniFat(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 64> header{};
    // All 64 bytes must be there: a file of 63 bytes gives no value, just like one that cannot be
    // opened.
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    const unsigned char* p = header.data() + kProbeOffset;
    // Puts the bytes together lowest first, whatever the byte order of the machine. The bytes FE
    // FF FF FF become 0xFFFFFFFE, which is -2 as a signed value, and Create() moves a file with a
    // negative value aside.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

// The link itself is examined, not its target, so a dangling symbolic link counts as an existing
// file. An error while asking counts as "not there".
bool FileExists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec));
}

}  // namespace

// While this object lives, stores and deletions skip their own commits. The previous setting is
// kept and put back at the end, so a guard nested in another leaves automatic commits off until
// the outer one ends. The store must outlive the guard.
CAkashaBulkChange::CAkashaBulkChange(CAkasha& akasha)
    : m_akasha(akasha), m_bAutoCommit(akasha.m_bAutoCommit) {
    m_akasha.m_bAutoCommit = false;
}

CAkashaBulkChange::~CAkashaBulkChange() {
    // Cleared without regard to its earlier value: refresh-only mode ends with the bulk change.
    m_akasha.m_bRefreshOnly = false;
    m_akasha.m_bAutoCommit = m_bAutoCommit;
    // One commit of the root takes the place of the commits skipped meanwhile. It does nothing
    // when the store was closed in between.
    m_akasha.CommitRoot();
}

// ---- the object ----

CAkasha::CAkasha(bool bReadOnly)
    : m_pWorkBuf(std::make_unique_for_overwrite<char[]>(kAkashaBufSize)), m_bReadOnly(bReadOnly) {
    // An empty text until a retrieval fills it; the rest is never read before it is written.
    m_pWorkBuf[0] = '\0';
}

// Close() may have run before. The modified flag is then false and the pointers are null, so a
// second call writes no sizes and has nothing left to release.
CAkasha::~CAkasha() { Close(); }

// The mode for the root, the four storages and whatever may be written below them. Compound files
// demand exclusive sharing for elements inside a storage, so an element has to be closed before it
// can be opened again.
uint32_t CAkasha::OpenMode() const {
    return (m_bReadOnly ? STGM_READ : STGM_READWRITE) | STGM_SHARE_EXCLUSIVE;
}

// The pointer is borrowed and dies with Release(). For kSourceOn it is null; the callers put the
// opened class storage in its place before they use it.
platform::CStorage* CAkasha::StorageOf(uint32_t nKind) const {
    switch (nKind) {
        case kSourceFunction:
            return m_pFunctions.get();
        case kSourcePosture:
            return m_pPostures.get();
        case kSourceTemplate:
            return m_pTemplates.get();
        case kSourceClass:
            return m_pClasses.get();
        default:
            return nullptr;
    }
}

// Shares the switch of the const version. Casting const away is allowed because this object is not
// const here. Callers hold m_listLock for as long as they use the pointer.
AtomList* CAkasha::ListFor(uint32_t nKind) {
    return const_cast<AtomList*>(std::as_const(*this).ListFor(nKind));
}

const AtomList* CAkasha::ListFor(uint32_t nKind) const {
    switch (nKind) {
        case kSourceFunction:
            return &m_Functions;
        case kSourcePosture:
            return &m_Postures;
        case kSourceTemplate:
            return &m_Templates;
        case kSourceClass:
            return &m_Classes;
        default:
            return nullptr;
    }
}

// An atom that is already listed is not added twice, and a kind without a list is ignored. Where
// both locks are needed, the source lock is taken before m_listLock; taking them the other way
// round could deadlock.
void CAkasha::AddToList(uint32_t nKind, uint32_t nAtom) {
    std::lock_guard guard(m_listLock);
    AtomList* pList = ListFor(nKind);
    if (pList && pList->Find(nAtom) < 0) pList->Push(nAtom);
}

void CAkasha::RemoveFromList(uint32_t nKind, uint32_t nAtom) {
    std::lock_guard guard(m_listLock);
    AtomList* pList = ListFor(nKind);
    int32_t nIndex = pList ? pList->Find(nAtom) : -1;
    if (nIndex >= 0) pList->RemoveAt(uint32_t(nIndex));
}

// Hands out a copy, so callers can walk it without the lock while the list itself changes.
// DeleteAllOf() depends on that, since each DeleteSource() removes an entry from the live list.
std::vector<uint16_t> CAkasha::ListOf(uint32_t nKind) const {
    std::lock_guard guard(m_listLock);
    const AtomList* pList = ListFor(nKind);
    if (!pList || pList->Count() == 0) return {};
    return std::vector<uint16_t>(pList->Entries(), pList->Entries() + pList->Count());
}

uint32_t CAkasha::ListCount(uint32_t nKind) const {
    std::lock_guard guard(m_listLock);
    const AtomList* pList = ListFor(nKind);
    return pList ? pList->Count() : 0;
}

// Turns the element names of a storage into atoms and lists them. An enumeration that fails is
// reported and makes Create() give up; an empty storage is a success here, and Create() judges the
// count itself.
bool CAkasha::FillList(platform::CStorage& storage, uint32_t nKind) {
    std::vector<CStatStg> elements;
    StgResult r = storage.EnumElements(&elements);
    if (StgFailed(r)) {
        StgErrorBox(r, StorageName(nKind), kModule, __LINE__, false);
        return false;
    }
    for (const CStatStg& element : elements)
        if (uint32_t nAtom = Symbols.Add(element.strName.c_str())) AddToList(nKind, nAtom);
    return true;
}

// Called after a text was changed or deleted, so that the compiled form of the old text is not
// used any longer. Atom 0 and kSourceOn do nothing here; methods are removed through ClassTable by
// the callers.
void CAkasha::DropCompiled(uint32_t nKind, uint32_t nAtom) {
    if (nAtom == 0) return;
    switch (nKind) {
        case kSourceFunction:
            // Compiled again from the store at its next use.
            if (CRoutineTable* pTable = RoutineTable()) pTable->Remove(nAtom);
            break;
        case kSourceClass:
            ClassTable.Remove(nAtom);
            break;
        case kSourcePosture:
            ActorsPort()->DropPosture(nAtom);
            break;
        case kSourceTemplate:
            ActorsPort()->DropTemplate(nAtom);
            break;
        default:
            break;
    }
}

// Does nothing without an open root. A failed commit is reported but not passed on to the caller.
void CAkasha::CommitRoot() {
    if (!m_pRoot) return;
    StgResult r = m_pRoot->Commit(STGC_DEFAULT);
    if (StgFailed(r)) StgErrorBox(r, kAkashaFileName, kModule, __LINE__, false);
}

// Closes the inner storages before the root they were opened from. Create() calls this before it
// moves a file aside, so the file is no longer open here when it is renamed. The lists and the
// work buffer stay; Close() frees those.
void CAkasha::Release() {
    m_pClasses.reset();
    m_pTemplates.reset();
    m_pPostures.reset();
    m_pFunctions.reset();
    m_pRoot.reset();
}

// A store that cannot serve is renamed to the first free "<name>.<n>.bad" beside it: it may
// still hold texts that exist nowhere else.
bool CAkasha::MoveAside(const fs::path& file) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += "." + std::to_string(n) + ".bad";
        // A name in use is passed over, because a rename could replace the file that has it. With
        // "<name>.1.bad" present, the store becomes "<name>.2.bad".
        if (FileExists(aside)) continue;
        fs::rename(file, aside, ec);
        if (!ec) {
            DebugLogF("Akasha file '%s' moved to '%s'\n", file.c_str(), aside.c_str());
            return true;
        }
        // A rename that failed ends the search; no other number is tried.
        break;
    }
    // With ec still clear, all 999 names were taken, and "file exists" is reported as the reason.
    AppErrorBox(file.c_str(), kModule, __LINE__,
                ec ? SystemErrorFromErrno(ec.value()) : SystemErrorFromErrno(EEXIST), true);
    return false;
}

// ---- opening and closing ----

int CAkasha::Create(const fs::path& file, const std::string& strPattern) {
    // Returns 1 when the store is open or was open already, 2 when the file is locked by another
    // user, and 0 for other failures. The refresh setting and the header probe may first move the
    // old file aside; then the loop opens what is there, and BuildNew() runs when no file is left.
    CSourceLockGuard lock(SourceLock());
    if (m_pRoot) return 1;
    m_file = file;
    const std::string strFile = file.string();

    // These are only capacities to reserve, so the lists need not grow while they are filled.
    // Without a registry value the defaults stay.
    std::array<uint32_t, 4> sizes = kDefaultSizes;
    std::array<uint8_t, 16> raw{};
    if (RegGetBinary("Akasha", "OldSizes", raw)) {
        std::array<uint32_t, 4> stored{};
        uint32_t nOr = 0;
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t* p = &raw[4 * i];
            stored[i] =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            nOr |= stored[i];
        }
        // One test covers all four values, since the OR is at least as large as the largest of
        // them. It is a little stricter than four single tests: 0x4000 and 1 give 0x4001 and are
        // rejected, while values up to 0x3FFF pass in any mix.
        if (nOr > kMaxOldSize)
            DebugLogText("CAkasha::Create() found RegData 'OldSizes' 'Akasha' corrupted\n");
        else
            sizes = stored;
    }
    {
        std::lock_guard guard(m_listLock);
        m_Functions.Reserve(sizes[0]);
        m_Postures.Reserve(sizes[1]);
        m_Templates.Reserve(sizes[2]);
        m_Classes.Reserve(sizes[3]);
    }

    // Stays empty when a refresh was asked for; the log lines below then print 0 for it.
    std::optional<int32_t> probe;
    if (RegGetProductString("Settings", "RefreshAkasha", "0") == "1") {
        // The setting is cleared before anything else is done, so one request causes one refresh,
        // even if this start fails later on.
        RegPutProductString("Settings", "RefreshAkasha", "0");
        DebugLogF("Refreshing Akasha file '%s'\n", strFile.c_str());
        if (FileExists(file) && !MoveAside(file)) return 0;
    } else if (FileExists(file)) {
        // Looks at the header before the file is opened as a compound file. A file without a value
        // or with a negative one is moved aside; the loop below then finds nothing to open and the
        // store is built anew.
        probe = ProbeMiniFat(file);
        if (!probe) {
            DebugLogF("Re-Creating of Akasha file '%s'\n", strFile.c_str());
            if (!MoveAside(file)) return 0;
        } else if (*probe < 0) {
            DebugLogF("Corruption of Akasha file '%s', %d\n", strFile.c_str(), *probe);
            if (!MoveAside(file)) return 0;
        }
    }

    const uint32_t nMode = OpenMode();
    // Each pass either returns or moves the file aside and checks again. After a move the
    // condition is normally false, and control reaches BuildNew() below.
    while (FileExists(file)) {
        StgResult r = CompoundFile::Open(strFile, nMode, &m_pRoot);
        // A file in use elsewhere is not damaged, so it stays where it is and the caller gets 2
        // instead of 0.
        if (r == STG_E_LOCKVIOLATION || r == STG_E_SHAREVIOLATION) {
            Release();
            return 2;
        }
        if (r == STG_E_INVALIDHEADER) {
            Release();
            DebugLogF("Corruption of Akasha file '%s', %d\n", strFile.c_str(), probe.value_or(0));
            if (!MoveAside(file)) return 0;
            continue;
        }
        // Other errors say nothing certain about the contents, so the file is not moved aside and
        // no new store is built over it.
        if (StgFailed(r)) {
            Release();
            StgErrorBox(r, strFile.c_str(), kModule, __LINE__, false);
            return 0;
        }
        // All four storages must open. If one fails, those opened so far are released and the file
        // is left in place.
        for (uint32_t nKind : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass}) {
            std::unique_ptr<platform::CStorage> pStorage;
            r = m_pRoot->OpenStorage(StorageName(nKind), nMode, &pStorage);
            if (StgFailed(r)) {
                Release();
                StgErrorBox(r, StorageName(nKind), kModule, __LINE__, false);
                return 0;
            }
            (nKind == kSourceFunction   ? m_pFunctions
             : nKind == kSourcePosture  ? m_pPostures
             : nKind == kSourceTemplate ? m_pTemplates
                                        : m_pClasses) = std::move(pStorage);
        }
        // FUNCTIONs are listed first because their number decides whether the store is kept. The
        // other lists are filled only after that test, so a rejected store leaves no entries
        // behind for the one built next.
        if (!FillList(*m_pFunctions, kSourceFunction)) {
            Release();
            return 0;
        }
        if (ListCount(kSourceFunction) == 0) {
            // A store without a single FUNCTION is damaged: no build leaves one.
            Release();
            DebugLogF("Fatal failure: Akasha file '%s'\n", strFile.c_str());
            DebugLogF("Corruption of Akasha file '%s', %d\n", strFile.c_str(), probe.value_or(0));
            if (!MoveAside(file)) return 0;
            continue;
        }
        for (uint32_t nKind : {kSourcePosture, kSourceTemplate, kSourceClass}) {
            if (!FillList(*StorageOf(nKind), nKind)) {
                Release();
                return 0;
            }
        }
        return 1;
    }
    // Reached when there was no file or the old one was moved aside. The result of the build is
    // handed on as it is.
    DebugLogF("Couldn't find Akasha file '%s'\n", strFile.c_str());
    return BuildNew(file, strPattern);
}

void CAkasha::Close() {
    // Everyone who works in the store holds the source lock: once we have it, nobody is inside.
    CSourceLockGuard lock(SourceLock());
    // The sizes are saved for the next Create() only after a change, and not when there are no
    // FUNCTIONs, so a store that failed to open does not replace useful sizes. This has to come
    // before the lists are freed, since the counts are read from them.
    if (m_bModified && ListCount(kSourceFunction) > 0) {
        std::array<uint8_t, 16> raw{};
        uint32_t i = 0;
        for (uint32_t nKind : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass}) {
            uint32_t nCount = ListCount(nKind);
            // Lowest byte first, as Create() reads it: 300 entries, or 0x12C, are written as 2C 01
            // 00 00. Four kinds with four bytes each fill the 16 bytes.
            for (int b = 0; b < 4; ++b) raw[i++] = uint8_t(nCount >> (8 * b));
        }
        RegPutBinary("Akasha", "OldSizes", raw);
    }
    m_bModified = false;
    Release();
    // From here on a null root makes RetrieveSource() return before it would use the buffer, and
    // StoreSource() takes "" when it gets no text.
    m_pWorkBuf.reset();
    std::lock_guard guard(m_listLock);
    m_Functions.Free();
    m_Postures.Free();
    m_Templates.Free();
    m_Classes.Free();
}

// ---- retrieving ----

const char* CAkasha::RetrieveSource(uint32_t nKind, const char* pszName, const char* pszClass,
                                    uint32_t* pnLength, char* pBuf, uint32_t nBufSize) {
    // Returns the text with a line end and a closing zero, or null for wrong arguments or a
    // missing text. Without a buffer from the caller the text lies in the shared work buffer,
    // where the next such retrieval overwrites it; copy it, or hold the source lock while using
    // it.
    if (!pszName || !*pszName) {
        DebugLogText("CAkasha::RetrieveSource called without a primary name\n");
        return nullptr;
    }
    if (nKind == kSourceOn && (!pszClass || !*pszClass)) {
        DebugLogText("CAkasha::RetrieveSource for Method called without a class name\n");
        return nullptr;
    }
    CSourceLockGuard lock(SourceLock());
    if (!m_pRoot) return nullptr;
    if (!pBuf) {
        pBuf = m_pWorkBuf.get();
        nBufSize = kAkashaBufSize;
    }
    if (nKind == 0) return nullptr;
    if (nKind < kSourceFunction || nKind > kSourceTemplate) {
        DebugLogF("CAkasha::RetrieveSource: Unknown source type %d\n", int(nKind));
        return nullptr;
    }
    // Four bytes are held back for the added line end and the closing zero. A buffer of exactly 4
    // therefore reads nothing and yields just "\r\n", with length 2.
    if (nBufSize < 4) return nullptr;

    const char* pszElement = pszName;
    // Declared before the stream so that it is destroyed after it: the stream is closed while its
    // storage is still open.
    std::unique_ptr<platform::CStorage> pClass;
    std::unique_ptr<platform::CStream> pStream;
    platform::CStorage* pStorage = StorageOf(nKind);
    StgResult r = S_OK;
    // The text of a class and the text of a method both lie in the storage named after the class,
    // so that one is opened first. The class text is its "__CLASS" stream; a method is a stream
    // with the method's own name.
    if (nKind == kSourceClass || nKind == kSourceOn) {
        const char* pszClassName = nKind == kSourceClass ? pszName : pszClass;
        r = m_pClasses->OpenStorage(pszClassName, STGM_READ | STGM_SHARE_EXCLUSIVE, &pClass);
        if (IsMissing(r)) return nullptr;
        if (StgFailed(r)) {
            StgErrorBox(r, pszClassName, kModule, __LINE__, false);
            return nullptr;
        }
        pStorage = pClass.get();
        if (nKind == kSourceClass) pszElement = kClassStream;
    }
    r = pStorage->OpenStream(pszElement, STGM_READ | STGM_SHARE_EXCLUSIVE, &pStream);
    if (IsMissing(r)) return nullptr;
    if (StgFailed(r)) {
        StgErrorBox(r, pszElement, kModule, __LINE__, false);
        return nullptr;
    }
    uint32_t nRead = 0;
    // With a buffer of 100 bytes at most 96 are read. A line end can bring that to 98, and the
    // zero goes to index 98. A longer text is cut at this limit.
    r = pStream->Read(pBuf, nBufSize - 4, &nRead);
    if (StgFailed(r)) StgErrorBox(r, pszElement, kModule, __LINE__, false);
    // "abc" becomes "abc\r\n" with length 5, while a text that already ends in "\r\n" keeps its
    // length. A lone "\n" does not count as a line end here. The length test comes first because
    // the indexes would wrap below 2.
    if (nRead < 2 || pBuf[nRead - 2] != '\r' || pBuf[nRead - 1] != '\n') {
        pBuf[nRead++] = '\r';
        pBuf[nRead++] = '\n';
    }
    pBuf[nRead] = '\0';
    // The reported length includes an added line end but not the closing zero.
    if (pnLength) *pnLength = nRead;
    return pBuf;
}

// ---- storing ----

void CAkasha::StoreSource(uint32_t nKind, const char* pszName, const char* pszClass,
                          const char* pText, int32_t nLength) {
    if (!pszName || !*pszName) {
        DebugLogText("CAkasha::StoreSource called without a primary name\n");
        return;
    }
    CSourceLockGuard lock(SourceLock());
    // Without a text, the one in the work buffer is stored, so a caller can retrieve a text, edit
    // it in place and store it again.
    if (!pText) pText = m_pWorkBuf ? m_pWorkBuf.get() : "";
    // A length of 0 or less means "measure it", so such a text must end with a zero.
    uint32_t nLen = nLength < 1 ? uint32_t(std::strlen(pText)) : uint32_t(nLength);
    const char* pszClassText = pszClass ? pszClass : "";
    if (nLen > kAkashaMaxText) {
        char szText[512];
        BufPrintFL(szText, sizeof szText,
                   ".CAkasha::StoreSource %s: %s %s too big: %u\nMax len is %u",
                   SourceTypeName(nKind), pszName, pszClassText, nLen, kAkashaMaxText);
        AppMessageBox(szText, kModule, __LINE__);
    }
    uint32_t nAtom = Symbols.Add(pszName);
    if (nKind == 0) return;
    // The kind constants between these two bounds are taken as one unbroken range. The last else
    // branch below relies on it: what is left there is treated as ON.
    if (nKind < kSourceFunction || nKind > kSourceTemplate) {
        DebugLogF("CAkasha::StoreSource: Unknown source type %d\n", int(nKind));
        return;
    }
    if (!m_pRoot) return;
    const uint32_t nMode = OpenMode();
    // Refuses the commit when someone else has changed the element since it was opened, instead of
    // overwriting that change.
    const uint32_t nCommit = STGC_ONLYIFCURRENT;

    auto writeText = [&](platform::CStream& stream, const char* pszElement) {
        uint32_t nWritten = 0;
        StgResult r = stream.Write(pText, nLen, &nWritten);
        if (StgFailed(r)) StgErrorBox(r, pszElement, kModule, __LINE__, false);
        // During a bulk change the commit is left to the destructor of CAkashaBulkChange.
        if (m_bAutoCommit) {
            r = stream.Commit(nCommit);
            if (StgFailed(r)) StgErrorBox(r, pszElement, kModule, __LINE__, false);
        }
    };
    // Opens the element, or creates it unless only existing ones may change; null when there
    // is nothing to write to.
    auto openOrCreate = [&](platform::CStorage& storage, const char* pszElement,
                            bool& bNew) -> std::unique_ptr<platform::CStream> {
        std::unique_ptr<platform::CStream> pStream;
        bNew = false;
        StgResult r = storage.OpenStream(pszElement, nMode, &pStream);
        if (IsMissing(r)) {
            // In refresh-only mode a text that is not in the store yet is skipped without a
            // message.
            if (m_bRefreshOnly) return nullptr;
            r = storage.CreateStream(pszElement, nMode | STGM_CREATE, &pStream);
            bNew = true;
        } else if (StgSucceeded(r)) {
            // An existing stream gets the new length before it is written. Otherwise a text of 300
            // bytes over one of 500 would keep the last 200 bytes of the old text.
            r = pStream->SetSize(nLen);
        }
        if (StgFailed(r)) {
            StgErrorBox(r, pszElement, kModule, __LINE__, false);
            return nullptr;
        }
        return pStream;
    };

    if (nKind == kSourceFunction || nKind == kSourcePosture || nKind == kSourceTemplate) {
        bool bNew = false;
        std::unique_ptr<platform::CStream> pStream = openOrCreate(*StorageOf(nKind), pszName, bNew);
        // Nothing was written, so the list, the compiled form and the modified flag stay as they
        // are.
        if (!pStream) return;
        writeText(*pStream, pszName);
        // The stream was opened for exclusive use. It is closed before the compiled form is
        // dropped, so that a later compilation can open the text again.
        pStream.reset();
        // A new text only needs its list entry. A changed one is listed already, but its compiled
        // form belongs to the old text.
        if (bNew)
            AddToList(nKind, nAtom);
        else
            DropCompiled(nKind, nAtom);
    } else if (nKind == kSourceClass) {
        // A class is a storage of its own that holds the "__CLASS" stream and one stream for each
        // method. Rewriting the class text leaves the method streams alone.
        std::unique_ptr<platform::CStorage> pClass;
        std::unique_ptr<platform::CStream> pStream;
        bool bNew = false;
        StgResult r = m_pClasses->OpenStorage(pszName, nMode, &pClass);
        if (IsMissing(r)) {
            if (m_bRefreshOnly) return;
            r = m_pClasses->CreateStorage(pszName, nMode | STGM_CREATE, &pClass);
            if (StgFailed(r)) {
                StgErrorBox(r, pszName, kModule, __LINE__, false);
                return;
            }
            bNew = true;
            r = pClass->CreateStream(kClassStream, nMode | STGM_CREATE, &pStream);
        } else if (StgFailed(r)) {
            StgErrorBox(r, pszName, kModule, __LINE__, false);
            return;
        } else if (RegGetProductString("Settings", "NoOverwrite", "1") == "1") {
            // An existing class keeps its text unless "NoOverwrite" was set to something other
            // than "1"; a missing setting counts as "1". Leaving here also skips the compiled
            // class and the modified flag.
            return;
        } else {
            r = pClass->OpenStream(kClassStream, nMode, &pStream);
            if (StgSucceeded(r)) r = pStream->SetSize(nLen);
        }
        if (StgFailed(r)) {
            StgErrorBox(r, kClassStream, kModule, __LINE__, false);
            return;
        }
        writeText(*pStream, kClassStream);
        pStream.reset();
        // Commits go from the inside out: writeText() has committed the stream, and now the
        // storage around it follows.
        if (m_bAutoCommit) {
            r = pClass->Commit(nCommit);
            if (StgFailed(r)) StgErrorBox(r, pszName, kModule, __LINE__, false);
        }
        pClass.reset();
        if (bNew)
            AddToList(kSourceClass, nAtom);
        else
            DropCompiled(kSourceClass, nAtom);
    } else {  // ON
        if (!pszClass || !*pszClass) {
            DebugLogText("CAkasha::StoreSource for Method called without a class name\n");
            return;
        }
        std::unique_ptr<platform::CStorage> pClass;
        StgResult r = m_pClasses->OpenStorage(pszClass, nMode, &pClass);
        // A method cannot be stored before its class exists. Refresh-only mode passes over it
        // silently; otherwise the user gets a message naming both.
        if (IsMissing(r)) {
            if (m_bRefreshOnly) return;
            char szText[256];
            BufPrintFL(szText, sizeof szText,
                       ".CAkasha::StoreSource(): Unknown class '%s' for ON '%s'\n", pszClass,
                       pszName);
            AppMessageBox(szText, kModule, __LINE__);
            return;
        }
        if (StgFailed(r)) {
            StgErrorBox(r, pszClass, kModule, __LINE__, false);
            return;
        }
        bool bNew = false;
        std::unique_ptr<platform::CStream> pStream = openOrCreate(*pClass, pszName, bNew);
        if (!pStream) return;
        writeText(*pStream, pszName);
        pStream.reset();
        if (m_bAutoCommit) {
            r = pClass->Commit(nCommit);
            if (StgFailed(r)) StgErrorBox(r, pszClass, kModule, __LINE__, false);
        }
        pClass.reset();
        uint32_t nClass = Symbols.Add(pszClass);
        // A new method hides the one its class inherited; a changed one must be compiled again.
        ClassTable.RemoveMethodByName(nAtom, nClass);
        if (bNew) ClassTable.RemoveMethodFromAncestors(nAtom, nClass);
    }
    // The early returns above skip this. Close() saves the list sizes only when it is set.
    m_bModified = true;
}

// ---- copying to a stream ----

int CAkasha::CopySource(uint32_t nKind, const char* pszName, const char* pszClass,
                        platform::CStream& dest, bool bWithMethods) {
    if (!pszName || !*pszName) {
        DebugLogText("CAkasha::CopySource called without a primary name\n");
        return 0;
    }
    if (nKind == kSourceOn && (!pszClass || !*pszClass)) {
        DebugLogText("CAkasha::CopySource for Method called without a class name\n");
        return 0;
    }
    if (nKind == 0) return 0;
    if (nKind < kSourceFunction || nKind > kSourceTemplate) {
        DebugLogF("CAkasha::CopySource: Unknown source type %d\n", int(nKind));
        return 0;
    }
    CSourceLockGuard lock(SourceLock());
    if (!m_pRoot) return 0;
    const uint32_t nRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

    auto copyStream = [&](platform::CStream& from, const char* pszElement) {
        // The text passes through in pieces, so its length is not limited by the buffer as it is
        // in RetrieveSource(), and the shared work buffer keeps its contents.
        std::vector<char> chunk(kAkashaBufSize);
        for (;;) {
            uint32_t nGot = 0;
            StgResult r = from.Read(chunk.data(), uint32_t(chunk.size()), &nGot);
            if (StgSucceeded(r) && nGot) r = dest.Write(chunk.data(), nGot);
            if (StgFailed(r)) {
                StgErrorBox(r, pszElement, kModule, __LINE__, false);
                return;
            }
            // A read that succeeds with 0 bytes is the end of the stream.
            if (nGot == 0) return;
        }
    };

    std::unique_ptr<platform::CStorage> pClass;
    std::unique_ptr<platform::CStream> pStream;
    platform::CStorage* pStorage = StorageOf(nKind);
    const char* pszElement = pszName;
    StgResult r = S_OK;
    if (nKind == kSourceClass || nKind == kSourceOn) {
        const char* pszClassName = nKind == kSourceClass ? pszName : pszClass;
        r = m_pClasses->OpenStorage(pszClassName, nRead, &pClass);
        if (IsMissing(r)) return 0;
        if (StgFailed(r)) {
            StgErrorBox(r, pszClassName, kModule, __LINE__, false);
            return 0;
        }
        pStorage = pClass.get();
        if (nKind == kSourceClass) pszElement = kClassStream;
    }
    r = pStorage->OpenStream(pszElement, nRead, &pStream);
    if (StgSucceeded(r)) {
        copyStream(*pStream, pszElement);
        // Closed here because the loop over the methods uses the same pointer again.
        pStream.reset();
    } else if (nKind == kSourceClass) {
        // A class without its own text is reported, but the copy goes on so that its methods can
        // still be written. For the other kinds there is nothing more to copy.
        StgErrorBox(r, pszElement, kModule, __LINE__, false);
    } else {
        if (!IsMissing(r)) StgErrorBox(r, pszElement, kModule, __LINE__, false);
        return 0;
    }
    if (nKind == kSourceClass && bWithMethods) {
        std::vector<CStatStg> elements;
        r = pClass->EnumElements(&elements);
        if (StgFailed(r)) {
            StgErrorBox(r, pszName, kModule, __LINE__, false);
            return 0;
        }
        for (const CStatStg& element : elements) {
            // The class text was copied above and must not appear a second time among the methods.
            if (element.strName == kClassStream) continue;
            // Puts a line end between one text and the next, since stored texts need not end with
            // one.
            dest.Write("\r\n", 2);
            r = pClass->OpenStream(element.strName, nRead, &pStream);
            if (StgFailed(r)) {
                StgErrorBox(r, element.strName.c_str(), kModule, __LINE__, false);
                return 0;
            }
            copyStream(*pStream, element.strName.c_str());
            pStream.reset();
        }
    }
    dest.Write("\r\n", 2);
    return 1;
}

// ---- testing ----

int CAkasha::IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) {
    // The listed kinds are answered from memory under the list lock alone, without touching the
    // file or waiting for the source lock. Only a method needs the store.
    if (IsListKind(nKind)) {
        std::lock_guard guard(m_listLock);
        return ListFor(nKind)->Find(nAtom) >= 0 ? 1 : 0;
    }
    if (nKind == 0) return 0;
    if (nKind != kSourceOn) {
        DebugLogF("CAkasha::IsSource: Unknown source type %d\n", int(nKind));
        return 0;
    }
    CSourceLockGuard lock(SourceLock());
    std::unique_ptr<platform::CStorage> pClass;
    // A closed store and a missing class name are treated like a class that was not found: logged
    // and answered with 0.
    StgResult r = m_pClasses && pszClass && *pszClass
                      ? m_pClasses->OpenStorage(pszClass, STGM_READ | STGM_SHARE_EXCLUSIVE, &pClass)
                      : STG_E_FILENOTFOUND;
    if (StgFailed(r)) {
        DebugLogF("CAkasha::IsSource: Unknown class '%s' for ON '%s'\n", pszClass ? pszClass : "",
                  GetAtomText(nAtom));
        return 0;
    }
    std::unique_ptr<platform::CStream> pStream;
    uint32_t nLength = 0;
    const char* pszMethod = Symbols.TextAndLength(nAtom, nLength);
    // A method exists if its stream can be opened. Every kind of failure counts as "no", and no
    // error box appears.
    return StgSucceeded(pClass->OpenStream(std::string(pszMethod, nLength),
                                           STGM_READ | STGM_SHARE_EXCLUSIVE, &pStream))
               ? 1
               : 0;
}

// ---- deleting ----

void CAkasha::DeleteSource(uint32_t nKind, const char* pszName, const char* pszClass) {
    if (!pszName || !*pszName) {
        DebugLogText("CAkasha::DeleteSource called without a primary name\n");
        return;
    }
    if (nKind == 0) return;
    if (nKind < kSourceFunction || nKind > kSourceTemplate) {
        DebugLogF("CAkasha::DeleteSource: Unknown source type %d\n", int(nKind));
        return;
    }
    // The bulk deletions already hold this lock when they come here, so it must let the same
    // thread take it again.
    CSourceLockGuard lock(SourceLock());
    if (!m_pRoot) return;
    uint32_t nAtom = Symbols.Add(pszName);
    if (IsListKind(nKind)) {
        platform::CStorage& storage = *StorageOf(nKind);
        // For a class this removes the whole storage, and with it the streams of its methods.
        StgResult r = storage.DestroyElement(pszName);
        if (!m_bAutoCommit) {
            if (StgFailed(r)) StgErrorBox(r, pszName, kModule, __LINE__, false);
        } else {
            r = storage.Commit(STGC_ONLYIFCURRENT);
            if (StgFailed(r)) StgErrorBox(r, StorageName(nKind), kModule, __LINE__, false);
        }
        RemoveFromList(nKind, nAtom);
        DropCompiled(nKind, nAtom);
    } else {  // ON
        std::unique_ptr<platform::CStorage> pClass;
        // A missing class name becomes "file not found", so it ends in the error box below instead
        // of being ignored.
        StgResult r = pszClass && *pszClass ? m_pClasses->OpenStorage(pszClass, OpenMode(), &pClass)
                                            : STG_E_FILENOTFOUND;
        if (StgSucceeded(r)) {
            r = pClass->DestroyElement(pszName);
            if (StgSucceeded(r) && m_bAutoCommit) r = pClass->Commit(STGC_ONLYIFCURRENT);
            // Closes the exclusively opened class storage before the compiled method is removed,
            // so that the class can be opened again.
            pClass.reset();
            ClassTable.RemoveMethodByName(nAtom, Symbols.Add(pszClass));
        }
        if (StgFailed(r)) StgErrorBox(r, pszName, kModule, __LINE__, false);
    }
    m_bModified = true;
}

// Works through a copy of the list from its end, because DeleteSource() removes entries from the
// live list. The result is 0 only after an exception, which is logged with the given text; a
// deletion that merely fails is reported by DeleteSource() and the loop goes on.
int CAkasha::DeleteAllOf(uint32_t nKind, const char* pszCaught) {
    try {
        for (std::vector<uint16_t> list = ListOf(nKind); !list.empty(); list.pop_back())
            DeleteSource(nKind, GetAtomText(list.back()), nullptr);
        return 1;
    } catch (...) {
        DebugLogText(pszCaught);
        return 0;
    }
}

// Stops at the first kind that fails; the kinds before it stay deleted.
int CAkasha::_DeleteAllSources() {
    for (uint32_t nKind : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass})
        if (!DeleteAllOf(nKind, "caught CAkasha::_DeleteAllSources()\n")) return 0;
    return 1;
}

int CAkasha::_DeleteAllPostures() {
    return DeleteAllOf(kSourcePosture, "caught CAkasha::_DeleteAllPostures()\n");
}

int CAkasha::_DeleteAllTemplates() {
    return DeleteAllOf(kSourceTemplate, "caught CAkasha::_DeleteAllTemplates()\n");
}

// The order of the two guards matters. The bulk change is destroyed first, so its single commit of
// the root still happens under the source lock.
int CAkasha::DeleteAllLocked(int (CAkasha::*pfnDelete)()) {
    CSourceLockGuard lock(SourceLock());
    CAkashaBulkChange bulk(*this);
    return (this->*pfnDelete)();
}

int CAkasha::DeleteAllSources() { return DeleteAllLocked(&CAkasha::_DeleteAllSources); }
int CAkasha::DeleteAllPostures() { return DeleteAllLocked(&CAkasha::_DeleteAllPostures); }
int CAkasha::DeleteAllTemplates() { return DeleteAllLocked(&CAkasha::_DeleteAllTemplates); }

// ---- class methods ----

void CAkasha::FillMethodCombo(const char* pszClass,
                              const std::function<void(const std::string&)>& fnAdd) {
    // The callback runs under the source lock and while the class storage is open for exclusive
    // use, so it must not open that class itself.
    CSourceLockGuard lock(SourceLock());
    if (!m_pClasses || !pszClass || !*pszClass) return;
    std::unique_ptr<platform::CStorage> pClass;
    StgResult r = m_pClasses->OpenStorage(pszClass, STGM_READ | STGM_SHARE_EXCLUSIVE, &pClass);
    if (StgFailed(r)) {
        StgErrorBox(r, pszClass, kModule, __LINE__, false);
        return;
    }
    std::vector<CStatStg> elements;
    r = pClass->EnumElements(&elements);
    if (StgFailed(r)) {
        StgErrorBox(r, pszClass, kModule, __LINE__, false);
        return;
    }
    for (const CStatStg& element : elements)
        if (element.strName != kClassStream) fnAdd(element.strName);
}

// Names for which the symbol table returns 0 are left out. Atoms are appended to whatever the list
// already holds.
void CAkasha::ListClassMethods(const char* pszClass, AtomList& list) {
    FillMethodCombo(pszClass, [&](const std::string& strName) {
        if (uint32_t nAtom = Symbols.Add(strName.c_str())) list.Push(nAtom);
    });
}

int CAkasha::LoadClassMethods(const char* pszClass) {
    if (!pszClass || !*pszClass) return 0;
    uint32_t nClass = Symbols.Add(pszClass);
    CSourceLockGuard lock(SourceLock());
    AtomList methods;
    methods.Reserve(1024);
    // The names are collected first. The class storage is closed again when this returns, so the
    // methods are loaded without it being held open, while the source lock keeps the store
    // unchanged.
    ListClassMethods(pszClass, methods);
    // One method that fails does not stop the others; it only turns the result to 0. An empty list
    // gives 1.
    int nResult = 1;
    for (uint32_t i = 0; i < methods.Count(); ++i)
        if (!ClassTable.LoadMethod(methods[i], nClass)) nResult = 0;
    return nResult;
}

// ---- compiling everything, dropping everything ----

void CAkasha::ProvideAllFunctions() {
    CRoutineTable* pTable = RoutineTable();
    if (!pTable) return;
    // Get() is called for its effect and its result is ignored. The loop walks a copy of the list,
    // so the list lock is not held meanwhile.
    for (uint16_t nAtom : ListOf(kSourceFunction)) pTable->Get(nAtom);
}

void CAkasha::ProvideAllClasses() {
    for (uint16_t nAtom : ListOf(kSourceClass)) ClassTable.GetClass(nAtom);
}

void CAkasha::ProvideAllTemplates() {
    // Holding the shared pointer keeps the port alive for the whole loop.
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    for (uint16_t nAtom : ListOf(kSourceTemplate)) pActors->ProvideTemplate(nAtom);
}

void CAkasha::ProvideAllPostures() {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    for (uint16_t nAtom : ListOf(kSourcePosture)) pActors->ProvidePosture(nAtom);
}

void CAkasha::ProvideAll() {
    ProvideAllFunctions();
    ProvideAllClasses();
    ProvideAllTemplates();
    ProvideAllPostures();
}

// Drops the compiled forms of all kinds but leaves the stored texts and the lists alone, so
// everything can be compiled again. The source lock is held until the last table is empty.
void CAkasha::FlushCompiled() {
    CSourceLockGuard lock(SourceLock());
    if (CRoutineTable* pTable = RoutineTable()) pTable->RemoveAll();
    ClassTable.RemoveAll();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    pActors->DropAllTemplates();
    pActors->DropAllPostures();
}

// ---- similar names ----

const char* CAkasha::FindSimilar(uint32_t nKind, uint32_t nAtom) {
    // Looks for a listed name that SameCharSetNoCase() accepts for the given one. The result is
    // the pointer Symbols returns, not a copy made here, and null when nothing matches.
    uint32_t nLength = 0;
    const char* pszName = Symbols.TextAndLength(nAtom, nLength);
    std::string_view name(pszName, nLength);
    for (uint16_t nEntry : ListOf(nKind)) {
        // The list holds atoms in 16 bits, so the one searched for is cut to the same width.
        // Meeting the atom itself ends the search with null: the name exists and needs no
        // suggestion.
        if (nEntry == uint16_t(nAtom)) return nullptr;
        uint32_t nEntryLength = 0;
        const char* pszEntry = Symbols.TextAndLength(nEntry, nEntryLength);
        if (SameCharSetNoCase(std::string_view(pszEntry, nEntryLength), name)) return pszEntry;
    }
    return nullptr;
}

const char* CAkasha::FindSimilarFunction(uint32_t nAtom) {
    return FindSimilar(kSourceFunction, nAtom);
}
const char* CAkasha::FindSimilarClass(uint32_t nAtom) { return FindSimilar(kSourceClass, nAtom); }
const char* CAkasha::FindSimilarTemplate(uint32_t nAtom) {
    return FindSimilar(kSourceTemplate, nAtom);
}

// ---- the program's store ----

std::shared_ptr<CAkasha> TheAkasha() {
    // The caller gets a share of its own, so the object stays alive even if AkashaExit() runs
    // meanwhile. It is closed then, and its methods find no root.
    std::lock_guard guard(g_akashaLock);
    return g_pAkasha;
}

std::shared_ptr<CAkasha> AkashaInit(const char* pszPath, const char* pszPattern) {
    // Once a store is open, later calls get that one and their arguments are ignored.
    if (std::shared_ptr<CAkasha> pExisting = TheAkasha()) return pExisting;
    bool bReadOnly = ShellPort()->CDMode();
    auto pAkasha = std::make_shared<CAkasha>(bReadOnly);
    // A null or empty path selects the default file name in the base folder.
    fs::path file = pszPath && *pszPath ? HostPath(pszPath) : BaseFolder() / kAkashaFileName;
    // Only 1 counts as success, so a store locked by another user (2) also leads to null here.
    if (pAkasha->Create(file, pszPattern ? pszPattern : "") != 1) {
        pAkasha->Close();
        return nullptr;
    }
    // The store is published only after it has opened completely, so TheAkasha() does not hand out
    // one that is still being filled.
    std::lock_guard guard(g_akashaLock);
    g_pAkasha = pAkasha;
    return pAkasha;
}

int AkashaExit() {
    // Waits until nobody works in the store. Close() takes the same lock again, which the owning
    // thread may do.
    CSourceLockGuard lock(SourceLock());
    std::shared_ptr<CAkasha> pAkasha;
    {
        std::lock_guard guard(g_akashaLock);
        // Moving leaves the global pointer null, so a second call finds nothing to close. The
        // short lock ends with this block and is not held during Close().
        pAkasha = std::move(g_pAkasha);
    }
    if (pAkasha) pAkasha->Close();
    return 1;
}
