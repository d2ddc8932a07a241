/*
 * Converts between calendar fields and 100-ns time values, and reads the local time from the
 * platform's wall clock. Calendar arithmetic is left to std::chrono, which counts from 1970, with
 * UnixToFileTime and FileTimeToUnix moving between that epoch and 1601. Those helpers deal in
 * whole seconds, so milliseconds are handled separately.
 */
#include "base/math/CalendarTime.h"

#include <chrono>
#include <ctime>

#include "platform/threads/Clock.h"
#include "platform/files/FindData.h"

namespace {

constexpr uint64_t kTicksPerMs = 10'000;

}  // namespace

bool CalendarToTimeValue(const SYSTEMTIME& st, uint64_t& nTime) {
    using namespace std::chrono;
    year_month_day ymd{year{st.wYear}, month{st.wMonth}, day{st.wDay}};
    // ymd.ok() rejects month 13 or 30 February, leap years included.
    if (st.wYear < 1601 || st.wYear > 30827 || !ymd.ok() || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    // Negative before 1970; 2 January 1970 01:00:00 gives 86400 + 3600 = 90000.
    int64_t nSeconds = sys_days{ymd}.time_since_epoch().count() * int64_t(86400) + st.wHour * 3600 +
                       st.wMinute * 60 + st.wSecond;
    nTime = platform::UnixToFileTime(nSeconds) + st.wMilliseconds * kTicksPerMs;
    return true;
}

SYSTEMTIME TimeValueToCalendar(uint64_t nTime) {
    using namespace std::chrono;
    sys_seconds secs{seconds{platform::FileTimeToUnix(nTime)}};
    // floor rounds down before 1970 too, so the time of day left over is never negative.
    sys_days day = floor<days>(secs);
    year_month_day ymd{day};
    hh_mm_ss hms{secs - day};
    SYSTEMTIME st;
    st.wYear = uint16_t(int(ymd.year()));
    st.wMonth = uint16_t(unsigned(ymd.month()));
    st.wDayOfWeek = uint16_t(weekday{day}.c_encoding());
    st.wDay = uint16_t(unsigned(ymd.day()));
    st.wHour = uint16_t(hms.hours().count());
    st.wMinute = uint16_t(hms.minutes().count());
    st.wSecond = uint16_t(hms.seconds().count());
    st.wMilliseconds = uint16_t((nTime / kTicksPerMs) % 1000);
    return st;
}

uint64_t LocalTimeNow() {
    using namespace std::chrono;
    auto wall = platform::WallTime();
    std::time_t now = platform::WallClock::to_time_t(wall);
    std::tm local{};
    // If localtime_r fails the offset is 0 and the result is UTC.
    long nOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    int64_t n100ns = duration_cast<nanoseconds>(wall.time_since_epoch()).count() / 100;
    return platform::UnixToFileTime(0) + uint64_t(n100ns + int64_t(nOffset) * 10'000'000);
}

// Asked anew on each call, so a daylight-saving change shows up in the next result.
int64_t LocalTimeOffsetSeconds() {
    std::time_t now = platform::WallClock::to_time_t(platform::WallTime());
    std::tm local{};
    return localtime_r(&now, &local) ? int64_t(local.tm_gmtoff) : 0;
}

// Fields are assigned by name because SYSTEMTIME has the day of week between month and day, which
// f lacks. Nothing is checked here; CalendarToTimeValue does that.
SYSTEMTIME CalendarOfParts(const uint16_t f[7]) {
    SYSTEMTIME st{};
    st.wYear = f[0];
    st.wMonth = f[1];
    st.wDay = f[2];
    st.wHour = f[3];
    st.wMinute = f[4];
    st.wSecond = f[5];
    st.wMilliseconds = f[6];
    return st;
}
