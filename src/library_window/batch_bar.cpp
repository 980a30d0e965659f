/*
 * Builds a bar with a count above three controls: select all, cancel and a menu of batch actions.
 * Clicks go to the shared window state, and show brings the visible state back from a ListControls
 * value. The bar starts hidden.
 */
#include "library_window/batch_bar.h"

#include "library/app_settings.h"
#include "library/localization.h"
#include "library_window/library_window_state.h"
#include "library_window/list_controls.h"
#include "widgets/typography.h"

namespace vennic {

BatchBar::BatchBar(LibraryWindowState& state) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state) {
  add_css_class("batch-bar");
  append(divider_);
  content_.set_margin_start(12);
  content_.set_margin_end(12);
  content_.set_margin_top(6);
  content_.set_margin_bottom(8);
  count_.set_xalign(0);
  count_.add_css_class("dim-label");
  content_.append(count_);
  buttons_.set_halign(Gtk::Align::CENTER);
  for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(&selectAll_), static_cast<Gtk::Widget*>(&cancel_),
                               static_cast<Gtk::Widget*>(&actions_)}) {
    control->add_css_class("small-control");
    buttons_.append(*control);
  }
  content_.append(buttons_);
  append(content_);
  selectAll_.signal_clicked().connect([this] { state_.selectAllListed(); });
  cancel_.signal_clicked().connect([this] { state_.finishSelection(); });
  set_visible(false);
  retranslate();
}

// The constructor runs this too, so the first labels and menu come from the same code as later
// ones.
void BatchBar::retranslate() {
  selectAll_.set_label(L("全选"));
  cancel_.set_label(L("取消"));
  actions_.set_label(L("批量操作"));
  // The entries' texts are looked up when the menu is made.
  menu_ = ArticleActionMenu::build(BatchArticleActions::entries(), kActionGroup, [this](const ArticleActionEntry& entry) {
    // The selection as it is when the entry is chosen.
    const LibraryStore::IDSet ids = state_.selectedArticles();
    BatchArticleActions::perform(entry, ids, state_.store(), [this] { state_.finishSelection(); });
  });
  // Inserting a group under a name already in use replaces the earlier one, so a repeated call
  // leaves no old actions behind.
  insert_action_group(kActionGroup, menu_.actions);
  actions_.set_menu_model(menu_.menu);
}

void BatchBar::show(const ListControls& controls) {
  set_visible(controls.batchBarShown);
  // Comparing first spares the label a new layout when the count is unchanged.
  if (count_.get_text().raw() != controls.batchCount) count_.set_text(controls.batchCount);
  // Applied on each call, so a changed locale takes effect the next time the bar is updated, even
  // if the text is the same.
  Typography::apply(count_, Typography::font(nullptr, Typography::kCaptionSize),
                    state_.settings().localeIdentifier());
  actions_.set_sensitive(controls.batchMenuEnabled);
}

}  // namespace vennic
