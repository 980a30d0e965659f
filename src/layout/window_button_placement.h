#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vennic {

// The sides of the desktop's window-button layout that one column header carries.
struct WindowButtonSides {
  bool start = false;
  bool end = false;
  bool operator==(const WindowButtonSides&) const = default;
};

// Which column header carries the window's own buttons. The main window has no title strip, so its
// buttons sit in the column headers, where the desktop's button layout (gtk-decoration-layout)
// expects a title bar's: what the layout puts at the start goes to the first column on screen, what
// it puts at the end to the last one, and a column alone carries both. The buttons therefore stay
// at the window's edges whichever columns show, and never stand in the middle of the window.
class WindowButtonPlacement {
 public:
  // `shown` lists the columns from the start edge to the end edge, true for each one on screen.
  // A column that is not shown, or not listed, carries nothing.
  static WindowButtonSides sidesFor(const std::vector<bool>& shown, std::size_t column);

  // The desktop's layout ("appmenu:minimize,maximize,close") for a preferences window, which
  // needs neither minimise nor maximise: the same sides and order, without those two buttons.
  static std::string withoutMinimizeAndMaximize(std::string_view desktopLayout);
};

}  // namespace vennic
