#pragma once

#include <compare>

namespace vennic {

// A point in time as the library stores it: seconds (fractional) since 2001-01-01 00:00:00 UTC.
struct Date {
  // Seconds between 1970-01-01 and 2001-01-01.
  static constexpr double kUnixOffset = 978307200.0;

  double sinceReferenceDate = 0;

  static Date fromUnix(double seconds) { return Date{seconds - kUnixOffset}; }
  double unix() const { return sinceReferenceDate + kUnixOffset; }
  static Date now();  // the wall clock

  auto operator<=>(const Date&) const = default;
};

}  // namespace vennic
