#pragma once

#include <functional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include "library_window/article_actions.h"

namespace vennic {

// An article menu made from its entries: a Gio::Menu whose items name actions of `group`, one per
// entry, each running `perform` with its entry. A divider is a new section. GTK's menus show
// neither a symbol beside a text entry nor a destructive style, so the entries show their text alone.
struct ArticleActionMenu {
  Glib::RefPtr<Gio::Menu> menu;
  Glib::RefPtr<Gio::SimpleActionGroup> actions;

  // `prefix` is the name the group is inserted under ("row" makes "row.entry-0").
  static ArticleActionMenu build(const std::vector<ArticleActionEntry>& entries, const std::string& prefix,
                                 std::function<void(const ArticleActionEntry&)> perform);
};

}  // namespace vennic
