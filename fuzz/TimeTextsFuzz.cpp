// SQL date texts and time formats come from scripts, which may come from peers. The first byte
// picks the calendar parts used with the format; the rest is the text, read as both.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/math/CalendarTime.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    uint64_t nTime = 0;
    if (sysfuncs::SQLTimeValue(text, nTime)) {
        // What parsed is a real calendar date that converts back to the same value.
        SYSTEMTIME st = TimeValueToCalendar(nTime);
        uint64_t nAgain = 0;
        if (!CalendarToTimeValue(st, nAgain) || nAgain != nTime) abort();
    }

    // Any parts a time value can give, with any format: bounded output, no read past the text.
    SYSTEMTIME st = TimeValueToCalendar(uint64_t(pData[0]) * 0x1234567890ABCDull % (1ull << 62));
    if (sysfuncs::FormatTime(st, text).size() > 127) abort();
    return 0;
}
