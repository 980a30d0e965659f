/*
 * Works out which window buttons a column header carries, and strips two button names from the
 * desktop's layout text. Both are pure functions of their arguments.
 */
#include "layout/window_button_placement.h"

namespace vennic {

WindowButtonSides WindowButtonPlacement::sidesFor(const std::vector<bool>& shown, std::size_t column) {
  if (column >= shown.size() || !shown[column]) return {};
  // Starts with both sides and drops one for each shown neighbour: with {true, false, true},
  // column 0 keeps only the start, column 2 only the end.
  WindowButtonSides sides{true, true};
  for (std::size_t other = 0; other < shown.size(); ++other) {
    if (!shown[other]) continue;
    if (other < column) sides.start = false;
    if (other > column) sides.end = false;
  }
  return sides;
}

std::string WindowButtonPlacement::withoutMinimizeAndMaximize(std::string_view desktopLayout) {
  std::string result;
  std::string button;
  bool sideHasButton = false;
  auto finishButton = [&] {
    if (!button.empty() && button != "minimize" && button != "maximize") {
      // The comma waits for a second kept button on the same side, so "minimize,close" gives
      // "close" without a stray comma.
      if (sideHasButton) result += ',';
      result += button;
      sideHasButton = true;
    }
    button.clear();
  };
  for (char c : desktopLayout) {
    if (c == ',') {
      finishButton();
    } else if (c == ':') {
      finishButton();
      result += ':';
      sideHasButton = false;
    } else {
      button += c;
    }
  }
  // The last name has no separator after it to finish it.
  finishButton();
  return result;
}

}  // namespace vennic
