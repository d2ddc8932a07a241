// Time values, calendar parts, SQL dates, the held format, month arithmetic and spans through
// their records, with the clock, the zone and the settings of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/threads/Clock.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"
#include "script/sysfuncs/host/TimeSysfuncs.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "script/sysfuncs/tests/ZoneScope.h"
#include "testsupport/RegistryScope.h"

namespace {

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
// Takes the length from the value, so zero bytes inside the text would be kept.
std::string Text(const CPoly& s) { return {s.Chars(), s.Length()}; }

// The time value of a calendar date; fails the test for an invalid one.
double T(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
         uint16_t ms = 0) {
    SYSTEMTIME st;
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    uint64_t n = 0;
    // Without this check a mistyped date in a table would become 0 and could match a function that
    // answers 0 for failure.
    EXPECT_TRUE(CalendarToTimeValue(st, n)) << y << "-" << mo << "-" << d;
    // Around 2004 these values lie near 1.27e17, where neighbouring doubles are 16 units of 100 ns
    // apart. A millisecond is 10000 units, a multiple of 16, so times to the millisecond stay
    // exact and can be compared with EXPECT_EQ.
    return double(n);
}

// A value that is no array gives an empty vector, so a wrong result type fails the comparison
// instead of being read as an array.
std::vector<int32_t> Ints(const CPoly& array) {
    std::vector<int32_t> out;
    if (array.m_nTag != kPolyArray) return out;
    const ArrayHead* pHead = array.Head();
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) out.push_back(pHead->m_pElements[i].IntValue());
    return out;
}

using sysfunctest::CZone;

class TimeSysfuncs : public sysfunctest::CRegisteredSysfuncTest {
protected:
    // SetTimeFormat and RegPutString write settings; the scope keeps those writes within the test.
    testsupport::CRegistryScope m_registry;
};

// A refused date gives REAL 0 rather than another type. Refused are 29 February 2003, a missing
// month and day, hour 24, and 31 December 1600, one day before the calendar starts.
TEST_F(TimeSysfuncs, MakeTimeTakesOnlyValidDates) {
    struct Case {
        std::vector<CPoly> args;
        double expected;
    };
    // Numbers of other types are taken as integers: 2004.4 is rounded to 2004 and TRUE counts as
    // 1. Parts of the time of day that are left out are 0.
    const Case cases[] = {
        {{I(2004), I(2), I(29)}, T(2004, 2, 29)},
        {{I(2004), I(2), I(29), I(13), I(14), I(15), I(123)}, T(2004, 2, 29, 13, 14, 15, 123)},
        {{R(2004.4), R(2.0), CPoly::Bool(1)}, T(2004, 2, 1)},
        {{I(2003), I(2), I(29)}, 0.0},
        {{I(2004)}, 0.0},
        {{I(1600), I(12), I(31)}, 0.0},
        {{I(30827), I(12), I(31), I(23), I(59), I(59), I(999)}, T(30827, 12, 31, 23, 59, 59, 999)},
        {{I(2004), I(1), I(1), I(24)}, 0.0},
        // A year that wraps its 16 bits to a valid one is taken as that year.
        {{I(65536 + 2004), I(1), I(1)}, T(2004, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0].AsText());
        CPoly result = CallWith("MakeTime", c.args);
        ASSERT_EQ(result.m_nTag, kPolyReal);
        EXPECT_EQ(result.RealValue(), c.expected);
    }
}

// The compile-time folders give these values for literal arguments; the calls must agree.
TEST_F(TimeSysfuncs, HandlersAgreeWithTheFoldedValues) {
    EXPECT_EQ(CallByName("MakeTime", {I(2004), I(2), I(29)}), R(1.27224864e+17));
    // One day is 86400 seconds of 10,000,000 units, 8.64e11. Below, one second and 5 ms make
    // 10,000,000 + 50,000 = 10,050,000.
    EXPECT_EQ(CallByName("MakeTimeSpan", {I(1)}), R(8.64e+11));
    EXPECT_EQ(CallByName("MakeTimeSpan", {I(0), I(0), I(0), I(1), I(5)}), R(10050000.0));
}

// The parts are read at fixed places, and the character between date and time may be a space or a
// T. Milliseconds need their three digits: ".12" counts as 0, ".123" as 123. An incomplete date or
// a part out of range makes the whole result 0.
TEST_F(TimeSysfuncs, SQLTimeReadsDatesTimesAndMillisecondsAndNothingPastTheText) {
    struct Case {
        const char* pszText;
        double expected;
    };
    const Case cases[] = {
        {"2004-03-05", T(2004, 3, 5)},
        {"2004-03-05 13:14:15", T(2004, 3, 5, 13, 14, 15)},
        {"2004-03-05 13:14:15.123", T(2004, 3, 5, 13, 14, 15, 123)},
        {"2004-03-05T13:14:15.12", T(2004, 3, 5, 13, 14, 15)},
        {"2004-03-0", 0.0},
        {"", 0.0},
        // Parts the text does not hold completely count as 0.
        {"2004-03-05 13", T(2004, 3, 5, 13)},
        {"2004-03-05 13:1", T(2004, 3, 5, 13)},
        {"2004-03-05 13:14:1", T(2004, 3, 5, 13, 14)},
        {"2003-02-29", 0.0},
        {"2004-13-01", 0.0},
        {"abcd-ef-gh", 0.0},
        {"2004-03-05 25:00:00", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        CPoly result = CallByName("SQLTime", {S(c.pszText)});
        ASSERT_EQ(result.m_nTag, kPolyReal);
        EXPECT_EQ(result.RealValue(), c.expected);
    }
    // A text that holds no date gives 0 silently; only an argument of another type is reported.
    EXPECT_TRUE(Errors().empty());
    // Another type is an argument error with 0.
    CPoly result = CallByName("SQLTime", {I(2004)});
    EXPECT_EQ(result, R(0.0));
    ExpectNewReport(0, "Arg 1 for sysfunc 'SQLTime'");
}

// The month count carries into the year: December 2003 plus 13 is January 2005. A day the target
// month lacks is cut to its last one, so 31 January 2004 plus 1 is 29 February, and the time of
// day is kept.
TEST_F(TimeSysfuncs, AddMonthCarriesYearsAndCutsLateDays) {
    struct Case {
        int32_t nMonths;
        double from;
        double expected;
    };
    // The end of a month does not stick: 28 February 1999 plus 12 is 28 February 2000, not the
    // 29th. 2000 is a leap year and 1900 is not, hence the 29th and the 28th for the same step
    // from 30 January.
    const Case cases[] = {
        {1, T(2004, 1, 31, 10, 20, 30), T(2004, 2, 29, 10, 20, 30)},
        {-1, T(2003, 3, 31), T(2003, 2, 28)},
        {13, T(2003, 12, 15), T(2005, 1, 15)},
        {-12, T(2004, 1, 31), T(2003, 1, 31)},
        {-13, T(2004, 1, 15), T(2002, 12, 15)},
        {1, T(2004, 3, 31), T(2004, 4, 30)},
        {12, T(1999, 2, 28), T(2000, 2, 28)},
        {1, T(2000, 1, 30), T(2000, 2, 29)},
        {1, T(1900, 1, 30), T(1900, 2, 28)},
        // Beyond the calendar's range: 0, not a wrapped year.
        {std::numeric_limits<int32_t>::max(), T(2004, 1, 1), 0.0},
        {-5000 * 12, T(2004, 1, 1), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMonths);
        EXPECT_EQ(CallByName("AddMonth", {I(c.nMonths), R(c.from)}), R(c.expected));
    }
    EXPECT_TRUE(Errors().empty());
    // The types are taken strictly here: an INT as the time and a REAL as the month count are both
    // errors.
    EXPECT_EQ(CallByName("AddMonth", {I(1), I(5)}), R(0.0));
    ExpectNewReport(0, "Arg 2 for sysfunc 'AddMonth'");
    EXPECT_EQ(CallByName("AddMonth", {R(1.0), R(T(2004, 1, 1))}), R(0.0));
    ExpectNewReport(1, "Arg 1 for sysfunc 'AddMonth'");
}

// TimeInfo gives eight numbers, the calendar parts down to the millisecond and then the weekday.
// Weekdays count from 0 for Sunday, so a DoW of 0 is a real answer here and also what a time
// without calendar parts gives.
TEST_F(TimeSysfuncs, CalendarPartsOfATimeOrZeroWhenItHasNone) {
    const double sunday = T(2004, 5, 2, 13, 14, 15, 123);
    EXPECT_EQ(Ints(CallByName("TimeInfo", {R(sunday)})),
              (std::vector<int32_t>{2004, 5, 2, 13, 14, 15, 123, 0}));
    // InfoTime undoes TimeInfo, exactly for a time in whole milliseconds.
    EXPECT_EQ(CallByName("InfoTime", {CallByName("TimeInfo", {R(sunday)})}), R(sunday));
    struct Case {
        const char* pszName;
        int32_t nExpected;
    };
    for (auto [pszName, nExpected] : {Case{"Year", 2004}, Case{"Month", 5}, Case{"Day", 2},
                                      Case{"Hour", 13}, Case{"DoW", 0}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(CallByName(pszName, {R(sunday)}), I(nExpected));
        // An INT time is a time too; a negative one has no calendar parts.
        EXPECT_EQ(CallByName(pszName, {I(0)}).m_nTag, kPolyInt);
        EXPECT_EQ(CallByName(pszName, {R(-1e7)}), I(0));
    }
    // One second before 1601 there is no date, yet the array keeps its eight elements, each 0.
    EXPECT_EQ(Ints(CallByName("TimeInfo", {R(-1e7)})), std::vector<int32_t>(8, 0));
    // Time value 0 is the start of 1 January 1601, a Monday, so the last element is 1.
    EXPECT_EQ(Ints(CallByName("TimeInfo", {I(0)})),
              (std::vector<int32_t>{1601, 1, 1, 0, 0, 0, 0, 1}));
    // A time of 0.6 units rounds to 1, still 1 January 1601.
    EXPECT_EQ(CallByName("Year", {R(0.6)}), I(1601));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSysfuncs, InfoTimeNeedsSevenPartsAndAnArray) {
    CPoly six = CallByName("TimeInfo", {R(T(2004, 5, 2))});
    // Lowering the count shortens the array in place. Seven parts suffice since the weekday is not
    // needed; six give 0 without a report, while a value that is no array is reported.
    six.Head()->m_nCount = 6;
    EXPECT_EQ(CallByName("InfoTime", {six}), R(0.0));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(CallByName("InfoTime", {I(7)}), R(0.0));
    ExpectNewReport(0, "Arg 1 for sysfunc 'InfoTime'");
}

// Only the dates count, not the hours: the birth is at noon, yet midnight at the start of 15 June
// 2004 already gives 14. An hour before that it is still 13.
TEST_F(TimeSysfuncs, AgeCountsWholeYearsAcrossTheBirthday) {
    const double birth = T(1990, 6, 15, 12);
    struct Case {
        double at;
        int32_t nAge;
    };
    for (auto [at, nAge] : {Case{T(2004, 6, 14, 23), 13}, Case{T(2004, 6, 15), 14},
                            Case{T(2004, 5, 20), 13}, Case{T(2004, 7, 1), 14},
                            Case{T(1990, 6, 15), 0}}) {
        EXPECT_EQ(CallByName("Age", {R(birth), R(at)}), I(nAge));
    }
    // A birth of another type gives 0 without a report, unlike the wrong types in AddMonth or
    // TimeToUnix.
    EXPECT_EQ(CallByName("Age", {S("1990"), R(T(2004, 1, 1))}), I(0));
    EXPECT_TRUE(Errors().empty());
}

// Unix second 0 is the time value 116444736000000000, the 100 ns units from 1601 to 1970. Both
// directions round to whole seconds: -1.4 becomes -1, which is 1e7 units earlier, and 1.5 seconds
// become 2. No time zone enters into it.
TEST_F(TimeSysfuncs, UnixSecondsAndTimeValues) {
    EXPECT_EQ(CallByName("UnixToTime", {I(0)}), R(116444736000000000.0));
    EXPECT_EQ(CallByName("TimeToUnix", {CallByName("UnixToTime", {I(0)})}), I(0));
    EXPECT_EQ(CallByName("UnixToTime", {R(-1.4)}), R(116444736000000000.0 - 1e7));
    EXPECT_EQ(CallByName("TimeToUnix", {R(T(2004, 5, 2))}), I(1083456000));
    EXPECT_EQ(CallByName("TimeToUnix", {R(116444736000000000.0 + 1.5e7)}), I(2));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(CallByName("TimeToUnix", {S("0")}), I(0));
    ExpectNewReport(0, "Arg 1 for sysfunc 'TimeToUnix'");
}

TEST_F(TimeSysfuncs, TimeSpansAndTheirParts) {
    CPoly span = CallByName("MakeTimeSpan", {I(1), I(2), I(3), I(4), I(5)});
    // One day, 2 hours, 3 minutes and 4 seconds are 93784 seconds; with 5 ms of 10,000 units each
    // the span is 937,840,050,000.
    EXPECT_EQ(span, R((((1.0 * 24 + 2) * 60 + 3) * 60 + 4) * 1e7 + 5e4));
    EXPECT_EQ(Ints(CallByName("TimeSpanInfo", {span})), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    struct Case {
        const char* pszName;
        int32_t nExpected;
    };
    for (auto [pszName, nExpected] :
         {Case{"TimeSpanDays", 1}, Case{"TimeSpanHours", 2}, Case{"TimeSpanMinutes", 3},
          Case{"TimeSpanSeconds", 4}, Case{"TimeSpanMilliseconds", 5}}) {
        EXPECT_EQ(CallByName(pszName, {span}), I(nExpected)) << pszName;
    }
    // Unlike the parts of MakeTime, a fraction is not rounded: half a day is 12 hours.
    EXPECT_EQ(CallByName("MakeTimeSpan", {R(0.5)}), R(0.5 * 864e9));
    CPoly parts = CallByName("TimeSpanInfo", {span});
    EXPECT_EQ(CallByName("InfoTimeSpan", {parts}), span);
    // A negative span splits towards zero: -26 hours are -1 day and -2 hours, not -2 days and 22
    // hours.
    EXPECT_EQ(Ints(CallByName("TimeSpanInfo", {CallByName("MakeTimeSpan", {I(-1), I(-2)})})),
              (std::vector<int32_t>{-1, -2, 0, 0, 0}));
    EXPECT_TRUE(Errors().empty());
    // InfoTimeSpan needs its five parts; four give 0 silently, and a REAL in place of the array is
    // reported.
    parts.Head()->m_nCount = 4;
    EXPECT_EQ(CallByName("InfoTimeSpan", {parts}), R(0.0));
    EXPECT_EQ(CallByName("InfoTimeSpan", {span}), R(0.0));
    ExpectNewReport(0, "Arg 1 for sysfunc 'InfoTimeSpan'");
}

// The sign is dropped and whole days are taken off: 90000 - 86400 leaves 3600, so 01:00:00. A REAL
// is rounded first, 59.5 to 60. The most negative INT has the magnitude 2147483648, which no INT
// can hold; 24855 days off it leave 11648 seconds, 03:14:08.
TEST_F(TimeSysfuncs, TStringOfSecondsIncludingTheMostNegative) {
    struct Case {
        CPoly seconds;
        const char* pszExpected;
    };
    const Case cases[] = {
        {I(3725), "01:02:05"},
        {I(-3725), "01:02:05"},
        {I(90000), "01:00:00"},
        {I(86399), "23:59:59"},
        {I(86400), "00:00:00"},
        {R(59.5), "00:01:00"},
        {I(std::numeric_limits<int32_t>::min()), "03:14:08"},
        {I(std::numeric_limits<int32_t>::max()), "03:14:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        EXPECT_EQ(Text(CallByName("TString", {c.seconds})), c.pszExpected);
    }
}

// The clock and the zone are the test's: 2004-05-02 18:14:15.1234567 UTC, five hours west.
class TimeSysfuncsClock : public TimeSysfuncs {
protected:
    static platform::WallClock::time_point Wall() {
        using namespace std::chrono;
        // The fraction is 1234567 units of 100 ns, chosen to have digits below the millisecond so
        // that a cut to milliseconds can be seen.
        return platform::WallClock::time_point{} + seconds(1083521655) + nanoseconds(123456700);
    }
    // As a POSIX zone this is five hours west of UTC without daylight saving, so the offset is the
    // same in January and in May.
    CZone m_zone{"EST5"};
    platform::CManualClock m_clock{1000, Wall()};
    // Declared after the clock it refers to, so it is destroyed before that clock.
    platform::CScopedClock m_scope{m_clock};
};

TEST_F(TimeSysfuncsClock, GetTimeIsLocalToTheMillisecondAndGetTimeUTCFull) {
    // The 1234567 units are 123 ms, or 1230000 units, and 4567 more. GetTimeUTC keeps these 4567;
    // GetTime drops them.
    EXPECT_EQ(CallByName("GetTimeUTC", {}), R(T(2004, 5, 2, 18, 14, 15, 123) + 4567));
    EXPECT_EQ(CallByName("GetTime", {}), R(T(2004, 5, 2, 13, 14, 15, 123)));
    // Without a time argument the calendar functions read now.
    EXPECT_EQ(CallByName("Hour", {}), I(13));
    // A STRING in place of the time is no error here: it is treated like a missing argument.
    EXPECT_EQ(CallByName("Hour", {S("x")}), I(13));
    EXPECT_EQ(Text(CallByName("TString", {})), "13:14:15");
    m_clock.SetWall(Wall() + std::chrono::milliseconds(44876));
    // 13:14:59.9994567 rounds into the next minute.
    EXPECT_EQ(Text(CallByName("TString", {})), "13:15:00");
    // AddMonth starts from the time cut to the millisecond, 14:59.999, and does not round it up as
    // TString does.
    EXPECT_EQ(CallByName("AddMonth", {I(1)}), R(T(2004, 6, 2, 13, 14, 59, 999)));
    // Now is 2 May 2004, one day short of the first birthday.
    EXPECT_EQ(CallByName("Age", {R(T(2003, 5, 3))}), I(0));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSysfuncsClock, SetTimeAndSetTimeUTCSetTheClock) {
    using namespace std::chrono;
    EXPECT_EQ(CallByName("SetTimeUTC", {R(T(2010, 1, 2, 3, 4, 5, 600))}), CPoly::Bool(1));
    EXPECT_EQ(platform::WallTime(),
              platform::WallClock::time_point{} + seconds(1262401445) + milliseconds(600));
    EXPECT_EQ(CallByName("SetTime", {R(T(2010, 1, 2, 3, 4, 5))}), CPoly::Bool(1));
    // Local time 03:04:05 is 08:04:05 UTC, hence the five hours added.
    EXPECT_EQ(platform::WallTime(), platform::WallClock::time_point{} + seconds(1262401445 + 5 * 3600));
    EXPECT_EQ(CallByName("GetTime", {}), R(T(2010, 1, 2, 3, 4, 5)));
    // No calendar parts: nothing is set.
    EXPECT_EQ(CallByName("SetTimeUTC", {R(-1e7)}), CPoly::Bool(0));
    EXPECT_EQ(CallByName("GetTime", {}), R(T(2010, 1, 2, 3, 4, 5)));
    // The calendar starts in 1601, the host's clock in 1678: earlier times are refused, not
    // wrapped into some other date.
    for (const char* pszName : {"SetTimeUTC", "SetTime"}) {
        SCOPED_TRACE(pszName);
        // 0 is a valid calendar time, 1 January 1601, so the refusal comes from the clock's range
        // and not from the date. The GetTime below shows that the clock was left as it was.
        EXPECT_EQ(CallByName(pszName, {R(0.0)}), CPoly::Bool(0));
        EXPECT_EQ(CallByName(pszName, {R(T(1650, 6, 1))}), CPoly::Bool(0));
        EXPECT_EQ(CallByName("GetTime", {}), R(T(2010, 1, 2, 3, 4, 5)));
    }
}

// The # drops leading zeros from numbers, so the 5th is "05" with %d and "5" with %#d. With x and
// c it selects the long forms, and before a second % it changes nothing.
TEST_F(TimeSysfuncs, TimeStringFillsTheRecordAndReadsTheHashModifier) {
    const double fifth = T(2004, 3, 5, 13, 4, 9);
    struct Case {
        const char* pszFormat;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"%j", "000"},
        {"%d", "05"},
        {"%#d", "5"},
        {"%#H:%#M:%#S", "13:4:9"},
        {"%#x", "Friday, March 5, 2004"},
        {"%#c", "Friday, March 5, 2004 13:04:09"},
        {"%Y-%m-%d %a %b %%", "2004-03-05 Fri Mar %"},
        {"%#%", "%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFormat);
        EXPECT_EQ(Text(CallByName("TimeString", {R(fifth), S(c.pszFormat)})), c.pszExpected);
    }
    // The held format serves without one; 127 characters at most, else nothing.
    EXPECT_EQ(Text(CallByName("TimeString", {R(fifth)})), "03/05/04 01:04 PM");
    // 127 characters is the longest result. One more gives "" rather than a text cut short.
    EXPECT_EQ(Text(CallByName("TimeString", {R(fifth), S(std::string(127, 'x').c_str())})),
              std::string(127, 'x'));
    EXPECT_EQ(Text(CallByName("TimeString", {R(fifth), S(std::string(128, 'x').c_str())})), "");
    // A time before 1601 has no parts to format and gives "" without a report.
    EXPECT_EQ(Text(CallByName("TimeString", {R(-1.0), S("%Y")})), "");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSysfuncs, TimeStringReportsAWrongTimeAndGoesOnWithNow) {
    // The error comes as a message box; the scope must stand before the call so that the box is
    // answered and the handler carries on.
    sysfunctest::CIgnoredBoxes boxes;
    CPoly result = CallByName("TimeString", {S("yesterday"), S("%Y")});
    // The current year comes from the running clock, so only its four digits are counted.
    EXPECT_EQ(Text(result).size(), 4u);
    EXPECT_EQ(boxes.Take().size(), 1u);
}

// Sixty-four characters is the limit. SetTimeFormat refuses 65 and leaves both the held format and
// the setting as they were, whereas loading cuts a longer setting down to 64.
TEST_F(TimeSysfuncs, SetTimeFormatPersistsAndRefusesLongTexts) {
    EXPECT_EQ(Text(CallByName("GetTimeFormat", {})), kTimeFormatDefault);
    const std::string str64(64, 'y');
    EXPECT_EQ(CallByName("SetTimeFormat", {S("%Y/%#m")}), CPoly::Bool(1));
    EXPECT_EQ(Text(CallByName("GetTimeFormat", {})), "%Y/%#m");
    // A change goes to the setting as well as to the held format, so a later TimeFormatLoad finds
    // it again.
    EXPECT_EQ(RegGetString("Settings", "TimeFormat"), "%Y/%#m");
    EXPECT_EQ(CallByName("SetTimeFormat", {S((str64 + "y").c_str())}), CPoly::Bool(0));
    EXPECT_EQ(Text(CallByName("GetTimeFormat", {})), "%Y/%#m");
    EXPECT_EQ(RegGetString("Settings", "TimeFormat"), "%Y/%#m");
    EXPECT_EQ(CallByName("SetTimeFormat", {S(str64.c_str())}), CPoly::Bool(1));
    EXPECT_EQ(Text(CallByName("GetTimeFormat", {})), str64);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(CallByName("SetTimeFormat", {I(1)}), CPoly::Bool(0));
    ExpectNewReport(0, "Arg 1 for sysfunc 'SetTimeFormat'");
    // Loading takes the setting, cut to 64 characters.
    RegPutString("Settings", "TimeFormat", str64 + "zz");
    // Writing the setting alone does not change the held format; it takes effect with this load.
    TimeFormatLoad();
    EXPECT_EQ(TimeFormat(), str64);
    RegPutString("Settings", "TimeFormat", "%H");
    TimeFormatLoad();
    EXPECT_EQ(Text(CallByName("TimeString", {R(T(2004, 3, 5, 7))})), "07");
}

// Readers on other threads see one whole format or the other, never a mix.
TEST_F(TimeSysfuncs, TheHeldFormatIsSharedSafelyBetweenThreads) {
    // The texts differ in both letter and length, so a mix of old characters with a new length
    // would match neither.
    const std::string a(40, 'a'), b(60, 'b');
    std::atomic<bool> bStop{false};
    std::atomic<int> nTorn{0};
    std::thread reader([&] {
        while (!bStop) {
            std::string s = TimeFormat();
            // The default is allowed because the reader may run before the first load. Torn reads
            // are counted here and checked once the thread has ended.
            if (s != a && s != b && s != kTimeFormatDefault) ++nTorn;
        }
    });
    for (int i = 0; i < 100; ++i) {
        RegPutString("Settings", "TimeFormat", i % 2 ? a : b);
        TimeFormatLoad();
    }
    // The flag must be set before the join, as the reader loops until it sees it.
    bStop = true;
    reader.join();
    EXPECT_EQ(nTorn.load(), 0);
}

}  // namespace
