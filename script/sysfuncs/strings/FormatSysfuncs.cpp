/*
 * Formats script values by a printf-style format into a fixed local buffer and copies the finished
 * text into a new script string. The format is the first argument and the values follow it, so the
 * formatter gets the rest of the argument array and a count lowered by one.
 */
#include "script/sysfuncs/strings/FormatSysfuncs.h"

#include <array>
#include <cstring>

#include "script/runtime/PolyPrintF.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

namespace {

// The output of one SPrintF: a text that would fill it gives the empty string.
constexpr size_t kSPrintFRoom = 8000;

CPoly SfSPrintF(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly empty = sysfuncs::EmptyStringValue();
    if (nArgs == 0 || pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfSPrintF, pArgs, nArgs);
        return empty;
    }
    std::array<char, kSPrintFRoom> out;
    const char* pszFormat = pArgs[0].Chars() ? pArgs[0].Chars() : EmptyString();
    int n = PolyPrintF(out.data(), out.size(), pszFormat, nArgs - 1, pArgs + 1);
    // Zero and negative counts both end here, so size_t(n) below is never made from a negative
    // number.
    if (n <= 0) return empty;
    char* pChars = sysfuncs::NewChars(thread, size_t(n));
    std::memcpy(pChars, out.data(), size_t(n));
    return CPoly::String(pChars, uint32_t(n));
}

SysfuncRecord SPrintFRecord() {
    SysfuncRecord record = SysfuncFixedRecord(
        "SPrintF", SfSPrintF, 1, {kPolyString, kPolyMaskAny}, kResultVariadic | kPolyString,
        "(sFormat, ...) string with all parameters in <sFormat>\nsee SetTimeFormat(), C sprintf");
    // Lifts the upper limit after the record was built for one argument.
    record.m_nMaxArgs = kSysfuncVariadic;
    return record;
}

}  // namespace

std::span<SysfuncRecord> FormatSysfuncTable() {
    static SysfuncRecord table[] = {SPrintFRecord()};
    return table;
}
