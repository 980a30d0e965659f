#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

namespace vennic {

class ReaderFormSection;

// The grouped form that holds a whole form: its sections one below the other in a vertically
// scrolling page whose content is at most kMaximumWidth wide and centred. Holds no state and looks
// nothing up: every text it shows is handed to it already in the interface language.
class ReaderFormLayout : public Gtk::ScrolledWindow {
 public:
  static constexpr int kMaximumWidth = 620;
  static constexpr int kHorizontalMargin = 16;

  ReaderFormLayout();

  // Appends a section (managed by the caller or by Gtk::manage).
  void append(ReaderFormSection& section);
  // Removes every section, for a rebuild in another language.
  void clear();

 private:
  Gtk::Box* content_;  // owned by the widget tree
};

}  // namespace vennic
