#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The system's memory figures as the original's global memory status gave them, from the
// kernel's memory information and the process's own address space.
namespace platform {

struct CMemoryStatus {
    uint32_t m_nLoadPercent = 0;  // physical memory in use, 0 to 100
    uint64_t m_nTotalPhys = 0;
    uint64_t m_nAvailPhys = 0;
    uint64_t m_nTotalSwap = 0;  // the paging file's counterpart
    uint64_t m_nAvailSwap = 0;
    uint64_t m_nTotalVirtual = 0;  // the user part of the process's address space
    uint64_t m_nAvailVirtual = 0;
};

// The physical and swap figures of a /proc/meminfo text ("Name:  value kB" lines). Nothing when
// the text lacks MemTotal or a figure is malformed. Available memory is MemAvailable, or, from
// kernels without it, MemFree + Buffers + Cached; the load is the share not available.
std::optional<CMemoryStatus> ParseMemInfo(std::string_view text);
// The value of a "VmSize:  n kB" line of /proc/self/status in bytes.
std::optional<uint64_t> ParseVmSize(std::string_view text);

// The figures now: ParseMemInfo of the kernel's, the address space from the process's limit
// (else the 47-bit user half of x86-64) less what the process maps. Nothing when the kernel's
// information cannot be read.
std::optional<CMemoryStatus> ReadMemoryStatus();

}  // namespace platform
