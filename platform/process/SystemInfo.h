#pragma once

#include <cstdint>
#include <filesystem>

// Facts about the machine as the original's system information gave them, and the space of the
// volume that holds a folder.
namespace platform {

// The original's architecture numbers.
inline constexpr uint32_t kProcessorArchitectureIntel = 0;
inline constexpr uint32_t kProcessorArchitectureArm64 = 12;
inline constexpr uint32_t kProcessorArchitectureUnknown = 0xFFFF;
inline constexpr uint32_t kProcessorIntelPentium = 586;
// Address space is handed out in blocks of this size.
inline constexpr uint32_t kAllocationGranularity = 65536;

// The ten fields in the order scripts receive them. Addresses are as a 32-bit program sees its
// space, since script values hold 32 bits: the lowest mappable address, and the top of the
// 32-bit space below its last 64 KB.
struct CSystemInfo {
    uint32_t m_nArchitecture = kProcessorArchitectureUnknown;
    uint32_t m_nPageSize = 4096;
    uint32_t m_nMinAppAddress = 0x10000;
    uint32_t m_nMaxAppAddress = 0xFFFEFFFF;
    uint32_t m_nActiveProcessorMask = 1;  // the processors this process may run on, first 32
    uint32_t m_nProcessors = 1;
    uint32_t m_nProcessorType = 0;
    uint32_t m_nAllocationGranularity = kAllocationGranularity;
    uint32_t m_nProcessorLevel = 0;
    uint32_t m_nProcessorRevision = 0;
};

// Level and revision from the processor's signature (leaf 1 of its identification): the
// family, and the model in the high byte with the stepping in the low one, extended family and
// model counted in as the vendors define them.
struct CProcessorLevel {
    uint32_t m_nLevel;
    uint32_t m_nRevision;
};
CProcessorLevel ProcessorLevelOf(uint32_t nSignature);

CSystemInfo ReadSystemInfo();

// Bytes of the volume that holds the folder: available to this user, in all, free. Answers 0
// when the host cannot tell (nothing is written then), else 1.
int QueryDiskFreeSpace(const std::filesystem::path& folder, uint64_t* pnFreeToCaller,
                       uint64_t* pnTotal, uint64_t* pnFree);

}  // namespace platform
