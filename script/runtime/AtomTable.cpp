#include "script/runtime/AtomTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/sync/IndexMap.h"
#include "base/settings/Registry.h"
#include "platform/text/Text1252.h"
#include "script/runtime/PtrDescriber.h"

namespace {

constexpr const char* kModule = "Sym_dict";
constexpr const char* kOldSizesSection = "OldSizes";

const char* const kKeywords[] = {
#include "script/runtime/KeywordAtoms.inc"
};
static_assert(std::size(kKeywords) == kKeywordAtoms);

uint32_t Word(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t RotateRight(uint32_t n, int nBits) { return n >> nBits | n << (32 - nBits); }

// The index's key: FNV-1a over the lower-cased bytes, with a final mix so that the low bits,
// which pick the slot, depend on every byte.
uint32_t IndexKey(const char* p, uint32_t nLength) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < nLength; ++i) {
        h ^= platform::AnsiLower(uint8_t(p[i]));
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

bool SameNoCase(const char* a, const char* b, uint32_t nLength) {
    for (uint32_t i = 0; i < nLength; ++i)
        if (platform::AnsiLower(uint8_t(a[i])) != platform::AnsiLower(uint8_t(b[i]))) return false;
    return true;
}

// The program-wide pool of atom texts: reserved once, committed in 16 KB steps, never moved nor
// freed while the program runs.
class CNamePool {
public:
    static constexpr size_t kReserve = 0xA0000;
    static constexpr size_t kStep = 0x4000;

    bool Reserve() {
        std::lock_guard guard(m_lock);
        if (m_range.Reserved()) return true;
        m_range = platform::CVirtualRange(kReserve);
        if (!m_range.Reserved() || !m_range.Commit(kStep)) {
            m_range.Release();
            return false;
        }
        m_nUsed = 0;
        m_nCommitted = kStep;
        return true;
    }

    void Release() {
        std::lock_guard guard(m_lock);
        m_range.Release();
        m_nUsed = 0;
        m_nCommitted = 0;
    }

    // nBytes at the next free place; null when the reserve is used up or cannot be committed.
    char* Alloc(size_t nBytes) {
        std::lock_guard guard(m_lock);
        if (!m_range.Reserved()) return nullptr;
        size_t nEnd = m_nUsed + nBytes;
        if (nEnd > m_nCommitted) {
            size_t nCommit = (nEnd + kStep - 1) / kStep * kStep;
            if (nCommit > kReserve || !m_range.Commit(nCommit)) return nullptr;
            m_nCommitted = nCommit;
        }
        char* p = static_cast<char*>(m_range.Base()) + m_nUsed;
        m_nUsed = nEnd;
        return p;
    }

private:
    std::mutex m_lock;  // guards everything below
    platform::CVirtualRange m_range;
    size_t m_nUsed = 0;
    size_t m_nCommitted = 0;
};

CNamePool g_namePool;

}  // namespace

CAtomTable Symbols("Symbols");

uint32_t AtomHash(const char* pName, uint32_t n) {
    constexpr uint32_t K = 0x20202020;
    const auto* b = reinterpret_cast<const uint8_t*>(pName);
    switch (n) {
        case 0:
            return K;  // no atom has it; StriHash("") gives it to scripts
        case 1:
            return b[0] | 0x20u;
        case 2:
            return (b[0] | uint32_t(b[1]) << 8) | K;
        case 3:
            return ((b[0] | uint32_t(b[1]) << 8) | K) - (b[2] | 0x20u);
        default:
            break;
    }
    // The test looks at the low byte of the length only.
    if ((n & 0xFF) <= 8) return (Word(pName) | K) + K + RotateRight(Word(pName + n - 4) | K, 3);
    return ((Word(pName) | Word(pName + 4) | K) - (Word(pName + n - 4) | K)) + n;
}

CAtomTable::CAtomTable(const char* pszName) : m_strName(pszName ? pszName : "") {}

// Saving the sizes is left to Free: a program-wide table is destroyed after the settings store
// it would write to.
CAtomTable::~CAtomTable() {
    std::lock_guard guard(m_addLock);
    Release();
}

uint32_t CAtomTable::BucketCount(uint32_t i) const {
    return i < kBuckets ? m_buckets[i].nCount.load(std::memory_order_acquire) : 0;
}

uint32_t CAtomTable::BucketCapacity(uint32_t i) const {
    return i < kBuckets ? m_buckets[i].nCapacity : 0;
}

// A slot is written after the atom's text and length: whoever reads the slot can read them.
uint32_t CAtomTable::FindIndexed(const char* pName, uint32_t nLength, uint32_t nKey) const {
    if (!m_pIndex) return 0;
    for (uint32_t i = nKey & (kIndexSlots - 1);; i = (i + 1) & (kIndexSlots - 1)) {
        const uint32_t nAtom = m_pIndex[i].load(std::memory_order_acquire);
        if (nAtom == 0) return 0;
        if (m_pLengths[nAtom - 1] == nLength && SameNoCase(m_ppTexts[nAtom - 1], pName, nLength))
            return nAtom;
    }
}

uint32_t CAtomTable::Find(const char* pName, uint32_t nLength) const {
    if (!pName) return 0;
    if (nLength == 0) nLength = uint32_t(std::strlen(pName));
    if (nLength == 0) return 0;
    return FindIndexed(pName, nLength, IndexKey(pName, nLength));
}

uint32_t CAtomTable::Add(const char* pName, uint32_t nLength) {
    if (!pName) return 0;
    if (nLength == 0) nLength = uint32_t(std::strlen(pName));
    if (nLength == 0) return 0;
    const uint32_t nKey = IndexKey(pName, nLength);
    if (uint32_t nAtom = FindIndexed(pName, nLength, nKey)) return nAtom;
    EAddFailure failure = EAddFailure::None;
    uint32_t nAtom = 0;
    {
        std::lock_guard guard(m_addLock);
        if (m_nCapacity == 0) return 0;
        // Another thread may have entered the name since the look without the lock.
        nAtom = FindIndexed(pName, nLength, nKey);
        if (!nAtom) nAtom = Enter(pName, nLength, AtomHash(pName, nLength), nKey, failure);
    }
    // Reported without the lock: the report may run script code that enters names.
    if (failure == EAddFailure::Pool)
        AppMessageBox(".Out of memory for SymbolStrings", kModule, 242);
    // Once: every later new name fails the same way, and a compiler would report each one.
    if (failure == EAddFailure::Full && !m_bFullReported.exchange(true))
        AppMessageBox(".Symbol table full: 65536 names", kModule, 243);
    return nAtom;
}

// Under the add lock. The atom's own entries and the table's count are published before its
// index slot, so that whoever finds the atom can also read its text.
uint32_t CAtomTable::Enter(const char* pName, uint32_t nLength, uint32_t nHash, uint32_t nKey,
                           EAddFailure& failure) {
    CBucket& bucket = m_buckets[nHash & (kBuckets - 1)];
    uint32_t nEntries = bucket.nCount.load(std::memory_order_relaxed);
    uint32_t nCount = m_nCount.load(std::memory_order_relaxed);
    if (nCount == m_nCapacity && !CommitAtoms(m_nCapacity + kGrowAtoms)) {
        failure = EAddFailure::Full;
        return 0;
    }
    // Exhausting the pool is an ordinary failure of this add, not the end of the program:
    // scripts and peers can turn any text into a symbol.
    char* pText = g_namePool.Alloc(size_t(nLength) + 1);
    if (!pText) {
        failure = EAddFailure::Pool;
        return 0;
    }
    std::memcpy(pText, pName, nLength);
    pText[nLength] = '\0';
    m_pHashes[nCount] = nHash;
    m_pLengths[nCount] = nLength;
    m_ppTexts[nCount] = pText;
    m_nCount.store(nCount + 1, std::memory_order_release);

    if (nEntries == bucket.nCapacity) bucket.nCapacity = (nEntries / kBucketStep + 1) * kBucketStep;
    bucket.nCount.store(nEntries + 1, std::memory_order_release);
    uint32_t i = nKey & (kIndexSlots - 1);
    while (m_pIndex[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & (kIndexSlots - 1);
    m_pIndex[i].store(nCount + 1, std::memory_order_release);
    return nCount + 1;
}

// Commits the per-atom arrays for nAtoms places; false beyond the reserve of 65536.
bool CAtomTable::CommitAtoms(uint32_t nAtoms) {
    if (nAtoms > kMaxAtoms) return false;
    if (!m_hashRange.Commit(size_t(nAtoms) * sizeof(uint32_t)) ||
        !m_lengthRange.Commit(size_t(nAtoms) * sizeof(uint32_t)) ||
        !m_textRange.Commit(size_t(nAtoms) * sizeof(const char*)))
        return false;
    m_nCapacity = nAtoms;
    return true;
}

void CAtomTable::ReadOldSizes(std::array<uint8_t, kBuckets>& sizes) {
    sizes.fill(0);
    m_nCountAtLoad = 0;
    if (m_strName.empty()) return;
    uint8_t record[kOldSizesBytes];
    if (!RegGetProductBinary(kOldSizesSection, m_strName, record)) return;
    uint32_t nCount = Word(reinterpret_cast<const char*>(record));
    if (nCount >= kMaxAtoms) return;
    m_nCountAtLoad = nCount;
    std::copy_n(record + 4, kBuckets, sizes.begin());
}

void CAtomTable::WriteOldSizes() const {
    uint8_t record[kOldSizesBytes];
    uint32_t nCount = m_nCount.load(std::memory_order_relaxed);
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(nCount >> (8 * i));
    for (uint32_t i = 0; i < kBuckets; ++i)
        record[4 + i] = uint8_t(std::min<uint32_t>(m_buckets[i].nCount.load(), 255));
    RegPutProductBinary(kOldSizesSection, m_strName, record);
}

uint32_t CAtomTable::PlacesFor(uint32_t nAtoms) {
    return std::min((nAtoms + kGrowAtoms) / kGrowAtoms * kGrowAtoms, kMaxAtoms);
}

// A record that sizes nothing beyond what a start without one gives (every bucket within its
// first step, the atoms within the places of the hint) would only cost a later run its reading,
// and a run in a fresh folder the making of a settings database.
bool CAtomTable::SizesBeyondDefaults() const {
    if (PlacesFor(m_nCount.load()) > PlacesFor(std::max(m_nHint, m_nCountStarted))) return true;
    auto steps = [](uint32_t nCount) { return (nCount + kBucketStep - 1) / kBucketStep; };
    for (uint32_t i = 0; i < kBuckets; ++i) {
        if (steps(m_buckets[i].nCount.load()) > std::max(1u, steps(m_bucketsStarted[i])))
            return true;
    }
    return false;
}

void CAtomTable::MarkStarted() {
    std::lock_guard guard(m_addLock);
    m_nCountStarted = m_nCount.load();
    for (uint32_t i = 0; i < kBuckets; ++i) m_bucketsStarted[i] = m_buckets[i].nCount.load();
}

bool CAtomTable::Init(uint32_t nHint) {
    {
        std::lock_guard guard(m_addLock);
        if (m_nCapacity != 0) return true;
        m_nHint = nHint;
        std::array<uint8_t, kBuckets> sizes;
        ReadOldSizes(sizes);
        uint32_t nAtoms = std::max(nHint, m_nCountAtLoad);
        for (uint32_t i = 0; i < kBuckets; ++i) m_buckets[i].nCapacity = sizes[i];
        m_hashRange = platform::CVirtualRange(size_t(kMaxAtoms) * sizeof(uint32_t));
        m_lengthRange = platform::CVirtualRange(size_t(kMaxAtoms) * sizeof(uint32_t));
        m_textRange = platform::CVirtualRange(size_t(kMaxAtoms) * sizeof(const char*));
        m_pHashes = static_cast<uint32_t*>(m_hashRange.Base());
        m_pLengths = static_cast<uint32_t*>(m_lengthRange.Base());
        m_ppTexts = static_cast<const char**>(m_textRange.Base());
        try {
            m_pIndex = std::make_unique<std::atomic<uint32_t>[]>(kIndexSlots);
        } catch (const std::bad_alloc&) {
            Release();
            return false;
        }
        // A table saved nearly full must still fit its reserve.
        uint32_t nPlaces = PlacesFor(nAtoms);
        if (!m_hashRange.Reserved() || !m_lengthRange.Reserved() || !m_textRange.Reserved() ||
            !CommitAtoms(nPlaces)) {
            Release();
            return false;
        }
    }
    for (uint32_t i = 0; i < kKeywordAtoms; ++i) {
        if (Add(kKeywords[i]) != i + 1) {
            std::lock_guard guard(m_addLock);
            Release();
            return false;
        }
    }
    return true;
}

void CAtomTable::Release() {
    m_hashRange.Release();
    m_lengthRange.Release();
    m_textRange.Release();
    m_pHashes = nullptr;
    m_pLengths = nullptr;
    m_ppTexts = nullptr;
    m_pIndex.reset();
    for (CBucket& bucket : m_buckets) {
        bucket.nCount.store(0);
        bucket.nCapacity = 0;
    }
    m_nCapacity = 0;
    m_nCount.store(0);
    m_nCountStarted = 0;
    m_bucketsStarted.fill(0);
}

void CAtomTable::Free() {
    std::lock_guard guard(m_addLock);
    if (m_nCapacity == 0) return;
    if (!m_strName.empty() && m_nCount.load() > m_nCountAtLoad && SizesBeyondDefaults())
        WriteOldSizes();
    Release();
}

const char* CAtomTable::TextOrNull(uint32_t nAtom) const {
    if (nAtom == 0 || nAtom > Count()) return nullptr;
    return m_ppTexts[nAtom - 1];
}

const char* CAtomTable::Text(uint32_t nAtom) const {
    const char* pszText = TextOrNull(nAtom);
    return pszText ? pszText : AtomNameFallback(nAtom);
}

const char* CAtomTable::TextAndLength(uint32_t nAtom, uint32_t& nLength) const {
    if (nAtom == 0 || nAtom > Count()) {
        nLength = 1;
        return "#";
    }
    nLength = m_pLengths[nAtom - 1];
    return m_ppTexts[nAtom - 1];
}

uint32_t CAtomTable::ConcatWithChar(uint32_t nAtomA, char c, uint32_t nAtomB) {
    uint32_t nLengthA = 0;
    uint32_t nLengthB = 0;
    const char* pA = TextAndLength(nAtomA, nLengthA);
    const char* pB = TextAndLength(nAtomB, nLengthB);
    std::string strName(pA, nLengthA);
    strName += c;
    strName.append(pB, nLengthB);
    return Add(strName.data(), uint32_t(strName.size()));
}

const char* GetAtomText(uint32_t nAtom) { return Symbols.Text(nAtom); }

const char* AtomNameFallback(uint32_t nAtom) {
    if (nAtom == 0) return "#";
    InvalidAtomError(nAtom);
    thread_local char text[16];
    BufPrintFL(text, sizeof text, "%u", nAtom);
    return text;
}

void InvalidAtomError(uint32_t nAtom) {
    if (nAtom == 0) return;
    char text[64];
    BufPrintFL(text, sizeof text, "Invalid atom #%u", nAtom);
    AppMessageBox(text, kModule, 805);
}

bool SymbolsInit() {
    if (!g_namePool.Reserve()) return false;
    return Symbols.Init(6144);
}

void SymbolsExit() {
    Symbols.Free();
    g_namePool.Release();
    ClearPtrDescribers();
    IndexMapExit();
}
