#pragma once

#include <cstdint>

// Calendar dates and the time value of scripts and files: 100-ns units since 1 January 1601.

// A calendar date and time of the platform, 16 bits a field.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The Gregorian date and time as a time value. False, leaving nTime alone, outside the
// platform's limits: years 1601 to 30827, a real calendar day, hours 0-23, minutes and seconds
// 0-59, milliseconds 0-999; the day of week is not checked.
bool CalendarToTimeValue(const SYSTEMTIME& st, uint64_t& nTime);
// The calendar fields of a time value, the day of week filled in.
SYSTEMTIME TimeValueToCalendar(uint64_t nTime);
// Year, month, day, hour, minute, second and millisecond; the day of week stays 0.
SYSTEMTIME CalendarOfParts(const uint16_t f[7]);
// The current local time (the wall clock shifted by the host's zone offset) as a time value.
uint64_t LocalTimeNow();
// The host's zone offset now (local time minus UTC), in seconds.
int64_t LocalTimeOffsetSeconds();
