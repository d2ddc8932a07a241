#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/VirtualMemory.h"
#include "script/runtime/KeywordAtoms.h"

// The hash of a name: bit 5 of every byte is set, so that letters of either case hash alike.
// Reads at most three 32-bit words of the name. Names whose length has low byte 0 to 8 hash by
// their first and last word (a name of 260 bytes too). The empty text hashes to 0x20202020.
uint32_t AtomHash(const char* pName, uint32_t nLength);

// A dictionary from names to atoms, ignoring the case of letters. Atom n (1 <= n <= count) has
// a name, its hash and its length; atom 0 is no atom. Atoms are only ever added, so an atom and
// its text (kept in the program-wide name pool) stay valid for the life of the process.
//
// Lookups take no lock and may run on any thread while another adds; adds are serialised by
// the table's own lock. The buckets by AtomHash are kept (their sizes are saved), but a lookup
// goes through an open-addressed index by a stronger hash: names alike in their first and last
// words, as numbered file names are, share one bucket, and walking it made a read of many such
// names quadratic.
class CAtomTable {
public:
    static constexpr uint32_t kMaxAtoms = 65536;
    static constexpr uint32_t kGrowAtoms = 1024;
    static constexpr uint32_t kBuckets = 512;
    static constexpr uint32_t kBucketStep = 32;
    // The "OldSizes" record: the count, then one byte per bucket.
    static constexpr uint32_t kOldSizesBytes = 4 + kBuckets;

    // pszName: the table's name and its key in the settings (null or "" for none).
    explicit CAtomTable(const char* pszName);
    // Releases the table without saving its sizes (that is Free's work).
    ~CAtomTable();
    CAtomTable(const CAtomTable&) = delete;
    CAtomTable& operator=(const CAtomTable&) = delete;

    // Sizes the table for nHint atoms (or the count saved in the settings, when larger), sizes
    // each bucket as saved, and enters the keywords as atoms 1 to 113. Succeeds at once when
    // the table is initialised already.
    bool Init(uint32_t nHint);
    // Notes the sizes the program's start has reached (its own names): every start reaches them
    // without a record, so a record that sizes nothing beyond them is not saved.
    void MarkStarted();
    // Saves the bucket sizes when the table grew since it was loaded and a later start would
    // size it otherwise with them than without (a bucket past its first step of places, or past
    // the steps it had when the start was marked; more atoms than the hint's or the marked
    // count's places), and frees it. The texts stay in the name pool.
    void Free();

    // The atom of a name, or 0 when absent or empty. nLength 0 measures a NUL-terminated name.
    uint32_t Find(const char* pName, uint32_t nLength = 0) const;
    // The atom of a name, entered as count + 1 when new. 0 for an empty name, a full table
    // (reported once), an uninitialised one, or an exhausted name pool (reported).
    uint32_t Add(const char* pName, uint32_t nLength = 0);
    // The atom of the text a, c, b (a's name, the character, b's name), entered if new.
    uint32_t ConcatWithChar(uint32_t nAtomA, char c, uint32_t nAtomB);

    // The name of an atom; outside 1 ... count the fallback text of AtomNameFallback.
    const char* Text(uint32_t nAtom) const;
    // The name and its length; outside 1 ... count "#" and 1, without a report.
    const char* TextAndLength(uint32_t nAtom, uint32_t& nLength) const;
    // The name, or null outside 1 ... count.
    const char* TextOrNull(uint32_t nAtom) const;

    const std::string& Name() const { return m_strName; }
    uint32_t Count() const { return m_nCount.load(std::memory_order_acquire); }
    uint32_t Capacity() const { return m_nCapacity; }
    uint32_t CountAtLoad() const { return m_nCountAtLoad; }
    uint32_t BucketCount(uint32_t i) const;
    uint32_t BucketCapacity(uint32_t i) const;

private:
    // A bucket only counts its atoms and the places it would hold, in steps: the sizes are
    // what is saved and read back; lookups go through the index.
    struct CBucket {
        std::atomic<uint32_t> nCount{0};
        uint32_t nCapacity = 0;
    };
    enum class EAddFailure { None, Full, Pool };

    // Twice the atoms' places: a probe always ends at an empty slot.
    static constexpr uint32_t kIndexSlots = 2 * kMaxAtoms;

    uint32_t FindIndexed(const char* pName, uint32_t nLength, uint32_t nKey) const;
    uint32_t Enter(const char* pName, uint32_t nLength, uint32_t nHash, uint32_t nKey,
                   EAddFailure& failure);
    bool CommitAtoms(uint32_t nAtoms);
    void ReadOldSizes(std::array<uint8_t, kBuckets>& sizes);
    void WriteOldSizes() const;
    static uint32_t PlacesFor(uint32_t nAtoms);
    bool SizesBeyondDefaults() const;
    void Release();

    std::mutex m_addLock;  // serialises Add, Init and Free
    std::string m_strName;
    uint32_t m_nCapacity = 0;  // atom places committed in each per-atom array
    std::atomic<uint32_t> m_nCount{0};
    std::atomic<bool> m_bFullReported{false};
    uint32_t m_nCountAtLoad = 0;
    uint32_t m_nHint = 0;
    uint32_t m_nCountStarted = 0;                    // MarkStarted's count
    std::array<uint32_t, kBuckets> m_bucketsStarted{};  // and bucket counts
    platform::CVirtualRange m_hashRange;
    platform::CVirtualRange m_lengthRange;
    platform::CVirtualRange m_textRange;
    uint32_t* m_pHashes = nullptr;
    uint32_t* m_pLengths = nullptr;
    const char** m_ppTexts = nullptr;
    std::array<CBucket, kBuckets> m_buckets;
    // Slot: atom number, 0 empty; written under the add lock after the atom is published.
    std::unique_ptr<std::atomic<uint32_t>[]> m_pIndex;
};

// The program's dictionary of names.
extern CAtomTable Symbols;

// Reserves the name pool and initialises Symbols; false when the pool cannot be had.
bool SymbolsInit();
// Frees Symbols and the name pool, forgets the pointer describers and gives the index maps'
// ranges back.
void SymbolsExit();

// The name of an atom of Symbols; outside it the fallback text.
const char* GetAtomText(uint32_t nAtom);
// "#" for atom 0; any other atom: its decimal number (in a buffer of the calling thread), after
// the invalid-atom report.
const char* AtomNameFallback(uint32_t nAtom);
// Reports "Invalid atom #%u"; nothing for atom 0.
void InvalidAtomError(uint32_t nAtom);
