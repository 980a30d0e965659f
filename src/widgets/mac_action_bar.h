#pragma once

#include <gtkmm.h>

namespace vennic {

// The header row above a column: a 36-pixel strip of icon-only buttons on the bar background
// with a divider under it. Buttons sit at the leading edge after `leadingInset`; the row keeps
// 10 pixels free at its trailing end. Every button placed in the row takes the action-button look
// (a 28-pixel rounded square, a faint fill that darkens while pressed, 35 % opacity while
// disabled), from the rules in widgets.css.
class MacActionBar : public Gtk::Box {
 public:
  static constexpr int kRowHeight = 36;
  static constexpr int kTrailingPadding = 10;
  static constexpr int kSpacing = 6;

  explicit MacActionBar(int leadingInset = 0);

  void setLeadingInset(int leadingInset);

  // Places a widget at the end of the row: buttons, or the window controls.
  void append(Gtk::Widget& item);

  // A new icon-only button at the end of the row, owned by the bar. `tooltip` is already in the
  // interface language; `actionName` may be empty.
  Gtk::Button& appendButton(const Glib::ustring& iconName, const Glib::ustring& tooltip,
                            const Glib::ustring& actionName = {});

  Gtk::Box& row() { return row_; }

 private:
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, kSpacing};
  Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace vennic
