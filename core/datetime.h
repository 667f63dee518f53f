// The clock and the order of day and month: what the core's logs and the
// language's dates (lang/dates.h) share.
//
// Dates are YYYYMMDD numbers, times milliseconds since midnight.
#pragma once
#include <cstdint>

namespace rt {

// Today from the local clock as YYYYMMDD, and the time of day in
// milliseconds. dateClockPin fixes both (tests); date 0 releases the pin.
std::int32_t today();
std::int32_t timeNow();
void dateClockPin(std::int32_t date, std::int32_t ms);

// True when the language (environment string 4, blanks around it ignored,
// any letter case) is ES, FR or IT: dates are written day first.
bool dateDayFirst();

}  // namespace rt
