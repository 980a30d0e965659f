/*
 * Builds the header's widgets once and afterwards mirrors the controls handed to show(). User
 * input goes the other way: the filter actions, the toggle and the button call the window state
 * and set nothing in the header themselves. The menu reaches the filter actions by name, so
 * actions() has to be inserted under kActionGroup where the menu button can find it.
 */
#include "library_window/list_header.h"

#include "library/app_settings.h"
#include "library/localization.h"
#include "library_window/library_window_state.h"
#include "library_window/list_controls.h"
#include "widgets/help_text.h"
#include "widgets/symbol_table.h"
#include "widgets/typography.h"

namespace vennic {

ListHeader::ListHeader(LibraryWindowState& state) : state_(state), actions_(Gio::SimpleActionGroup::create()) {
  title_.set_xalign(0);
  title_.set_hexpand(true);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  title_.set_single_line_mode(true);
  title_.add_css_class("list-title");
  // At least this much stays for the title before the buttons squeeze it.
  title_.set_width_chars(4);
  bar_.append(title_);

  for (ArticleCollection collection : ListControls::kFilters) {
    const std::string name = "filter-" + std::string(article_collection::rawValue(collection));
    auto action = Gio::SimpleAction::create_bool(name, false);
    // With activation handled here, the action's state, and so the menu's check mark, moves only
    // when show() sets it.
    action->signal_activate().connect([this, collection](const Glib::VariantBase&) {
      state_.setAllArticlesFilter(collection);
    });
    actions_->add_action(action);
    // Kept in kFilters order, because show() pairs the two by index.
    filterActions_.push_back(action);
  }
  bar_.append(filter_);
  bar_.append(selectToggle_);
  bar_.append(markRead_);
  selectToggle_.signal_toggled().connect([this] {
    // GTK flips the button before this runs: a click gives active true against isSelecting false
    // and passes, while the set_active in show() must not toggle the mode again.
    if (showing_ || selectToggle_.get_active() == state_.isSelecting()) return;
    state_.toggleSelecting();
  });
  markRead_.signal_clicked().connect([this] { state_.markListRead(); });
  retranslate();
}

void ListHeader::retranslate() {
  auto menu = Gio::Menu::create();
  for (ArticleCollection collection : ListControls::kFilters) {
    // The part after the group prefix must equal the name registered in the constructor, or the
    // entry finds no action.
    menu->append(article_collection::title(collection),
                 std::string(kActionGroup) + ".filter-" + std::string(article_collection::rawValue(collection)));
  }
  filter_.set_menu_model(menu);
}

void ListHeader::show(const ListControls& controls) {
  showing_ = true;
  if (title_.get_text().raw() != controls.title) title_.set_text(controls.title);
  Typography::apply(title_, Typography::font(nullptr, Typography::kHeadlineSize, Pango::Weight::SEMIBOLD),
                    Typography::languageOfText(controls.title, state_.settings().localeIdentifier()));
  filter_.set_visible(controls.filterShown);
  filter_.set_icon_name(SymbolTable::iconName(controls.filterSymbol));
  setHelpText(filter_, controls.filterHelp);
  for (std::size_t at = 0; at < filterActions_.size(); ++at) {
    const bool current = ListControls::kFilters[at] == state_.allArticlesFilter();
    // Changing the state does not emit activate, so no filter is written back to the window state.
    filterActions_[at]->change_state(Glib::Variant<bool>::create(current));
  }
  selectToggle_.set_icon_name(SymbolTable::iconName(controls.selectSymbol));
  setHelpText(selectToggle_, controls.selectHelp);
  if (selectToggle_.get_active() != state_.isSelecting()) selectToggle_.set_active(state_.isSelecting());
  markRead_.set_visible(controls.markReadShown);
  markRead_.set_sensitive(controls.markReadEnabled);
  markRead_.set_icon_name(SymbolTable::iconName("checkmark.circle"));
  setHelpText(markRead_, controls.markReadHelp);
  showing_ = false;
}

}  // namespace vennic
