#pragma once

#include <optional>
#include <utility>

#include "layout/column_widths.h"

namespace vennic {

// Where the two dividers of the three columns lie, in the container's coordinates.
struct DividerLayout {
  double sidebarEnd = 0;   // right edge of the sidebar: where divider 0 starts
  double articlesEnd = 0;  // right edge of the article list: where divider 1 starts
  double divider = 0;      // divider thickness
  double width = 0;        // container size
  double height = 0;

  static DividerLayout from(const ColumnWidths::Fitted& fitted, double divider, double width,
                            double height);
};

// The decision behind dragging a divider, fed with plain pointer positions so it runs without a
// display. A press near a divider only arms a drag; the drag becomes real once the pointer passes
// the drag threshold, so a plain click still reaches the list under it. Widths are handed out to be
// remembered only during a real drag and at its end: a click without movement in a narrow window
// would otherwise overwrite the remembered widths with the squeezed ones on screen.
class DividerDrag {
 public:
  enum class Divider { sidebar = 0, articles = 1 };

  // A press this close to a divider grabs it even when the divider is thinner.
  static constexpr double kMinTolerance = 5;

  // The divider a press at (x, y) lies on, the sidebar's tested first; none outside the bounds.
  // The vertical position only has to be inside the bounds.
  static std::optional<Divider> dividerAt(double x, double y, const DividerLayout& layout);

  // The lowest and highest position of a divider's leading edge: the sidebar stays within its
  // range, the list within its range and the detail column keeps its minimum.
  static std::pair<double, double> limits(Divider divider, const DividerLayout& layout);

  // A primary press. True when it lies on a divider (and not in detail-only mode), so the caller
  // should follow the pointer; any other press ends whatever drag was under way.
  bool press(double x, double y, const DividerLayout& layout, bool detailOnly);

  // The pointer is (dx, dy) away from the press. Returns the widths the two left columns take
  // once the drag is real (either offset beyond `threshold`), none before or without a press.
  std::optional<ColumnWidths> move(double dx, double dy, double threshold);

  // The button went up: the widths to remember once more when the drag was real.
  std::optional<ColumnWidths> release();

  // Detail-only mode changed or the gesture was taken away: forget the press, remember nothing.
  void cancel();

  bool armed() const { return pressed_.has_value(); }
  bool dragging() const { return dragging_; }

 private:
  std::optional<Divider> pressed_;
  DividerLayout start_;
  bool dragging_ = false;
  std::optional<ColumnWidths> last_;
};

}  // namespace vennic
