#pragma once

#include <memory>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <sigc++/connection.h>

#include "library_window/count_text.h"
#include "library_window/sidebar_rows.h"
#include "widgets/mac_action_bar.h"
#include "widgets/reader_column_header.h"

namespace vennic {

class LibraryWindowState;

// The first column: the header with the window's start-side buttons, the brand and the add button;
// the list of reading collections and subscriptions, whose selection is the window's `source`; and
// the settings button pinned at the bottom. A subscription's right-click menu sets its translation
// policy or asks to remove it.
//
// The list is built afresh, as a new ListBox swapped in, when the interface language or the set or
// order of subscriptions changes (removing hundreds of rows one by one takes quadratic time); new
// titles and counts are set on the rows in place, only where their text differs.
class SidebarView : public ReaderColumnHeader {
 public:
  static constexpr const char* kActionGroup = "sidebar";

  explicit SidebarView(LibraryWindowState& state);
  ~SidebarView() override;

  MacActionBar& bar() { return bar_; }
  Gtk::Button& addButton() { return add_; }
  Gtk::Button& settingsButton() { return settings_; }
  Gtk::ListBox& list() { return *list_; }
  Gtk::PopoverMenu& contextMenu() { return menu_; }
  // The row tagged with a collection's raw value or a subscription's id text, null when none is.
  Gtk::ListBoxRow* row(const std::string& tag) const;
  // The count shown on a row, for tests.
  std::string countText(const std::string& tag) const;
  // How many times the list was built.
  int builds() const { return builds_; }

  // Looks every text up again (the list is rebuilt for the new language).
  void retranslate();
  // Opens the subscription menu of the row at (x, y) of the list's scrolled window.
  void openMenu(double x, double y);

 private:
  struct Row {
    std::string tag;
    Gtk::ListBoxRow* row;
    Gtk::Label* title;
    Gtk::Label* count;
  };

  void rebuild();
  void updateRows();
  void selectSource();
  Gtk::ListBoxRow& makeRow(const SidebarRow& values, bool collection);

  LibraryWindowState& state_;
  MacActionBar bar_{10};
  Gtk::Label* brand_;  // owned by the bar
  Gtk::Button add_;
  Gtk::Box body_{Gtk::Orientation::VERTICAL, 0};
  Gtk::ScrolledWindow scroller_;
  std::unique_ptr<Gtk::ListBox> list_;
  std::vector<std::unique_ptr<Gtk::ListBox>> retired_;  // replaced lists, gone on the next idle turn
  sigc::connection retiring_;
  std::vector<Row> rows_;
  std::size_t collectionRows_ = 0;
  std::string identity_;
  int builds_ = 0;
  bool selecting_ = false;
  Gtk::Box footer_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Separator footerDivider_{Gtk::Orientation::HORIZONTAL};
  Gtk::Button settings_;
  Gtk::Label settingsLabel_;
  Gtk::PopoverMenu menu_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  std::string menuFeed_;  // the subscription the open menu acts on, as id text
  CountText counts_;
  Glib::RefPtr<Gtk::GestureClick> focusClick_;
  Glib::RefPtr<Gtk::GestureClick> menuClick_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
