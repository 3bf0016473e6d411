// clock.cpp - the system clock behind today().
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

Date system_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 11 become 2024 and 12.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

ClockFn g_clock = system_today;

}  // namespace

Date today() { return g_clock(); }

ClockFn set_clock(ClockFn clock) {
  const ClockFn previous = g_clock;
  // Keeps g_clock non-null, since today() calls it unchecked.
  g_clock = clock != nullptr ? clock : system_today;
  return previous;
}

}  // namespace platform
