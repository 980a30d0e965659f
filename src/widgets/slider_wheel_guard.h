#pragma once

#include <gtkmm/range.h>

namespace vennic {

// A slider inside a scrolling page: a mouse wheel turned over it scrolls the page, as it does over
// the rest of the page, instead of changing the value the slider happens to pass under the
// pointer. Only a slider that has the keyboard focus takes the wheel; dragging and the keys work
// as always.
class SliderWheelGuard {
 public:
  SliderWheelGuard() = delete;

  static void install(Gtk::Range& slider);
};

}  // namespace vennic
