/*
 * Converts scroll deltas to pixels; on a 1000-pixel page one wheel unit gives about 100.
 */
#include "layout/scroll_units.h"

#include <algorithm>
#include <cmath>

namespace vennic {

double scrollPixels(double delta, bool wheelUnits, double pageSize) {
  // A negative page size would make pow return NaN, so it counts as 0.
  return wheelUnits ? delta * std::pow(std::max(pageSize, 0.0), 2.0 / 3.0) : delta;
}

}  // namespace vennic
