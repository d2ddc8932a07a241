// Accelerator tables come from the resource pack in the base folder, which a user may edit. A
// table either parses whole, each entry a known key with modifiers and a command from 1 to
// 65535, or is refused with the line named; nothing reads outside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/windows/TextEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string strError;
    auto table = ParseAccelTable(text, &strError);
    if (!table) {
        if (!strError.starts_with("accelerator table, line ")) abort();
        return 0;
    }
    for (const CAccelEntry& entry : *table) {
        if (entry.nCommand < 1 || entry.nCommand > 65535) abort();
        if (entry.nMods & ~(kAccelCtrl | kAccelShift | kAccelAlt)) abort();
        if (entry.nKey == 0 || entry.nKey > 0x87) abort();
        if (!FindAccel(*table, entry.nMods, entry.nKey)) abort();
    }
    return 0;
}
