#pragma once
// Calendar days as numbers, for moving a scenario's dates to the day it is
// played and for checking the dates it answers with.

#include <string>

// Days since 1970-01-01 of a date "YYYYMMDD", and back.
long DayNumber(const std::string& yyyymmdd);
std::string DayText(long day);
// Whether a text is a day of the calendar as "YYYYMMDD" (not "20270231").
bool IsDayText(const std::string& text);
bool Weekend(long day);
long WeekdayBefore(long day);
// The local time now in a strftime format ("%Y%m%d": today).
std::string Today(const char* format);
