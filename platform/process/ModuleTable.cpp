/*
 * Maps an address to its module, section and offset from a snapshot of the loaded modules.
 * BuildModuleTable collects the modules from the dynamic loader, reads each file's section
 * headers, fills the table not in use and publishes it through g_pTable. Look-ups load that
 * pointer once and scan the arrays, so they need neither the mutex nor the heap. Until the first
 * build the pointer is null and every look-up finds nothing.
 */
#include "platform/process/ModuleTable.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/Path.h"

namespace platform {

namespace {

constexpr size_t kMaxModules = 128;
constexpr size_t kMaxSegments = 1024;
constexpr size_t kMaxSections = 4096;
constexpr size_t kPathSize = 256;
constexpr uint32_t kMaxSectionHeaders = 65535;

struct SSegment {
    uintptr_t m_nStart;  // absolute, end exclusive
    uintptr_t m_nEnd;
    bool m_bExec;
};

struct SSection {
    uintptr_t m_nStart;  // file addresses: the address minus the module's bias
    uintptr_t m_nEnd;    // inclusive
    uint32_t m_nNumber;
};

// Holds index ranges into the table's shared segment and section arrays, so a module takes only
// the entries it needs.
struct SModule {
    char m_szPath[kPathSize];
    uintptr_t m_nBias;
    uint32_t m_nFirstSegment, m_nSegments;
    uint32_t m_nFirstSection, m_nSections;
};

// Fixed arrays, so that readers in a signal handler never meet memory that was freed. Two
// tables: a build fills the one not in use and then publishes it.
struct STable {
    uint32_t m_nModules = 0, m_nSegments = 0, m_nSections = 0;
    SModule m_aModules[kMaxModules];
    SSegment m_aSegments[kMaxSegments];
    SSection m_aSections[kMaxSections];
};

STable g_tables[2];
std::atomic<const STable*> g_pTable{nullptr};
std::mutex g_buildMutex;

// Scratch copy of what the loader reports, on the heap; it exists only while a build runs.
struct SFoundModule {
    std::string strPath;
    uintptr_t nBias;
    std::vector<SSegment> segments;
};

// Callback of dl_iterate_phdr; returning 0 asks for the next module. It only copies, so the
// section files are read after the iteration has ended.
int CollectModule(dl_phdr_info* pInfo, size_t, void* pData) {
    auto& modules = *static_cast<std::vector<SFoundModule>*>(pData);
    SFoundModule module;
    module.strPath = pInfo->dlpi_name ? pInfo->dlpi_name : "";
    module.nBias = pInfo->dlpi_addr;
    for (int i = 0; i < pInfo->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = pInfo->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t nStart = pInfo->dlpi_addr + ph.p_vaddr;
        module.segments.push_back({nStart, nStart + ph.p_memsz, (ph.p_flags & PF_X) != 0});
    }
    modules.push_back(std::move(module));
    return 0;
}

// A short read counts as a failure, so callers never use a partly filled header.
bool ReadAt(int fd, void* pBuf, size_t nSize, off_t nOffset) {
    ssize_t n = pread(fd, pBuf, nSize, nOffset);
    return n == ssize_t(nSize);
}

// The allocated sections of a module's file, numbered as its section headers are.
std::vector<SSection> ReadSections(const std::string& strPath) {
    std::vector<SSection> sections;
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sections;
    Elf64_Ehdr eh;
    bool bOk = ReadAt(fd, &eh, sizeof eh, 0) && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
               eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) &&
               eh.e_shoff != 0;
    uint32_t nCount = bOk ? eh.e_shnum : 0;
    if (bOk && nCount == 0) {
        // More sections than the header can count: section 0 holds the number.
        Elf64_Shdr first;
        if (ReadAt(fd, &first, sizeof first, off_t(eh.e_shoff)))
            nCount = uint32_t(std::min<uint64_t>(first.sh_size, kMaxSectionHeaders));
    }
    std::vector<Elf64_Shdr> headers(nCount);
    if (nCount && ReadAt(fd, headers.data(), nCount * sizeof(Elf64_Shdr), off_t(eh.e_shoff))) {
        // Entry 0 is the reserved null section. The index is stored as the number, so skipped
        // sections leave gaps instead of shifting the later ones.
        for (uint32_t i = 1; i < nCount; ++i) {
            const Elf64_Shdr& sh = headers[i];
            if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_addr == 0) continue;
            // Thread-local templates overlap the sections that follow them.
            if ((sh.sh_flags & SHF_TLS) && sh.sh_type == SHT_NOBITS) continue;
            sections.push_back({uintptr_t(sh.sh_addr), uintptr_t(sh.sh_addr + sh.sh_size), i});
        }
    }
    close(fd);
    return sections;
}

// The first segment that holds the address wins. ppSegment may be null, and *ppSegment is left
// alone when nothing matches.
const SModule* ModuleOf(const STable& table, uintptr_t nAddress, const SSegment** ppSegment) {
    for (uint32_t m = 0; m < table.m_nModules; ++m) {
        const SModule& module = table.m_aModules[m];
        for (uint32_t s = 0; s < module.m_nSegments; ++s) {
            const SSegment& seg = table.m_aSegments[module.m_nFirstSegment + s];
            if (nAddress >= seg.m_nStart && nAddress < seg.m_nEnd) {
                if (ppSegment) *ppSegment = &seg;
                return &module;
            }
        }
    }
    return nullptr;
}

}  // namespace

void BuildModuleTable() {
    std::vector<SFoundModule> modules;
    dl_iterate_phdr(CollectModule, &modules);
    std::lock_guard lock(g_buildMutex);
    const STable* pOld = g_pTable.load();
    // Builds alternate: the first fills g_tables[0], the second g_tables[1], the third g_tables[0]
    // again. Readers of the published table are not disturbed while the other one is filled.
    STable& table = pOld == &g_tables[0] ? g_tables[1] : g_tables[0];
    table.m_nModules = table.m_nSegments = table.m_nSections = 0;
    bool bFirst = true;
    for (SFoundModule& found : modules) {
        // The program itself comes first, without a name.
        if (bFirst && found.strPath.empty()) found.strPath = ProgramFile().string();
        bFirst = false;
        if (table.m_nModules == kMaxModules) break;
        // A module whose segments do not fit ends the build, so it and all modules after it stay
        // unknown.
        if (table.m_nSegments + found.segments.size() > kMaxSegments) break;
        std::vector<SSection> sections =
            found.strPath.empty() ? std::vector<SSection>{} : ReadSections(found.strPath);
        // Without room for its sections the module is still entered with its segments:
        // IsCodeAddress knows it, while FindAddressModule finds no section in it.
        if (table.m_nSections + sections.size() > kMaxSections) sections.clear();
        SModule& module = table.m_aModules[table.m_nModules++];
        size_t nLen = std::min(found.strPath.size(), kPathSize - 1);
        memcpy(module.m_szPath, found.strPath.data(), nLen);
        module.m_szPath[nLen] = 0;
        module.m_nBias = found.nBias;
        module.m_nFirstSegment = table.m_nSegments;
        module.m_nSegments = uint32_t(found.segments.size());
        for (const SSegment& seg : found.segments) table.m_aSegments[table.m_nSegments++] = seg;
        module.m_nFirstSection = table.m_nSections;
        module.m_nSections = uint32_t(sections.size());
        for (const SSection& sec : sections) table.m_aSections[table.m_nSections++] = sec;
    }
    // Published last, so that a reader who sees the pointer also sees the finished contents.
    g_pTable.store(&table);
}

// The test is made outside the mutex, so two first callers may both build; the mutex then runs the
// builds one after the other.
void EnsureModuleTable() {
    if (!g_pTable.load()) BuildModuleTable();
}

// Segments hold absolute addresses but sections hold file addresses, hence the subtraction of the
// bias. With bias 0x7f1000000000, address 0x7f1000001234 becomes 0x1234, and in a section that
// starts at 0x1000 the offset is 0x234. Because ends are inclusive, an address where two sections
// meet goes to the one earlier in the header order. On null the two outputs are not written.
const char* FindAddressModule(uintptr_t nAddress, uint32_t& nSection, uint32_t& nOffset) {
    const STable* pTable = g_pTable.load();
    if (!pTable) return nullptr;
    const SModule* pModule = ModuleOf(*pTable, nAddress, nullptr);
    if (!pModule) return nullptr;
    uintptr_t nRelative = nAddress - pModule->m_nBias;
    for (uint32_t s = 0; s < pModule->m_nSections; ++s) {
        const SSection& sec = pTable->m_aSections[pModule->m_nFirstSection + s];
        if (nRelative >= sec.m_nStart && nRelative <= sec.m_nEnd) {
            nSection = sec.m_nNumber;
            nOffset = uint32_t(nRelative - sec.m_nStart);
            return pModule->m_szPath;
        }
    }
    return nullptr;
}

bool FindAddressModule(uintptr_t nAddress, char* pszPath, size_t nPathSize, uint32_t& nSection,
                       uint32_t& nOffset) {
    const char* pszFound = FindAddressModule(nAddress, nSection, nOffset);
    if (!pszFound) return false;
    // A null buffer or a size of 0 skips the copy but still reports the section and offset; the
    // test also keeps nPathSize - 1 from wrapping.
    if (pszPath && nPathSize) {
        size_t nLen = strnlen(pszFound, nPathSize - 1);
        memcpy(pszPath, pszFound, nLen);
        pszPath[nLen] = 0;
    }
    return true;
}

// Goes by segments alone, so it also works for modules entered without sections.
bool IsCodeAddress(uintptr_t nAddress) {
    const STable* pTable = g_pTable.load();
    if (!pTable) return false;
    const SSegment* pSegment = nullptr;
    return ModuleOf(*pTable, nAddress, &pSegment) && pSegment->m_bExec;
}

}  // namespace platform
