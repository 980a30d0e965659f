#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/separator.h>

#include "library_window/article_action_menu.h"

namespace vennic {

class LibraryWindowState;
struct ListControls;

// The bar under the article list while several articles are selected or select mode is on: the
// count, "全选", "取消" and the batch actions, which end select mode once they ran. It takes no room
// while hidden.
class BatchBar : public Gtk::Box {
 public:
  static constexpr const char* kActionGroup = "batch";

  explicit BatchBar(LibraryWindowState& state);

  void show(const ListControls& controls);
  void retranslate();

  Gtk::Label& count() { return count_; }
  Gtk::Button& selectAll() { return selectAll_; }
  Gtk::Button& cancel() { return cancel_; }
  Gtk::MenuButton& actions() { return actions_; }

 private:
  LibraryWindowState& state_;
  Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label count_;
  Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button selectAll_;
  Gtk::Button cancel_;
  Gtk::MenuButton actions_;
  ArticleActionMenu menu_;
};

}  // namespace vennic
