/*
 * Turns a press, pointer offsets and a release into column widths. A press stores the layout, and
 * each move computes from that stored start, so offsets are totals since the press and must not be
 * increments. The last computed widths wait in last_ until release hands them out and clears the
 * gesture.
 */
#include "layout/divider_drag.h"

#include <algorithm>
#include <cmath>

namespace vennic {

DividerLayout DividerLayout::from(const ColumnWidths::Fitted& fitted, double divider, double width,
                                  double height) {
  DividerLayout layout;
  layout.sidebarEnd = fitted.sidebar;
  layout.articlesEnd = fitted.sidebar + divider + fitted.articles;
  layout.divider = divider;
  layout.width = width;
  layout.height = height;
  return layout;
}

std::optional<DividerDrag::Divider> DividerDrag::dividerAt(double x, double y,
                                                           const DividerLayout& layout) {
  if (x < 0 || y < 0 || x > layout.width || y > layout.height) {
    return std::nullopt;
  }
  // A divider 1 thick at 200 is grabbed from 195 to 205, both ends included.
  const double tolerance = std::max(layout.divider, kMinTolerance);
  if (std::abs(x - layout.sidebarEnd) <= tolerance) {
    return Divider::sidebar;
  }
  if (std::abs(x - layout.articlesEnd) <= tolerance) {
    return Divider::articles;
  }
  return std::nullopt;
}

// With sidebarEnd 200, articlesEnd 481, divider 1 and width 1000, the sidebar's edge may move from
// 190 to 240, where the list is down to its minimum, and the list's edge from 441 to 639, where
// the detail column is.
std::pair<double, double> DividerDrag::limits(Divider divider, const DividerLayout& layout) {
  const double t = layout.divider;
  if (divider == Divider::sidebar) {
    return {ColumnWidths::kMinSidebar,
            std::min(layout.articlesEnd - ColumnWidths::kMinArticles - t, ColumnWidths::kMaxSidebar)};
  }
  const double listStart = layout.sidebarEnd + t;
  return {listStart + ColumnWidths::kMinArticles,
          std::min(layout.width - ColumnWidths::kMinDetail - t, listStart + ColumnWidths::kMaxArticles)};
}

bool DividerDrag::press(double x, double y, const DividerLayout& layout, bool detailOnly) {
  cancel();
  if (detailOnly) {
    return false;
  }
  pressed_ = dividerAt(x, y, layout);
  start_ = layout;
  return pressed_.has_value();
}

std::optional<ColumnWidths> DividerDrag::move(double dx, double dy, double threshold) {
  if (!pressed_) {
    return std::nullopt;
  }
  // Once dragging_ is set the threshold no longer counts, so the pointer can return to its
  // starting point and still deliver widths.
  if (!dragging_ && std::abs(dx) <= threshold && std::abs(dy) <= threshold) {
    return std::nullopt;
  }
  dragging_ = true;
  // In a narrow window high can fall below low, which std::clamp does not allow.
  const auto [low, high] = limits(*pressed_, start_);
  // Where the window is too narrow for both rules, the columns' minimums win.
  auto place = [&](double position) { return std::max(low, std::min(position, high)); };
  const double t = start_.divider;
  double sidebar = start_.sidebarEnd;
  double articles = start_.articlesEnd - start_.sidebarEnd - t;
  if (*pressed_ == Divider::sidebar) {
    // The list keeps its right edge: what the sidebar gains, the list gives.
    sidebar = place(start_.sidebarEnd + dx);
    articles = start_.articlesEnd - sidebar - t;
  } else {
    articles = place(start_.articlesEnd + dx) - (start_.sidebarEnd + t);
  }
  // The constructor clamps again: a sidebar dragged from 400 to 190 beside a list of 700 would
  // make the list 910, and it comes out as 800.
  last_ = ColumnWidths(sidebar, articles);
  return last_;
}

std::optional<ColumnWidths> DividerDrag::release() {
  // The result has to be taken before cancel, which empties last_.
  std::optional<ColumnWidths> result = dragging_ ? last_ : std::nullopt;
  cancel();
  return result;
}

void DividerDrag::cancel() {
  pressed_.reset();
  dragging_ = false;
  last_.reset();
}

}  // namespace vennic
