/*
 * Ties a GTK list view to the window state in both directions. State signals drive the widgets: a
 * new visible list resets the model, while other changes refresh bound rows, apply the selection
 * or update the controls around the list. Input travels back through the state or the store, whose
 * signals then bring the result to the widgets. Rows ask for articles by position, so a position
 * is checked against the visible count before it is read. The applyingSelection_ flag marks
 * selection changes made here, which would otherwise return to the state as the user's own.
 */
#include "library_window/article_list_column.h"

#include <gtkmm/bitset.h>
#include <gtkmm/listitem.h>

#include "library/app_settings.h"
#include "library/localization.h"
#include "library_window/library_window_state.h"
#include "library_window/list_controls.h"
#include "library_window/window_texts.h"

namespace vennic {

using Field = LibraryWindowState::Field;

ArticleListColumn::ArticleListColumn(LibraryWindowState& state)
    : state_(state),
      header_(state),
      model_(ArticleListModel::create()),
      selection_(Gtk::MultiSelection::create(model_)),
      factory_(Gtk::SignalListItemFactory::create()),
      batchBar_(state) {
  add_css_class("article-list-column");
  place(header_.bar(), body_);
  insert_action_group(ListHeader::kActionGroup, header_.actions());
  localeIdentifier_ = state_.settings().localeIdentifier();

  factory_->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
    // Setup makes a row widget without an article. GTK reuses the widget, and the bind handler
    // gives it a position each time.
    item->set_child(*Gtk::make_managed<ArticleRow>(static_cast<ArticleRowHost&>(*this)));
  });
  factory_->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* row = dynamic_cast<ArticleRow*>(item->get_child());
    auto entry = std::dynamic_pointer_cast<ArticleListItem>(item->get_item());
    if (row && entry) row->bind(entry->position());
  });
  factory_->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    if (auto* row = dynamic_cast<ArticleRow*>(item->get_child())) row->unbind();
  });
  list_.set_model(selection_);
  list_.set_factory(factory_);
  list_.add_css_class("article-list");
  list_.set_hexpand(true);
  scroller_.set_child(list_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_vexpand(true);
  overlay_.set_child(scroller_);
  overlay_.set_vexpand(true);

  // Over the list, taking no clicks.
  capsule_.add_css_class("refresh-capsule");
  capsule_.append(spinner_);
  capsule_.set_halign(Gtk::Align::CENTER);
  capsule_.set_valign(Gtk::Align::START);
  capsule_.set_margin_top(6);
  capsule_.set_can_target(false);
  overlay_.add_overlay(capsule_);
  overlay_.add_overlay(empty_);

  body_.append(overlay_);
  bottom_.append(batchBar_);
  bottom_.append(titleStripSlot_);
  body_.append(bottom_);

  contextMenu_.set_parent(list_);
  contextMenu_.set_has_arrow(false);
  contextMenu_.set_halign(Gtk::Align::START);
  contextMenu_.signal_closed().connect([this] {
    menuArticle_.reset();
    menuIsBatch_ = false;
  });

  selection_->signal_selection_changed().connect([this](guint, guint) { onSelectionChanged(); });
  focus_.setOnChange([this](bool focused) { state_.setListHasFocus(focused); });
  pull_.setRefresh([this] { spawn(state_.store().refreshAll()); });

  // These handlers capture this, so their connections are kept for the destructor to cut; a later
  // signal would otherwise reach a destroyed column.
  connections_.push_back(
      state_.signalChanged(Field::visible).connect(sigc::mem_fun(*this, &ArticleListColumn::onVisibleChanged)));
  connections_.push_back(state_.signalChanged(Field::listContent).connect([this] {
    closeStaleContextMenu();
    refreshRows();
    updateControls();
  }));
  for (Field field : {Field::selectedArticles, Field::isSelecting}) {
    // A selection made in the list may come back through here. applySelection() then finds nothing
    // to change, which ends the round trip.
    connections_.push_back(state_.signalChanged(field).connect([this] {
      applySelection();
      refreshRows();
      updateControls();
    }));
  }
  connections_.push_back(state_.signalChanged(Field::listHasFocus).connect([this] { refreshRows(); }));
  for (Field field : {Field::source, Field::allArticlesFilter}) {
    connections_.push_back(state_.signalChanged(field).connect([this] {
      updateControls();
      updateEmptyState();
    }));
  }
  connections_.push_back(state_.store().signalChanged(LibraryStore::Field::refreshing).connect([this] {
    updateRefreshing();
  }));

  // Signals report only later changes, so the present values are fetched once here; retranslate()
  // fills the controls, the empty state and the texts.
  model_->reset(static_cast<guint>(state_.visibleCount()));
  updateRefreshing();
  retranslate();
}

ArticleListColumn::~ArticleListColumn() {
  for (auto& connection : connections_) connection.disconnect();
  // The popover was attached with set_parent(), so it has to be detached by hand before the list
  // goes.
  contextMenu_.unparent();
}

// The locale comes first because the empty state and the row values below read it. An open menu is
// closed because its texts were looked up when it was built.
void ArticleListColumn::retranslate() {
  localeIdentifier_ = state_.settings().localeIdentifier();
  header_.retranslate();
  batchBar_.retranslate();
  updateControls();
  updateEmptyState();
  refreshRows();
  contextMenu_.popdown();
}

// The list

void ArticleListColumn::onVisibleChanged() {
  contextMenu_.popdown();
  // Replacing the items can disturb GTK's selection. The flag keeps that from being stored as a
  // choice of the user.
  applyingSelection_ = true;
  model_->reset(static_cast<guint>(state_.visibleCount()));
  // The flag is a plain bool, not a counter: applySelection() clears it when it ends, so the two
  // spans must follow each other and not nest.
  applyingSelection_ = false;
  // A new list starts at its top.
  scroller_.get_vadjustment()->set_value(0);
  // GTK drops the selection of replaced positions without a word.
  applySelection();
  updateEmptyState();
  updateControls();
}

void ArticleListColumn::onSelectionChanged() {
  if (applyingSelection_) return;
  auto selected = selection_->get_selection();
  LibraryStore::IDSet ids;
  const std::size_t count = state_.visibleCount();
  for (auto it = selected->begin(); it != selected->end(); ++it) {
    // A position past the visible list has no article to read and is left out.
    if (*it < count) ids.insert(state_.visibleArticle(*it).id);
  }
  state_.setArticleListSelection(std::move(ids));
}

// Translates the state's ids into row positions. With b and d wanted from the visible list a, b,
// c, d, the desired set is {1, 3}.
void ArticleListColumn::applySelection() {
  const LibraryStore::IDSet& wanted = state_.articleListSelection();
  auto desired = Gtk::Bitset::create();
  const std::size_t count = state_.visibleCount();
  if (!wanted.empty()) {
    for (std::size_t row = 0; row < count; ++row) {
      if (wanted.contains(state_.visibleArticle(row).id)) desired->add(static_cast<guint>(row));
    }
  }
  auto current = selection_->get_selection();
  // Stopping here when nothing differs also keeps a change that began in the list from being set
  // again.
  if (current->equals(desired)) return;
  // The mask names the positions that set_selection() may alter. Covering every row clears the
  // unwanted ones too: with {1, 3} desired of four rows, 0 and 2 are deselected.
  auto everything = Gtk::Bitset::create();
  if (count > 0) everything->add_range(0, static_cast<guint>(count));
  applyingSelection_ = true;
  selection_->set_selection(desired, everything);
  applyingSelection_ = false;
}

// Rows

ArticleRowValues ArticleListColumn::rowValues(std::size_t position) const {
  // A position past the end gives default values instead of a read beyond the list.
  if (position >= state_.visibleCount()) return {};
  const Article& article = state_.visibleArticle(position);
  const Feed* feed = state_.feed(article.feedID);
  std::optional<std::string> translated = state_.store().translatedTitle(article, localeIdentifier_);
  std::string date = article.date ? dates_.format(*article.date, localeIdentifier_) : std::string();
  return ArticleRowValues::make(article, feed, std::move(translated), std::move(date), localeIdentifier_,
                                state_.selectedArticles().contains(article.id), state_.listHasFocus(),
                                state_.isSelecting());
}

const Article* ArticleListColumn::rowArticle(std::size_t position) const {
  // Null tells the caller that the position has no article now; the row handlers below then do
  // nothing.
  return position < state_.visibleCount() ? &state_.visibleArticle(position) : nullptr;
}

bool ArticleListColumn::selecting() const { return state_.isSelecting(); }

void ArticleListColumn::rowSelectModeClick(std::size_t position, bool shift) {
  // The id is copied because the article belongs to the state, which this call may change.
  if (const Article* article = rowArticle(position)) state_.selectModeClick(std::string(article->id), shift);
}

void ArticleListColumn::rowAction(std::size_t position, const ArticleActionEntry& entry) {
  if (const Article* article = rowArticle(position)) ArticleActions::perform(entry, std::string(article->id), state_.store());
}

void ArticleListColumn::rowBound(ArticleRow& row) { bound_.insert(&row); }
void ArticleListColumn::rowUnbound(ArticleRow& row) { bound_.erase(&row); }

// Only bound rows need this; a row bound later fetches its values then.
void ArticleListColumn::refreshRows() {
  for (ArticleRow* row : bound_) row->refresh();
}

// The context menu

void ArticleListColumn::rowContextMenu(std::size_t position, Gtk::Widget& row, double x, double y) {
  const Article* article = rowArticle(position);
  if (!article) return;
  // This has to precede the assignments below: the closed handler clears menuArticle_ and
  // menuIsBatch_, and would wipe the new menu's values.
  contextMenu_.popdown();
  LibraryWindowState& state = state_;
  if (state_.contextMenuIsBatch(article->id)) {
    // The handler works on its own copy of the ids, so the menu acts on the articles selected when
    // it opened.
    const LibraryStore::IDSet ids = state_.selectedArticles();
    menuIsBatch_ = true;
    menuArticle_.reset();
    contextActions_ = ArticleActionMenu::build(BatchArticleActions::entries(), "row",
                                               [&state, ids](const ArticleActionEntry& entry) {
                                                 BatchArticleActions::perform(entry, ids, state.store(),
                                                                              [&state] { state.finishSelection(); });
                                               });
  } else {
    const std::string id = article->id;
    menuIsBatch_ = false;
    // A copy with the flags the entries were built from, which closeStaleContextMenu() compares
    // with the store.
    menuArticle_ = *article;
    contextActions_ = ArticleActionMenu::build(ArticleActions::entries(*article), "row",
                                               [&state, id](const ArticleActionEntry& entry) {
                                                 ArticleActions::perform(entry, id, state.store());
                                               });
  }
  // The name must match the prefix given to build(). The new group takes the place of the previous
  // menu's.
  list_.insert_action_group("row", contextActions_.actions);
  contextMenu_.set_menu_model(contextActions_.menu);
  double listX = 0, listY = 0;
  // The click is relative to the row, but the popover's parent is the list. A click at (30, 10) in
  // a row whose corner is at (0, 200) points to (30, 210).
  row.translate_coordinates(list_, x, y, listX, listY);
  const Gdk::Rectangle at(static_cast<int>(listX), static_cast<int>(listY), 1, 1);
  contextMenu_.set_pointing_to(at);
  contextMenu_.popup();
}

void ArticleListColumn::closeStaleContextMenu() {
  // A batch menu leaves menuArticle_ empty and stays open: its entries set flags instead of
  // toggling them, so changed flags do not reverse their meaning.
  if (!menuArticle_ || !contextMenu_.get_visible()) return;
  // A refresh or a sync import may have changed the article under the open menu: its entries would
  // then do the opposite of what they say ("收藏" unstarring).
  for (const Article& article : state_.store().articles()) {
    if (article.id == menuArticle_->id) {
      if (article.isRead == menuArticle_->isRead && article.isStarred == menuArticle_->isStarred &&
          article.isReadLater == menuArticle_->isReadLater && state_.rowOf(article.id)) {
        return;
      }
      break;
    }
  }
  // Reached when a flag differs, the article has no row now, or the store no longer has it.
  contextMenu_.popdown();
}

// Around the list

void ArticleListColumn::updateControls() {
  // Taken once and shown by both, so the header and the batch bar agree.
  const ListControls controls = ListControls::of(state_);
  header_.show(controls);
  batchBar_.show(controls);
}

void ArticleListColumn::updateEmptyState() {
  const bool empty = state_.visibleCount() == 0;
  empty_.set_visible(empty);
  // A hidden view keeps its old text; the text is set again when the list is next found empty.
  if (!empty) return;
  empty_.set("text.book.closed", WindowTexts::fill(L("%@中暂无文章"), "%@", state_.listTitle()),
             L("可以切换阅读分类，或添加、刷新订阅。"), localeIdentifier_);
}

void ArticleListColumn::updateRefreshing() {
  const bool refreshing = state_.store().refreshing();
  pull_.setRefreshing(refreshing);
  capsule_.set_visible(refreshing);
  if (refreshing) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

}  // namespace vennic
