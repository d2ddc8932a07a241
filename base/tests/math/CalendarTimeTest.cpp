/*
 * Checks the conversion between calendar fields and a 64-bit count of 100-nanosecond units since 1
 * January 1601, then the local time built on the clock. The first test runs a table through
 * CalendarToTimeValue and takes the accepted values back through TimeValueToCalendar. The second
 * fixes both time zone and clock, so its result doesn't depend on the host.
 */
#include "base/math/CalendarTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/threads/Clock.h"

namespace {

SYSTEMTIME Date(uint16_t y, uint16_t mon, uint16_t d, uint16_t h = 0, uint16_t min = 0,
                uint16_t s = 0, uint16_t ms = 0) {
    SYSTEMTIME st;
    st.wYear = y;
    st.wMonth = mon;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = min;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

TEST(CalendarTime, KnownDatesAndTheLimitsOfTheCalendar) {
    struct Case {
        SYSTEMTIME st;
        bool bValid;
        uint64_t nTime;  // when valid
    };
    // 1078057815 Unix seconds are 12477 days and 45015 seconds, which is 12:30:15 on 29 February
    // 2004; each millisecond adds 10000 units. The days just outside the years 1601 to 30827 have
    // to be refused.
    const Case cases[] = {
        {Date(1601, 1, 1), true, 0},
        {Date(1970, 1, 1), true, 116444736000000000ull},
        {Date(2004, 2, 29, 12, 30, 15, 250), true,
         116444736000000000ull + (1078057815ull * 1000 + 250) * 10000},
        {Date(30827, 12, 31, 23, 59, 59, 999), true, 0x7FFF35F4F06C58F0ull},
        {Date(2003, 2, 29), false, 0},
        {Date(2004, 0, 1), false, 0},  // month 0
        {Date(2004, 13, 1), false, 0},
        {Date(2004, 4, 31), false, 0},
        {Date(2004, 1, 0), false, 0},
        {Date(1600, 12, 31), false, 0},
        {Date(30828, 1, 1), false, 0},
        {Date(2004, 1, 1, 24), false, 0},
        {Date(2004, 1, 1, 0, 60), false, 0},
        {Date(2004, 1, 1, 0, 0, 60), false, 0},
        {Date(2004, 1, 1, 0, 0, 0, 1000), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay
                                        << " " << c.st.wHour << ":" << c.st.wMinute << ":"
                                        << c.st.wSecond << "." << c.st.wMilliseconds);
        uint64_t nTime = 77;
        EXPECT_EQ(CalendarToTimeValue(c.st, nTime), c.bValid);
        EXPECT_EQ(nTime, c.bValid ? c.nTime : 77u) << "a rejected date leaves the value alone";
        if (!c.bValid) continue;
        SYSTEMTIME back = TimeValueToCalendar(nTime);
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    // 1 January 1601 was a Monday, 29 February 2004 a Sunday.
    EXPECT_EQ(TimeValueToCalendar(0).wDayOfWeek, 1);
    uint64_t nLeap = 0;
    ASSERT_TRUE(CalendarToTimeValue(Date(2004, 2, 29), nLeap));
    EXPECT_EQ(TimeValueToCalendar(nLeap).wDayOfWeek, 0);
}

TEST(CalendarTime, LocalTimeNowIsTheWallClockInTheHostZone) {
    const char* pszOld = std::getenv("TZ");
    // Copied before setenv runs, since that may invalidate the pointer getenv returned.
    std::string strOld = pszOld ? pszOld : "";
    setenv("TZ", "XST-2", 1);  // two hours east of UTC, no summer time
    tzset();
    auto wall = platform::WallClock::time_point{} + std::chrono::seconds(1078057815) +
                std::chrono::milliseconds(250);
    platform::CManualClock clock(1000, wall);
    {
        platform::CScopedClock scoped(clock);
        // 12:30:15 UTC plus two hours. The checks are EXPECT, not ASSERT, because an early return
        // would skip restoring TZ and leave XST-2 to later tests.
        SYSTEMTIME st = TimeValueToCalendar(LocalTimeNow());
        EXPECT_EQ(st.wYear, 2004);
        EXPECT_EQ(st.wMonth, 2);
        EXPECT_EQ(st.wDay, 29);
        EXPECT_EQ(st.wHour, 14);
        EXPECT_EQ(st.wMinute, 30);
        EXPECT_EQ(st.wSecond, 15);
        EXPECT_EQ(st.wMilliseconds, 250);
    }
    // An unset TZ is not the same as an empty one, so a variable that wasn't there is removed
    // again. The tzset after it makes the C library take up the change.
    if (pszOld)
        setenv("TZ", strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
