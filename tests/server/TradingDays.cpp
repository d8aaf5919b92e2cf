/*
 * Converts between "YYYYMMDD" texts and day counts from 1970-01-01 in UTC, checks such texts,
 * finds weekdays and prints the local date.
 */
#include "TradingDays.h"

#include <ctime>

long DayNumber(const std::string& yyyymmdd)
{
    std::tm date{};
    date.tm_year = std::stoi(yyyymmdd.substr(0, 4)) - 1900;
    date.tm_mon = std::stoi(yyyymmdd.substr(4, 2)) - 1;
    date.tm_mday = std::stoi(yyyymmdd.substr(6, 2));
    // timegm reads the date as UTC, so no time-zone offset shifts the day; "19700102" gives 1.
    return static_cast<long>(timegm(&date) / 86400);
}

std::string DayText(long day)
{
    const std::time_t at = static_cast<std::time_t>(day) * 86400;
    std::tm date{};
    gmtime_r(&at, &date);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &date);
    return text;
}

bool IsDayText(const std::string& text)
{
    // Digits are checked first, so std::stoi never meets letters; "20270231" becomes another day
    // and fails the round trip.
    return text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos
           && DayText(DayNumber(text)) == text;
}

bool Weekend(long day)
{
    // 1970-01-01 was a Thursday.
    return ((day % 7) + 7 + 3) % 7 >= 5;
}

long WeekdayBefore(long day)
{
    do
        --day;
    while (Weekend(day));
    return day;
}

std::string Today(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}
