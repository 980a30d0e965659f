#pragma once

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/togglebutton.h>

#include "widgets/mac_action_bar.h"

namespace vennic {

class LibraryWindowState;
struct ListControls;

// The bar above the article list: the list's title, the filter of "all" (a menu with a ✓ on the
// current filter), the select-mode toggle and the button that marks the whole list read. It shows
// the window state's ListControls and forwards clicks to the state.
class ListHeader {
 public:
  // The group the filter's actions are inserted under.
  static constexpr const char* kActionGroup = "list";

  explicit ListHeader(LibraryWindowState& state);

  MacActionBar& bar() { return bar_; }
  Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }
  void show(const ListControls& controls);
  // Texts that do not come with the controls (the menu's entries), after a language change.
  void retranslate();

  Gtk::Label& title() { return title_; }
  Gtk::MenuButton& filter() { return filter_; }
  Gtk::ToggleButton& selectToggle() { return selectToggle_; }
  Gtk::Button& markRead() { return markRead_; }

 private:
  LibraryWindowState& state_;
  MacActionBar bar_{10};
  Gtk::Label title_;
  Gtk::MenuButton filter_;
  Gtk::ToggleButton selectToggle_;
  Gtk::Button markRead_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  std::vector<Glib::RefPtr<Gio::SimpleAction>> filterActions_;
  bool showing_ = false;
};

}  // namespace vennic
