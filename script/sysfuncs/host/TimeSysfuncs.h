#pragma once

// Time values and time spans of scripts: the clock, calendar parts, SQL dates, the held time
// format, month arithmetic, UNIX seconds and span components.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/math/CalendarTime.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> TimeSysfuncTable();

// The held time format: at most kTimeFormatMax characters, read from the setting
// "Settings" "TimeFormat" at start-up and whenever a user profile becomes active.
inline constexpr size_t kTimeFormatMax = 64;
inline constexpr char kTimeFormatDefault[] = "%m/%d/%y %I:%M %p";
void TimeFormatLoad();
std::string TimeFormat();

namespace sysfuncs {
// The calendar parts of an SQL date text "yyyy-mm-dd[ hh:mm:ss[.mmm]]"; a part that the text
// does not hold completely counts as 0. False for a text shorter than 10 characters or parts
// that form no valid date.
bool SQLTimeValue(std::string_view text, uint64_t& nTime);
// strftime of the calendar parts with the format's "#" modifier: "%#c" and "%#x" are the long
// date and time and the long date, "%#" before another conversion drops leading zeros. At most
// 127 characters; empty when the output would be longer or is empty.
std::string FormatTime(const SYSTEMTIME& st, std::string_view format);
}  // namespace sysfuncs
