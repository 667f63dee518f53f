/*
 * Gives the local date as a YYYYMMDD number and the time as milliseconds since midnight, read from
 * the real-time clock or from a pinned pair, and tells from the language entry of the environment
 * table whether dates are written day first.
 */
#include "core/datetime.h"

#include <ctime>

#include "core/envstr.h"
#include "core/strarea.h"
#include "core/strfuncs.h"

namespace rt {
namespace {

// A nonzero date pins the clock: localNow then returns this pair instead of reading it.
std::int32_t g_pinDate = 0;
std::int32_t g_pinMs = 0;

void localNow(std::int32_t& date, std::int32_t& ms) {
    if (g_pinDate) {
        date = g_pinDate;
        ms = g_pinMs;
        return;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt {};
    localtime_r(&ts.tv_sec, &lt);
    date = (lt.tm_year + 1900) * 10000 + (lt.tm_mon + 1) * 100 + lt.tm_mday;
    // tm_mon counts from 0 and tm_year from 1900. For example, 13:05:07.250 gives
    // ((13*60+5)*60+7)*1000+250 = 47107250.
    ms = ((lt.tm_hour * 60 + lt.tm_min) * 60 + lt.tm_sec) * 1000 + static_cast<std::int32_t>(ts.tv_nsec / 1000000);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::int32_t today() {
    std::int32_t date, ms;
    localNow(date, ms);
    return date;
}

std::int32_t timeNow() {
    std::int32_t date, ms;
    localNow(date, ms);
    return ms;
}

void dateClockPin(std::int32_t date, std::int32_t ms) {
    g_pinDate = date;
    g_pinMs = ms;
}

bool dateDayFirst() {
    if (!AreaReady()) return false;
    StrDesc lang = AreaGet(area::ENV, envstr::LANGMODULE);
    if (lang.isError()) return false;
    std::size_t a = 0, b = lang.len;
    while (a < b && isBlank(lang.ptr[a])) ++a;
    while (b > a && isBlank(lang.ptr[b - 1])) --b;
    if (b - a != 2) return false;
    char x = CharUpper(lang.ptr[a]), y = CharUpper(lang.ptr[a + 1]);
    return (x == 'E' && y == 'S') || (x == 'F' && y == 'R') || (x == 'I' && y == 'T');
}

}  // namespace rt
