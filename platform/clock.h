// The time on the user's wall clock.
#pragma once

namespace platform {

struct LocalTime {
  int year, month, day;
  int hour, minute, second, millisecond;
};

LocalTime local_time();

}  // namespace platform
