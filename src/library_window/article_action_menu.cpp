/*
 * Turns a table of entries into a menu and the action group its items refer to; an item works only
 * once the group is inserted under the same prefix.
 */
#include "library_window/article_action_menu.h"

#include "library/localization.h"

namespace vennic {

ArticleActionMenu ArticleActionMenu::build(const std::vector<ArticleActionEntry>& entries, const std::string& prefix,
                                           std::function<void(const ArticleActionEntry&)> perform) {
  ArticleActionMenu result{Gio::Menu::create(), Gio::SimpleActionGroup::create()};
  auto section = Gio::Menu::create();
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const ArticleActionEntry& entry = entries[at];
    // A first entry that starts a section adds no empty section ahead of itself.
    if (entry.startsSection && section->get_n_items() > 0) {
      result.menu->append_section(section);
      section = Gio::Menu::create();
    }
    // The index keeps action names unique within a group.
    const std::string name = "entry-" + std::to_string(at);
    result.actions->add_action(name, [perform, entry] { perform(entry); });
    section->append(L(entry.textKey), prefix + "." + name);
  }
  if (section->get_n_items() > 0) result.menu->append_section(section);
  return result;
}

}  // namespace vennic
