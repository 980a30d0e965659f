/*
 * Builds the sidebar and keeps it in step with the window state. The listContent signal leads to
 * rebuild() when the identity text differs and to updateRows() otherwise; the source signal leads
 * to selectSource(). In the other direction a selected row writes its tag to the state, and
 * selecting_ breaks the loop between the two. rows_ mirrors the list's rows in order, and the
 * updates, tag lookups and menu all work from it. The menu's actions use the id that openMenu()
 * stored before showing it.
 */
#include "library_window/sidebar_view.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>

#include "library/app_settings.h"
#include "library/localization.h"
#include "library/translation_policy.h"
#include "library_window/library_window_state.h"
#include "widgets/help_text.h"
#include "widgets/symbol_table.h"
#include "widgets/typography.h"

namespace vennic {
namespace {

constexpr int kRowSymbolSize = 16;

// Creating the actions, filling the menu and setting the check marks all take the name from here,
// so the three agree.
std::string policyAction(TranslationPolicy policy) {
  return "policy-" + std::string(translation_policy::rawValue(policy));
}

}  // namespace

SidebarView::SidebarView(LibraryWindowState& state)
    : state_(state), actions_(Gio::SimpleActionGroup::create()) {
  add_css_class("sidebar-column");
  place(bar_, body_);

  // The brand is a heading for screen readers; GTK takes a label's role only when it is made.
  brand_ = Glib::wrap(GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr)));
  brand_->set_single_line_mode(true);
  brand_->set_xalign(0);
  brand_->set_hexpand(true);
  brand_->add_css_class("sidebar-brand");
  bar_.append(*Gtk::manage(brand_));
  add_.set_icon_name(SymbolTable::iconName("plus"));
  add_.signal_clicked().connect([this] { state_.setShowingAdd(true); });
  bar_.append(add_);

  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_vexpand(true);
  body_.append(scroller_);

  // Pinned at the bottom on the bars' background.
  footer_.add_css_class("sidebar-footer");
  footer_.append(footerDivider_);
  auto* settingsContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* gear = Gtk::make_managed<Gtk::Image>();
  gear->set_from_icon_name(SymbolTable::iconName("gearshape"));
  settingsContent->append(*gear);
  settingsLabel_.set_xalign(0);
  settingsContent->append(settingsLabel_);
  settings_.set_child(*settingsContent);
  settings_.add_css_class("flat");
  settings_.add_css_class("sidebar-settings");
  settings_.set_hexpand(true);
  settings_.set_action_name("app.preferences");
  footer_.append(settings_);
  body_.append(footer_);

  for (TranslationPolicy policy : translation_policy::kAllCases) {
    // The boolean state only draws the check mark. With an activate handler connected, GIO does
    // not toggle it by itself; openMenu() sets it.
    auto action = Gio::SimpleAction::create_bool(policyAction(policy), false);
    // Every choice goes to the store, also the current one (which saves again).
    action->signal_activate().connect([this, policy](const Glib::VariantBase&) {
      if (auto id = Uuid::parse(menuFeed_)) state_.store().setPolicy(*id, policy);
    });
    actions_->add_action(action);
  }
  actions_->add_action("remove", [this] {
    auto id = Uuid::parse(menuFeed_);
    if (!id) return;
    // Looked up at the click: a subscription that went away while the menu was open gives null,
    // and nothing is asked.
    if (const Feed* feed = state_.feed(*id)) state_.setFeedToRemove(*feed);
  });
  insert_action_group(kActionGroup, actions_);
  menu_.set_parent(scroller_);
  menu_.set_has_arrow(false);
  menu_.set_halign(Gtk::Align::START);

  // The rows come and go with rebuilds; the menu's click is the scrolled window's.
  menuClick_ = Gtk::GestureClick::create();
  menuClick_->set_button(GDK_BUTTON_SECONDARY);
  menuClick_->signal_pressed().connect([this](int, double x, double y) {
    // Claimed whatever openMenu() finds, so a secondary press on a collection or on empty space is
    // taken too.
    menuClick_->set_state(Gtk::EventSequenceState::CLAIMED);
    openMenu(x, y);
  });
  scroller_.add_controller(menuClick_);
  // Any click into the sidebar takes the focus look from the article list; it never claims.
  focusClick_ = Gtk::GestureClick::create();
  // Button 0 means every button, and the capture phase sees the press before the widgets inside
  // handle it.
  focusClick_->set_button(0);
  focusClick_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  focusClick_->signal_pressed().connect([this](int, double, double) { state_.setListHasFocus(false); });
  add_controller(focusClick_);

  connections_.push_back(state_.signalChanged(LibraryWindowState::Field::listContent).connect([this] {
    if (SidebarRows::identity(state_.settings().localeIdentifier(), state_.store().feeds()) != identity_) {
      rebuild();
    } else {
      updateRows();
    }
  }));
  connections_.push_back(state_.signalChanged(LibraryWindowState::Field::source).connect([this] { selectSource(); }));
  // This also makes the first list, since retranslate() ends in rebuild(); brand_ and the actions
  // must exist by now.
  retranslate();
}

SidebarView::~SidebarView() {
  // The handlers and the idle source hold `this` and must not run once the view is gone.
  for (auto& connection : connections_) connection.disconnect();
  retiring_.disconnect();
  // The popover was attached with set_parent(), so it has to be detached by hand.
  menu_.unparent();
}

// Serves both the first fill and a later change of language. The menu gets a new model, while the
// actions behind it stay.
void SidebarView::retranslate() {
  const std::string language = state_.settings().localeIdentifier();
  const std::string brand = L("Vennic");
  brand_->set_text(brand);
  Typography::apply(*brand_, Typography::font(Typography::kSerifFamilies, Typography::kBrandSize, Pango::Weight::SEMIBOLD),
                    Typography::languageOfText(brand, language));
  setHelpText(add_, L("添加订阅"));
  settingsLabel_.set_text(L("设置"));
  Typography::setLanguage(settingsLabel_, language);
  auto menu = Gio::Menu::create();
  auto policies = Gio::Menu::create();
  for (TranslationPolicy policy : translation_policy::kAllCases) {
    policies->append(translation_policy::title(policy), std::string(kActionGroup) + "." + policyAction(policy));
  }
  menu->append_section(policies);
  auto removal = Gio::Menu::create();
  removal->append(L("移除订阅"), std::string(kActionGroup) + ".remove");
  menu->append_section(removal);
  menu_.set_menu_model(menu);
  rebuild();
}

// The list

Gtk::ListBoxRow& SidebarView::makeRow(const SidebarRow& values, bool collection) {
  const std::string language = state_.settings().localeIdentifier();
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(SymbolTable::iconName(values.symbol));
  image->set_pixel_size(kRowSymbolSize);
  auto* title = Gtk::make_managed<Gtk::Label>(values.title);
  title->set_xalign(0);
  title->set_hexpand(true);
  title->set_ellipsize(Pango::EllipsizeMode::END);
  Typography::setLanguage(*title, Typography::languageOfText(values.title, language));
  auto* count = Gtk::make_managed<Gtk::Label>(counts_.format(values.count));
  count->add_css_class("sidebar-count");
  count->add_css_class("dim-label");
  if (collection) count->add_css_class("tabular");
  box->append(*image);
  box->append(*title);
  box->append(*count);
  row->set_child(*box);
  // Entries follow the order of the calls, which has to be the order of the list. The pointers are
  // borrowed: the widgets belong to the list once the caller has appended the row.
  rows_.push_back({values.tag, row, title, count});
  return *row;
}

// Fills a new list off screen and swaps it in at the end. The identity text is stored so that the
// next listContent signal compares with what this list shows.
void SidebarView::rebuild() {
  identity_ = SidebarRows::identity(state_.settings().localeIdentifier(), state_.store().feeds());
  ++builds_;
  // From here the old list's rows match no entry, so a late selection signal from it cannot change
  // the source.
  rows_.clear();
  auto list = std::make_unique<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SelectionMode::SINGLE);
  list->add_css_class("navigation-sidebar");
  const SidebarCounts counts = SidebarCounts::count(state_.store().articles(), state_.store().feeds());
  for (const SidebarRow& values : SidebarRows::collections(counts)) list->append(makeRow(values, true));
  // The four collections take rows 0 to 3, so subscriptions start at 4, where their heading goes
  // and where openMenu() begins its search.
  collectionRows_ = rows_.size();
  for (const SidebarRow& values : SidebarRows::subscriptions(state_.store().feeds(), counts)) {
    list->append(makeRow(values, false));
  }
  const std::string reading = L("阅读");
  const std::string subscriptions = L("我的订阅");
  const std::string language = state_.settings().localeIdentifier();
  const int firstFeed = static_cast<int>(collectionRows_);
  // The captures are copies because GTK calls this function long after rebuild() has returned,
  // whenever headers need updating.
  list->set_header_func([reading, subscriptions, language, firstFeed](Gtk::ListBoxRow* row, Gtk::ListBoxRow*) {
    const int index = row->get_index();
    if (index != 0 && index != firstFeed) {
      row->unset_header();
      return;
    }
    // The function can run again for the same row; a heading already there is kept.
    if (row->get_header()) return;
    auto* header = Gtk::make_managed<Gtk::Label>(index == 0 ? reading : subscriptions);
    header->set_xalign(0);
    header->add_css_class("sidebar-section");
    Typography::setLanguage(*header, language);
    row->set_header(*header);
  });
  // The source's row is selected before the list is on screen, so nothing is announced later.
  std::unique_ptr<Gtk::ListBox> old = std::exchange(list_, std::move(list));
  // Needs list_ and rows_ to be the new ones already. The handler is connected afterwards, so this
  // selection does not reach setSource().
  selectSource();
  list_->signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    // GTK announces "nothing" and the row again when the list takes the focus: only a new tag counts.
    if (!row || selecting_) return;
    for (const Row& entry : rows_) {
      if (entry.row == row) state_.setSource(entry.tag);
    }
  });
  // This takes the old list out of the scroller; `old` still owns it, so it survives until it is
  // retired.
  scroller_.set_child(*list_);
  // Tearing hundreds of rows down costs as much as building them: the old list goes on a later turn
  // of the main loop, so the new one reaches the screen first.
  if (old) {
    retired_.push_back(std::move(old));
    // Rebuilds that come before the idle turn share one source, which drops all their lists
    // together. Returning false ends it, so a later rebuild connects a new one.
    if (!retiring_.connected()) {
      retiring_ = Glib::signal_idle().connect([this] {
        retired_.clear();
        return false;
      });
    }
  }
}

// Pairs rows with fresh values by position. That holds because the caller has found the identity
// text unchanged: the same subscriptions in the same order.
void SidebarView::updateRows() {
  const SidebarCounts counts = SidebarCounts::count(state_.store().articles(), state_.store().feeds());
  std::vector<SidebarRow> values = SidebarRows::collections(counts);
  const auto feeds = SidebarRows::subscriptions(state_.store().feeds(), counts);
  values.insert(values.end(), feeds.begin(), feeds.end());
  const std::string language = state_.settings().localeIdentifier();
  for (std::size_t at = 0; at < rows_.size() && at < values.size(); ++at) {
    if (rows_[at].title->get_text().raw() != values[at].title) {
      rows_[at].title->set_text(values[at].title);
      Typography::setLanguage(*rows_[at].title, Typography::languageOfText(values[at].title, language));
    }
    const std::string count = counts_.format(values[at].count);
    if (rows_[at].count->get_text().raw() != count) rows_[at].count->set_text(count);
  }
}

void SidebarView::selectSource() {
  if (!list_) return;
  // No source, or a tag without a row, gives null and clears the selection.
  Gtk::ListBoxRow* wanted = state_.source() ? row(*state_.source()) : nullptr;
  if (list_->get_selected_row() == wanted) return;
  // Selecting emits row-selected before the call returns; the flag keeps that echo from being
  // written back as a new choice.
  selecting_ = true;
  if (wanted) {
    list_->select_row(*wanted);
  } else {
    list_->unselect_all();
  }
  selecting_ = false;
}

// The pointer is good only until the next rebuild replaces the list.
Gtk::ListBoxRow* SidebarView::row(const std::string& tag) const {
  for (const Row& entry : rows_) {
    if (entry.tag == tag) return entry.row;
  }
  return nullptr;
}

std::string SidebarView::countText(const std::string& tag) const {
  for (const Row& entry : rows_) {
    if (entry.tag == tag) return entry.count->get_text();
  }
  return {};
}

// The subscription menu

void SidebarView::openMenu(double x, double y) {
  double listX = 0, listY = 0;
  // Converting to the list's coordinates takes in the scroll position: scrolled down by 300, a
  // press at 40 asks for the row at 340.
  if (!list_ || !scroller_.translate_coordinates(*list_, x, y, listX, listY)) return;
  Gtk::ListBoxRow* target = list_->get_row_at_y(static_cast<int>(listY));
  std::optional<Feed> feed;
  // Starts past the collections, which have no menu. Below the last row the target is null and
  // equals no entry, so `feed` stays empty.
  for (std::size_t at = collectionRows_; at < rows_.size(); ++at) {
    if (rows_[at].row != target) continue;
    if (auto id = Uuid::parse(rows_[at].tag)) {
      if (const Feed* found = state_.feed(*id)) feed = *found;
    }
  }
  if (!feed) return;
  // The id is taken now: a rebuild while the menu is open cannot change what it acts on.
  menuFeed_ = feed->id.text();
  for (TranslationPolicy policy : translation_policy::kAllCases) {
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(policyAction(policy)));
    // Changing the state does not activate the action, so opening the menu saves nothing.
    if (action) action->change_state(Glib::Variant<bool>::create(policy == feed->policy));
  }
  // These are the scroller's coordinates again, because the scroller is the menu's parent.
  menu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
  menu_.popup();
}

}  // namespace vennic
