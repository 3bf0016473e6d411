// clock.h - today's date, for table headers. Tests can set the clock.
#pragma once

namespace platform {

struct Date {
  int year;   // e.g. 2024
  int month;  // 1 to 12
  int day;    // 1 to 31
};

using ClockFn = Date (*)();

// The local date now, from the clock in use.
Date today();

// Sets the clock that today() asks and returns the one in use before;
// nullptr restores the system clock.
ClockFn set_clock(ClockFn clock);

}  // namespace platform
