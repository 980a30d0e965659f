#pragma once

#include <gtkmm.h>

#include "layout/window_button_placement.h"
#include "widgets/mac_window_controls.h"

namespace vennic {

// The header row above a column: a 36-pixel strip of icon-only buttons on the bar background
// with a divider under it. Buttons sit at the leading edge after `leadingInset`; the row keeps
// 10 pixels free at its trailing end. Every button placed in the row takes the action-button look
// (a 28-pixel rounded square, a faint fill that darkens while pressed, 35 % opacity while
// disabled), from the rules in widgets.css.
//
// The row can also carry the window's own buttons: the start side's before everything else, the
// end side's at the trailing edge. Neither shows until showWindowButtons() asks for its side.
class MacActionBar : public Gtk::Box {
 public:
  static constexpr int kRowHeight = 36;
  static constexpr int kTrailingPadding = 10;
  static constexpr int kSpacing = 6;

  explicit MacActionBar(int leadingInset = 0);

  void setLeadingInset(int leadingInset);

  // Places a widget at the end of the bar's content, before the end side's window buttons.
  void append(Gtk::Widget& item);

  // A new icon-only button at the end of the row, owned by the bar. `tooltip` is already in the
  // interface language; `actionName` may be empty.
  Gtk::Button& appendButton(const Glib::ustring& iconName, const Glib::ustring& tooltip,
                            const Glib::ustring& actionName = {});

  // Which sides of the window's buttons this header carries (WindowButtonPlacement).
  void showWindowButtons(WindowButtonSides sides);
  MacWindowControls& windowControls(Gtk::PackType side) {
    return side == Gtk::PackType::START ? startControls_ : endControls_;
  }

  // The whole row, and within it the bar's own content (everything but the window buttons).
  Gtk::Box& row() { return row_; }
  Gtk::Box& content() { return content_; }

 private:
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, kSpacing};
  Gtk::Box content_{Gtk::Orientation::HORIZONTAL, kSpacing};
  Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
  MacWindowControls startControls_{Gtk::PackType::START};
  MacWindowControls endControls_{Gtk::PackType::END};
};

}  // namespace vennic
