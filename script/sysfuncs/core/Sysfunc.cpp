/*
 * Keeps the registry of system functions: records are entered under the atom of their name and
 * found again by atom, name, handler or similar spelling. Registration completes the records in
 * place and stores their addresses, so a table must stay where it is until SyscallExit. Searches
 * by handler walk the whole name map once and then answer from a cache, which has to be emptied
 * whenever the map changes. SyscallInit creates the fixed symbols before it registers the
 * constants, and SyscallExit lowers the running flag before it takes things down. SimCallSysfunc
 * runs a record's handler and fills omitted arguments with NIL.
 */
#include "script/sysfuncs/core/Sysfunc.h"

#include "script/sysfuncs/core/CompileFolders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ports/ActorsPort.h"
#include "base/sync/IndexMap.h"
#include "base/text/StrMatch.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/GeneralTables.h"
#include "script/sysfuncs/host/MediaSysfuncs.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"

namespace {

// Atom of Symbols -> head record. Filled on the main thread at start-up and read without a lock
// from then on.
CIndexMap g_names;
// Indexed by ESysfuncCheckedTable, so the size must match its three enumerators and their order is
// the search order.
std::array<std::span<SysfuncRecord>, 3> g_checkedTables;

// Handler -> record, as SysfuncFindByHandler found it. Handlers that check their arguments ask on
// every call, and the walk over every record is too slow for that. Emptied whenever the name
// map changes.
class CHandlerCache {
public:
    // A null result has two meanings, which bKnown separates: true means an earlier search found
    // no record, false means nobody has searched for this handler yet.
    const SysfuncRecord* Find(SysfuncHandler pHandler, bool& bKnown) const {
        std::shared_lock lock(m_mutex);
        auto it = m_records.find(pHandler);
        bKnown = it != m_records.end();
        return bKnown ? it->second : nullptr;
    }
    void Keep(SysfuncHandler pHandler, const SysfuncRecord* pRecord) {
        std::unique_lock lock(m_mutex);
        // emplace leaves an existing entry alone. Two threads that miss together both search and
        // both arrive here, and the second one changes nothing.
        m_records.emplace(pHandler, pRecord);
    }
    void Clear() {
        std::unique_lock lock(m_mutex);
        m_records.clear();
    }

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<SysfuncHandler, const SysfuncRecord*> m_records;
};
CHandlerCache g_handlerCache;

// Walks one overload chain from the given record on and returns the first match, so a head is
// preferred to its variants.
template <class Fn>
const SysfuncRecord* FindInChain(const SysfuncRecord* pRecord, Fn&& match) {
    for (; pRecord; pRecord = pRecord->m_pNext)
        if (match(*pRecord)) return pRecord;
    return nullptr;
}

}  // namespace

int SysfuncRegister(SysfuncRecord& head) {
    if (!head.m_pszName) return 0;
    uint32_t nAtom = Symbols.Add(head.m_pszName);
    if (nAtom == 0) return 0;
    if (!head.m_pszHelp) head.m_pszHelp = "";
    if (!g_names.Set(nAtom, &head)) return 0;
    // Emptied after the map has changed: a new record may replace an earlier one of the same name,
    // and a cached answer could still point to the old one or say that there is none.
    g_handlerCache.Clear();
    // Name and help of the head are settled by now, because the loop below copies them into
    // variants that have none. A folder given in the record wins over the one looked up by name
    // and maximum.
    if (!head.m_pFolder) head.m_pFolder = SysfuncFolderFor(head.m_pszName, head.m_nMaxArgs);
    // A variant shared by two heads keeps what the first head gave it.
    for (SysfuncRecord* pVariant = head.m_pNext; pVariant; pVariant = pVariant->m_pNext) {
        if (!pVariant->m_pszHelp) pVariant->m_pszHelp = head.m_pszHelp;
        if (!pVariant->m_pszName) pVariant->m_pszName = head.m_pszName;
        if (!pVariant->m_pFolder)
            pVariant->m_pFolder = SysfuncFolderFor(pVariant->m_pszName, pVariant->m_nMaxArgs);
    }
    return 1;
}

void SysfuncRegisterTable(std::span<SysfuncRecord> table) {
    for (SysfuncRecord& head : table) SysfuncRegister(head);
}

void SysfuncRegisterTable(std::span<SysfuncRecord> table, ESysfuncCheckedTable which) {
    // The span refers to the caller's storage, so the table has to live as long as searches by
    // handler are possible.
    g_checkedTables[size_t(which)] = table;
    SysfuncRegisterTable(table);
}

const SysfuncRecord* SysfuncLookup(uint32_t nAtom) {
    return static_cast<const SysfuncRecord*>(g_names.Get(nAtom));
}

const SysfuncRecord* SysfuncLookupName(const char* pszName) {
    return SysfuncLookup(Symbols.Find(pszName));
}

void SysfuncForEach(const std::function<void(uint32_t nAtom, const SysfuncRecord& head)>& fn) {
    // The loop below runs its body at least once, so an empty map must be turned away here.
    if (g_names.Used() == 0) return;
    int32_t nPos = -1;
    uint32_t nAtom = 0;
    // Next advances nPos from the start value -1 and fills in nAtom; a position of 0 after the
    // call means that the entry just handled was the last.
    do {
        const auto* pHead = static_cast<const SysfuncRecord*>(g_names.Next(nPos, nAtom));
        if (pHead) fn(nAtom, *pHead);
    } while (nPos != 0);
}

const SysfuncRecord* SysfuncFindByHandler(SysfuncHandler pHandler) {
    if (!pHandler) return nullptr;
    bool bKnown = false;
    const SysfuncRecord* pFound = g_handlerCache.Find(pHandler, bKnown);
    if (bKnown) return pFound;
    // The walk cannot be stopped early, so the test on pFound is what makes the first match in
    // atom order win.
    SysfuncForEach([&](uint32_t, const SysfuncRecord& head) {
        if (!pFound)
            pFound = FindInChain(&head,
                                 [&](const SysfuncRecord& r) { return r.m_pHandler == pHandler; });
    });
    // A miss is kept too, as null, so a handler without a record costs the full walk just once
    // until the cache is emptied.
    g_handlerCache.Keep(pHandler, pFound);
    return pFound;
}

const SysfuncRecord* SysfuncFindByHandlerInTables(SysfuncHandler pHandler) {
    if (!pHandler) return nullptr;
    // A table that was never registered is an empty span and is passed over. Nothing is cached
    // here.
    for (std::span<SysfuncRecord> table : g_checkedTables)
        for (const SysfuncRecord& head : table)
            if (const SysfuncRecord* pFound = FindInChain(
                    &head, [&](const SysfuncRecord& r) { return r.m_pHandler == pHandler; }))
                return pFound;
    return nullptr;
}

std::string SysfuncHelpText(const SysfuncRecord& head) {
    std::string strText;
    // Drops the two top bits, the primitive and varargs marks, but keeps SYSFUNC_MINUS1, which the
    // "[-1]" case below needs.
    uint32_t nResult = head.m_nResult & 0x3FFFFFFF;
    if (nResult == SYSFUNC_NOVALUE) {
        strText = "(";
    } else {
        if (nResult == kPolyInt)
            strText = "NUM";
        else if (nResult == (SYSFUNC_MINUS1 | kPolyInt))
            strText = "[-1]";
        else if (nResult & SYSFUNC_ANY)
            strText = "ANY";
        else if (nResult == kPolyNil)
            strText = " ";
        else
            strText = PolyTypeName(nResult);
        strText += " <- (";
    }

    // Variants come with rising maximum, so the last one names the most arguments. Its masks are
    // shown, while the minimum is taken from the head, the shortest form.
    const SysfuncRecord* pLast = &head;
    while (pLast->m_pNext) pLast = pLast->m_pNext;
    uint32_t nShown = pLast->m_nMaxArgs < kSysfuncArgMasks ? pLast->m_nMaxArgs : kSysfuncArgMasks;

    std::vector<std::string> parts;
    bool bOpen = false;
    for (uint32_t i = 0; i < nShown; ++i) {
        uint32_t nMask = pLast->m_aArgMasks[i];
        std::string strPart = PolyTypeMaskText(nMask & ~kPolyMaskNil);
        // The bracket overwrites the first character of the type text and stays open until the
        // end. With masks STRING, NUMBER, NUMBER and a minimum of 1, part 0 is plain, part 1 opens
        // the bracket and the "]" follows part 2. A required place that admits NIL gets a bracket
        // pair of its own.
        if (i == head.m_nMinArgs) {
            strPart[0] = '[';
            bOpen = true;
        } else if (i < head.m_nMinArgs && (nMask & kPolyMaskNil)) {
            strPart[0] = '[';
            strPart += ']';
        }
        parts.push_back(std::move(strPart));
    }
    // Ten masks are kept, so a variadic record shows ten parts at first. With a minimum of 1 and
    // ten equal masks the loop removes parts until two are left: the required one and the one
    // holding the bracket, which then gets ",...".
    if (pLast->m_nMaxArgs > kSysfuncArgMasks) {
        // Repeats at the end stand for the open tail; the part that opens the brackets stays,
        // so that they always close over something.
        while (parts.size() > 1 && parts.size() - 1 != head.m_nMinArgs &&
               pLast->m_aArgMasks[parts.size() - 1] == pLast->m_aArgMasks[parts.size() - 2])
            parts.pop_back();
        parts.back() += ",...";
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) strText += ',';
        strText += parts[i];
    }
    if (nShown > 0) strText += bOpen ? "]" : " ";
    strText += ')';
    if (pLast->m_nClass) strText += CapabilityText(pLast->m_nClass);
    if (strText.size() > kSysfuncHelpTextMax) strText.resize(kSysfuncHelpTextMax);
    return strText;
}

const char* SysfuncFindSimilarName(uint32_t nAtom) {
    return SysfuncFindSimilarName(GetAtomText(nAtom));
}

const char* SysfuncFindSimilarName(std::string_view name) {
    const char* pszFound = nullptr;
    // The walk visits all names, and the test on pszFound keeps the first match.
    SysfuncForEach([&](uint32_t nCandidate, const SysfuncRecord&) {
        if (!pszFound && SameCharSetNoCase(name, GetAtomText(nCandidate)))
            pszFound = GetAtomText(nCandidate);
    });
    return pszFound;
}

namespace {
std::atomic<bool> g_bSyscallRunning{false};
}  // namespace

bool SyscallRunning() { return g_bSyscallRunning.load(); }

int SyscallInit() {
    // Without FixedSymbols the constants below have nowhere to go, so the start ends here and
    // SyscallRunning stays false.
    if (!FixedSymbolsInit()) return 0;
    g_bSyscallRunning = true;
    RegisterGeneralTables();
    TinyCryptInit();
    TimeFormatLoad();
    for (FixedSymbolRecord& constant : GeneralConstants()) RegisterFixedSymbol(constant);
    ActorsPort()->SyscallTSInit();
    return 1;
}

int SyscallExit() {
    // Lowered first, so that a module asking SyscallRunning during the teardown is not told to
    // register its table in a registry that is being emptied.
    g_bSyscallRunning = false;
    // The devices of the play functions and the mail copies go before the records.
    MediaSysfuncsExit();
    MailSysfuncsExit();
    FixedSymbolsExit();
    g_names.Free();
    // The cache points to records found through g_names and must not outlive its entries.
    g_handlerCache.Clear();
    g_checkedTables = {};
    return 1;
}

void SimCallSysfunc(const SysfuncRecord& record, CPoly& result, uint32_t nArgs,
                    const CPoly* pArgs) {
    if (!record.m_pHandler) {
        result = CPoly{};
        return;
    }
    RuntimeThread& thread = CurrentRuntimeThread();
    bool bVariadic = record.m_nMaxArgs == kSysfuncVariadic;
    // The caller's array already covers what the handler may index, so it is passed on without a
    // copy.
    if (bVariadic || nArgs >= record.m_nMaxArgs) {
        result = SimCallHandler(thread, record.m_pHandler, nArgs, pArgs);
        return;
    }
    // CPoly{} is NIL, so the places after nArgs read as omitted. A record with a maximum of 2
    // called with one argument gets a NIL in args[1] and an nArgs of 2. The array has 255 places
    // and a fixed maximum is at most 254, so the copy fits.
    CPoly args[kSysfuncVariadic] = {};
    std::copy(pArgs, pArgs + nArgs, args);
    result = SimCallHandler(thread, record.m_pHandler, record.m_nMaxArgs, args);
}

int SimCallSysfuncByAtom(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
    const SysfuncRecord* pRecord = SysfuncLookup(nAtom);
    // An exact match is asked for: a call that leaves out optional arguments gives 0 and does not
    // reach the handler.
    if (!pRecord || pRecord->m_nMaxArgs != nArgs) return 0;
    SimCallSysfunc(*pRecord, result, nArgs, pArgs);
    return 1;
}

SysfuncRecord SysfuncMake(const SysfuncRow& row) {
    SysfuncRecord record{};
    record.m_pHandler = row.handler;
    record.m_pNext = row.next;
    record.m_nClass = row.cls;
    record.m_pszName = row.name;
    record.m_pszHelp = row.help;
    record.m_nResult = row.result;
    record.m_pFolder = row.folder;
    std::span<const uint32_t> masks(row.args.begin(), row.args.size());
    // A check replaces name, help, result and masks of the row together, so the record and the
    // handler's own argument errors speak from the same description.
    if (const CArgCheck* pCheck = row.check) {
        record.m_pszName = pCheck->m_pszName;
        record.m_pszHelp = pCheck->m_pszHelp;
        record.m_nResult = pCheck->m_nResult;
        masks = {pCheck->m_pMasks, pCheck->m_nMasks};
    }
    // The record holds the first ten masks; the arguments after them take any type.
    std::copy_n(masks.begin(), std::min<size_t>(masks.size(), kSysfuncArgMasks),
                record.m_aArgMasks);
    // With three masks, min 1 and no max the record gets maximum 3 and minimum 1; with one mask
    // and neither given, both are 1. The maximum must be stored first because the minimum falls
    // back on it.
    record.m_nMaxArgs = uint8_t(row.max < 0 ? masks.size() : size_t(row.max));
    record.m_nMinArgs = uint8_t(row.min < 0 ? record.m_nMaxArgs : row.min);
    return record;
}
