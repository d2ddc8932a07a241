// A time value counts 100-ns units since 1601 on the local wall clock; a span uses the same
// units. Calendar parts come from the value rounded to the nearest 64-bit integer.
#include "script/sysfuncs/host/TimeSysfuncs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

#include "base/settings/Registry.h"
#include "platform/threads/Clock.h"
#include "platform/files/FindData.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;

namespace {

// 1601 to 1970 is 134,774 days or 11,644,473,600 seconds, times 10,000,000 units. The product has
// enough factors of two to be exact in a double.
constexpr double kUnixOffset = 116'444'736'000'000'000.0;
constexpr double kTicksPerMs = 10'000.0;
constexpr double kTicksPerSecond = 10'000'000.0;
constexpr double kTicksPerMinute = 600'000'000.0;
constexpr double kTicksPerHour = 36'000'000'000.0;
constexpr double kTicksPerDay = 864'000'000'000.0;
constexpr size_t kTimeStringMax = 127;

constexpr uint32_t Result(uint32_t nTag) { return SYSFUNC_PRIMITIVE | nTag; }

// ---- the held format ----

std::mutex g_formatLock;  // scripts on several threads read and set it
std::string g_strFormat = kTimeFormatDefault;

// The one place that replaces the held format. A longer text is cut to kTimeFormatMax; this
// matters for a setting read by TimeFormatLoad, since SfSetTimeFormat refuses such a text
// beforehand.
void SetHeldFormat(std::string_view format) {
    std::lock_guard lock(g_formatLock);
    g_strFormat.assign(format.substr(0, kTimeFormatMax));
}

// ---- reading arguments ----

bool IsNumber(const CPoly& v) { return v.m_nTag == kPolyInt || v.m_nTag == kPolyReal; }
double NumberOf(const CPoly& v) { return v.m_nTag == kPolyInt ? v.IntValue() : v.RealValue(); }

// A double as a 32-bit integer the way the processor converts one: outside the range (or NaN)
// gives INT32_MIN.
int32_t ToInt32(double d) {
    // Written as a negated test because NaN fails both comparisons and so lands here. The upper
    // bound is exclusive, letting 2147483647.9 through to be truncated to 2147483647.
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
}

uint64_t NowValue() { return LocalTimeNow(); }

// False for a value outside the file-time range (negative, NaN or from 2^63 on).
bool ToCalendar(double d, SYSTEMTIME& st) {
    // Rounded before the range test, so -0.4 becomes a zero and still passes, while -1 is refused.
    // The bound 2^63 keeps the cast to int64_t defined.
    double r = std::nearbyint(d);
    if (!(r >= 0.0 && r < 9223372036854775808.0)) return false;
    st = TimeValueToCalendar(uint64_t(int64_t(r)));
    return true;
}

// The calendar functions' time argument: a number, else now.
bool TimeArg(const CPoly& v, SYSTEMTIME& st) {
    // A number out of range fails rather than falling back to now; a value of another type, NIL or
    // text alike, means now.
    if (IsNumber(v)) return ToCalendar(NumberOf(v), st);
    st = TimeValueToCalendar(NowValue());
    return true;
}

// 0.0 stands for parts that form no date. It is also the value of midnight on 1 January 1601, so
// callers cannot tell the two apart.
double TimeOf(const SYSTEMTIME& st) {
    uint64_t nTime = 0;
    return CalendarToTimeValue(st, nTime) ? double(nTime) : 0.0;
}

double TimeOfParts(const uint16_t f[7]) {
    return TimeOf(CalendarOfParts(f));
}

// A part of a span: REAL as it is, INT converted, NIL 0; another type is reported and counts 0.
double SpanPart(CPoly v) {
    if (IsNumber(v)) return NumberOf(v);
    if (!v.IsNil()) v.TypeError(kPolyInt);
    return 0.0;
}

// Worked from days down to units: 1 day 2 h 3 min 4 s 5 ms is 1563 minutes, 93,784 seconds,
// 93,784,005 ms and finally 937,840,050,000. Parts need not be whole or in their usual range, so
// 1.5 days and 36 hours give the same span.
double SpanOf(const double p[5]) {
    return ((((p[0] * 24 + p[1]) * 60 + p[2]) * 60 + p[3]) * 1000 + p[4]) * 10000;
}

// Days, hours, minutes, seconds and milliseconds; each quotient goes through single precision.
void SpanParts(double span, int32_t out[5]) {
    const double units[4] = {kTicksPerDay, kTicksPerHour, kTicksPerMinute, kTicksPerSecond};
    for (int i = 0; i < 4; ++i) {
        // Single precision absorbs tiny shortfalls: a span one unit short of a day gives a
        // quotient of 1.0f and counts as 1 day with nothing after it, not as 23:59:59. Truncation
        // goes toward zero, so a span of -1.5 days gives -1 day and -12 hours.
        double q = std::trunc(double(float(span / units[i])));
        out[i] = ToInt32(q);
        // Subtracts q itself, not the stored part, so the rest stays right even when the days
        // exceed 32 bits and are stored as INT32_MIN.
        span -= q * units[i];
    }
    // Rounded and not truncated, with no carry: a rest of 999.6 ms gives 1000.
    out[4] = ToInt32(std::nearbyint(double(float(span / kTicksPerMs))));
}

// Copies the bytes into memory from NewChars, so text may point into a local buffer, as
// SfTString's does. The length travels in the value; no terminator is written here.
CPoly NewText(RuntimeThread& thread, std::string_view text) {
    if (text.empty()) return EmptyStringValue();
    char* p = NewChars(thread, text.size());
    std::memcpy(p, text.data(), text.size());
    return CPoly::String(p, uint32_t(text.size()));
}

CPoly IntArray(RuntimeThread& thread, const int32_t* pValues, uint32_t n) {
    CPoly values[8];
    for (uint32_t i = 0; i < n; ++i) values[i] = CPoly::Int(pValues[i]);
    return ArrayBuildFrom(thread, values, n);
}

// ---- argument checks of the functions that report a wrong type ----

constexpr uint32_t kStringMask[] = {kPolyString};
constexpr uint32_t kArrayMask[] = {kPolyArray};
constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kAddMonthMasks[] = {kPolyInt, kPolyReal | kPolyMaskNil};

// These records carry name, help, masks and result type, so the table rows of their functions give
// only handler, check and min. The handlers test the type themselves and turn to the record
// through ArgErrorExit when it is wrong.
const CArgCheck kSQLTimeCheck{"SQLTime", "(sSQLDate)\nnumeric Time from yyyy-mm-dd [...]\nsee MakeTime()",
                              kStringMask, 1, Result(kPolyReal)};
const CArgCheck kInfoTimeCheck{
    "InfoTime",
    "(aTime) Time from an array of Years, Months, Days, Hours, Minutes, Seconds and "
    "Milliseconds\nsee TimeInfo(), MakeTime()",
    kArrayMask, 1, Result(kPolyReal)};
const CArgCheck kInfoTimeSpanCheck{
    "InfoTimeSpan",
    "(aTimeSpan) TimeSpan from an array of Days, Hours, Minutes, Seconds and Milliseconds\nsee "
    "TimeSpanInfo(), MakeTimeSpan()",
    kArrayMask, 1, Result(kPolyReal)};
const CArgCheck kAddMonthCheck{
    "AddMonth",
    "(nMonth, [nTime]) current Time / <nTime> moved by <nMonth> calendar months\nsee MakeTime(), "
    "GetTime()",
    kAddMonthMasks, 2, Result(kPolyReal)};
const CArgCheck kTimeToUnixCheck{
    "TimeToUnix",
    "(nTime) number of seconds since the standard UNIX Epoch, 00:00:00 January 1, 1970 UTC\nsee "
    "UnixToTime()",
    kNumberMask, 1, Result(kPolyInt)};
const CArgCheck kUnixToTimeCheck{
    "UnixToTime",
    "(nSeconds) Time of a number of seconds since the standard UNIX Epoch\nsee TimeToUnix()",
    kNumberMask, 1, Result(kPolyReal)};
// The 1252 dash \x96 ends its literal each time, because a hex escape takes in all hex digits that
// follow: "\x9631" would be read as one oversized character.
const CArgCheck kSetTimeFormatCheck{
    "SetTimeFormat",
    "(sTimeFormat) is <sTimeFormat> set\n"
    "Setting is persistent\n"
    "The format is compatible with C strftime:\n"
    "%a weekday name, short\n"
    "%A weekday name, full\n"
    "%b month name, short\n"
    "%B month name, full\n"
    "%c date and time (locale)\n"
    "%d day of the month (01\x96" "31)\n"
    "%H hour, 24-hour clock (00\x96" "23)\n"
    "%I hour, 12-hour clock (01\x96" "12)\n"
    "%j day of the year (001\x96" "366)\n"
    "%m month (01\x96" "12)\n"
    "%M minute (00\x96" "59)\n"
    "%p A.M./P.M. of the 12-hour clock (locale)\n"
    "%S second (00\x96" "59)\n"
    "%U week of the year, weeks from Sunday (00\x96" "53)\n"
    "%w day of the week (0\x96" "6; Sunday is 0)\n"
    "%W week of the year, weeks from Monday (00\x96" "53)\n"
    "%x date (locale)\n"
    "%X time (locale)\n"
    "%y year without century (00\x96" "99)\n"
    "%Y year with century\n"
    "%z, %Z time zone name or abbreviation, nothing when unknown\n"
    "%% percent sign\n"
    "% may be modified by #:\n"
    "%#c Long date and time (locale)\n"
    "%#x Long date (locale)\n"
    "else: Remove leading 0's\n"
    "see GetTimeFormat(), TimeString(), SPrintF(), C strftime",
    kStringMask, 1, Result(kPolyBool)};

// ---- handlers ----

CPoly SfGetTime(RuntimeThread&, CPoly*, uint32_t) {
    uint64_t n = NowValue();
    // Cutting to whole milliseconds also makes the double exact: doubles near today's values
    // (about 1.3 * 10^17) are 16 apart, and multiples of 10,000 are multiples of 16.
    return CPoly::Real(double(n - n % 10'000));
}

CPoly SfGetTimeUTC(RuntimeThread&, CPoly*, uint32_t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        platform::WallTime().time_since_epoch());
    return CPoly::Real(double(platform::UnixToFileTime(0) + uint64_t(ns.count() / 100)));
}

// The clock setters: REAL, INT converted, NIL 0; another type is reported and counts 0.
bool ClockArg(CPoly v, SYSTEMTIME& st) {
    // Unlike in TimeArg, a missing time is not now but 0, the start of 1601. UnixTimePoint refuses
    // that instant on a nanosecond clock, so the setters answer false and the clock stays as it
    // is.
    double d = 0.0;
    if (IsNumber(v))
        d = NumberOf(v);
    else if (!v.IsNil())
        v.TypeError(kPolyReal);
    return ToCalendar(d, st);
}

// The host's clock counts nanoseconds, about 292 years either side of 1970: an instant outside
// cannot be set (the calendar starts in 1601).
std::optional<platform::WallClock::time_point> UnixTimePoint(int64_t nSeconds, uint32_t nMs) {
    using Limits = std::numeric_limits<platform::WallClock::rep>;
    // With nanoseconds this is 9,223,372,036 - 1 seconds; the second taken off leaves room for the
    // milliseconds added below.
    constexpr int64_t kSecondsMax =
        Limits::max() / platform::WallClock::period::den * platform::WallClock::period::num - 1;
    // Tested before the conversion, whose multiplication to nanoseconds would otherwise overflow.
    if (nSeconds < -kSecondsMax || nSeconds > kSecondsMax) return std::nullopt;
    return platform::WallClock::time_point{} +
           std::chrono::duration_cast<platform::WallClock::duration>(
               std::chrono::seconds(nSeconds) + std::chrono::milliseconds(nMs));
}

bool SetWallTimeAt(int64_t nSeconds, uint32_t nMs) {
    std::optional<platform::WallClock::time_point> when = UnixTimePoint(nSeconds, nMs);
    return when && platform::SetWallTime(*when);
}

CPoly SfSetTimeUTC(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SYSTEMTIME st;
    uint64_t nTime = 0;
    if (!ClockArg(pArgs[0], st) || !CalendarToTimeValue(st, nTime)) return CPoly::Bool(0);
    return CPoly::Bool(SetWallTimeAt(platform::FileTimeToUnix(nTime), st.wMilliseconds));
}

// The local wall clock: the host's zone decides the UTC instant.
CPoly SfSetTime(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SYSTEMTIME st;
    uint64_t nTime = 0;
    if (!ClockArg(pArgs[0], st) || !CalendarToTimeValue(st, nTime)) return CPoly::Bool(0);
    std::tm local{};
    local.tm_year = st.wYear - 1900;
    local.tm_mon = st.wMonth - 1;
    local.tm_mday = st.wDay;
    local.tm_hour = st.wHour;
    local.tm_min = st.wMinute;
    local.tm_sec = st.wSecond;
    // Leaves it to mktime to decide whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    // -1 is mktime's sign of failure, and also the last second before 1970 UTC; both answer false.
    if (t == std::time_t(-1)) return CPoly::Bool(0);
    return CPoly::Bool(SetWallTimeAt(int64_t(t), st.wMilliseconds));
}

CPoly SfMakeTime(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    uint16_t f[7] = {};
    for (uint32_t i = 0; i < nArgs && i < 7; ++i) {
        CPoly v = pArgs[i];
        // An INT is cut to its low 16 bits: -1 becomes 65535 and 67560 becomes 2024. The cut is
        // not reported; parts that form no date give 0 through TimeOf.
        f[i] = uint16_t(v.AsInt());
    }
    return CPoly::Real(TimeOfParts(f));
}

CPoly SfSQLTime(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, kSQLTimeCheck, pArgs, nArgs);
    uint64_t nTime = 0;
    return CPoly::Real(SQLTimeValue(TextOf(pArgs[0]), nTime) ? double(nTime) : 0.0);
}

CPoly SfInfoTime(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kInfoTimeCheck, pArgs, nArgs);
    const ArrayHead* pHead = pArgs[0].Head();
    // Needs all seven parts; more are ignored, so the eight elements of TimeInfo, ending in the
    // day of week, can be passed as they are.
    if (!pHead || pHead->m_nCount < 7) return CPoly::Real(0.0);
    uint16_t f[7];
    for (uint32_t i = 0; i < 7; ++i) {
        CPoly v = pHead->m_pElements[i];
        f[i] = v.AsWord();
    }
    return CPoly::Real(TimeOfParts(f));
}

CPoly SfTimeInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int32_t parts[8] = {};
    SYSTEMTIME st;
    if (TimeArg(pArgs[0], st)) {
        const uint16_t f[8] = {st.wYear,   st.wMonth,  st.wDay,          st.wHour,
                               st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek};
        for (int i = 0; i < 8; ++i) parts[i] = f[i];
    }
    return IntArray(thread, parts, 8);
}

CPoly SfTimeString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly time = pArgs[0];
    // A wrong type is reported and then treated like NIL by TimeArg, giving the current time.
    if (!time.IsNil() && !IsNumber(time)) time.TypeError(kPolyReal);
    SYSTEMTIME st;
    if (!TimeArg(time, st)) return EmptyStringValue();
    std::string strFormat =
        pArgs[1].m_nTag == kPolyString ? std::string(TextOf(pArgs[1])) : TimeFormat();
    return NewText(thread, FormatTime(st, strFormat));
}

CPoly SfSetTimeFormat(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString)
        return ArgErrorExit(thread, kSetTimeFormatCheck, pArgs, nArgs);
    std::string_view format = TextOf(pArgs[0]);
    // Refused as a whole, since SetHeldFormat would cut it and could split a conversion.
    if (format.size() > kTimeFormatMax) return CPoly::Bool(0);
    SetHeldFormat(format);
    // The format is already in force here; the answer tells only whether it was stored for the
    // next TimeFormatLoad.
    return CPoly::Bool(RegPutString("Settings", "TimeFormat", format) ? 1 : 0);
}

CPoly SfGetTimeFormat(RuntimeThread& thread, CPoly*, uint32_t) {
    return NewText(thread, TimeFormat());
}

// 64-bit arithmetic so that the most negative INT has a positive counterpart.
CPoly SfTString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int64_t nSeconds;
    if (!pArgs[0].IsNil()) {
        CPoly v = pArgs[0];
        // Read as a duration without sign or days: -3661 gives 01:01:01 and 86400 gives 00:00:00.
        nSeconds = v.AsInt();
        if (nSeconds < 0) nSeconds = -nSeconds;
        nSeconds %= 86400;
    } else {
        // Rounded to the nearest second, a half second carrying into the minute.
        uint64_t nNow = NowValue() + 5'000'000;
        // 12:00:59.6 gives 12:01:00, and the remainder turns 23:59:59.7 into 00:00:00 rather than
        // 24:00:00.
        nSeconds = int64_t((nNow / 10'000'000) % 86400);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(nSeconds / 3600),
                  int(nSeconds / 60 % 60), int(nSeconds % 60));
    return NewText(thread, text);
}

CPoly SfAddMonth(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyInt || (pArgs[1].m_nTag != kPolyReal && !pArgs[1].IsNil()))
        return ArgErrorExit(thread, kAddMonthCheck, pArgs, nArgs);
    SYSTEMTIME st;
    if (!TimeArg(pArgs[1], st)) return CPoly::Real(0.0);
    int64_t nMonth0 = int64_t(st.wMonth) - 1 + pArgs[0].IntValue();
    // Rounds down for negative counts too, where plain division would round toward zero: January
    // less 1 month is -1, giving the year before and, in the next line, month -1 + 12 + 1 = 12.
    // For -12 the term is 23 / 12 = 1, so it is January of the year before.
    int64_t nYear = st.wYear + (nMonth0 >= 0 ? nMonth0 / 12 : -((11 - nMonth0) / 12));
    uint16_t nMonth = uint16_t(nMonth0 - (nYear - st.wYear) * 12 + 1);
    // Tested while the year is still 64 bits wide, before the cast could wrap it into range. 30827
    // is the last year of a SYSTEMTIME.
    if (nYear < 1601 || nYear > 30827) return CPoly::Real(0.0);
    st.wYear = uint16_t(nYear);
    st.wMonth = nMonth;
    // Days up to 28 exist in every month and need no test. Later ones are held at the month's end:
    // 31 January plus 1 month is 29 February in 2024 and 28 February in 2023. Moving back by a
    // month then gives the 29th or 28th, not the 31st.
    if (st.wDay >= 29) {
        static constexpr uint16_t kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
        uint16_t nLast = nMonth == 2 ? uint16_t(bLeap ? 29 : 28) : kLength[nMonth - 1];
        if (st.wDay > nLast) st.wDay = nLast;
    }
    return CPoly::Real(TimeOf(st));
}

CPoly SfAge(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SYSTEMTIME from, to;
    if (!IsNumber(pArgs[0]) || !ToCalendar(NumberOf(pArgs[0]), from) || !TimeArg(pArgs[1], to))
        return CPoly::Int(0);
    // The difference in years, less one while this year's anniversary is still ahead: 15 June 2000
    // to 14 June 2024 is 24 - 1 = 23. The time of day does not count, a 29 February completes its
    // year on 1 March in common years, and a first date later than the second gives a negative
    // age.
    int32_t nAge = int32_t(to.wYear) - from.wYear;
    if (to.wMonth < from.wMonth || (to.wMonth == from.wMonth && to.wDay < from.wDay)) --nAge;
    return CPoly::Int(nAge);
}

// One handler for Year, Month, Day, Hour and DoW, the field chosen at compile time by a pointer to
// the member. 0 marks a time out of range, which for Hour and DoW is also a regular value.
template <uint16_t SYSTEMTIME::*Field>
CPoly SfCalendarPart(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SYSTEMTIME st;
    return CPoly::Int(TimeArg(pArgs[0], st) ? st.*Field : 0);
}

CPoly SfTimeToUnix(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, kTimeToUnixCheck, pArgs, nArgs);
    // No zone is applied, so the value has to be in UTC, as GetTimeUTC gives it, to yield the UNIX
    // count. Halves round to the even second: 1.5 seconds past 1970 gives 2, and 2.5 also gives 2.
    // Past 19 January 2038, 03:14:07, the result no longer fits and is INT32_MIN.
    return CPoly::Int(ToInt32(std::nearbyint((NumberOf(pArgs[0]) - kUnixOffset) / kTicksPerSecond)));
}

CPoly SfUnixToTime(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!IsNumber(pArgs[0])) return ArgErrorExit(thread, kUnixToTimeCheck, pArgs, nArgs);
    // Both types end up within 32 bits, so the product below stays under 2.2 * 10^16 and cannot
    // overflow. A REAL beyond them counts as INT32_MIN, a day in December 1901.
    int64_t nSeconds = pArgs[0].m_nTag == kPolyInt ? pArgs[0].IntValue()
                                                   : ToInt32(std::nearbyint(pArgs[0].RealValue()));
    return CPoly::Real(double(nSeconds * 10'000'000 + 116'444'736'000'000'000));
}

CPoly SfMakeTimeSpan(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    double parts[5] = {};
    for (uint32_t i = 0; i < nArgs && i < 5; ++i) parts[i] = SpanPart(pArgs[i]);
    return CPoly::Real(SpanOf(parts));
}

CPoly SfInfoTimeSpan(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyArray)
        return ArgErrorExit(thread, kInfoTimeSpanCheck, pArgs, nArgs);
    const ArrayHead* pHead = pArgs[0].Head();
    // Needs at least five elements, in the order of TimeSpanInfo, whose array can be passed back;
    // further elements are ignored.
    if (!pHead || pHead->m_nCount < 5) return CPoly::Real(0.0);
    double parts[5];
    for (uint32_t i = 0; i < 5; ++i) parts[i] = SpanPart(pHead->m_pElements[i]);
    return CPoly::Real(SpanOf(parts));
}

CPoly SfTimeSpanInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int32_t parts[5];
    SpanParts(SpanPart(pArgs[0]), parts);
    return IntArray(thread, parts, 5);
}

// nPart indexes the output of SpanParts, 0 for days to 4 for milliseconds. The whole span is split
// each time because a part is what the larger ones leave over, which also keeps the answers equal
// to those of TimeSpanInfo.
template <int nPart>
CPoly SfTimeSpanPart(RuntimeThread&, CPoly* pArgs, uint32_t) {
    int32_t parts[5];
    SpanParts(SpanPart(pArgs[0]), parts);
    return CPoly::Int(parts[nPart]);
}

}  // namespace

// Reads the value SfSetTimeFormat stores, under the same section and name; change them together.
// Until it runs, the default applies.
void TimeFormatLoad() { SetHeldFormat(RegGetString("Settings", "TimeFormat", kTimeFormatDefault)); }

std::string TimeFormat() {
    // The copy is made under the lock, so the caller's text stays whole when another thread sets
    // the format meanwhile.
    std::lock_guard lock(g_formatLock);
    return g_strFormat;
}

namespace sysfuncs {

bool SQLTimeValue(std::string_view text, uint64_t& nTime) {
    // Fields are found by position alone, and the separators are not looked at. The full form has
    // 23 characters, as "2024-03-05 14:07:09.250"; the date alone needs 10.
    if (text.size() < 10) return false;
    // Each character minus the digit zero, without a check; a part cut off by the end is 0.
    auto part = [&](size_t nFrom, size_t nCount) -> uint16_t {
        // With the 16 characters of "2024-03-05 14:07" the seconds would end at 19 and are 0. The
        // arithmetic below wraps at 16 bits, so a stray character gives some number, and only
        // CalendarToTimeValue can refuse it.
        if (nFrom + nCount > text.size()) return 0;
        uint16_t n = 0;
        for (size_t i = nFrom; i < nFrom + nCount; ++i)
            n = uint16_t(n * 10 + uint16_t(int(text[i]) - '0'));
        return n;
    };
    SYSTEMTIME st;
    st.wYear = part(0, 4);
    st.wMonth = part(5, 2);
    st.wDay = part(8, 2);
    if (text.size() > 10) {
        st.wHour = part(11, 2);
        st.wMinute = part(14, 2);
        st.wSecond = part(17, 2);
        if (text.size() == 23) st.wMilliseconds = part(20, 3);
    }
    return CalendarToTimeValue(st, nTime);
}

std::string FormatTime(const SYSTEMTIME& st, std::string_view format) {
    // The host's strftime reads "#" otherwise: "%-" is its way to drop leading zeros.
    static constexpr char kLongDate[] = "%A, %B %-d, %Y";
    std::string strHost;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '\0') break;
        strHost += c;
        if (c != '%' || i + 1 >= format.size()) continue;
        // The character after % is taken together with it, so in "%%#x" the percent sign is used
        // up and #x is plain text.
        char next = format[++i];
        if (next != '#') {
            strHost += next;
            continue;
        }
        char conversion = i + 1 < format.size() ? format[i + 1] : '\0';
        // The long forms are spelled out from kLongDate: "%#x" for 5 March 2024 gives "Tuesday,
        // March 5, 2024" with English names. The % already written is removed first, and the
        // conversion character is skipped.
        if (conversion == 'c' || conversion == 'x') {
            strHost.pop_back();
            strHost += kLongDate;
            if (conversion == 'c') strHost += " %H:%M:%S";
            ++i;
        } else {
            // The conversion character follows in the next round: "%#d" becomes "%-d", and 05
            // prints as 5.
            strHost += '-';
        }
    }
    std::tm tm{};
    tm.tm_sec = st.wSecond;
    tm.tm_min = st.wMinute;
    tm.tm_hour = st.wHour;
    tm.tm_mday = st.wDay;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_year = st.wYear - 1900;
    tm.tm_wday = st.wDayOfWeek;
    tm.tm_yday = -1;
    // With a negative value strftime writes nothing for %z, as the zone of a time value is not
    // known.
    tm.tm_isdst = -1;
    tm.tm_zone = "";
    char text[kTimeStringMax + 1];
    // strftime gives 0 when the text needs more than 127 characters, and the content of the buffer
    // is then unspecified; the length n makes that an empty result.
    size_t n = std::strftime(text, sizeof text, strHost.c_str(), &tm);
    return std::string(text, n);
}

}  // namespace sysfuncs

std::span<SysfuncRecord> TimeSysfuncTable() {
    // Static, so the returned span stays valid and the rows are built on the first call only.
    // Handlers such as SfTString, SfAge and SfSetTime read their arguments without a look at
    // nArgs, so every slot up to max has to be there, NIL when left out. A handler that reads a
    // further argument needs a higher max.
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "GetTime",
             .handler = SfGetTime,
             .result = Result(kPolyReal),
             .help =
                 "() current local Time, 100 nanoseconds since 1601 (millisecond resolution)\nsee "
                 "GetTimeUTC(), TimeString(), TimeInfo()"}),
        SysfuncMake({.name = "GetTimeUTC",
                     .handler = SfGetTimeUTC,
                     .result = Result(kPolyReal),
                     .help = "() current UTC Time, 100 nanoseconds since 1601\nsee GetTime()"}),
        SysfuncMake(
            {.name = "SetTimeUTC",
             .handler = SfSetTimeUTC,
             .result = Result(kPolyBool),
             .max = 1,
             .help = "(nTime) is the UTC clock set to <nTime>\nsee SetTime(), GetTimeUTC()"}),
        SysfuncMake(
            {.name = "SetTime",
             .handler = SfSetTime,
             .result = Result(kPolyBool),
             .max = 1,
             .help = "(nTime) is the local clock set to <nTime>\nsee SetTimeUTC(), GetTime()"}),
        SysfuncMake(
            {.name = "MakeTime",
             .handler = SfMakeTime,
             .result = Result(kPolyReal),
             .min = 1,
             .max = 7,
             .help =
                 "(nYears, [nMonths], [nDays], [nHours], [nMinutes], [nSeconds], [nMilliseconds])\n"
                 "numeric Time from its parts, 0 when they form no valid date\nsee SQLTime(), "
                 "InfoTime(), MakeTimeSpan()"}),
        SysfuncMake({.handler = SfSQLTime, .check = &kSQLTimeCheck, .min = 1}),
        SysfuncMake({.handler = SfInfoTime, .check = &kInfoTimeCheck, .min = 1}),
        SysfuncMake(
            {.name = "TimeInfo",
             .handler = SfTimeInfo,
             .result = Result(kPolyArray),
             .min = 0,
             .max = 1,
             .help =
                 "([nTime]) array from current Time / <nTime>,\nwhich contains Years, Months, "
                 "Days, "
                 "Hours, Minutes, Seconds, Milliseconds and\nDay of Week\nInfoTime() may calculate "
                 "Time from this array\nsee InfoTime(), GetTime(), Year(), Month(), Day(), Hour(), "
                 "DoW(), TimeSpanInfo()"}),
        SysfuncMake({.handler = SfTimeToUnix, .check = &kTimeToUnixCheck, .min = 1}),
        SysfuncMake({.handler = SfUnixToTime, .check = &kUnixToTimeCheck, .min = 1}),
        SysfuncMake(
            {.name = "TimeString",
             .handler = SfTimeString,
             .result = Result(kPolyString),
             .min = 0,
             .max = 2,
             .help =
                 "([nTime], [sTimeFormat]) current Time / <nTime> as text in <sTimeFormat> or the "
                 "format set\nsee SetTimeFormat(), GetTimeFormat(), TString()"}),
        SysfuncMake({.handler = SfSetTimeFormat, .check = &kSetTimeFormatCheck, .min = 1}),
        SysfuncMake({.name = "GetTimeFormat",
                     .handler = SfGetTimeFormat,
                     .result = Result(kPolyString),
                     .help = "() the time format set\nsee SetTimeFormat(), TimeString()"}),
        SysfuncMake({.handler = SfAddMonth, .check = &kAddMonthCheck, .min = 1}),
        SysfuncMake(
            {.name = "Age",
             .handler = SfAge,
             .result = Result(kPolyInt),
             .min = 1,
             .max = 2,
             .help =
                 "(nTimeAge, [nTime]) whole years from <nTimeAge> to today/<nTime>\nsee Year(), "
                 "AddMonth()"}),
        SysfuncMake(
            {.name = "Year",
             .handler = SfCalendarPart<&SYSTEMTIME::wYear>,
             .result = Result(kPolyInt),
             .min = 0,
             .max = 1,
             .help =
                 "([nTime]) Year of today/<nTime>\nsee Month(), Day(), Hour(), DoW(), TimeInfo(), "
                 "GetTime()"}),
        SysfuncMake(
            {.name = "Month",
             .handler = SfCalendarPart<&SYSTEMTIME::wMonth>,
             .result = Result(kPolyInt),
             .min = 0,
             .max = 1,
             .help = "([nTime]) Month (1-12) of today/<nTime>\nsee Year(), Day(), Hour(), DoW(), "
                     "TimeInfo(), GetTime()"}),
        SysfuncMake(
            {.name = "Day",
             .handler = SfCalendarPart<&SYSTEMTIME::wDay>,
             .result = Result(kPolyInt),
             .min = 0,
             .max = 1,
             .help =
                 "([nTime]) Day of the month of today/<nTime>\nsee Year(), Month(), Hour(), DoW(), "
                 "TimeInfo(), GetTime()"}),
        SysfuncMake({.name = "Hour",
                     .handler = SfCalendarPart<&SYSTEMTIME::wHour>,
                     .result = Result(kPolyInt),
                     .min = 0,
                     .max = 1,
                     .help =
                         "([nTime]) Hour (0-23) of now/<nTime>\nsee Year(), Month(), Day(), DoW(), "
                         "TimeInfo(), GetTime()"}),
        SysfuncMake(
            {.name = "DoW",
             .handler = SfCalendarPart<&SYSTEMTIME::wDayOfWeek>,
             .result = Result(kPolyInt),
             .min = 0,
             .max = 1,
             .help =
                 "([nTime]) calculates Day of the Week from today/<nTime>\nSunday is 0, Monday is "
                 "1\nsee Year(), Month(), Day(), Hour(), TimeInfo(), GetTime()"}),
        SysfuncMake({.name = "MakeTimeSpan",
                     .handler = SfMakeTimeSpan,
                     .result = Result(kPolyReal),
                     .min = 1,
                     .max = 5,
                     .help = "(nDays, [nHours], [nMinutes], [nSeconds], [nMilliseconds]) TimeSpan "
                             "of the parts, "
                             "100 nanosecond units\nsee InfoTimeSpan(), TimeSpanInfo()"}),
        SysfuncMake({.handler = SfInfoTimeSpan, .check = &kInfoTimeSpanCheck, .min = 1}),
        SysfuncMake(
            {.name = "TimeSpanInfo",
             .handler = SfTimeSpanInfo,
             .result = Result(kPolyArray),
             .max = 1,
             .help = "(nTimeSpan) array of Days, Hours, Minutes, Seconds and Milliseconds of "
                     "<nTimeSpan>\nInfoTimeSpan() may calculate the TimeSpan from this array\nsee "
                     "InfoTimeSpan(), MakeTimeSpan(), TimeInfo()"}),
        SysfuncMake({.name = "TimeSpanDays",
                     .handler = SfTimeSpanPart<0>,
                     .result = Result(kPolyInt),
                     .max = 1,
                     .help = "(nTimeSpan) whole Days of <nTimeSpan>\nsee TimeSpanInfo()"}),
        SysfuncMake({.name = "TimeSpanHours",
                     .handler = SfTimeSpanPart<1>,
                     .result = Result(kPolyInt),
                     .max = 1,
                     .help = "(nTimeSpan) Hours (0-23) of <nTimeSpan> left after the Days\nsee "
                             "TimeSpanInfo()"}),
        SysfuncMake({.name = "TimeSpanMinutes",
                     .handler = SfTimeSpanPart<2>,
                     .result = Result(kPolyInt),
                     .max = 1,
                     .help = "(nTimeSpan) Minutes (0-59) of <nTimeSpan> left after the Hours\nsee "
                             "TimeSpanInfo()"}),
        SysfuncMake({.name = "TimeSpanSeconds",
                     .handler = SfTimeSpanPart<3>,
                     .result = Result(kPolyInt),
                     .max = 1,
                     .help =
                         "(nTimeSpan) Seconds (0-59) of <nTimeSpan> left after the Minutes\nsee "
                         "TimeSpanInfo()"}),
        SysfuncMake(
            {.name = "TimeSpanMilliseconds",
             .handler = SfTimeSpanPart<4>,
             .result = Result(kPolyInt),
             .max = 1,
             .help = "(nTimeSpan) Milliseconds of <nTimeSpan> left after the Seconds, rounded\nsee "
                     "TimeSpanInfo()"}),
        SysfuncMake({.name = "TString",
                     .handler = SfTString,
                     .result = Result(kPolyString),
                     .min = 0,
                     .max = 1,
                     .help = "([nSeconds]) time string with format '23:59:59' from current Time / "
                             "<nSeconds>\nsee Secs(), TimeString()"}),
    };
    return table;
}
