// Civil dates and times as the clock seam counts them, for tests that set
// the virtual clock or check what the door made of a date.
#pragma once

#include <cstdint>
#include <ctime>

// Local microseconds since 1970-01-01 00:00 of a civil date and time,
// computed independently of the clock code (timegm takes the fields as they
// are, no zone applied).
inline int64_t LocalMicros(int year, int month, int day, int hour, int minute, int second = 0,
                           int micros = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(timegm(&t)) * 1000000 + micros;
}
