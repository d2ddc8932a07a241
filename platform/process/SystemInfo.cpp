/*
 * Gathers facts about the machine and a volume's space from the kernel, the C library and, on x86,
 * the CPUID instruction. ReadSystemInfo starts from the defaults of CSystemInfo and overwrites a
 * field only when its source answers, so a failed query leaves a usable value.
 */
#include "platform/process/SystemInfo.h"

#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

// The kernel's lowest address for mappings; the original's 64 KB when it cannot be read.
uint32_t LowestMappableAddress() {
    std::ifstream in("/proc/sys/vm/mmap_min_addr");
    uint64_t nAddress = 0;
    if (!(in >> nAddress) || nAddress == 0 || nAddress > 0xFFFF0000u) return 0x10000;
    return uint32_t(nAddress);
}

// Bit i stands for processor i. When the query fails, or only processors from 32 up are allowed,
// the answer is 1, so the mask is never empty.
uint32_t AffinityMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    uint32_t nMask = 0;
    for (int i = 0; i < 32; ++i)
        if (CPU_ISSET(i, &set)) nMask |= 1u << i;
    return nMask ? nMask : 1;
}

}  // namespace

// Signature 0x906EA has family 6, model 0xE, extended model 9 and stepping 0xA, giving level 6 and
// revision 0x9E0A. The extended family is added only when the base family is 0xF: 0x870F10 gives
// 0xF + 8 = 23 and revision 0x7100.
CProcessorLevel ProcessorLevelOf(uint32_t nSignature) {
    uint32_t nStepping = nSignature & 0xF;
    uint32_t nModel = (nSignature >> 4) & 0xF;
    uint32_t nFamily = (nSignature >> 8) & 0xF;
    if (nFamily == 0xF) nFamily += (nSignature >> 20) & 0xFF;
    if (nFamily >= 6) nModel |= ((nSignature >> 16) & 0xF) << 4;
    return {nFamily, (nModel << 8) | nStepping};
}

CSystemInfo ReadSystemInfo() {
    CSystemInfo info;
    long nPage = sysconf(_SC_PAGESIZE);
    if (nPage > 0) info.m_nPageSize = uint32_t(nPage);
    info.m_nMinAppAddress = LowestMappableAddress();
    info.m_nActiveProcessorMask = AffinityMask();
    long nProcessors = sysconf(_SC_NPROCESSORS_ONLN);
    if (nProcessors > 0) info.m_nProcessors = uint32_t(nProcessors);
#if defined(__x86_64__) || defined(__i386__)
    // A 32-bit program of the x86 family sees the Intel architecture and a Pentium-class type.
    info.m_nArchitecture = kProcessorArchitectureIntel;
    info.m_nProcessorType = kProcessorIntelPentium;
    unsigned nEax = 0, nEbx = 0, nEcx = 0, nEdx = 0;
    if (__get_cpuid(1, &nEax, &nEbx, &nEcx, &nEdx)) {
        CProcessorLevel level = ProcessorLevelOf(nEax);
        info.m_nProcessorLevel = level.m_nLevel;
        info.m_nProcessorRevision = level.m_nRevision;
    }
#elif defined(__aarch64__)
    info.m_nArchitecture = kProcessorArchitectureArm64;
#endif
    return info;
}

int QueryDiskFreeSpace(const std::filesystem::path& folder, uint64_t* pnFreeToCaller,
                       uint64_t* pnTotal, uint64_t* pnFree) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0) return 0;
    // The block counts are in units of f_frsize; f_bsize stands in when that is 0.
    uint64_t nUnit = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (pnFreeToCaller) *pnFreeToCaller = uint64_t(st.f_bavail) * nUnit;
    if (pnTotal) *pnTotal = uint64_t(st.f_blocks) * nUnit;
    if (pnFree) *pnFree = uint64_t(st.f_bfree) * nUnit;
    return 1;
}

}  // namespace platform
