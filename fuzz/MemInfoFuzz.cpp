// The kernel's memory texts are read as they come. Figures stay consistent whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/process/MemoryStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<platform::CMemoryStatus> status = platform::ParseMemInfo(text)) {
        if (status->m_nAvailPhys > status->m_nTotalPhys || status->m_nLoadPercent > 100 ||
            status->m_nAvailSwap > status->m_nTotalSwap)
            abort();
    }
    (void)platform::ParseVmSize(text);
    return 0;
}
