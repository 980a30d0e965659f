/*
 * Adds pixel deltas to a clamped offset, then, when the slide ends, snaps it to closed or to one
 * side's full button width.
 */
#include "library_window/row_slide.h"

#include <algorithm>

namespace vennic {

void RowSlide::begin() { sliding_ = true; }

void RowSlide::move(double dx) {
  if (!sliding_) begin();
  offset_ = std::clamp(offset_ + dx, -kTrailingWidth, kLeadingLimit);
}

bool RowSlide::end() {
  if (!sliding_) return false;
  sliding_ = false;
  // Tested before the half-width rule: an offset of 150 also exceeds 76 / 2 = 38 and would merely
  // settle open.
  if (armed()) {
    offset_ = 0;
    return true;
  }
  // Past half of a side's buttons the slide stays open on that side.
  if (offset_ >= kLeadingWidth / 2) {
    offset_ = kLeadingWidth;
  } else if (offset_ <= -kTrailingWidth / 2) {
    offset_ = -kTrailingWidth;
  } else {
    offset_ = 0;
  }
  return false;
}

void RowSlide::close() {
  sliding_ = false;
  offset_ = 0;
}

RowSlide::Revealed RowSlide::revealed() const {
  if (offset_ > 0) return Revealed::leading;
  if (offset_ < 0) return Revealed::trailing;
  return Revealed::none;
}

}  // namespace vennic
