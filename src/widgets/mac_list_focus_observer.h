#pragma once

#include <functional>

#include <gtkmm.h>

#include "layout/list_focus_rule.h"

namespace vennic {

// Tells the library window whether its article list has the keyboard focus, so the window can draw
// the selected rows itself: as focused while the list (or anything inside it) holds the focus of
// the active window, dimmed otherwise. It follows whichever window the list is in, reports on a
// later turn of the main loop and only on a change, and takes away the list's own selected-row
// background through a style class.
class MacListFocusObserver : public sigc::trackable {
 public:
  // The style class that clears the selection background of the list's rows (widgets.css).
  static constexpr const char* kListClass = "custom-selection";

  // The observer must go before the list does (declare it after the list it watches).
  explicit MacListFocusObserver(Gtk::Widget& list);
  ~MacListFocusObserver();
  MacListFocusObserver(const MacListFocusObserver&) = delete;
  MacListFocusObserver& operator=(const MacListFocusObserver&) = delete;

  // Replaces the receiver; a report already scheduled goes to whichever receiver is set when it runs.
  void setOnChange(std::function<void(bool)> onChange);

 private:
  void watchWindow();
  void reportFocus();

  Gtk::Widget& list_;
  ListFocusRule rule_;
  std::function<void(bool)> onChange_;
  sigc::connection rootChanged_;
  sigc::connection activeChanged_;
  sigc::connection focusChanged_;
};

}  // namespace vennic
